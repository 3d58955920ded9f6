#pragma once
// The program's log "Kestrix.log" in the program folder: one line per entry, "date time : text"
// and CR LF, in code page 936. A log of 1 MiB or more found at start-up is moved to "Kestrix.log.bak"
// (replacing an older one) and a new log begins.
//
// Any thread may log; a lock makes each line's open, append and close one step within the
// process, so lines never interleave. Dates and times have a fixed form whatever the locale
// (yyyy-MM-dd HH:mm:ss, local time) and come from a clock the owner hands in. Failures to write
// are swallowed: logging never disturbs the program.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tessel {

inline constexpr std::string_view kLogFileName = "Kestrix.log";

class TLogger {
public:
    struct Timestamp {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };
    using Clock = std::function<Timestamp()>;

    /// A log of this size or more is moved aside at start-up.
    static constexpr std::uintmax_t kRotateSize = 1048576;

    /// The local date and time of the wall clock.
    static Timestamp LocalNow();

    /// Logs to `path` (an empty path logs nothing), moving a large log aside first.
    explicit TLogger(std::filesystem::path path, Clock clock = LocalNow);
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    /// Appends one line. Line breaks in the text become blanks, so an entry stays one line.
    void Log(std::string_view text);

    /// Formats the message as printf does, then logs it.
    void LogFmt(const char* format, ...)  // NOLINT(cert-dcl50-cpp): checked printf formats
        __attribute__((format(printf, 2, 3)));

    /// The line of an entry without its line break ("2024-03-05 07:08:09 : text").
    static std::string FormatLine(const Timestamp& time, std::string_view text);

private:
    std::filesystem::path m_path;
    Clock m_clock;
    std::mutex m_lock;
};

}  // namespace tessel
