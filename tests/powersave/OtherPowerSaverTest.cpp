/*
 * Tests that OtherSaverRunning spots another power saver from a /proc and /run tree built by the
 * test or from the suite's named mutex, that unit lookups stay inside the run root, and that
 * FromThisUser admits stop messages only from processes of the given user. SaverMachine fills a
 * TempDir: each process gets an exe link, a cmdline and a status file, and each unit gets an
 * invocation link under systemd/units. Each table case builds a fresh machine, so no case sees
 * another's files.
 */
#include "powersave/OtherPowerSaver.h"

#include <gtest/gtest.h>

#include "platform/NamedMutex.h"
#include "platform/Process.h"
#include "platform/SystemServices.h"
#include "powersave/MessageSender.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// A machine of the test's own: /proc with the given processes and /run with the given units.
class SaverMachine {
public:
    void Process(int pid, const std::string& executable, const std::vector<std::string>& arguments) {
        const auto folder = m_dir / "proc" / std::to_string(pid);
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(executable, folder / "exe");
        std::string cmdline;
        // Each argument ends with a NUL, as in /proc cmdline files, so {"tlp", "start"} becomes
        // "tlp\0start\0".
        for (const auto& argument : arguments) cmdline += argument + '\0';
        test::WriteFile(folder / "cmdline", cmdline);
        test::WriteFile(folder / "status", "Name:\tx\nUid:\t0\t0\t0\t0\n");
    }
    void Unit(const std::string& unit) {
        const auto folder = m_dir / "run" / "systemd" / "units";
        std::filesystem::create_directories(folder);
        // A unit counts as active in these tests only through this link named invocation:<unit>;
        // the tests never look at its target string.
        std::filesystem::create_symlink("6c3b2e1d0a9f8e7d6c5b4a3928170615", folder / ("invocation:" + unit));
    }
    // The proc root comes first and the run root second, as OtherSaverRoots expects.
    OtherSaverRoots Roots() const { return {m_dir / "proc", m_dir / "run"}; }

private:
    test::TempDir m_dir;
};

TEST(OtherPowerSaver, TheSuitesMutexTlpAndAutoCpufreqCount) {
    test::ScopedRuntimeRoot runtime;
    struct Case {
        const char* what;
        std::function<void(SaverMachine&)> setUp;
        bool running;
    };
    // The two process cases with a match pin that a name in the second argument counts, as for a
    // script under an interpreter, while the vim case shows that a name only in the third argument
    // does not.
    const Case cases[] = {
        {"a quiet machine", [](SaverMachine& machine) { machine.Process(900001, "/usr/bin/bash", {"bash"}); }, false},
        {"TLP's unit is active (its program ended long ago)",
         [](SaverMachine& machine) { machine.Unit("tlp.service"); }, true},
        {"auto-cpufreq's unit is active", [](SaverMachine& machine) { machine.Unit("auto-cpufreq.service"); }, true},
        {"another unit", [](SaverMachine& machine) { machine.Unit("power-profiles-daemon.service"); }, false},
        {"auto-cpufreq runs under python",
         [](SaverMachine& machine) {
             machine.Process(900002, "/usr/bin/python3.11", {"/usr/bin/python3", "/usr/bin/auto-cpufreq", "--daemon"});
         },
         true},
        {"tlp runs",
         [](SaverMachine& machine) {
             machine.Process(900003, "/usr/sbin/tlp", {"/usr/sbin/tlp", "start"});
         },
         true},
        {"a name only in a later argument",
         [](SaverMachine& machine) {
             machine.Process(900004, "/usr/bin/vim", {"vim", "notes", "tlp"});
         },
         false},
    };
    for (const auto& c : cases) {
        SaverMachine machine;
        c.setUp(machine);
        EXPECT_EQ(OtherSaverRunning(machine.Roots()), c.running) << c.what;
    }

    // The quiet machine has no processes or units, so only the held mutex can make the first check
    // true, and releasing it with reset must turn the answer back to false.
    SaverMachine quiet;
    auto [held, result] = platform::NamedMutex::Create(kOtherPowerSaverMutex);
    ASSERT_EQ(result, platform::NamedMutex::Result::Created);
    EXPECT_TRUE(OtherSaverRunning(quiet.Roots())) << "the suite's saver holds its mutex";
    held.reset();
    EXPECT_FALSE(OtherSaverRunning(quiet.Roots()));
}

// The ../ name resolves to the very link created above, yet is refused, so names carrying path
// parts are rejected rather than followed; an empty name is refused too.
TEST(OtherPowerSaver, UnitNamesCannotLeaveTheStateFolder) {
    SaverMachine machine;
    machine.Unit("tlp.service");
    EXPECT_TRUE(platform::SystemUnitActive("tlp.service", machine.Roots().runRoot));
    EXPECT_FALSE(platform::SystemUnitActive("../units/invocation:tlp.service", machine.Roots().runRoot));
    EXPECT_FALSE(platform::SystemUnitActive("", machine.Roots().runRoot));
}

// With uid 1000: pid 0 is accepted, pid 100 (owner 1000) is accepted, pid 200 (owner 1001) is
// refused, and pid 300, whose owner the lookup cannot tell, is refused.
TEST(MessageSender, OnlyThisUsersProcessesMayStopPowerSaving) {
    const ProcessOwnerLookup owners = [](int pid) -> std::optional<std::uint32_t> {
        if (pid == 100) return 1000;
        if (pid == 200) return 1001;
        return std::nullopt;
    };
    const std::pair<std::int32_t, bool> cases[] = {{0, true}, {100, true}, {200, false}, {300, false}};
    for (const auto& [sender, accepted] : cases) {
        platform::WindowMessage message;
        message.message = platform::WM_USER + 0xA6;
        message.senderPid = sender;
        EXPECT_EQ(FromThisUser(message, owners, 1000u), accepted) << "sender " << sender;
    }
    // The overload without a lookup uses the real process table, and this process must pass as its
    // own user.
    platform::WindowMessage ours;
    ours.senderPid = platform::CurrentProcessId();
    EXPECT_TRUE(FromThisUser(ours)) << "this very process through the window directory";
}

}  // namespace
}  // namespace tessel
