// The INF reader and the copy list it gives: grammar, strings, directory ids, media layout and
// paths that try to leave their folder.
#include <gtest/gtest.h>

#include "base/TextCodec.h"
#include "drivers/InfFile.h"
#include "drivers/TWinInfParser.h"
#include "support/TestSupport.h"

namespace tessel::drivers {
namespace {

// Root, kernel release and the INF folder under the root; every expected path below is built from
// these three.
const InfLocations kLocations{"/root", "6.1.0-18-amd64", "var/lib/tessel/drivers/inf"};

// Parses inf as if read from /pkg/<name>, with /backup/dev as the package copy. The first of each
// pair is the path under the install root, and the second is the file's place under /backup/dev.
std::vector<std::pair<std::string, std::string>> Pairs(std::string_view inf, const char* name = "oem12.inf",
                                                       const InfLocations& locations = kLocations) {
    TWinInfParser parser(std::filesystem::path("/pkg") / name, inf, "/backup/dev", locations);
    parser.Parse();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& pair : parser.CopyFiles()) pairs.emplace_back(pair.Source, pair.Dest);
    return pairs;
}

using PairList = std::vector<std::pair<std::string, std::string>>;

// The text mixes CRLF and LF endings, comments after headers and values, a line before any
// section, a continued line, string tokens, quoting, and a second [version] header.
TEST(InfFile, GrammarOfLines) {
    const auto inf = InfFile::Parse(
        "; a comment before any section\r\n"
        "orphan = 1\r\n"
        "[ Version ]  ; a comment after a header\r\n"
        "Signature = \"$Windows NT$\"\r\n"
        "Provider = %Maker%\r\n"
        "DriverVer = 01/02/2024, \\\r\n"
        "            6.1.0.18 ; continued\r\n"
        "[Strings]\r\n"
        "Maker = \"Acme; Devices, Inc.\"\r\n"
        "[Files]\n"
        "  a.bin ,  \"b c.bin\" , , last\n"
        "quote = \"say \"\"hi\"\"\", 100%%\n"
        "unknown = %Nobody%\n"
        "[version]\n"
        "Class = Net\n");
    // Section and key names match without regard to case, and a quoted value loses its quotes.
    EXPECT_EQ(inf.Value("VERSION", "signature"), "$Windows NT$");
    // %Maker% is replaced from [Strings]; the ";" and "," inside its quotes are neither a comment
    // nor a field break.
    EXPECT_EQ(inf.Value("Version", "Provider"), "Acme; Devices, Inc.");
    const auto* version = inf.Section("Version");
    ASSERT_NE(version, nullptr);
    // Signature, Provider, DriverVer and Class; the "orphan" line before the first header belongs
    // to no section.
    ASSERT_EQ(version->size(), 4u);  // both appearances of the section are one
    // The backslash joins the two lines and the trailing comment is dropped, leaving two fields.
    EXPECT_EQ((*version)[2].fields, (std::vector<std::string>{"01/02/2024", "6.1.0.18"}));
    EXPECT_EQ(inf.Value("Version", "Class"), "Net");
    EXPECT_EQ(inf.Value("Version", "orphan"), std::nullopt);

    const auto* files = inf.Section("files");
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->size(), 3u);
    // A line without "=" has no key. Its empty third field is kept, and the spaces around fields
    // are trimmed.
    EXPECT_FALSE((*files)[0].key);
    EXPECT_EQ((*files)[0].fields, (std::vector<std::string>{"a.bin", "b c.bin", "", "last"}));
    // Doubled quotes inside a quoted field give one quote, and "%%" gives one percent sign.
    EXPECT_EQ((*files)[1].fields, (std::vector<std::string>{"say \"hi\"", "100%"}));
    // A token with no [Strings] entry stays as written, and a field past the end reads as empty.
    EXPECT_EQ((*files)[2].Field(1), "%Nobody%");
    EXPECT_EQ((*files)[2].Field(7), "");
}

TEST(InfFile, Utf16WithByteOrderMark) {
    const std::string text = "[Version]\r\nProvider=%P%\r\n[Strings]\r\nP=\"Vendor \xE4\xB8\xAD\"\r\n";
    const auto units = Utf8ToUtf16(text);
    // FF FE is the UTF-16 little-endian mark; each unit is then written low byte first.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    EXPECT_EQ(InfFile::Parse(bytes).Value("Version", "Provider"), "Vendor \xE4\xB8\xAD");
    // The same text without the mark is code page 936: the GBK bytes of 中 read the same.
    EXPECT_EQ(InfFile::Parse("[Version]\nProvider=\xD6\xD0\n").Value("Version", "Provider"), "\xE4\xB8\xAD");
}

