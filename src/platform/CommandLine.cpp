/*
 * Splits and joins command lines by the rules in CommandLine.h. The program name is taken by its
 * own simpler rule, then a loop walks the rest one character, or one run of backslashes, at a
 * time, with `quoted` tracking whether a quoted part is open. QuoteArgument is the escaping side
 * of the same backslash rules, and JoinCommandLine uses it for every argument but the first, which
 * it only wraps in quotes.
 */
#include "platform/CommandLine.h"

#include <cstddef>

namespace tessel::platform {
namespace {

// Newline and vertical tab are ordinary characters when splitting.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    if (commandLine.empty()) return arguments;

    // The program name: no escapes, a quote only groups.
    std::size_t position = 0;
    std::string program;
    if (commandLine[0] == '"') {
        const auto end = commandLine.find('"', 1);
        program = commandLine.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
        // An unclosed quote makes the rest of the line the program name. After a closing quote,
        // text that follows without a blank starts the first argument: "a"b gives the program a
        // and the argument b.
        position = end == std::string_view::npos ? commandLine.size() : end + 1;
    } else {
        while (position < commandLine.size() && !IsBlank(commandLine[position])) ++position;
        program = commandLine.substr(0, position);
    }
    arguments.push_back(std::move(program));

    std::string current;
    // inArgument lets an empty quoted part count as an argument: "" pushes an empty string, while
    // blanks alone push nothing.
    bool inArgument = false;
    bool quoted = false;
    while (position < commandLine.size()) {
        const char c = commandLine[position];
        if (IsBlank(c) && !quoted) {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
            ++position;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            // The whole run of backslashes is counted first, because the meaning depends on
            // whether a quote follows. Three backslashes and a quote give one backslash and a
            // literal quote; two give one backslash, and the quote then toggles quoting.
            std::size_t count = 0;
            while (position < commandLine.size() && commandLine[position] == '\\') {
                ++count;
                ++position;
            }
            if (position < commandLine.size() && commandLine[position] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current += '"';
                    ++position;
                }
                // With an even count the quote is handled as a quote on the next round.
            } else {
                current.append(count, '\\');
            }
            continue;
        }
        if (c == '"') {
            // Inside quotes, a doubled quote is a literal quote and quoting stays open: "a""b"
            // gives a"b.
            if (quoted && position + 1 < commandLine.size() && commandLine[position + 1] == '"') {
                current += '"';
                position += 2;
            } else {
                quoted = !quoted;
                ++position;
            }
            continue;
        }
        current += c;
        ++position;
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

std::string QuoteArgument(std::string_view argument) {
    // The empty string is always quoted, so it still yields an argument when split.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Every backslash before a quote is doubled, and one more escapes the quote itself.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows: the trailing backslashes must not escape it.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string JoinCommandLine(std::span<const std::string> arguments) {
    std::string line;
    if (arguments.empty()) return line;
    std::string program;
    // Quotes are dropped because the program-name rule has no escape that could keep them.
    for (char c : arguments[0]) {
        if (c != '"') program += c;
    }
    // An empty name is quoted so that a line holding only it still splits into one empty argument
    // rather than none.
    if (program.empty() || program.find_first_of(" \t") != std::string::npos) {
        line = "\"" + program + "\"";
    } else {
        line = program;
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        line += ' ';
        line += QuoteArgument(arguments[i]);
    }
    return line;
}

}  // namespace tessel::platform
