/*
 * Tests how logon start entries are written as desktop entry files. ExecArgument must quote each
 * Exec argument by the desktop entry escaping rules. A register, query and remove cycle then runs
 * against a temporary config folder, which an injected EnvironmentLookup supplies in place of the
 * real environment. The query also honours the desktop's own switches inside the entry.
 */
#include "platform/LogonStart.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

TEST(LogonStart, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
    const struct {
        const char* argument;
        const char* written;
    } cases[] = {
        {"/opt/tessel/Tessel", "/opt/tessel/Tessel"},
        {"-splash", "-splash"},
        {"/home/李 雷/Tessel", "\"/home/李 雷/Tessel\""},
        {"/opt/say \"hi\"/Tessel", "\"/opt/say \\\\\"hi\\\\\"/Tessel\""},
        {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
        {"/opt/100%/Tessel", "/opt/100%%/Tessel"},
        {"/opt/$HOME`x`", "\"/opt/\\\\$HOME\\\\`x\\\\`\""},
        {"", "\"\""},
    };
    // Only arguments that need it are quoted, for example ones containing a space, quote,
    // backslash, dollar or backtick; an empty argument becomes a pair of quotes. Inside quotes,
    // each escaping backslash is itself doubled, so one backslash becomes four. A percent sign is
    // doubled without quoting.
    for (const auto& c : cases) EXPECT_EQ(ExecArgument(c.argument), c.written) << c.argument;
}

TEST(LogonStart, RegisterQueryRemoveInTheUsersAutostartFolder) {
    test::TempDir config;
    // XDG_CONFIG_HOME points at the temp folder, so the entry is expected in its "autostart"
    // subfolder.
    const EnvironmentLookup environment = [&](const std::string& name) -> std::optional<std::string> {
        if (name == "XDG_CONFIG_HOME") return config.Path().string();
        if (name == "HOME") return (config / "home").string();
        return std::nullopt;
    };
    const LogonStartEntry entry{
        "Kestrix", "/opt/my tools/Tessel", {"-splash"}, "Starts Kestrix when a user logs on.", 60};
    EXPECT_FALSE(LogonStartRegistered("Kestrix", environment));
    // The second argument marks the caller as root, and registration is refused for it.
    EXPECT_FALSE(RegisterLogonStart(entry, true, environment)) << "never for root";
    EXPECT_FALSE(LogonStartRegistered("Kestrix", environment));

    ASSERT_TRUE(RegisterLogonStart(entry, false, environment));
    const auto file = config / "autostart" / "Kestrix.desktop";
    EXPECT_EQ(LogonStartFile("Kestrix", environment), file);
    // The path with a space is quoted and "-splash" follows it unquoted. The entry's delay of 60
    // appears as X-GNOME-Autostart-Delay.
    EXPECT_EQ(test::ReadFile(file),
              "[Desktop Entry]\nType=Application\nName=Kestrix\nComment=Starts Kestrix when a user logs on.\n"
              "Exec=\"/opt/my tools/Tessel\" -splash\nTerminal=false\nX-GNOME-Autostart-Delay=60\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(LogonStartRegistered("Kestrix", environment));

    // The desktop's own switches count: an entry switched off there is not registered.
    test::WriteFile(file, "[Desktop Entry]\nExec=/opt/Tessel\nHidden = true\n");
    EXPECT_FALSE(LogonStartRegistered("Kestrix", environment));
    test::WriteFile(file, "[Desktop Entry]\nExec=/opt/Tessel\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(LogonStartRegistered("Kestrix", environment));
    // Only keys inside [Desktop Entry] count, so Hidden in another section is ignored.
    test::WriteFile(file, "[Other]\nHidden=true\n[Desktop Entry]\nExec=/opt/Tessel\n");
    EXPECT_TRUE(LogonStartRegistered("Kestrix", environment));

    EXPECT_TRUE(RemoveLogonStart("Kestrix", environment));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(LogonStartRegistered("Kestrix", environment));
    // Removing an entry that is already gone still reports success.
    EXPECT_TRUE(RemoveLogonStart("Kestrix", environment)) << "nothing left to remove";
    // A name containing path parts is refused, so nothing is written outside the autostart folder.
    EXPECT_FALSE(RegisterLogonStart({"../evil", "/bin/sh", {}, "", 0}, false, environment));
}

}  // namespace
}  // namespace tessel::platform
