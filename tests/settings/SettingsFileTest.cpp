/*
 * Exercises SettingsFile, an INI-style store of sections and keys, against a real file in a
 * temporary folder. The fixture's path does not exist yet, so tests also check when the file gets
 * created. Typed reads fall back to the caller's default on a missing or unparsable value. A write
 * that would not read back is refused and leaves the file byte for byte unchanged. WriteGroup
 * buffers writes until the outermost group ends and keeps all or none of them, while WriteEach
 * keeps every accepted write and reports the refused ones by name.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "settings/SettingsFile.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using namespace std::chrono;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class SettingsFileTest : public ::testing::Test {
protected:
    // Declared before the path and the file so it is constructed first, since members initialise
    // in declaration order.
    TempDir m_dir;
    std::filesystem::path m_path = m_dir / "Kestrix.set";
    SettingsFile m_file{m_path};
};

TEST_F(SettingsFileTest, TypedValuesReadBackAndTheFileIsCodePage936) {
    ASSERT_TRUE(m_file.WriteBool("General", "AutoUpdate", false));
    ASSERT_TRUE(m_file.WriteInteger("Sensor", "CPUWarnning", -5));
    ASSERT_TRUE(m_file.WriteFloat("PowerSave", "MoneyPerKWh", 0.52));
    ASSERT_TRUE(m_file.WriteDate("General", "LastDetectDate", 2024y / March / 5));
    ASSERT_TRUE(m_file.WriteString("Driver", "SavePath", "D:\\驱动"));
    ASSERT_TRUE(m_file.WriteString("中文节", "键", "值"));

    // Section and key names match without regard to case, and the stored false wins over the
    // default true.
    EXPECT_FALSE(m_file.ReadBool("general", "AUTOUPDATE", true));  // names compare without case
    EXPECT_EQ(m_file.ReadInteger("Sensor", "CPUWarnning", 80), -5);
    EXPECT_EQ(m_file.ReadFloat("PowerSave", "MoneyPerKWh", 0.48), 0.52);
    EXPECT_EQ(m_file.ReadDate("General", "LastDetectDate", 1899y / December / 30), 2024y / March / 5);
    EXPECT_EQ(m_file.ReadString("Driver", "SavePath", ""), "D:\\驱动");
    EXPECT_EQ(m_file.ReadString("中文节", "键", ""), "值");

    const std::string bytes = ReadFile(m_path);
    // Keys stay in the section they were written to, lines end in CRLF, booleans are stored as 0
    // and dates in dashed form.
    EXPECT_NE(bytes.find("[General]\r\nAutoUpdate=0\r\nLastDetectDate=2024-03-05\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("MoneyPerKWh=0.52\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("SavePath=D:\\\xC7\xFD\xB6\xAF\r\n"), std::string::npos) << bytes;
    // The bytes searched for are UTF-8, so finding them would mean text was stored without
    // conversion.
    EXPECT_EQ(bytes.find("\xE9\xA9\xB1"), std::string::npos) << "UTF-8 reached the file";
}

TEST_F(SettingsFileTest, MissingOrInvalidValuesGiveTheDefault) {
    EXPECT_EQ(m_file.ReadString("General", "Skin", "blue"), "blue");
    EXPECT_FALSE(std::filesystem::exists(m_path)) << "a read made the file";
    // Each value fails its type's parser: a word for a bool, trailing text for an integer, a comma
    // decimal, a date that does not exist, and an empty integer.
    WriteFile(m_path, "[Values]\r\nBool=yes\r\nInt=12 apples\r\nFloat=0,5\r\nDate=2023-02-29\r\nEmpty=\r\n");
    EXPECT_TRUE(m_file.ReadBool("Values", "Bool", true));
    EXPECT_EQ(m_file.ReadInteger("Values", "Int", 7), 7);
    EXPECT_EQ(m_file.ReadFloat("Values", "Float", 0.25), 0.25);
    EXPECT_EQ(m_file.ReadDate("Values", "Date", 2000y / January / 1), 2000y / January / 1);
    EXPECT_EQ(m_file.ReadInteger("Values", "Empty", 7), 7);
    // An empty value is a value, not a missing key.
    EXPECT_EQ(m_file.ReadString("Values", "Empty", "default"), "");
    // An empty optional comes only from an absent key, which is how callers tell missing from
    // empty.
    EXPECT_EQ(m_file.ReadValue("Values", "Missing"), std::nullopt);
}

TEST_F(SettingsFileTest, StringsReadBackExactly) {
    // Each string would be altered by a plain INI reader, whether by blanks at the ends, quotes,
    // or text that looks like a comment, a section or a separator. Two values sit exactly at the
    // 2047-byte limit.
    const std::string cases[] = {
        "",
        "  two blanks before and after  ",
        "\ttab",
        "\"quoted\"",
        "'single'",
        "a=b=c",
        ";not a comment",
        "[not a section]",
        "宋体 and 微软雅黑",
        std::string(2047, 'x'),
        // 1023 Chinese characters and one letter: 2047 bytes in the file.
        [] {
            std::string text;
            // Each character takes two bytes in code page 936, so 1023 × 2 + 1 reaches the limit.
            for (int i = 0; i < 1023; ++i) text += "中";
            return text + "x";
        }(),
    };
    // Every case reuses one key, so each write replaces the one before.
    for (const std::string& value : cases) {
        ASSERT_TRUE(m_file.WriteString("Strings", "Value", value)) << value;
        EXPECT_EQ(m_file.ReadString("Strings", "Value", "default"), value) << value;
    }
}

TEST_F(SettingsFileTest, WritesThatWouldNotReadBackAreRefusedAndChangeNothing) {
    ASSERT_TRUE(m_file.WriteString("General", "Skin", "blue"));
    // The file's bytes after one good write; every refused write below must leave them unchanged.
    const std::string before = ReadFile(m_path);
    struct Case {
        const char* what;
        std::string section, key, value;
    };
    // Length is counted after conversion to code page 936, so 1024 Chinese characters at two bytes
    // each give 2048 and are refused like 2048 ASCII bytes. Keys are refused when they contain '='
    // or start with ';'.
    const Case cases[] = {
        {"line break", "General", "Skin", "red\r\n[Proxy]"},
        {"character without a code page 936 form", "General", "Skin", "\xF0\x9F\x98\x80"},
        {"invalid UTF-8", "General", "Skin", "\xC3("},
        {"more than 2047 bytes", "General", "Skin", std::string(2048, 'x')},
        {"1024 Chinese characters are 2048 bytes", "General", "Skin",
         [] {
             std::string text;
             for (int i = 0; i < 1024; ++i) text += "中";
             return text;
         }()},
        {"key with '='", "General", "a=b", "x"},
        {"key that reads as a comment", "General", ";Skin", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(m_file.WriteString(c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(ReadFile(m_path), before) << c.what;
    }
    // A folder that does not exist is not made.
    SettingsFile elsewhere(m_dir / "missing" / "Kestrix.set");
    EXPECT_FALSE(elsewhere.WriteBool("General", "AutoUpdate", true));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
}

TEST_F(SettingsFileTest, LongValuesAreCutOnAWholeCharacter) {
    // A value cut at 2047 bytes whose last byte starts a double-byte character loses that half.
    const std::string value = std::string(2046, 'x') + "\xD6\xD0" + "tail";
    // The file is written directly, so the 2052-byte value gets past the length check that
    // WriteString applies.
    WriteFile(m_path, "[Long]\r\nValue=" + value + "\r\n");
    // 2046 single bytes plus the lead byte make 2047, so only the lead byte is dropped and nothing
    // after the limit is read.
    EXPECT_EQ(m_file.ReadString("Long", "Value", ""), std::string(2046, 'x'));
    // A double-byte character that ends exactly at the limit stays whole.
    const std::string whole = std::string(2045, 'x') + "\xD6\xD0" + "tail";
    WriteFile(m_path, "[Long]\r\nValue=" + whole + "\r\n");
    // Here 2045 + 2 = 2047, so the character fits and only the tail is cut.
    EXPECT_EQ(m_file.ReadString("Long", "Value", ""), std::string(2045, 'x') + "中");
}

TEST_F(SettingsFileTest, DeletesTakeKeysAndSections) {
    // Deleting from a file that does not exist reports success and creates nothing.
    EXPECT_TRUE(m_file.DeleteKey("General", "Skin"));
    EXPECT_TRUE(m_file.EraseSection("General"));
    EXPECT_FALSE(std::filesystem::exists(m_path)) << "deleting from no file made one";

    ASSERT_TRUE(m_file.WriteString("General", "Skin", "blue"));
    ASSERT_TRUE(m_file.WriteString("General", "Font", "宋体"));
    ASSERT_TRUE(m_file.WriteString("Proxy", "Server", "10.0.0.1"));
    // Deletes match names without case, as reads do, and only Skin leaves General.
    EXPECT_TRUE(m_file.DeleteKey("GENERAL", "skin"));
    EXPECT_EQ(m_file.ReadSection("General"), std::vector<std::string>{"Font"});
    EXPECT_TRUE(m_file.EraseSection("proxy"));
    EXPECT_EQ(m_file.ReadSections(), std::vector<std::string>{"General"});
    // The lowercase spelling of a section names the same one.
    ASSERT_TRUE(m_file.WriteBool("general", "IsNotifyRun", true));
    // The lowercase write joined the existing section instead of adding a second one, which keeps
    // its first spelling.
    EXPECT_EQ(m_file.ReadSections(), std::vector<std::string>{"General"});
}

TEST_F(SettingsFileTest, AGroupIsWrittenWholeOrNotAtAll) {
    // A baseline that every failed group below must leave in place.
    ASSERT_TRUE(m_file.WriteInteger("Sensor", "CPUWarnning", 80));
    const std::string before = ReadFile(m_path);

    // One refused write drops the group, the writes before it included.
    EXPECT_FALSE(m_file.WriteGroup([&] {
        // Inside a group a write reports success while it is only buffered.
        EXPECT_TRUE(m_file.WriteInteger("Sensor", "CPUWarnning", 90));
        EXPECT_FALSE(m_file.WriteString("Sensor", "WarnningWaveFile", "bad\nvalue"));
        // After a refusal, later writes in the same group report failure and are not recorded.
        EXPECT_FALSE(m_file.WriteInteger("Sensor", "GPUWarnning", 95)) << "a write after a refusal is skipped";
    }));
    EXPECT_EQ(ReadFile(m_path), before);

    // A group that throws writes nothing and the exception goes on.
    EXPECT_THROW(m_file.WriteGroup([&] {
        m_file.WriteInteger("Sensor", "CPUWarnning", 91);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(m_path), before);

    // Reads in a group see the file as it was; the outermost group writes everything.
    EXPECT_TRUE(m_file.WriteGroup([&] {
        m_file.WriteInteger("Sensor", "CPUWarnning", 92);
        // Reads inside a group go to the file, so the buffered 92 is not seen yet.
        EXPECT_EQ(m_file.ReadInteger("Sensor", "CPUWarnning", 0), 80);
        // A nested group that succeeds hands its writes to the outer group instead of the file.
        EXPECT_TRUE(m_file.WriteGroup([&] { m_file.WriteInteger("Sensor", "GPUWarnning", 96); }));
        EXPECT_FALSE(m_file.ReadValue("Sensor", "GPUWarnning")) << "an inner group wrote early";
        // Deleting an absent key does not fail the group.
        m_file.DeleteKey("Missing", "Key");
    }));
    EXPECT_EQ(m_file.ReadInteger("Sensor", "CPUWarnning", 0), 92);
    EXPECT_EQ(m_file.ReadInteger("Sensor", "GPUWarnning", 0), 96);

    // After a group, single writes go straight to the file again.
    EXPECT_TRUE(m_file.WriteInteger("Sensor", "CPUWarnning", 93));
    EXPECT_EQ(m_file.ReadInteger("Sensor", "CPUWarnning", 0), 93);
}

TEST_F(SettingsFileTest, WriteEachLeavesOutOnlyTheValuesThatCannotBeWritten) {
    ASSERT_TRUE(m_file.WriteString("Driver", "SavePath", "/old"));
    std::vector<std::string> skipped;
    // WriteEach also buffers until its end, but a refusal drops only that one write.
    EXPECT_TRUE(m_file.WriteEach(
        [&] {
            EXPECT_TRUE(m_file.WriteInteger("Sensor", "CPUWarnning", 90));
            EXPECT_FALSE(m_file.WriteString("Driver", "SavePath", "bad\nvalue"));
            EXPECT_TRUE(m_file.WriteInteger("Sensor", "GPUWarnning", 95)) << "writes after a refusal go on";
            EXPECT_FALSE(m_file.ReadValue("Sensor", "CPUWarnning")) << "written before the end";
        },
        skipped));
    // Refused writes are reported as "[Section] Key".
    EXPECT_EQ(skipped, std::vector<std::string>{"[Driver] SavePath"});
    EXPECT_EQ(m_file.ReadInteger("Sensor", "CPUWarnning", 0), 90);
    EXPECT_EQ(m_file.ReadInteger("Sensor", "GPUWarnning", 0), 95);
    EXPECT_EQ(m_file.ReadString("Driver", "SavePath", ""), "/old") << "the file keeps what it had";

    // Afterwards, groups are whole-or-nothing again, and a WriteEach inside one follows that rule.
    EXPECT_FALSE(m_file.WriteGroup([&] {
        m_file.WriteInteger("Sensor", "CPUWarnning", 91);
        std::vector<std::string> inner;
        // Inside a group, the inner WriteEach's refusal fails the whole group, so 91 is never
        // stored.
        EXPECT_FALSE(m_file.WriteEach([&] { m_file.WriteString("Driver", "SavePath", "bad\nvalue"); }, inner));
    }));
    EXPECT_EQ(m_file.ReadInteger("Sensor", "CPUWarnning", 0), 90);
    // No refusal lingers from before: this group fails on its own bad write.
    EXPECT_FALSE(m_file.WriteGroup([&] { m_file.WriteString("Driver", "SavePath", "bad\nvalue"); }));
}

}  // namespace
}  // namespace tessel
