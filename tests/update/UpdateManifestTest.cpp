// The signed manifest, version order and the status texts of the update check.
#include <gtest/gtest.h>

#include "update/TV3SoftUpdateWrapper.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateManifest.h"
#include "update/UpdateTestSupport.h"

namespace tessel {
namespace {

using update::ParseUpdateManifest;
using update::VerifyUpdateManifest;

// A well-formed digest: 64 lower-case hex digits.
const std::string kHash(64, 'a');

test::ManifestFields Fields() {
    return {"9.0.0.1", 1234, kHash, "/update/p.tar.gz"};
}

TEST(UpdateManifest, AManifestSignedWithTheKeyIsRead) {
    const auto manifest = VerifyUpdateManifest(test::SignedManifest(Fields()), test::TestPublicKey());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, "9.0.0.1");
    EXPECT_EQ(manifest->size, 1234u);
    EXPECT_EQ(manifest->sha256, kHash);
    EXPECT_EQ(manifest->package, "/update/p.tar.gz");
}

TEST(UpdateManifest, AChangedTextOrAnotherKeyIsRefused) {
    EXPECT_FALSE(VerifyUpdateManifest(test::SignedManifest(Fields(), "9.0.0.2"), test::TestPublicKey()));
    auto otherKey = test::TestPublicKey();
    // Flipping the lowest bit of the first key byte gives another key, under which the good
    // signature must fail.
    otherKey[0] ^= 1;
    EXPECT_FALSE(VerifyUpdateManifest(test::SignedManifest(Fields()), otherKey));
    // A signature with one bit changed.
    auto text = test::SignedManifest(Fields());
    // Adding 12 skips the 10 characters of "signature=" and 2 more, landing on the signature's
    // third base64 character.
    const auto at = text.find("signature=") + 12;
    // 'A' becomes 'B' and any other character becomes 'A', so the text always changes.
    text[at] = text[at] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(VerifyUpdateManifest(text, test::TestPublicKey()));
}

TEST(UpdateManifest, TheFormIsReadStrictly) {
    // 86 characters plus "==" make 88, the base64 length of 64 bytes. Only the form is parsed
    // here, so the content need not be a real signature.
    const std::string signature = "signature=" + std::string(86, 'A') + "==\n";
    const std::string good = "Tessel update\nversion=1.2\nsize=10\nsha256=" + kHash + "\npackage=/update/a.tgz\n";
    ASSERT_TRUE(ParseUpdateManifest(good + signature));
    struct Case {
        const char* name;
        std::string text;
    };
    // good.substr(14) drops the 14-character line "Tessel update\n", so the first case differs
    // from good only in its first line.
    const Case cases[] = {
        {"wrong first line", "Tessel Update\n" + good.substr(14) + signature},
        {"no final line break", good + signature.substr(0, signature.size() - 1)},
        {"no signature", good},
        {"line after the signature", good + signature + "size=1\n"},
        {"field twice", good + "size=10\n" + signature},
        {"unknown field", good + "mirror=x\n" + signature},
        {"missing field", "Tessel update\nversion=1.2\nsize=10\nsha256=" + kHash + "\n" + signature},
        {"upper-case hash",
         "Tessel update\nversion=1.2\nsize=10\nsha256=" + std::string(64, 'A') + "\npackage=/u/a\n" + signature},
        {"short hash", "Tessel update\nversion=1.2\nsize=10\nsha256=abc\npackage=/u/a\n" + signature},
        {"size zero", "Tessel update\nversion=1.2\nsize=0\nsha256=" + kHash + "\npackage=/u/a\n" + signature},
        {"size not a number", "Tessel update\nversion=1.2\nsize=1e3\nsha256=" + kHash + "\npackage=/u/a\n" + signature},
        {"size over the limit",
         "Tessel update\nversion=1.2\nsize=2000000000\nsha256=" + kHash + "\npackage=/u/a\n" + signature},
        {"version not numeric",
         "Tessel update\nversion=1.x\nsize=10\nsha256=" + kHash + "\npackage=/u/a\n" + signature},
        {"package leaves the folder",
         "Tessel update\nversion=1.2\nsize=10\nsha256=" + kHash + "\npackage=/u/../etc\n" + signature},
        {"package with a query",
         "Tessel update\nversion=1.2\nsize=10\nsha256=" + kHash + "\npackage=/u/a?x=1\n" + signature},
        {"package not absolute",
         "Tessel update\nversion=1.2\nsize=10\nsha256=" + kHash + "\npackage=u/a\n" + signature},
        {"short signature", good + "signature=AAAA\n"},
        {"signature not base64", good + "signature=" + std::string(86, '*') + "==\n"},
        {"too long", good + std::string(5000, '#') + "\n" + signature},
    };
    // Each case differs from a valid manifest in one way, and each must be refused on its own.
    for (const auto& c : cases) EXPECT_FALSE(ParseUpdateManifest(c.text)) << c.name;
}

TEST(UpdateManifest, VersionsCompareByNumberPerPart) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Parts compare as numbers, so 2.10 is above 2.9; missing parts count as zero, so 1.0 equals
    // 1.
    const Case cases[] = {
        {"2.10", "2.9", 1}, {"1.0", "1", 0}, {"1.0.0.1", "1.0", 1}, {"3.1.4", "3.1.4", 0}, {"0.9.99", "1.0", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(update::CompareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
    // A malformed version yields no value at all rather than an order.
    for (const char* bad : {"", "1..2", "1.", "a", "1.-2", "1.2 "})
        EXPECT_FALSE(update::CompareVersions(bad, "1")) << bad;
}

TEST(UpdateManifest, Base64IsDecodedStrictly) {
    // Four characters decode to three bytes, and each trailing '=' drops one byte.
    EXPECT_EQ(update::DecodeBase64("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
    EXPECT_EQ(update::DecodeBase64("TWE="), (std::vector<std::uint8_t>{'M', 'a'}));
    EXPECT_EQ(update::DecodeBase64("TQ=="), (std::vector<std::uint8_t>{'M'}));
    // These are refused: a length that is not a multiple of four, padding in the middle, three
    // padding characters, a trailing line break, and a character after the padding.
    for (const char* bad : {"TWF", "TW=u", "T===", "TWFu\n", "TQ=A"}) EXPECT_FALSE(update::DecodeBase64(bad)) << bad;
}

TEST(UpdateStatus, TheStageTableGivesTheTexts) {
    struct Case {
        const char* text;  // null: nothing is reported
        int stage;
        int percent;
        int result;
        int type;
    };
    // Stages 0 and 1 with result 0 give type 8, the statuses WaitForEnd keeps waiting past. Stage
    // 1 carries the percent in its text, and an unknown stage or result gives no status.
    const Case cases[] = {
        {"正在检测可用的更新信息...", 0, 0, 0, 8},
        {"检查版本失败", 0, 0, 1, -1},
        {"检查版本失败", 0, 0, 7, -1},
        {"正在升级... 42%", 1, 42, 0, 8},
        {"正在升级... 0%", 1, 0, 0, 8},
        {"升级包错误，请稍后重试！", 1, 42, 1, 3},
        {"升级完毕，请退出后重新启动本软件。", 2, 100, 0, 2},
        {"已经是最新版本", 2, 100, 2, -1},
        {"发现新版本，请通过系统的软件包管理器升级Tessel。", 2, 0, 3, -1},
        {nullptr, 2, 0, 9, 0},
        {nullptr, 3, 0, 0, 0},
        {nullptr, -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto status = UpdateStatusFor(c.stage, c.percent, c.result);
        if (c.text == nullptr) {
            EXPECT_FALSE(status) << c.stage << "/" << c.result;
            continue;
        }
        ASSERT_TRUE(status) << c.stage << "/" << c.result;
        EXPECT_EQ(status->text, c.text);
        EXPECT_EQ(status->type, c.type) << c.text;
    }
}

// The folder holds no library, so Init leaves the wrapper not ready and Run reports nothing
// through onResult.
TEST(TV3SoftUpdateWrapper, WithoutTheLibraryNothingRuns) {
    test::TempDir folder;
    TV3SoftUpdateWrapper wrapper(folder.Path());
    int reports = 0;
    wrapper.onResult = [&](const std::string&, int) { ++reports; };
    wrapper.Init();
    wrapper.Run();
    EXPECT_FALSE(wrapper.Ready());
    EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace tessel
