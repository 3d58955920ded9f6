/*
 * Checks SplitCommandLine and JoinCommandLine against the Windows command-line rules. Fixed tables
 * give lines and their expected argument arrays in each direction, and every joined case must
 * split back to its arguments. A seeded random run then joins and splits thousands of argument
 * lists built from letters, blanks, tabs, quotes and backslashes. The program name follows its own
 * rule: it ends at the next quote and cannot escape one.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/CommandLine.h"

namespace tessel::platform {
namespace {

using Arguments = std::vector<std::string>;

struct SplitCase {
    const char* line;
    Arguments expected;
};

// Each case pairs a raw line with the arguments it must split into.
const SplitCase kSplitCases[] = {
    {"", {}},
    {"prog", {"prog"}},
    {"prog a b", {"prog", "a", "b"}},
    {"prog  a\tb \t ", {"prog", "a", "b"}},  // runs of blanks, tabs, trailing blanks
    {R"("C:\Program Files\Tessel\Tessel.exe" --report)", {R"(C:\Program Files\Tessel\Tessel.exe)", "--report"}},
    // The program name ends at the next quote, backslashes there are plain.
    {R"("C:\dir\" x y)", {R"(C:\dir\)", "x", "y"}},
    {R"("a"b c)", {"a", "b", "c"}},
    {R"(C:\a\"b c)", {R"(C:\a\"b)", "c"}},
    {R"("")", {""}},
    {" a b", {"", "a", "b"}},  // a leading blank leaves the program name empty
    // The C runtime's own examples.
    {R"(prog "abc" d e)", {"prog", "abc", "d", "e"}},
    {R"(prog a\\b d"e f"g h)", {"prog", R"(a\\b)", "de fg", "h"}},
    {R"(prog a\\\"b c d)", {"prog", R"(a\"b)", "c", "d"}},
    {R"(prog a\\\\"b c" d e)", {"prog", R"(a\\b c)", "d", "e"}},
    {R"(prog a"b"" c d)", {"prog", R"(ab" c d)"}},
    // Empty quoted arguments count.
    {R"(prog "" "a b" "")", {"prog", "", "a b", ""}},
    {R"(prog x "")", {"prog", "x", ""}},
    // Trailing backslashes: literal unless a quote follows.
    {R"(prog C:\dir\)", {"prog", R"(C:\dir\)"}},
    {R"(prog "C:\my dir\\")", {"prog", R"(C:\my dir\)"}},
    {R"(prog "C:\my dir\" next)", {"prog", R"(C:\my dir" next)"}},
    // Quotes in the middle of an argument.
    {R"(prog ab"c d"ef)", {"prog", "abc def"}},
    {R"(prog \"quoted\")", {"prog", R"("quoted")"}},
    {R"(prog "a""b")", {"prog", R"(a"b)"}},
    {R"(prog """")", {"prog", R"(")"}},
    {"prog \"unterminated arg", {"prog", "unterminated arg"}},
    {"prog \"tab\tinside\"", {"prog", "tab\tinside"}},
    {"prog 处理器 \"中 文\"", {"prog", "处理器", "中 文"}},
};

TEST(CommandLine, SplitFollowsTheWindowsRules) {
    // Brackets in the message show leading and trailing blanks in a failing line.
    for (const auto& c : kSplitCases) EXPECT_EQ(SplitCommandLine(c.line), c.expected) << "[" << c.line << "]";
}

struct JoinCase {
    Arguments arguments;
    const char* expected;
};

// Each case pairs arguments with the exact line expected; only empty arguments and those holding
// blanks, tabs or quotes are quoted.
const JoinCase kJoinCases[] = {
    {{}, ""},
    {{"prog", "a", "b"}, "prog a b"},
    {{"prog", ""}, R"(prog "")"},
    {{R"(C:\Program Files\x.exe)", "a b"}, R"("C:\Program Files\x.exe" "a b")"},
    {{"", "a"}, R"("" a)"},
    {{"prog", R"(C:\dir\)"}, R"(prog C:\dir\)"},
    {{"prog", R"(C:\my dir\)"}, R"(prog "C:\my dir\\")"},
    {{"prog", R"(say "hi")"}, R"(prog "say \"hi\"")"},
    {{"prog", R"(a\"b)"}, R"(prog "a\\\"b")"},
    {{"prog", "tab\there"}, "prog \"tab\there\""},
};

TEST(CommandLine, JoinQuotesOnlyWhatNeedsIt) {
    for (const auto& c : kJoinCases) {
        EXPECT_EQ(JoinCommandLine(c.arguments), c.expected) << c.expected;
        // Every joined line must also split back to the same arguments.
        EXPECT_EQ(SplitCommandLine(JoinCommandLine(c.arguments)), c.arguments) << c.expected;
    }
}

TEST(CommandLine, SplitUndoesJoinForAwkwardArguments) {
    // Lists mixing backslash runs, quotes, blanks, control characters and empty arguments, where
    // quoting mistakes show up.
    const Arguments awkward[] = {
        {"prog", "\\", "\\\\", "\"", "\"\"", "\\\"", "a\\\\\"b\\"},
        {"prog", " ", "\t", " lead", "trail ", "in side", "\\ \\"},
        {"C:\\path with space\\", "x"},
        {"prog", "line\nbreak", "vertical\vtab", "", ""},
        {"prog", "中文\\\"", "--name=\"a b\""},
    };
    for (const auto& arguments : awkward) {
        const auto line = JoinCommandLine(arguments);
        EXPECT_EQ(SplitCommandLine(line), arguments) << line;
    }

    // Arguments drawn from the characters that matter, many times over.
    std::mt19937 random(20240229);
    const std::string alphabet = "a \t\"\\";
    // 3000 rounds, each with 0 to 4 arguments of 0 to 6 characters after "prog"; the fixed seed
    // makes each run draw the same lists.
    for (int round = 0; round < 3000; ++round) {
        Arguments arguments{"prog"};
        const int count = static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i) {
            std::string argument;
            const int length = static_cast<int>(random() % 7);
            for (int j = 0; j < length; ++j) argument += alphabet[random() % alphabet.size()];
            arguments.push_back(argument);
        }
        const auto line = JoinCommandLine(arguments);
        // ASSERT stops at the first mismatch instead of reporting one per round.
        ASSERT_EQ(SplitCommandLine(line), arguments) << "[" << line << "]";
    }
}

TEST(CommandLine, QuotesInAProgramNameAreDropped) {
    // No file name holds a quote, and the program name has no way to escape one.
    const Arguments arguments{"we\"ird name", "x"};
    // Join cannot keep the quote in a program name, so the split name comes back without it.
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(arguments)), (Arguments{"weird name", "x"}));
}

}  // namespace
}  // namespace tessel::platform
