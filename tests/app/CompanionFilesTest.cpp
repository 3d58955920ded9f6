/*
 * Tests companion-file verification. CompanionManifest::Parse reads sha256sum-style lines into
 * name-to-hash entries, and Sha256Hex and Sha256OfFile give lower-case hex digests. JudgeCompanion
 * compares a manifest entry with a computed hash to give a CompanionVerdict. CompanionFiles
 * combines these for a program folder: it reads the manifest named kManifestFileName, resolves
 * paths against that folder, reports rejections through an optional handler, and loads a library
 * only when its bytes match. The ProgramFolder fixture writes real files and a matching manifest
 * so every verdict comes from disk.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CompanionFiles.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// Both are 64 hex digits. kHashB mixes upper and lower case so the test can check that parsing
// folds it to lower case.
const std::string kHashA(64, 'a');
const std::string kHashB = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(CompanionManifest, ParsesTheSha256sumFormat) {
    // Covers a comment line, CRLF endings, a blank line, and the '*' marker before a name, which
    // does not become part of the name.
    const auto manifest = CompanionManifest::Parse("# written by the build\r\n" + kHashA + "  Tessel\r\n\n" + kHashB +
                                                   " *companions/Kestrix0.dll\n");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->Size(), 2u);
    EXPECT_EQ(manifest->ExpectedHash("Tessel"), kHashA);
    // Hex digits are kept in lower case, so a hash compares with what Sha256Hex gives.
    EXPECT_EQ(manifest->ExpectedHash("companions/Kestrix0.dll"),
              "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(manifest->ExpectedHash("tessel"));  // names are exact
    EXPECT_FALSE(manifest->ExpectedHash("Kestrix0.dll"));
}

TEST(CompanionManifest, ADamagedManifestVouchesForNothing) {
    const std::string bad[] = {
        kHashA.substr(1) + "  Tessel",       // 63 digits
        std::string(63, 'a') + "g  Tessel",  // not hexadecimal
        kHashA + " Tessel",                  // one blank
        kHashA + "\tTessel",
        kHashA + "  ",                    // no name
        kHashA + "  /usr/lib/libc.so.6",  // absolute
        kHashA + "  ../Tessel",           // leaves the folder
        kHashA + "  data/../../Tessel",
        kHashA + "  data//Tessel",
        kHashA + "  Tessel\n" + kHashB + "  Tessel",  // listed twice
    };
    // One bad line rejects the whole text, so a damaged manifest yields nullopt, never a partial
    // list.
    for (const auto& text : bad) EXPECT_FALSE(CompanionManifest::Parse(text)) << text;
    // Empty text is a valid manifest with zero entries, which is different from a failed parse.
    ASSERT_TRUE(CompanionManifest::Parse(""));
    EXPECT_EQ(CompanionManifest::Parse("")->Size(), 0u);
}

TEST(CompanionFiles, Sha256MatchesPublishedVectors) {
    const std::string abc = "abc";
    EXPECT_EQ(Sha256Hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // A file larger than one read buffer hashes the same as its bytes in memory.
    test::TempDir folder;
    // 17 bytes past 200 KiB, so the final read is a partial one. Each byte is i*31 mod 251; for
    // example byte 9 is 279 mod 251 = 28.
    std::string big(200 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
    test::WriteFile(folder / "big", big);
    EXPECT_EQ(Sha256OfFile(folder / "big"), Sha256Hex({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()}));
    EXPECT_FALSE(Sha256OfFile(folder / "missing"));
    EXPECT_FALSE(Sha256OfFile(folder.Path()));  // a folder is not a file
}

TEST(CompanionFiles, JudgeNamesEveryReason) {
    const auto manifest = CompanionManifest::Parse(kHashA + "  Kestrix.sys\n");
    ASSERT_TRUE(manifest);
    // Each call differs from the final accepted call in a single input, so each verdict is tied to
    // exactly one reason.
    EXPECT_EQ(JudgeCompanion(nullptr, "Kestrix.sys", kHashA), CompanionVerdict::NoManifest);
    EXPECT_EQ(JudgeCompanion(&*manifest, "Other.sys", kHashA), CompanionVerdict::NotListed);
    EXPECT_EQ(JudgeCompanion(&*manifest, "Kestrix.sys", std::nullopt), CompanionVerdict::Unreadable);
    EXPECT_EQ(JudgeCompanion(&*manifest, "Kestrix.sys", std::string(64, 'b')), CompanionVerdict::Mismatch);
    EXPECT_EQ(JudgeCompanion(&*manifest, "Kestrix.sys", kHashA), CompanionVerdict::Accepted);
}

// A program folder with two files and the manifest the build would write for them.
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFile(m_folder / "Kestrix.sys", "marker");
        std::filesystem::create_directory(m_folder / "data");
        test::WriteFile(m_folder / "data" / "table.bin", "table");
        test::WriteFile(m_folder / "Unlisted.dll", "x");
        WriteManifest({"Kestrix.sys", "data/table.bin"});
    }

    // Writes lines in the two-space format Parse reads, hashing the files as they are now. It must
    // therefore run after the listed files are written.
    void WriteManifest(const std::vector<std::string>& names) {
        std::string text;
        // The optional is dereferenced unchecked, so every listed name must exist as a readable
        // file.
        for (const auto& name : names) text += *Sha256OfFile(m_folder / name) + "  " + name + "\n";
        test::WriteFile(m_folder / std::string(kManifestFileName), text);
    }

    test::TempDir m_folder;
};

TEST_F(ProgramFolder, AcceptsOnlyUnchangedListedFilesInsideTheFolder) {
    test::TempDir elsewhere;
    test::WriteFile(elsewhere / "Kestrix.sys", "marker");  // the same bytes, outside the folder
    // The link sits inside the folder but resolves to byte-identical content outside it, so a hash
    // match alone would accept it.
    std::filesystem::create_symlink(elsewhere / "Kestrix.sys", m_folder / "Link.sys");

    std::vector<std::pair<std::filesystem::path, CompanionVerdict>> rejected;
    CompanionFiles files(m_folder.Path());
    files.SetRejectionHandler(
        [&](const std::filesystem::path& path, CompanionVerdict verdict) { rejected.emplace_back(path, verdict); });
    ASSERT_TRUE(files.HasManifest());

    struct Case {
        std::filesystem::path path;
        CompanionVerdict verdict;
    };
    const Case cases[] = {
        {m_folder / "Kestrix.sys", CompanionVerdict::Accepted},
        {"Kestrix.sys", CompanionVerdict::Accepted},  // relative to the program folder, not the working one
        {m_folder / "data" / ".." / "data" / "table.bin", CompanionVerdict::Accepted},
        {m_folder / "Unlisted.dll", CompanionVerdict::NotListed},
        {elsewhere / "Kestrix.sys", CompanionVerdict::OutsideFolder},
        {m_folder / "Link.sys", CompanionVerdict::OutsideFolder},  // a link out of the folder
        {"../Kestrix.sys", CompanionVerdict::OutsideFolder},
        {m_folder.Path(), CompanionVerdict::OutsideFolder},
    };
    for (const auto& c : cases) EXPECT_EQ(files.CheckCompanionFile(c.path), c.verdict) << c.path;
    // The handler fires only for rejections: 8 cases, 3 accepted, 5 rejected. The first rejection
    // is Unlisted.dll.
    ASSERT_EQ(rejected.size(), 5u);
    EXPECT_EQ(rejected[0].second, CompanionVerdict::NotListed);

    // One changed byte, and a listed file that went missing.
    test::WriteFile(m_folder / "Kestrix.sys", "markeR");
    std::filesystem::remove(m_folder / "data" / "table.bin");
    EXPECT_EQ(files.CheckCompanionFile("Kestrix.sys"), CompanionVerdict::Mismatch);
    EXPECT_EQ(files.CheckCompanionFile("data/table.bin"), CompanionVerdict::Unreadable);
}

TEST_F(ProgramFolder, WithoutAValidManifestNothingPasses) {
    // A manifest that fails to parse counts as no manifest, so checks give NoManifest, just as
    // when the manifest is deleted.
    test::WriteFile(m_folder / std::string(kManifestFileName), "not a manifest\n");
    EXPECT_FALSE(CompanionFiles(m_folder.Path()).HasManifest());
    EXPECT_EQ(CompanionFiles(m_folder.Path()).CheckCompanionFile("Kestrix.sys"), CompanionVerdict::NoManifest);
    std::filesystem::remove(m_folder / std::string(kManifestFileName));
    EXPECT_EQ(CompanionFiles(m_folder.Path()).CheckCompanionFile("Kestrix.sys"), CompanionVerdict::NoManifest);
}

// The path of a shared library this test program has loaded.
std::filesystem::path LoadedLibraryPath(const char* soname) {
    // RTLD_NOLOAD returns a handle only for a library already in the process, so nothing new is
    // loaded. The handle is closed after l_name is read from the link map.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    // An empty path means the library is not loaded; the test then fails with its message.
    if (!handle) return {};
    link_map* map = nullptr;
    std::filesystem::path path;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
    ::dlclose(handle);
    return path;
}

// A real library copied in as a companion: loaded and called while it matches, refused once changed.
TEST_F(ProgramFolder, LoadsAMatchingLibraryAndRefusesAChangedOne) {
    const auto source = LoadedLibraryPath("libpcre2-8.so.0");
    ASSERT_FALSE(source.empty()) << "the test program links PCRE2";
    // The copy gets a companion name inside the folder and is listed in a fresh manifest with its
    // current hash.
    std::filesystem::copy_file(source, m_folder / "Kestrix5.dll");
    WriteManifest({"Kestrix.sys", "Kestrix5.dll"});

    {
        const CompanionFiles files(m_folder.Path());
        const auto library = files.LoadCompanionLibrary("Kestrix5.dll");
        ASSERT_TRUE(library);
        // Path() reports the weakly_canonical location of the folder entry.
        EXPECT_EQ(library->Path(), std::filesystem::weakly_canonical(m_folder / "Kestrix5.dll"));
        // pcre2_config(PCRE2_CONFIG_VERSION = 11, buffer) writes the version text.
        const auto config = library->Lookup<int(std::uint32_t, void*)>("pcre2_config_8");
        ASSERT_NE(config, nullptr);
        char version[64] = {};
        EXPECT_GT(config(11, version), 0);
        EXPECT_EQ(std::string(version).substr(0, 3), "10.");
        // An export that does not exist yields nullptr rather than an error.
        EXPECT_EQ(library->Lookup<void()>("NoSuchExport"), nullptr);
    }

    {
        // Appending one zero byte changes the hash, so a fresh CompanionFiles refuses to load the
        // library.
        std::ofstream(m_folder / "Kestrix5.dll", std::ios::binary | std::ios::app) << '\0';
        const CompanionFiles files(m_folder.Path());
        EXPECT_EQ(files.LoadCompanionLibrary("Kestrix5.dll"), nullptr);
        // A file that passes the check but is no library fails to load, without harm.
        EXPECT_EQ(files.LoadCompanionLibrary("Kestrix.sys"), nullptr);
    }
}

}  // namespace
}  // namespace tessel