// With nothing to copy, the list still holds the INF and its .pnf. Both are read from the INF
// folder under the root and copied under the same names.
TEST(TWinInfParser, InfItselfComesFirst) {
    const auto pairs = Pairs("[Version]\nSignature=\"$Windows NT$\"\n");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"/root/var/lib/tessel/drivers/inf/oem12.inf",
                                                             "/backup/dev/oem12.inf"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"/root/var/lib/tessel/drivers/inf/oem12.pnf",
                                                             "/backup/dev/oem12.pnf"}));
}

TEST(TWinInfParser, CopyFilesDirectives) {
    // One @file and one list; a renamed file; two sections copying the same file give one pair.
    const auto pairs = Pairs(
        "[Install.NT]\n"
        "CopyFiles=@mydrv.ko,Drv.Copy\n"
        "[Install2.NT]\n"
        "CopyFiles = Drv.Copy\n"
        "[Drv.Copy]\n"
        "a.bin,b.bin\n"
        "c.bin\n"
        ",skipped.bin\n"
        "[DestinationDirs]\n"
        "DefaultDestDir = 12\n"
        "Drv.Copy = 11, rtl\n");
    // DefaultDestDir 12 sends @mydrv.ko to the modules folder of the kernel release. Drv.Copy's
    // own "11, rtl" sends its files to the firmware folder's rtl sub-folder. In "a.bin,b.bin" the
    // first name is the installed one and the second is the file in the package. ",skipped.bin"
    // has no installed name and gives nothing.
    const PairList expected{
        {"/root/lib/modules/6.1.0-18-amd64/updates/mydrv.ko", "/backup/dev/mydrv.ko"},
        {"/root/lib/firmware/updates/rtl/a.bin", "/backup/dev/b.bin"},
        {"/root/lib/firmware/updates/rtl/c.bin", "/backup/dev/c.bin"},
    };
    // Indexes 0 and 1 are the INF and its .pnf, so the comparison starts at 2.
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(PairList(pairs.begin() + 2, pairs.end()), expected);
}

// A list's own entry wins over DefaultDestDir, which wins over the firmware folder used when
// neither is given. Ids 11 and 13 map to the firmware folder and 12 to the modules folder. A
// sub-folder's backslashes become slashes, and a %FW% token resolves through [Strings].
TEST(TWinInfParser, DirectoryIdChain) {
    struct Case {
        const char* destinationDirs;
        const char* installed;  // nothing: dropped
    };
    const Case cases[] = {
        {"List = 12\nDefaultDestDir = 11\n", "/root/lib/modules/6.1.0-18-amd64/updates/f.bin"},
        {"DefaultDestDir = 13\n", "/root/lib/firmware/updates/f.bin"},
        {"", "/root/lib/firmware/updates/f.bin"},  // no entry at all: the firmware folder
        {"List = 11,\"intel\\iwl\"\n", "/root/lib/firmware/updates/intel/iwl/f.bin"},
        {"DefaultDestDir = 12, extra\n", "/root/lib/modules/6.1.0-18-amd64/updates/extra/f.bin"},
        {"List = 10\n", nullptr},               // the Windows folder has no place here
        {"List = 11, ..\\..\\etc\n", nullptr},  // a sub-folder that climbs out
        {"List = %FW%\n", "/root/lib/firmware/updates/f.bin"},
    };
    for (const auto& c : cases) {
        // [Strings] follows [DestinationDirs] in every case, so %FW% is resolved from a later
        // section.
        const std::string inf = std::string("[In]\nCopyFiles=List\n[List]\nf.bin\n[DestinationDirs]\n") +
                                c.destinationDirs + "[Strings]\nFW=11\n";
        const auto pairs = Pairs(inf);
        // A dropped file leaves only the INF and .pnf pairs.
        if (c.installed == nullptr) {
            EXPECT_EQ(pairs.size(), 2u) << c.destinationDirs;
        } else {
            ASSERT_EQ(pairs.size(), 3u) << c.destinationDirs;
            EXPECT_EQ(pairs[2].first, c.installed) << c.destinationDirs;
        }
    }
    // Without a kernel release the modules' folder is unknown.
    InfLocations noRelease = kLocations;
    noRelease.kernelRelease.clear();
    // Id 12 needs the kernel release to name its folder, so @m.ko is dropped.
    EXPECT_EQ(Pairs("[In]\nCopyFiles=@m.ko\n[DestinationDirs]\nDefaultDestDir=12\n", "x.inf", noRelease).size(), 2u);
}

