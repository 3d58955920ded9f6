/*
 * Checks the text form of registry exports that RegDocument reads and writes, together with the
 * codecs that turn strings, string lists and dwords into raw value bytes. Documents are built
 * either by Parse or by CreateKey and SetValue, then compared with each other, with a pinned text,
 * or through lookups. Lookups ignore the case of key paths and value names, but each key and value
 * keeps the spelling it was first given. Several tests run a full Serialize-then-Parse round trip
 * and expect a document equal to the one they started with.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/RegFormat.h"

namespace tessel::platform {
namespace {

// Each int is narrowed to one char, so 0xFF becomes the raw byte 255 and 0 stays inside the
// string; this lets expected data hold zeros and high bytes that a string literal would cut short.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int byte : bytes) out.push_back(static_cast<char>(byte));
    return out;
}

// What the store writes for a typical key; pins the file format byte for byte.
const std::string kExport =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER]\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software]\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Tessel]\n"
    "@=\"default\"\n"
    "\"Setup Path\"=\"C:\\\\Program Files\\\\Tessel \\\"x\\\"\"\n"
    "\"Count\"=dword:0000000a\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\"List\"=hex(7):61,00,00,00,29,6e,00,00,00,00\n"
    "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
    "\"Chinese\"=\"\xE6\xB8\xA9\xE5\xBA\xA6\"\n"
    "\"Empty\"=hex:\n"
    "\n";

// Builds, through the edit API, the same key that kExport spells out; only the deepest path is
// given, so the two ancestor sections in kExport must come from SetValue creating missing parent
// keys.
RegDocument ExportDocument() {
    RegDocument document;
    const std::string key = "HKEY_CURRENT_USER\\Software\\Tessel";
    // An empty value name is the key's default value, written as @.
    EXPECT_TRUE(document.SetValue(key, "", RegType::String, EncodeRegString("default")));
    EXPECT_TRUE(
        document.SetValue(key, "Setup Path", RegType::String, EncodeRegString("C:\\Program Files\\Tessel \"x\"")));
    EXPECT_TRUE(document.SetValue(key, "Count", RegType::Dword, EncodeRegDword(10)));
    EXPECT_TRUE(document.SetValue(key, "Blob", RegType::Binary, Bytes({1, 2, 0xFF})));
    EXPECT_TRUE(document.SetValue(key, "List", RegType::MultiString, EncodeRegMultiString({"a", "温"})));
    // A string holding a newline is not written in quoted form; kExport expects it as hex(1) bytes
    // instead.
    EXPECT_TRUE(document.SetValue(key, "Lines", RegType::String, EncodeRegString("a\nb")));
    EXPECT_TRUE(document.SetValue(key, "Chinese", RegType::String, EncodeRegString("温度")));
    // Empty binary data serializes as "hex:" with nothing after the colon.
    EXPECT_TRUE(document.SetValue(key, "Empty", RegType::Binary, ""));
    return document;
}

TEST(RegFormat, SerializesTheExportSyntax) {
    const RegDocument document = ExportDocument();
    // Both directions are pinned: the serialized text must match byte for byte, and parsing that
    // text must give back an equal document.
    EXPECT_EQ(document.Serialize(), kExport);
    EXPECT_EQ(RegDocument::Parse(kExport), document);
}

TEST(RegFormat, ParsesEachValueKind) {
    const auto document = RegDocument::Parse(kExport);
    // The path and several names below use a different case from the file, so these lookups only
    // pass if matching ignores case.
    const std::string key = "hkey_current_user\\SOFTWARE\\tessel";
    struct Case {
        const char* name;
        RegType type;
        std::string data;
    };
    // Strings are stored as two bytes per character, low byte first, and end in two zero bytes;
    // the dword 10 is stored as four bytes with the low byte first.
    const Case cases[] = {
        {"", RegType::String, Bytes({'d', 0, 'e', 0, 'f', 0, 'a', 0, 'u', 0, 'l', 0, 't', 0, 0, 0})},
        {"setup path", RegType::String, EncodeRegString(R"(C:\Program Files\Tessel "x")")},
        {"COUNT", RegType::Dword, Bytes({10, 0, 0, 0})},
        {"Blob", RegType::Binary, Bytes({1, 2, 0xFF})},
        {"List", RegType::MultiString, Bytes({'a', 0, 0, 0, 0x29, 0x6E, 0, 0, 0, 0})},
        {"Lines", RegType::String, Bytes({'a', 0, '\n', 0, 'b', 0, 0, 0})},
        {"Chinese", RegType::String, Bytes({0x29, 0x6E, 0xA6, 0x5E, 0, 0})},
        {"Empty", RegType::Binary, ""},
    };
    for (const auto& c : cases) {
        const RegValue* value = document.FindValue(key, c.name);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(value->type, c.type) << c.name;
        EXPECT_EQ(value->data, c.data) << c.name;
    }
    EXPECT_EQ(document.FindValue(key, "Missing"), nullptr);
    // The decoders turn the stored bytes back into the UTF-8 strings they were encoded from,
    // including a non-ASCII character.
    EXPECT_EQ(DecodeRegMultiString(document.FindValue(key, "List")->data), (std::vector<std::string>{"a", "温"}));
    EXPECT_EQ(DecodeRegString(document.FindValue(key, "Lines")->data), "a\nb");
    // Names keep the case they were written with.
    EXPECT_EQ(document.FindValue(key, "setup path")->name, "Setup Path");
    // FindKey returns the path exactly as the file wrote it, even though the query used other
    // casing.
    EXPECT_EQ(document.FindKey(key)->path, "HKEY_CURRENT_USER\\Software\\Tessel");
}

TEST(RegFormat, ReadsWhatOtherWritersProduce) {
    // CR LF, a byte order mark, an indented continued hex list, lower- and upper-case hex,
    // a comment, "\n" in a string, short dwords and blanks around '='.
    const std::string text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; exported by hand\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Tessel]\r\n"
        "\"Long\"=hex:00,01,02,\\\r\n"
        "  03,04,\\\r\n"
        "\t05\r\n"
        "\"Upper\" = hex(b):FF,Ee,0,1,2,3,4,5\r\n"
        "\"Escaped\"=\"one\\ntwo \\q\"\r\n"
        "\"Short\"=dword:A\r\n";
    // The byte order mark and CR LF endings must not leak into the first key or into any value.
    const auto document = RegDocument::Parse(text);
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Tessel";
    ASSERT_NE(document.FindValue(key, "Long"), nullptr);
    EXPECT_EQ(document.FindValue(key, "Long")->data, Bytes({0, 1, 2, 3, 4, 5}));
    ASSERT_NE(document.FindValue(key, "Upper"), nullptr);
    // hex(b) names type number 0xb, which the parser maps to Qword; a single hex digit such as "0"
    // is accepted as one byte.
    EXPECT_EQ(document.FindValue(key, "Upper")->type, RegType::Qword);
    EXPECT_EQ(document.FindValue(key, "Upper")->data, Bytes({0xFF, 0xEE, 0, 1, 2, 3, 4, 5}));
    ASSERT_NE(document.FindValue(key, "Escaped"), nullptr);
    // The "\n" escape becomes a real newline, while the unknown escape "\q" keeps both its
    // backslash and the q.
    EXPECT_EQ(DecodeRegString(document.FindValue(key, "Escaped")->data), "one\ntwo \\q");
    ASSERT_NE(document.FindValue(key, "Short"), nullptr);
    // "dword:A" has fewer than eight digits and still yields the same four bytes as 10.
    EXPECT_EQ(document.FindValue(key, "Short")->data, EncodeRegDword(10));
}

TEST(RegFormat, MalformedLinesAreSkippedAndTheRestIsRead) {
    const std::string lines[] = {
        R"("NoEquals" "x")",
        R"("Unterminated="x")",
        R"("Junk"="x" trailing)",
        "\"BadDword\"=dword:123456789",
        "\"BadDword2\"=dword:xyz",
        "\"BadHex\"=hex:1,2g",
        "\"BadHex2\"=hex:123",
        "\"BadHex3\"=hex:01,,02",
        "\"BadType\"=hex(zz):01",
        "\"Deleted\"=-",
        R"("Str"=str(2):"x")",
        "Unquoted=\"x\"",
        "[-HKEY_CURRENT_USER\\Software\\Gone]",
        "[HKEY_CURRENT_USER\\Soft\x01ware]",
        "[HKEY_CURRENT_USER\\Unclosed",
    };
    // sizeof minus one drops only the literal's own terminator, so the zero inside the name stays
    // part of the line.
    static const char kZeroInName[] = "\"NUL\0name\"=\"x\"";
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\"Before\"=dword:1\n";
    text += std::string(kZeroInName, sizeof kZeroInName - 1) + "\n";
    for (const auto& line : lines) text += line + "\n";
    text += "\"After\"=dword:2\n";
    const auto document = RegDocument::Parse(text);
    ASSERT_NE(document.FindKey("HKEY_CURRENT_USER\\Software"), nullptr);
    // Only the good values remain, and a broken key line leaves its values without a key.
    const RegKey* key = document.FindKey("HKEY_CURRENT_USER\\Software");
    std::vector<std::string> names;
    for (const auto& value : key->values) names.push_back(value.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Before"}));
    // Only two keys exist, so none of the three broken bracket lines created a key.
    EXPECT_EQ(document.Keys().size(), 2u);  // HKEY_CURRENT_USER and its Software
    // After follows a broken key line, so no key is current and the value is dropped instead of
    // landing in Software.
    EXPECT_EQ(document.FindValue("HKEY_CURRENT_USER\\Software", "After"), nullptr);

    // A value line before any key, an empty text and garbage give empty documents.
    EXPECT_TRUE(RegDocument::Parse("\"x\"=dword:1\n").Keys().empty());
    EXPECT_TRUE(RegDocument::Parse("").Keys().empty());
    // The length is given as 8 because the text starts with a zero byte that would otherwise end
    // the string.
    EXPECT_TRUE(RegDocument::Parse(std::string("\0\xFF[\\\\]\n@", 8)).Keys().empty());
}

TEST(RegFormat, KeysAreOneTreeWithCaseInsensitivePaths) {
    // The last key line has a doubled and a trailing backslash; its empty segments are skipped,
    // which is why it yields "Another" under Tessel.
    const auto document = RegDocument::Parse(
        "[HKEY_CURRENT_USER\\Software\\Tessel\\Sub]\n"
        "\"a\"=dword:1\n"
        "[hkey_current_user\\software\\TESSEL\\sub]\n"  // the same key again: merged
        "\"A\"=dword:2\n"
        "\"b\"=dword:3\n"
        "[HKEY_CURRENT_USER\\\\Software\\Tessel\\Another\\]\n");
    // Ancestors exist on their own and keep the case of their first mention.
    EXPECT_NE(document.FindKey("HKEY_CURRENT_USER\\software"), nullptr);
    // SubKeyNames returns the last segment of each direct child, sorted, so "Another" comes before
    // "Sub".
    EXPECT_EQ(document.SubKeyNames("HKEY_CURRENT_USER\\SOFTWARE\\tessel"),
              (std::vector<std::string>{"Another", "Sub"}));
    // The empty path lists the root keys.
    EXPECT_EQ(document.SubKeyNames(""), (std::vector<std::string>{"HKEY_CURRENT_USER"}));
    EXPECT_TRUE(document.SubKeyNames("HKEY_CURRENT_USER\\Missing").empty());
    const RegKey* sub = document.FindKey(R"(HKEY_CURRENT_USER\Software\Tessel\Sub)");
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->values.size(), 2u);
    // The second key section set "A"; it replaced the data of "a" but kept the first spelling and
    // position.
    EXPECT_EQ(sub->values[0], (RegValue{"a", RegType::Dword, EncodeRegDword(2)}));  // later data, first name
    std::vector<std::string> paths;
    for (const RegKey* key : document.Keys()) paths.push_back(key->path);
    // Keys lists every key with each parent before its children and siblings in sorted order.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "HKEY_CURRENT_USER", "HKEY_CURRENT_USER\\Software", "HKEY_CURRENT_USER\\Software\\Tessel",
                         "HKEY_CURRENT_USER\\Software\\Tessel\\Another", "HKEY_CURRENT_USER\\Software\\Tessel\\Sub"}));
}

TEST(RegFormat, EditsKeepTreeOrderAndDeleteWholeSubtrees) {
    RegDocument document;
    ASSERT_TRUE(document.CreateKey("HKCU\\Software\\Tessel"));
    ASSERT_TRUE(document.CreateKey("hkcu\\software\\Tessel B"));  // a name that sorts between
    ASSERT_TRUE(document.CreateKey("HKCU\\Software\\Tessel\\Child\\Grandchild"));
    ASSERT_TRUE(document.CreateKey("HKCU\\Software\\Tess"));
    ASSERT_TRUE(document.SetValue("HKCU\\SOFTWARE\\TESSEL", "v", RegType::Dword, EncodeRegDword(1)));
    ASSERT_TRUE(document.SetValue("HKCU\\Software\\Tessel", "V", RegType::String, EncodeRegString("x")));
    ASSERT_EQ(document.FindKey("HKCU\\Software\\Tessel")->values.size(), 1u);
    // Setting "V" replaced "v" even though the type changed from Dword to String.
    EXPECT_EQ(document.FindValue("HKCU\\Software\\Tessel", "v")->type, RegType::String);  // replaced, any type
    EXPECT_EQ(document.FindKey("HKCU\\software\\tessel b")->path, "HKCU\\Software\\Tessel B");

    EXPECT_FALSE(document.DeleteValue("HKCU\\Software\\Tessel", "missing"));
    EXPECT_FALSE(document.DeleteValue("HKCU\\Missing", "v"));
    EXPECT_TRUE(document.DeleteValue("HKCU\\Software\\Tessel", "V"));
    EXPECT_TRUE(document.FindKey("HKCU\\Software\\Tessel")->values.empty());

    // Deletion matches the path case-insensitively and also removes Child and Grandchild; the
    // second call fails because the key is already gone.
    EXPECT_TRUE(document.DeleteKey("HKCU\\software\\TESSEL"));
    EXPECT_FALSE(document.DeleteKey("HKCU\\Software\\Tessel"));
    EXPECT_EQ(document.FindKey("HKCU\\Software\\Tessel\\Child"), nullptr);
    EXPECT_EQ(document.FindKey("HKCU\\Software\\Tessel\\Child\\Grandchild"), nullptr);
    // Siblings whose names start the same way stay.
    EXPECT_EQ(document.SubKeyNames("HKCU\\Software"), (std::vector<std::string>{"Tess", "Tessel B"}));
}

TEST(RegFormat, InvalidPathsAndNamesAreRefused) {
    RegDocument document;
    const std::string longName(256, 'k');
    std::string deep;
    for (int i = 0; i < 513; ++i) deep += "k\\";
    std::string longPath = "HKCU";
    for (int i = 0; i < 7; ++i) longPath += "\\" + std::string(255, 'p');
    // Length check: "HKCU" is 4 bytes, seven segments of a backslash plus 255 bytes add 1792, and
    // the last backslash plus 251 bytes adds 252, giving exactly 2048.
    longPath += "\\" + std::string(251, 'p');  // 2048 bytes: the longest path
    // Refused paths: empty, only separators, a leading '-', a tab inside a segment, and a 256-byte
    // segment. Also refused: 513 short segments, which total only 1026 bytes, and a path one
    // segment past 2048 bytes.
    const std::string badPaths[] = {"",   "\\\\",          "-Root\\Key", "HKCU\\Tab\tKey", "HKCU\\" + longName,
                                    deep, longPath + "\\x"};
    for (const auto& path : badPaths) {
        EXPECT_FALSE(document.CreateKey(path)) << path;
        EXPECT_FALSE(document.SetValue(path, "v", RegType::Dword, EncodeRegDword(1))) << path;
    }
    // Value names with a line break, a carriage return or a zero byte are refused, as is a name of
    // 16384 bytes; 16383 bytes is accepted further down.
    const std::string badNames[] = {"two\nlines", "cr\r", std::string("nul\0", 4), std::string(16384, 'n')};
    for (const auto& name : badNames) {
        EXPECT_FALSE(document.SetValue("HKCU\\Key", name, RegType::Dword, EncodeRegDword(1)));
    }
    // No refused call left anything behind, not even the parent key that SetValue would otherwise
    // have created.
    EXPECT_TRUE(document.Keys().empty());
    EXPECT_TRUE(document.CreateKey("HKCU\\" + std::string(255, 'k')));
    EXPECT_TRUE(document.CreateKey(longPath));
    EXPECT_TRUE(document.SetValue("HKCU\\Key", std::string(16383, 'n'), RegType::Dword, EncodeRegDword(1)));
}

TEST(RegFormat, EveryValueSurvivesARoundTrip) {
    // Data the quoted form cannot carry goes out as hex and comes back the same.
    const std::string key = "HKEY_CURRENT_USER\\Software\\\xE6\xB8\xA9 ]\"[x";
    struct Case {
        const char* name;
        RegType type;
        std::string data;
    };
    // Each case must come back unchanged whether it is written quoted or as hex, including
    // malformed strings, a two-byte dword, type None and a type number outside the named ones.
    const Case cases[] = {
        {"no terminator", RegType::String, Bytes({'a', 0})},
        {"odd length", RegType::String, Bytes({'a', 0, 0})},
        {"inner zero", RegType::String, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0})},
        {"lone surrogate", RegType::String, Bytes({0x00, 0xD8, 0, 0})},
        {"carriage return", RegType::String, EncodeRegString("a\rb")},
        {R"(quote" and \ in the name)", RegType::String, EncodeRegString(R"(\"\n)")},
        {"emoji", RegType::String, EncodeRegString("\xF0\x9F\x98\x80")},
        {"short dword", RegType::Dword, Bytes({1, 2})},
        {"none", RegType::None, ""},
        {"big type", static_cast<RegType>(0xFFFFFFFF), Bytes({1})},
        {"expand", RegType::ExpandString, EncodeRegString("%TEMP%")},
        {"long", RegType::Binary, std::string(1000, '\x5A')},
    };
    RegDocument document;
    for (const auto& c : cases) ASSERT_TRUE(document.SetValue(key, c.name, c.type, c.data)) << c.name;
    // The default value goes out as @ and the dword in eight lower-case hex digits.
    ASSERT_TRUE(document.SetValue(key, "", RegType::Dword, EncodeRegDword(0xDEADBEEF)));
    const std::string text = document.Serialize();
    const auto parsed = RegDocument::Parse(text);
    EXPECT_EQ(parsed, document) << text;
    // Long hex data is wrapped with continuation lines.
    EXPECT_NE(text.find(",\\\n  5a,"), std::string::npos);
    EXPECT_NE(text.find("@=dword:deadbeef\n"), std::string::npos);
}

TEST(RegFormat, StringCodecs) {
    EXPECT_EQ(EncodeRegString(""), Bytes({0, 0}));
    // Decoding stops at the first zero unit, so the "c" after it is lost.
    EXPECT_EQ(DecodeRegString(Bytes({'a', 0, 'b', 0, 0, 0, 'c', 0})), "ab");
    EXPECT_EQ(DecodeRegString(Bytes({'a', 0, 'b'})), "a");  // odd last byte ignored
    // An empty list encodes as just the two-byte terminator.
    EXPECT_EQ(EncodeRegMultiString({}), Bytes({0, 0}));
    struct Case {
        std::string data;
        std::vector<std::string> strings;
    };
    const Case cases[] = {
        {Bytes({0, 0}), {}},
        {Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}), {"a", "b"}},
        {Bytes({'a', 0, 0, 0, 0, 0, 'b', 0, 0, 0}), {"a"}},  // stops at the empty string
        {Bytes({'a', 0, 0, 0, 'b', 0}), {"a", "b"}},         // last string without its zero
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeRegMultiString(c.data), c.strings);
    // A mixed list of ASCII, non-ASCII and two-character strings survives encode then decode.
    EXPECT_EQ(DecodeRegMultiString(EncodeRegMultiString({"x", "温度", "yz"})),
              (std::vector<std::string>{"x", "温度", "yz"}));
}

}  // namespace
}  // namespace tessel::platform
