#pragma once
/// Command lines as one string, the way Windows passes them to a program.
///
/// SplitCommandLine follows CommandLineToArgvW with the current C runtime rules:
/// - The first argument, the program name, ends at the first space or tab; when it starts with a
///   quote it ends at the next quote instead, and backslashes in it are plain characters.
/// - The other arguments are separated by spaces and tabs outside quotes. 2n backslashes before a
///   quote give n backslashes and the quote opens or closes a quoted part; 2n+1 backslashes before
///   a quote give n backslashes and a literal quote; backslashes before anything else are literal.
///   Inside a quoted part, "" gives a literal quote and the part goes on.
/// - A command line that starts with a space or tab has an empty program name.
///
/// JoinCommandLine is the inverse: SplitCommandLine(JoinCommandLine(x)) == x for every x whose
/// program name holds no quote (no file name does; a quote there is dropped).
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::platform {

/// The arguments of a command line, the program name first; empty for an empty line.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

/// One command line for `arguments` (program name first), quoting only what needs it.
std::string JoinCommandLine(std::span<const std::string> arguments);

/// One argument quoted for a command line (never the program name).
std::string QuoteArgument(std::string_view argument);

}  // namespace tessel::platform
