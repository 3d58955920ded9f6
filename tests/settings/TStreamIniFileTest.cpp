/*
 * Tests of TStreamIniFile against in-memory streams and real files: loading from an istream and
 * reading text back as UTF-8, saving that puts back the loaded bytes with only the changed lines
 * altered, reporting of failed streams, and UpdateFile and SaveToFile on disk. Each test builds
 * its own object; the path given to the constructor only matters to the file test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "settings/TStreamIniFile.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

using test::ReadFile;
using test::WriteFile;

// A tips data file as the companion library hands it over: code page 936, a comment, LF and CR LF
// lines, a page section with "label|text" keys.
const std::string kTips =
    "; tips\n"
    "[AntiVirus]\r\n"
    "Name=\xB0\xB2\xC8\xAB\r\n"  // 安全
    "[Others]\n"
    "MoneyPerKWh=0.52\n"
    "[\xD3\xB2\xBC\xFE]\r\n"                      // 硬件
    "\xCF\xD4\xBF\xA8|\xC7\xFD\xB6\xAF=1.0\r\n";  // 显卡|驱动=1.0

TEST(TStreamIniFile, LoadsFromTheStartOfTheStreamAndReadsUtf8) {
    std::istringstream stream(kTips);
    stream.seekg(0, std::ios::end);  // the filler may leave the stream at its end
    TStreamIniFile ini("unused");
    ASSERT_TRUE(ini.LoadFromStream(stream));
    EXPECT_EQ(ini.ReadString("AntiVirus", "Name", ""), "安全");
    // Section and key names match whatever their case, and the exact double comparison holds
    // because the stored text parses to the same value as the literal.
    EXPECT_EQ(ini.ReadFloat("others", "moneyperkwh", 0), 0.52);
    // Sections come back in file order and spelled as in the file, not as a lookup spelled them.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"AntiVirus", "Others", "硬件"}));
    // The "|" stays inside the key name; it does not split the key.
    EXPECT_EQ(ini.ReadSection("硬件"), std::vector<std::string>{"显卡|驱动"});
    EXPECT_EQ(ini.ReadString("硬件", "显卡|驱动", ""), "1.0");
    EXPECT_EQ(ini.ReadInteger("Others", "Missing", -1), -1);
    EXPECT_TRUE(ini.SectionExists("HARDWARE") == false && ini.SectionExists("硬件"));

    // Loading again replaces the contents.
    std::istringstream other("[Note]\nA|B=C\n");
    ASSERT_TRUE(ini.LoadFromStream(other));
    EXPECT_FALSE(ini.SectionExists("AntiVirus"));
    EXPECT_TRUE(ini.ValueExists("Note", "A|B"));
}

TEST(TStreamIniFile, SavesWhatItLoadedByteForByteWithItsChanges) {
    std::istringstream stream(kTips);
    TStreamIniFile ini("unused");
    ASSERT_TRUE(ini.LoadFromStream(stream));
    std::ostringstream unchanged;
    ASSERT_TRUE(ini.SaveToStream(unchanged));
    // Saving right after loading gives kTips unchanged: the comment line, the mix of LF and CR LF
    // endings and the code-page bytes all survive.
    EXPECT_EQ(unchanged.str(), kTips);

    ASSERT_TRUE(ini.WriteString("AntiVirus", "Name", " 卫士 "));
    // A new key goes at the end of its section, before the next header, with the LF ending that
    // section already uses; true is stored as 1.
    ASSERT_TRUE(ini.WriteBool("Others", "Shown", true));
    // A value with a line break is refused and leaves nothing in the saved text.
    EXPECT_FALSE(ini.WriteString("Others", "Bad", "two\nlines"));
    // Deleting a key removes its whole line from the saved text.
    EXPECT_TRUE(ini.DeleteKey("Others", "MoneyPerKWh"));
    std::ostringstream changed;
    ASSERT_TRUE(ini.SaveToStream(changed));
    EXPECT_EQ(changed.str(),
              "; tips\n[AntiVirus]\r\nName=\" \xCE\xC0\xCA\xBF \"\r\n[Others]\nShown=1\n"
              "[\xD3\xB2\xBC\xFE]\r\n\xCF\xD4\xBF\xA8|\xC7\xFD\xB6\xAF=1.0\r\n");
    EXPECT_EQ(ini.ReadString("AntiVirus", "Name", ""), " 卫士 ");
}

TEST(TStreamIniFile, StreamsThatFailAreReported) {
    TStreamIniFile ini("unused");
    std::istringstream good("[A]\nKey=1\n");
    ASSERT_TRUE(ini.LoadFromStream(good));
    std::istream broken(nullptr);  // a stream without a buffer stays bad whatever the loader clears
    EXPECT_FALSE(ini.LoadFromStream(broken));
    EXPECT_EQ(ini.ReadInteger("A", "Key", 0), 1) << "a failed load kept the contents";

    std::ostringstream full;
    full.setstate(std::ios::badbit);
    EXPECT_FALSE(ini.SaveToStream(full));
}

TEST(TStreamIniFile, UpdateFileWritesOnlyAnExistingFile) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "Log.ini";
    TStreamIniFile ini(path);
    // Writing works in memory before any file exists.
    ASSERT_TRUE(ini.WriteInteger("Counts", "Runs", 3));

    // UpdateFile refuses a file that does not exist and does not create it.
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_FALSE(std::filesystem::exists(path)) << "UpdateFile made the file";

    WriteFile(path, "old");
    EXPECT_TRUE(ini.UpdateFile());
    // The old content is replaced entirely, and sections the object created are written with CR LF
    // endings.
    EXPECT_EQ(ReadFile(path), "[Counts]\r\nRuns=3\r\n");

    const std::filesystem::path copy = dir / "copy.ini";
    EXPECT_TRUE(ini.SaveToFile(copy));
    EXPECT_EQ(ReadFile(copy), "[Counts]\r\nRuns=3\r\n");
    // SaveToFile does not create missing parent folders.
    EXPECT_FALSE(ini.SaveToFile(dir / "missing" / "copy.ini"));
}

}  // namespace
}  // namespace tessel