// The package-side path joins the disk's path from [SourceDisksNames] with the file's sub-folder
// from [SourceDisksFiles], turning backslashes into slashes. The .amd64 sections are read as well,
// so mod.ko finds disk 3 and its x64 path. plain.bin's disk has no path and the file has no
// sub-folder, so it sits straight in the package folder. The leading backslash of "\payload" still
// keeps that path inside the package folder.
TEST(TWinInfParser, DiskPathAndSubFolder) {
    const auto pairs = Pairs(
        "[In]\nCopyFiles=List\n"
        "[List]\nfw.bin\nmod.ko\nplain.bin\n"
        "[DestinationDirs]\nDefaultDestDir=11\n"
        "[SourceDisksNames]\n1 = %Disk%,,,\\payload\n2 = \"Disk 2\",,,\n"
        "[SourceDisksNames.amd64]\n3 = \"64-bit\",,,x64\n"
        "[SourceDisksFiles]\nfw.bin = 1, firmware\\rtl\nplain.bin = 2\n"
        "[SourceDisksFiles.amd64]\nmod.ko = 3\n"
        "[Strings]\nDisk=\"Driver disk\"\n");
    const PairList expected{
        {"/root/lib/firmware/updates/fw.bin", "/backup/dev/payload/firmware/rtl/fw.bin"},
        {"/root/lib/firmware/updates/mod.ko", "/backup/dev/x64/mod.ko"},
        {"/root/lib/firmware/updates/plain.bin", "/backup/dev/plain.bin"},
    };
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(PairList(pairs.begin() + 2, pairs.end()), expected);
}

TEST(TWinInfParser, LayoutFileBringsTheMedia) {
    test::TempDir dir;
    test::WriteFile(dir.Path() / "layout.inf", "[SourceDisksNames]\n1=d,,,media\n[SourceDisksFiles]\nf.bin=1,sub\n");
    test::WriteFile(dir.Path() / "drv.inf",
                    "[Version]\nLayoutFile=layout.inf\n[In]\nCopyFiles=@f.bin\n[DestinationDirs]\nDefaultDestDir=11\n");
    // This constructor reads the INF from disk. The LayoutFile named in [Version] is read from the
    // same folder for its media sections.
    TWinInfParser parser(dir.Path() / "drv.inf", "/backup/dev", kLocations);
    ASSERT_TRUE(parser.Opened());
    parser.Parse();
    ASSERT_EQ(parser.CopyFiles().size(), 3u);
    EXPECT_EQ(parser.CopyFiles()[2].Dest, "/backup/dev/media/sub/f.bin");

    // An INF that cannot be opened gives an empty list, without even its own pair.
    TWinInfParser missing(dir.Path() / "none.inf", "/backup/dev", kLocations);
    missing.Parse();
    EXPECT_FALSE(missing.Opened());
    EXPECT_TRUE(missing.CopyFiles().empty());
}

// Each bad name is tried as the installed name of ok.bin and, where marked, as the disk path or
// the sub-folder of ok.bin. Either way the file is dropped and only the INF pairs are left.
TEST(TWinInfParser, PathsLeavingTheirFolderAreDropped) {
    struct Case {
        const char* name;
        bool asTarget;  // tried as the installed name
        bool asMedia;   // tried as the disk path and the sub-folder
    };
    const Case cases[] = {
        {R"(..\evil.bin)", true, true}, {R"(sub\..\..\evil.bin)", true, true}, {"..", true, true},
        {"/etc/passwd", true, false},   {R"(\etc\passwd)", true, false},       {R"(sub\)", true, false},
    };
    for (const auto& c : cases) {
        if (c.asTarget) {
            const std::string inf = std::string("[In]\nCopyFiles=L\n[L]\n\"") + c.name +
                                    "\",ok.bin\n[DestinationDirs]\nDefaultDestDir=11\n";
            EXPECT_EQ(Pairs(inf).size(), 2u) << c.name;
        }
        if (c.asMedia) {
            for (const char* form : {"[SourceDisksNames]\n1=d,,,\"%s\"\n[SourceDisksFiles]\nok.bin=1\n",
                                     "[SourceDisksNames]\n1=d\n[SourceDisksFiles]\nok.bin=1,\"%s\"\n"}) {
                std::string layout(form);
                // Puts the bad name where the %s placeholder stands.
                layout.replace(layout.find("%s"), 2, c.name);
                const std::string inf = "[In]\nCopyFiles=@ok.bin\n[DestinationDirs]\nDefaultDestDir=11\n" + layout;
                EXPECT_EQ(Pairs(inf).size(), 2u) << c.name << " in " << form;
            }
        }
    }
    // Harmless dots are normalised away, not dropped.
    const auto pairs = Pairs("[In]\nCopyFiles=@a/./b/../c.bin\n[DestinationDirs]\nDefaultDestDir=11\n");
    // "a/./b/../c.bin" stays inside its folder and becomes "a/c.bin".
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[2].first, "/root/lib/firmware/updates/a/c.bin");
}

}  // namespace
}  // namespace tessel::drivers
