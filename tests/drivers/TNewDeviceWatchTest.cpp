/*
 * Tests TNewDeviceWatch over a fake device enumerator and a real TDriverUpdate engine whose query
 * transport offers a driver only for the hid held in offeredId. Each test builds the watch with
 * MakeWatch and usually runs engine.Scan() first, so the engine knows which ids are present. It
 * then changes the fake's device list, calls OnDevnodesChanged and waits in Settle until the
 * worker and the phone search have finished. The hooks record new-device lists, removed ids and
 * phone-search results, each under the mutex, and driverBusy lets a test hold the watch back.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "core/Clock.h"
#include "drivers/DriverQuery.h"
#include "drivers/DriverTestDevices.h"
#include "drivers/TNewDeviceWatch.h"
#include "net/FormEncoding.h"

namespace tessel::drivers {
namespace {

// Parses the query after the first '?'. With no '?', find gives npos and npos + 1 wraps to 0, so
// the whole string is parsed. A name that is absent yields an empty string.
std::string FormValue(const std::string& url, const std::string& name) {
    for (const auto& [key, value] : ParseFormQuery(url.substr(url.find('?') + 1))) {
        if (key == name) return value;
    }
    return {};
}

using test::Device;

// The watch over a fake machine: what it posted, in order.
class WatchTest : public ::testing::Test {
protected:
    // The transport compares the hid form value with offeredId in upper case, and while offeredId
    // is empty every query gets ret 0. With offeredId set to kPhone, a query whose hid equals it
    // returns one item named Phone at version 2.0.
    WatchTest()
        : engine(
              enumerator,
              [this](const std::string& url) -> std::optional<std::string> {
                  const std::string hid = FormValue(url, "hid");
                  if (offeredId.empty() || hid != UpperAscii(offeredId)) return EncodeQueryReply(R"({"ret":0})");
                  return EncodeQueryReply(R"({"ret":1,"drvitem":[{"driverver":"2.0","driverdownURL":"http://x/a.zip",)"
                                          R"("driverdispname":"Phone"}]})");
              },
              "http://service") {}

    // Needs the clock before any OnDevnodesChanged, and a second call replaces the watch. The
    // hooks lock the mutex because the watch calls them from its own threads while the test may
    // read the lists.
    void MakeWatch(Clock& clock) {
        NewDeviceWatchHooks hooks;
        hooks.driverBusy = [this] { return busy; };
        hooks.newDevices = [this](std::vector<THardwareData> offered) {
            std::lock_guard lock(mutex);
            newDeviceLists.push_back(std::move(offered));
        };
        hooks.deviceRemoved = [this](std::string id) {
            std::lock_guard lock(mutex);
            removed.push_back(std::move(id));
        };
        hooks.phoneSearch = [this](bool found) {
            std::lock_guard lock(mutex);
            phoneResults.push_back(found);
        };
        watch = std::make_unique<TNewDeviceWatch>(engine, enumerator, clock, hooks);
    }

    // Waits (without a time limit of its own) until both workers are done.
    void Settle() {
        while (watch->WorkerRunning() || watch->PhoneSearchRunning()) std::this_thread::yield();
    }

    // Declared before engine, which is built from it; members are constructed in declaration
    // order.
    test::FakeEnumerator enumerator;
    TDriverUpdate engine;
    std::string offeredId;
    bool busy = false;
    std::mutex mutex;
    std::vector<std::vector<THardwareData>> newDeviceLists;
    std::vector<std::string> removed;
    std::vector<bool> phoneResults;
    // Declared last, so it is destroyed first, before the engine and enumerator it was built with.
    std::unique_ptr<TNewDeviceWatch> watch;
};

const std::string kKeyboard = "USB\\VID_046D&PID_C31C";
const std::string kPhone = "USB\\VID_18D1&PID_4EE7&MI_01";

// The phone with the given problem code, listing its own id first and then two USB class ids.
THardwareData Phone(int problem) {
    auto phone = Device(kPhone, test::kOtherGuid, problem);
    test::SetIds(phone, {kPhone, "USB\\Class_ff&SubClass_42&Prot_01", "USB\\Class_ff&SubClass_42"});
    return phone;
}

TEST_F(WatchTest, ChangesBeforeTheFirstScanStartNoWatch) {
    ManualClock clock(true);
    MakeWatch(clock);
    // No scan has run yet, so no worker starts. The change is still counted, and the phone search
    // still runs and finds nothing in the empty enumerator.
    watch->OnDevnodesChanged();
    Settle();
    EXPECT_EQ(watch->WorkersStarted(), 0);
    EXPECT_EQ(watch->ChangeCounter(), 1);
    ASSERT_EQ(phoneResults.size(), 1u);  // the phone search runs regardless
    EXPECT_FALSE(phoneResults[0]);
}

TEST_F(WatchTest, PlugWithOfferUnplugAndReplug) {
    ManualClock clock(true);
    MakeWatch(clock);
    enumerator.Set({Device(kKeyboard, test::kNetGuid)});
    engine.Scan();

    // From here on the transport offers a driver for the phone only.
    offeredId = kPhone;
    enumerator.Set({Device(kKeyboard, test::kNetGuid), Phone(28)});
    watch->OnDevnodesChanged();
    Settle();
    ASSERT_EQ(newDeviceLists.size(), 1u);
    ASSERT_EQ(newDeviceLists[0].size(), 1u);
    EXPECT_EQ(newDeviceLists[0][0].DisplayName, "Phone");
    // The offered device becomes the engine's only candidate, and unplugging it below removes it
    // again.
    EXPECT_EQ(engine.CandidateCount(), 1u);
    EXPECT_EQ(phoneResults.back(), true);

    enumerator.Set({Device(kKeyboard, test::kNetGuid)});
    watch->OnDevnodesChanged();
    Settle();
    EXPECT_EQ(removed, std::vector<std::string>{kPhone});
    EXPECT_EQ(engine.CandidateCount(), 0u);

    // Known ids only grow: the same device plugged in again is not new.
    enumerator.Set({Device(kKeyboard, test::kNetGuid), Phone(28)});
    watch->OnDevnodesChanged();
    Settle();
    EXPECT_EQ(newDeviceLists.size(), 1u);
}

TEST_F(WatchTest, NewProblemDeviceWithoutOfferCarriesAnEmptyList) {
    ManualClock clock(true);
    MakeWatch(clock);
    enumerator.Set({Device(kKeyboard, test::kNetGuid)});
    engine.Scan();
    // offeredId stays empty, so no device gets an offer; the hook still fires once, with an empty
    // list.
    enumerator.Set({Device(kKeyboard, test::kNetGuid), Phone(28), Device("USB\\VID_0001&PID_0002", test::kNetGuid)});
    watch->OnDevnodesChanged();
    Settle();
    ASSERT_EQ(newDeviceLists.size(), 1u);
    EXPECT_TRUE(newDeviceLists[0].empty());
}

TEST_F(WatchTest, BurstDuringARunStartsNoSecondWorker) {
    ManualClock clock;  // the worker waits on it until the test advances it
    MakeWatch(clock);
    enumerator.Set({Device(kKeyboard, test::kNetGuid)});
    engine.Scan();
    watch->OnDevnodesChanged();
    // Built without the true argument, the clock moves only when the test advances it, so both
    // threads block on it until it counts two waiters.
    ASSERT_TRUE(clock.WaitForWaiters(2, std::chrono::seconds(30)));  // the worker and the phone search
    for (int i = 0; i < 5; ++i) watch->OnDevnodesChanged();
    EXPECT_EQ(watch->WorkersStarted(), 1);
    // Six calls in all, yet the counter reads 5: only the calls made after the worker started are
    // counted.
    EXPECT_EQ(watch->ChangeCounter(), 5);
    // The changes that came during the run make the same worker look once more.
    while (watch->WorkerRunning() || watch->PhoneSearchRunning()) clock.Advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(watch->WorkersStarted(), 1);
    EXPECT_EQ(enumerator.Enumerations(), 1 + 2 + 1);  // the scan, two runs of the worker, one phone search
}

TEST_F(WatchTest, NothingStartsWhileADriverIsBusy) {
    ManualClock clock(true);
    MakeWatch(clock);
    enumerator.Set({Device(kKeyboard, test::kNetGuid)});
    engine.Scan();
    // The driverBusy hook reads busy each time, so setting it after MakeWatch still takes effect.
    busy = true;
    watch->OnDevnodesChanged();
    Settle();
    EXPECT_EQ(watch->WorkersStarted(), 0);
}

}  // namespace
}  // namespace tessel::drivers
