#include "service/HardwareRecords.h"

namespace tessel {

namespace {
constexpr std::size_t kClientIdSize = 8;
}  // namespace

std::optional<Registration> DecodeRegistration(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kClientIdSize) return std::nullopt;
    Registration registration;
    registration.clientIdPart1 = *ReadLe32(bytes, 0);
    registration.clientIdPart2 = *ReadLe32(bytes, 4);
    // Only the full record of the current service carries the flag; the controller treats every
    // other length as "ready".
    if (const auto record = DecodeRecord<RegistrationRecord>(bytes); record && bytes.size() == sizeof(*record)) {
        registration.readyFlag = record->readyFlag.Get();
    }
    return registration;
}

}  // namespace tessel
