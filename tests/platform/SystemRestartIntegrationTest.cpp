// The restart request against a login manager of the test's own: a private bus daemon stands in
// for the system bus (DBUS_SYSTEM_BUS_ADDRESS) and a fake logind answers on it, so the machine's
// own logind is never asked.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SystemRestart.h"
#include "support/BusObjectThread.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

namespace tessel::platform {
namespace {

bool ProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

struct Refusal {
    const char* name;
    const char* message;
};

// logind's Manager with Reboot only, served from a thread of the test. It records the interactive
// flag of every call and either accepts or answers with `refusal`.
class FakeLogind {
public:
    FakeLogind(const std::string& address, std::optional<Refusal> refusal)
        : m_refusal(refusal),
          m_vtable{
              SD_BUS_VTABLE_START(0),
              SD_BUS_METHOD("Reboot", "b", "", Reboot, SD_BUS_VTABLE_UNPRIVILEGED),
              SD_BUS_VTABLE_END,
          },
          m_object(address, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                   m_vtable.data(), this) {}
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    /// The interactive flag of each Reboot call so far.
    std::vector<bool> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    static int Reboot(sd_bus_message* call, void* data, sd_bus_error* error) {
        auto* self = static_cast<FakeLogind*>(data);
        int interactive = -1;
        if (const int read = sd_bus_message_read(call, "b", &interactive); read < 0) return read;
        {
            std::lock_guard lock(self->m_mutex);
            self->m_calls.push_back(interactive != 0);
        }
        if (self->m_refusal) return sd_bus_error_set(error, self->m_refusal->name, self->m_refusal->message);
        return sd_bus_reply_method_return(call, "");
    }

    std::optional<Refusal> m_refusal;
    std::mutex m_mutex;
    std::vector<bool> m_calls;
    std::vector<sd_bus_vtable> m_vtable;
    // Last: its thread stops before the state its calls use goes.
    test::BusObjectThread m_object;
};

TEST(SystemRestart, AsksLogindToRebootWithoutInteraction) {
    if (!ProgramOnPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed (package dbus)";
    struct Case {
        const char* what;
        std::optional<Refusal> refusal;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"accepted", std::nullopt, true, ""},
        {"refused by policy",
         Refusal{"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", "Interactive authentication required."},
         false, "Interactive authentication required."},
        {"refused while shutting down", Refusal{"org.freedesktop.login1.OperationInProgress", "操作正在进行"}, false,
         "操作正在进行"},
    };
    for (const auto& c : cases) {
        test::PrivateBus bus;
        ASSERT_FALSE(bus.Address().empty());
        test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
        FakeLogind logind(bus.Address(), c.refusal);
        const RestartResult result = RestartComputer();
        EXPECT_EQ(result.ok, c.ok) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_EQ(logind.Calls(), std::vector<bool>{false}) << c.what << ": one call, interactive = false";
    }
}

TEST(SystemRestart, ABusWithoutLogindGivesItsError) {
    if (!ProgramOnPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed (package dbus)";
    test::PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
    const RestartResult result = RestartComputer();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("org.freedesktop.login1"), std::string::npos) << result.message;
}

TEST(SystemRestart, NoBusAtAllIsAClearFailure) {
    test::TempDir dir;
    test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    const RestartResult result = RestartComputer();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "无法连接系统总线：No such file or directory");
}

}  // namespace
}  // namespace tessel::platform
