#pragma once
/// Diagnostics: one line per event on stderr, by category, off unless asked for.
///
/// `TESSEL_DEBUG` selects the categories: a comma-separated list such as "link,messages", or
/// "all". Categories are short lower-case words, one per subsystem ("link", "pipe", "records",
/// "messages", "settings", "platform", ...). A line reads
/// `tessel[category] HH:MM:SS.mmm process/thread text` (UTC). Secrets are never passed to the log.
///
/// Warnings are written whatever the selection: events where data was refused, dropped or made
/// anew (a message over its size limit, a shared block another process shrank, a value that could
/// not be saved). Each such event writes one line, never one per byte or per retry.
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace tessel::log {

/// True when lines of this category are written. Cheap when nothing is enabled.
bool Enabled(std::string_view category);

/// Writes one line for the category (no check of Enabled; use TESSEL_TRACE).
void Write(std::string_view category, std::string_view text);

/// Replaces the selection read from `TESSEL_DEBUG` (tests, or a setting).
void Configure(std::string_view selection);

/// Names this process in every line (the platform start-up sets "name:pid").
void SetProcessTag(std::string_view tag);

/// Sends lines to `sink` instead of stderr; an empty function restores stderr.
void SetSink(std::function<void(std::string_view line)> sink);

}  // namespace tessel::log

/// Writes one trace line built with `<<`: TESSEL_TRACE("pipe", "sent " << length << " bytes");
#define TESSEL_TRACE(category, stream_expression)                   \
    do {                                                            \
        if (::tessel::log::Enabled(category)) {                     \
            std::ostringstream tesselTraceLine_;                    \
            tesselTraceLine_ << stream_expression;                  \
            ::tessel::log::Write(category, tesselTraceLine_.str()); \
        }                                                           \
    } while (false)

/// Writes one warning line, whatever TESSEL_DEBUG selects: TESSEL_WARN("link", "dropped " << n);
#define TESSEL_WARN(category, stream_expression)               \
    do {                                                       \
        std::ostringstream tesselWarnLine_;                    \
        tesselWarnLine_ << stream_expression;                  \
        ::tessel::log::Write(category, tesselWarnLine_.str()); \
    } while (false)
