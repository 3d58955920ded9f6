#pragma once
/// The wall clock's date and time in the user's time zone, for texts that show when something
/// happened (log lines). Waits and time-outs never use it: they run on the steady clock.
namespace tessel::platform {

struct LocalDateTime {
    int year = 0;
    int month = 0;   ///< 1 to 12
    int day = 0;     ///< 1 to 31
    int hour = 0;    ///< 0 to 23
    int minute = 0;  ///< 0 to 59
    int second = 0;  ///< 0 to 60 (a leap second)
};

/// Now, in local time; all zero when the system cannot say.
LocalDateTime LocalNow();

/// A moment given as seconds since 1970-01-01 UTC (a file's modification time), in local time;
/// all zero when the system cannot say.
LocalDateTime LocalDateTimeOf(long long secondsSinceEpoch);

}  // namespace tessel::platform
