#pragma once
// The carrier of one service record on its way from the link controller to the main window: posted
// as the heap parameter of kHardwareRecordMessage, owned (and freed) by the receiver.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/MessageLoop.h"
#include "service/HardwareRecords.h"

namespace tessel {

/// A service record for the main window (wParam carries nothing; the envelope is the parameter).
inline constexpr std::uint32_t kHardwareRecordMessage = platform::WM_USER + 0x99;

/// What an envelope reports: a record, or why the link failed.
enum class EnvelopeStatus : std::int32_t {
    Record = 0,
    ServiceNotStarted = 1,  // the service could not be found or started
    ServiceNotReached = 2,  // no registration on the pipe nor through the window channel
    DetectionTimedOut = 3,  // the detection did not finish
    DriverNotLoaded = 4,    // the service's hardware-detection driver did not load
};

class THardwareEnvelope final : public platform::MessageParameter {
public:
    THardwareEnvelope(std::int32_t recordType, EnvelopeStatus recordStatus, std::vector<std::uint8_t> bytes = {})
        : type(recordType), status(recordStatus), data(std::move(bytes)) {}
    THardwareEnvelope(RecordType recordType, std::vector<std::uint8_t> bytes)
        : THardwareEnvelope(static_cast<std::int32_t>(recordType), EnvelopeStatus::Record, std::move(bytes)) {}

    /// The type code as sent (codes this program does not know arrive too, and are ignored).
    std::int32_t type = 0;
    EnvelopeStatus status = EnvelopeStatus::Record;
    /// The record bytes, the whole payload as received.
    std::vector<std::uint8_t> data;

    bool Is(RecordType recordType) const { return type == static_cast<std::int32_t>(recordType); }
    std::uint32_t Length() const { return static_cast<std::uint32_t>(data.size()); }
    std::span<const std::uint8_t> Bytes() const { return data; }
};

}  // namespace tessel
