#include "app/TLogger.h"

#include <cstdarg>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "base/TextCodec.h"
#include "platform/AppendFile.h"
#include "platform/LocalTime.h"

namespace tessel {

TLogger::Timestamp TLogger::LocalNow() {
    const platform::LocalDateTime now = platform::LocalNow();
    return {now.year, now.month, now.day, now.hour, now.minute, now.second};
}

TLogger::TLogger(std::filesystem::path path, Clock clock) : m_path(std::move(path)), m_clock(std::move(clock)) {
    if (m_path.empty()) return;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_path, error);
    if (error || size < kRotateSize) return;
    // rename replaces an older backup in one step.
    std::filesystem::path backup = m_path;
    backup += ".bak";
    std::filesystem::rename(m_path, backup, error);
}

std::string TLogger::FormatLine(const Timestamp& time, std::string_view text) {
    char stamp[64];
    (void)std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d : ", time.year, time.month, time.day,
                        time.hour, time.minute, time.second);
    std::string line = stamp;
    line.append(text);
    for (std::size_t i = std::string_view(stamp).size(); i < line.size(); ++i) {
        if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
    }
    return line;
}

void TLogger::Log(std::string_view text) {
    if (m_path.empty()) return;
    std::lock_guard lock(m_lock);
    const std::string line = Utf8ToCp936(FormatLine(m_clock ? m_clock() : Timestamp{}, text)) + "\r\n";
    // Opened for each line, so the file can be moved or read between entries; a failure is
    // swallowed, as every failure to log is.
    (void)platform::AppendToFile(m_path, line);
}

// printf formats: the format attribute has the compiler check every call's arguments.
void TLogger::LogFmt(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
    // Two passes over the arguments, each with its own va_start: the first measures, the second
    // writes.
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string message;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        va_start(arguments, format);
        (void)std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
        va_end(arguments);
        message.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    Log(message);
}

}  // namespace tessel
