#pragma once
// The contract between the program and its update library "Kestrix10.dll": three exports and the
// notification through which the library reports its stages. Texts are UTF-16.
#include <cstdint>

namespace tessel::update {

/// (a value the program ignores, stage, percent, result, context); called on the library's thread.
using UpdateNotifyFunction = void(int ignored, int stage, int percent, int result, void* context);
/// Mode 0 for a check the user asked for, 2 for the automatic one; 0 when the library cannot work.
using InitUpdateFunction = int(int mode);
/// Starts the check and, when there is something newer, the download; the library reports through
/// `notify` until UninitUpdate.
using UpdateFunction = int(const char16_t* identity, const char16_t* version, UpdateNotifyFunction* notify,
                           void* context);
/// Ends a check under way; no notification arrives after it returns.
using UninitUpdateFunction = void();

/// Stages and results of the notification.
enum UpdateStage : int { kStageCheck = 0, kStageDownload = 1, kStageDone = 2 };
enum UpdateResult : int {
    kResultOk = 0,
    kResultFailed = 1,
    kResultUpToDate = 2,      ///< with kStageDone
    kResultSystemPackage = 3  ///< with kStageDone: newer, but the folder is the package manager's
};

}  // namespace tessel::update
