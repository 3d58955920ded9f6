#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/IniFormat.h"

namespace tessel::platform {
namespace {

// "温度" and "处理器" in code page 936, as the settings file holds them.
const std::string kTemperature = "\xCE\xC2\xB6\xC8";
const std::string kProcessor = "\xB4\xA6\xC0\xED\xC6\xF7";

TEST(IniFormat, SerializeGivesBackTheExactBytes) {
    const std::string inputs[] = {
        "",
        "\r\n",
        "[a]\r\nx=1\r\n",
        "[a]\nx=1\n",
        "[a]\r\nx=1\ny=2\r\n",     // mixed endings
        "[a]\nx=1",                // no ending on the last line
        "\xEF\xBB\xBF[a]\nx=1\n",  // byte order mark
        "  [a]  \n\tx = 1 \n; note\n\nbad line\n",
        "[" + kProcessor + "]\r\n" + kTemperature + "=" + kProcessor + "\r\n",
        "a\rb=c\r\r\n",  // a CR inside a line stays part of it
        std::string("[a]\nk=v\0w\n", 10),
    };
    for (const auto& input : inputs) EXPECT_EQ(IniDocument::Parse(input).Serialize(), input) << input;
}

// One file with the awkward cases side by side; CR LF like the files the program writes.
const std::string kSettings =
    "; settings of the program\r\n"
    "orphan=before any section\r\n"
    "[General]\r\n"
    "Skin = blue \r\n"
    "\tIndent\t=\ttabs\t\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatched=\"x'\r\n"
    "LoneQuote=\"\r\n"
    "Empty=\r\n"
    "Equals=a=b\r\n"
    "NoEquals\r\n"
    ";Commented=1\r\n"
    "skin=second\r\n"
    "\r\n"
    "[  " +
    kProcessor + "  ]\r\n" + kTemperature + "=" + kProcessor +
    "\r\n"
    "[general]\r\n"
    "Late=only in the second general\r\n"
    "[Brackets]]\r\n"
    "k=v\r\n"
    "[unclosed\r\n"
    "after=unclosed\r\n";

TEST(IniFormat, LookupFollowsTheProfileRules) {
    const auto document = IniDocument::Parse(kSettings);
    struct Case {
        std::string section;
        std::string key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"General", "Skin", "blue"},             // blanks around the value trimmed
        {"GENERAL", "sKiN", "blue"},             // names fold ASCII case; the first occurrence wins
        {" General ", " Skin ", "blue"},         // blanks around the asked names trimmed
        {"General", "Indent", "tabs"},           // tabs count as blanks
        {"General", "Quoted", "  spaced  "},     // quotes removed, what they enclose kept
        {"General", "Single", "x"},              // single quotes too
        {"General", "Mismatched", "\"x'"},       // quotes that do not match stay
        {"General", "LoneQuote", "\""},          // one quote is not a pair
        {"General", "Empty", ""},                // present and empty is not missing
        {"General", "Equals", "a=b"},            // the first '=' splits
        {"General", "NoEquals", std::nullopt},   // a line without '=' is no key
        {"General", "Commented", std::nullopt},  // comments are not keys
        {"General", ";Commented", std::nullopt},
        {"General", "Late", std::nullopt},       // only the first [General] is read
        {"General", "orphan", std::nullopt},     // lines before the first section belong nowhere
        {kProcessor, kTemperature, kProcessor},  // CP936 bytes as they are, names trimmed
        {"Brackets]", "k", "v"},                 // the name ends at the last ']'
        {"unclosed", "after", std::nullopt},     // "[unclosed" is no header
        {"Brackets]", "after", "unclosed"},      // ...so its next line belongs to the section before
        {"Missing", "Skin", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(document.GetString(c.section, c.key), c.expected) << "[" << c.section << "] " << c.key;
    }
}

TEST(IniFormat, EnumerationListsNamesInFileOrder) {
    const auto document = IniDocument::Parse(kSettings);
    EXPECT_EQ(document.SectionNames(), (std::vector<std::string>{"General", kProcessor, "general", "Brackets]"}));
    EXPECT_EQ(document.KeyNames("general"),
              (std::vector<std::string>{"Skin", "Indent", "Quoted", "Single", "Mismatched", "LoneQuote", "Empty",
                                        "Equals", "skin"}));
    EXPECT_EQ(document.KeyNames("Brackets]"), (std::vector<std::string>{"k", "after"}));
    EXPECT_TRUE(document.KeyNames("Missing").empty());
    EXPECT_EQ(document.SectionLines(kProcessor), (std::vector<std::string>{kTemperature + "=" + kProcessor}));
    EXPECT_EQ(document.SectionLines("Brackets]"), (std::vector<std::string>{"k=v", "[unclosed", "after=unclosed"}));
    EXPECT_EQ(document.SectionLines("Missing"), std::nullopt);
    EXPECT_TRUE(IniDocument::Parse("[]\nk=v\n").SectionNames().empty());
    EXPECT_EQ(IniDocument::Parse("[]\nk=v\n").GetString("", "k"), "v");
    // The byte order mark is no part of the first header.
    EXPECT_EQ(IniDocument::Parse("\xEF\xBB\xBF[a]\nx=1\n").GetString("a", "x"), "1");
}

struct EditCase {
    const char* what;
    std::string before;
    std::string after;
};

// Applies `edit` to each case's text; `check` then looks at the edited document in memory.
void ExpectEdits(std::span<const EditCase> cases, const std::function<bool(IniDocument&)>& edit,
                 const std::function<void(const IniDocument&, const char*)>& check) {
    for (const auto& c : cases) {
        auto document = IniDocument::Parse(c.before);
        EXPECT_TRUE(edit(document)) << c.what;
        EXPECT_EQ(document.Serialize(), c.after) << c.what;
        check(document, c.what);
    }
}

TEST(IniFormat, SetValueTouchesOnlyItsLine) {
    const EditCase cases[] = {
        {"replace in place, keeping the text up to the value", "; top\r\n[General]\r\nSkin = old value \r\nA=1\r\n",
         "; top\r\n[General]\r\nSkin = new\r\nA=1\r\n"},
        {"replace the first of two", "[General]\nskin=1\nSkin=2\n", "[General]\nskin=new\nSkin=2\n"},
        {"empty old value", "[General]\nskin=   \n", "[General]\nskin=new\n"},
        {"append after the last key, before the blank separator", "[General]\r\nA=1\r\n\r\n; about b\r\n[B]\r\nx=1\r\n",
         "[General]\r\nA=1\r\nskin=new\r\n\r\n; about b\r\n[B]\r\nx=1\r\n"},
        {"append right after a header without keys", "[General]\n\n[B]\n", "[General]\nskin=new\n\n[B]\n"},
        {"new section at the end in the file's own style", "[B]\nx=1\n", "[B]\nx=1\n[General]\nskin=new\n"},
        {"last line without an ending gets one first", "[B]\nx=1", "[B]\nx=1\n[General]\nskin=new\n"},
        {"append to a last section without a final line end", "[General]\r\nA=1", "[General]\r\nA=1\r\nskin=new\r\n"},
        {"new file uses CR LF", "", "[General]\r\nskin=new\r\n"},
        {"only the first of two sections is edited", "[general]\nA=1\n[General]\nskin=2\n",
         "[general]\nA=1\nskin=new\n[General]\nskin=2\n"},
    };
    ExpectEdits(
        cases, [](IniDocument& document) { return document.SetValue("General", "skin", "new"); },
        [](const IniDocument& document, const char* what) {
            EXPECT_EQ(document.GetString("General", "skin"), "new") << what;
        });
}

TEST(IniFormat, SetValueKeepsCp936BytesAndRefusesLinesThatWouldNotReadBack) {
    auto document = IniDocument::Parse("[" + kProcessor + "]\r\n" + kTemperature + "=1\r\n");
    ASSERT_TRUE(document.SetValue(kProcessor, kTemperature, kProcessor));
    EXPECT_EQ(document.Serialize(), "[" + kProcessor + "]\r\n" + kTemperature + "=" + kProcessor + "\r\n");

    const std::string before = "[a]\nk=v\n";
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case refused[] = {
        {"a", "k", "two\nlines"}, {"a", "k", "cr\r"}, {"a", "k=x", "v"}, {"a", ";k", "v"},
        {"a", "[k]", "v"},        {"a\nb", "k", "v"}, {"a", "k\r", "v"},
    };
    for (const auto& c : refused) {
        auto edited = IniDocument::Parse(before);
        EXPECT_FALSE(edited.SetValue(c.section, c.key, c.value)) << c.key << "=" << c.value;
        EXPECT_EQ(edited.Serialize(), before);
    }
}

TEST(IniFormat, DeletesRemoveOnlyTheirLines) {
    const EditCase keyCases[] = {
        {"first occurrence only", "; c\r\n[General]\r\nskin=1\r\nA=2\r\nSKIN=3\r\n",
         "; c\r\n[General]\r\nA=2\r\nSKIN=3\r\n"},
        {"last line without ending", "[General]\nA=1\nskin=2", "[General]\nA=1\n"},
    };
    ExpectEdits(
        keyCases, [](IniDocument& document) { return document.DeleteKey("general", "Skin"); },
        [](const IniDocument& document, const char* what) {
            // A second occurrence, if any, is what reads now.
            EXPECT_NE(document.GetString("General", "skin"), "1") << what;
        });

    const EditCase sectionCases[] = {
        {"header and body up to the next header", "; c\n[A]\nx=1\n[General]\nskin=1\n; c2\n\n[B]\ny=2\n",
         "; c\n[A]\nx=1\n[B]\ny=2\n"},
        {"the last section", "[A]\nx=1\n[General]\nskin=1", "[A]\nx=1\n"},
        {"only the first of two", "[general]\na=1\n[General]\nb=2\n", "[General]\nb=2\n"},
    };
    ExpectEdits(
        sectionCases, [](IniDocument& document) { return document.DeleteSection("General"); },
        [](const IniDocument& document, const char* what) {
            EXPECT_EQ(document.GetString("General", "skin"), std::nullopt) << what;
        });

    auto document = IniDocument::Parse("[A]\nx=1\n");
    EXPECT_FALSE(document.DeleteKey("A", "y"));
    EXPECT_FALSE(document.DeleteKey("B", "x"));
    EXPECT_FALSE(document.DeleteSection("B"));
    EXPECT_EQ(document.Serialize(), "[A]\nx=1\n");
}

TEST(IniFormat, ReplaceSectionKeepsTheSeparatorBeforeTheNextSection) {
    const EditCase cases[] = {
        {"body replaced, trailing blank and comment kept", "[General]\r\na=1\r\n; mid\r\nb=2\r\n\r\n; next\r\n[B]\r\n",
         "[General]\r\nx=1\r\ny=2\r\n\r\n; next\r\n[B]\r\n"},
        {"missing section added", "[B]\nz=0\n", "[B]\nz=0\n[General]\nx=1\ny=2\n"},
    };
    ExpectEdits(
        cases,
        [](IniDocument& document) {
            return document.ReplaceSection("General", {"x=1", "y=2"});
        },
        [](const IniDocument& document, const char* what) {
            EXPECT_EQ(document.KeyNames("General"), (std::vector<std::string>{"x", "y"})) << what;
        });

    auto document = IniDocument::Parse("[General]\na=1\n");
    EXPECT_FALSE(document.ReplaceSection("General", {"x=1", "[Other]"}));
    EXPECT_FALSE(document.ReplaceSection("General", {"x=1\ny=2"}));
    EXPECT_EQ(document.Serialize(), "[General]\na=1\n");
}

TEST(IniFormat, NamesFoldOnlyAsciiLetters) {
    struct Case {
        std::string left;
        std::string right;
        bool equal;
    };
    const Case cases[] = {
        {"General", "gENERAL", true},
        {kProcessor, kProcessor, true},
        {"A" + kProcessor, "a" + kProcessor, true},
        {"\x81\x41", "\x81\x61", false},  // two characters whose second bytes look like 'A' and 'a'
        {"\x81\x41x", "\x81\x41X", true},
        {"\xC4", "\xE4", false},  // bytes above ASCII are not letters to fold
        {"ab", "abc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(EqualsAsciiNoCase(c.left, c.right), c.equal) << c.left << " " << c.right;
    const auto document = IniDocument::Parse("[\x81\x41]\nk=upper\n[\x81\x61]\nk=lower\n");
    EXPECT_EQ(document.GetString("\x81\x61", "K"), "lower");
}

TEST(IniFormat, ProfileIntTakesTheLeadingDecimalNumber) {
    struct Case {
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"  12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"0x10", 0},
        {"3.9", 3},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"4294967295", -1},  // wraps like the system's 32-bit conversion
        {"4294967296", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseProfileInt(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace tessel::platform
