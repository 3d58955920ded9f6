/*
 * Converts seconds since 1970 to local broken-down time with localtime_r, shifting year by 1900
 * and month by 1; LocalNow feeds the current time through it.
 */
#include "platform/LocalTime.h"

#include <ctime>

namespace tessel::platform {

LocalDateTime LocalDateTimeOf(long long secondsSinceEpoch) {
    const auto moment = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    if (::localtime_r(&moment, &local) == nullptr) return {};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

LocalDateTime LocalNow() {
    return LocalDateTimeOf(static_cast<long long>(std::time(nullptr)));
}

}  // namespace tessel::platform
