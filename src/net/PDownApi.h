#pragma once
// The contract between the program and the download engine "PDown.dll": the seven exports the
// program calls with their C signatures, the events of the notification function and the progress
// block the extended query fills. The engine is built against this header too, so both sides agree
// on every type.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "base/ByteOrder.h"

namespace tessel {

/// A download in the engine; 0 means none.
using PDownHandle = std::uint32_t;

/// Called on the engine's threads: (event, a value the program ignores, the task's context).
using PDownNotify = void(int event, int value, void* context);

/// Events of the notification function.
enum PDownEvent : int {
    kPDownFinished = 1,
    kPDownFailedHttp = 2,      ///< the server refused (an HTTP status of 400 or above)
    kPDownFailedTransfer = 3,  ///< the connection failed or the file could not be written
    kPDownPaused = 4,
    kPDownRunningAgain = 5,
};

// The exports the program calls. Texts are UTF-16, zero-terminated.
using PPInit2Function = int(const char16_t* configuration, int options, const char16_t* extra);
using PPCloseFunction = int();
using PPStartTaskFunction = PDownHandle(const char16_t* url, const char16_t* savePath, int interval, std::uint8_t flag,
                                        PDownNotify* notify, void* context, const char16_t* extra);
using PPStopTaskFunction = int(PDownHandle handle);
using PPRemoveTaskFunction = int(PDownHandle handle);
using PPCloseHandleFunction = int(PDownHandle handle);
using PPQueryTaskExFunction = int(PDownHandle handle, void* block);

/// The block the extended query fills; the caller reserves all 1608 bytes. Only the three fields
/// below carry meaning, the rest is zero.
struct PDownProgressBlock {
    LeU64 totalBytes;  ///< 0 while the size is not known yet
    LeU64 downloadedBytes;
    std::uint8_t reserved1[20];
    LeU32 bytesPerSecond;
    std::uint8_t reserved2[1568];
};
static_assert(sizeof(PDownProgressBlock) == 1608 && std::is_standard_layout_v<PDownProgressBlock>);
static_assert(offsetof(PDownProgressBlock, downloadedBytes) == 8);
static_assert(offsetof(PDownProgressBlock, bytesPerSecond) == 36);

/// The engine writes a download into the save path plus this suffix and renames it to the save
/// path once it is complete, so a partial file never looks like a finished one. Deleting a stopped
/// download means deleting this file.
inline constexpr std::string_view kPDownPartialSuffix = ".pdpart";

}  // namespace tessel
