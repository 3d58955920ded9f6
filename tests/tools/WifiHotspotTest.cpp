/*
 * Unit tests for the hotspot rules in WifiHotspot.h and for TWiFiHelper. They cover the refusals
 * for key and name, the key field's character filter, the name and key proposed from random bytes,
 * the result texts, the filter on sharable connections, GUID text, and fixed-size record texts.
 * Bytes makes the random source predictable by handing out listed bytes in order. FakeLibrary
 * gives TWiFiHelper its WifiLibraryCalls callbacks and counts the starts and stops, so the
 * helper's start, refresh and end-of-life behaviour can be checked without the real library.
 */
#include "tools/WifiHotspot.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tools/TWiFiHelper.h"

namespace tessel {
namespace {

// Random bytes taken from a list, in order.
HotspotRandom Bytes(std::vector<std::uint8_t> values) {
    // The queue is shared, so every copy of the returned function takes from the same list in
    // order. Asking for more bytes than were listed throws, which makes the test fail.
    auto queue = std::make_shared<std::deque<std::uint8_t>>(values.begin(), values.end());
    return [queue](std::span<std::uint8_t> out) {
        for (std::uint8_t& byte : out) {
            if (queue->empty()) throw std::runtime_error("more random bytes asked for than the test gave");
            byte = queue->front();
            queue->pop_front();
        }
    };
}

wifi::Guid GuidOf(std::uint8_t first) {
    // Only the first byte is set, which is enough to tell these test GUIDs apart.
    wifi::Guid guid{};
    guid[0] = first;
    return guid;
}

wifi::NetConRecord Connection(std::uint8_t guid, const char16_t* device, std::int32_t status = wifi::kNetConConnected,
                              std::int32_t media = wifi::kMediaLan) {
    wifi::NetConRecord record{};
    record.guid = GuidOf(guid);
    // Every record gets the same name, so the filter has to decide by device, guid, status and
    // media.
    wifi::WriteText(record.name, u"有线连接");
    wifi::WriteText(record.device, device);
    record.status = status;
    record.mediaType = media;
    return record;
}

TEST(WifiHotspot, KeyRulesAtStart) {
    struct Case {
        std::string key;
        std::optional<std::string_view> refusal;
    };
    // A key is trimmed and then must be 8 to 63 printable ASCII characters. A short key gets the
    // short-key text, and anything else wrong gets the bad-key text.
    const Case cases[] = {
        {"abc1234", kShortKeyText},            // 7 characters
        {"abcd1234", std::nullopt},            // 8
        {std::string(63, 'k'), std::nullopt},  // the longest pass phrase
        {std::string(64, 'k'), kBadKeyText},   // one more: refused even though pasted
        {"   abc1234  ", kShortKeyText},       // blanks do not count
        {" \tabcd1234 ", std::nullopt},        // trimmed to 8
        {"abcd 12!@#", std::nullopt},          // printable ASCII inside is fine
        {"abcd1234\x01", kBadKeyText},         // a control character is not
        {"密码密码密码密码", kBadKeyText},     // nor anything beyond ASCII
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartRefusal(true, "tessel-1", c.key), c.refusal) << c.key;
    }
    EXPECT_EQ(TrimmedKey(" \tabcd1234 "), "abcd1234");
}

TEST(WifiHotspot, StartRefusalsComeInOrder) {
    // The checks run in order. A missing connection is reported first, even with an empty name and
    // a bad key, then an empty name, then a name of more than 32 bytes.
    EXPECT_EQ(StartRefusal(false, "", "x"), kNoConnectionText);
    EXPECT_EQ(kNoConnectionText, "当前没有可用的网络连接");
    EXPECT_EQ(StartRefusal(true, "", "x"), kNoNameText);
    EXPECT_EQ(StartRefusal(true, std::string(33, 'n'), "abcd1234"), kNameTooLongText);
    EXPECT_EQ(StartRefusal(true, std::string(32, 'n'), "abcd1234"), std::nullopt);
    // 11 Chinese characters are 33 bytes: too long for a network name.
    EXPECT_EQ(StartRefusal(true, "一二三四五六七八九十一", "abcd1234"), kNameTooLongText);
}

TEST(WifiHotspot, KeyFieldTakesDigitsLettersAndEditingKeysOnly) {
    // Characters 8, 10 and 13 (backspace, line feed and return) pass so the field can still be
    // edited. Tab (9) and escape (27) do not.
    for (const char32_t accepted : {U'0', U'9', U'a', U'z', U'A', U'Z', char32_t{8}, char32_t{10}, char32_t{13}}) {
        EXPECT_TRUE(KeyFieldAccepts(accepted)) << static_cast<int>(accepted);
    }
    for (const char32_t refused : {U' ', U'!', U'-', U'_', U'/', U'é', U'密', char32_t{9}, char32_t{27}}) {
        EXPECT_FALSE(KeyFieldAccepts(refused)) << static_cast<int>(refused);
    }
    EXPECT_FALSE(KeyLongEnough("1234567"));
    EXPECT_TRUE(KeyLongEnough("12345678"));
}

TEST(WifiHotspot, ProposedNameAndKey) {
    // A non-empty current name is kept and no bytes are drawn, as the empty byte list proves.
    EXPECT_EQ(ProposedNetworkName("Office", Bytes({})), "Office");
    EXPECT_EQ(ProposedNetworkName("", Bytes({0})), "tessel-0");
    EXPECT_EQ(ProposedNetworkName("", Bytes({199})), "tessel-199");
    // Bytes from 200 up would favour the low numbers: they are drawn again.
    EXPECT_EQ(ProposedNetworkName("", Bytes({200, 255, 57})), "tessel-57");

    EXPECT_EQ(ProposedNetworkKey("kept-key", Bytes({})), "kept-key");
    const std::vector<std::uint8_t> bytes = {0, 9, 10, 35, 36, 71, 252, 255, 251, 1, 2, 3, 4, 5};
    // 252 and 255 lie beyond the last whole round of 36 symbols and are skipped.
    EXPECT_EQ(ProposedNetworkKey("", Bytes(bytes)), "09az0zz12345");
    for (int run = 0; run < 20; ++run) {
        // With no source given, a real random source is used. Each key must have the set length,
        // use only the alphabet, and pass the start rules.
        const std::string key = ProposedNetworkKey("");
        ASSERT_EQ(key.size(), kProposedKeyLength);
        EXPECT_EQ(key.find_first_not_of(kHotspotKeyAlphabet), std::string::npos) << key;
        EXPECT_FALSE(StartRefusal(true, "n", key).has_value());
    }
}

TEST(WifiHotspot, StartResultTexts) {
    // Code 0 is success, 1 is the general failure, and kNoHostingRadioCode asks for the wireless
    // switch to be turned on.
    EXPECT_EQ(StartResultText(0), "WiFi网络已经创建");
    EXPECT_EQ(StartResultText(1), "WiFi网络创建失败，请检查网络是否正确连接");
    EXPECT_EQ(StartResultText(kNoHostingRadioCode), "创建失败， 请打开笔记本上的无线开关");
}

TEST(WifiHotspot, ConnectionFilter) {
    const wifi::Guid hosted = GuidOf(90);
    const std::vector<wifi::Guid> wireless = {GuidOf(80)};
    struct Case {
        const char* what;
        wifi::NetConRecord connection;
        bool sharable;
    };
    // A connection is refused when its device name contains "vpn" or "vmware" in any case, when
    // its guid is the hosted network's or a wireless adapter's, when it is not connected, or when
    // its media is a tunnel or PPPoE.
    const Case cases[] = {
        {"wired, connected", Connection(1, u"Intel Ethernet I219-V"), true},
        {"VPN device", Connection(2, u"Cisco AnyConnect VPN Adapter"), false},
        {"vpn in any case", Connection(3, u"tap-vPn0"), false},
        {"VMware adapter", Connection(4, u"VMware Virtual Ethernet Adapter"), false},
        {"vmware lower case", Connection(5, u"vmware vmnet8"), false},
        {"a wireless adapter", Connection(80, u"Intel Wi-Fi 6 AX201"), false},
        {"the hosted network itself", Connection(90, u"Microsoft Hosted Network Virtual Adapter"), false},
        {"not connected", Connection(6, u"Realtek PCIe GbE", 0), false},
        {"connecting", Connection(7, u"Realtek PCIe GbE", 1), false},
        {"a tunnel", Connection(8, u"wg0", wifi::kNetConConnected, wifi::kMediaTunnel), false},
        {"PPPoE", Connection(9, u"WAN Miniport", wifi::kNetConConnected, wifi::kMediaPppoe), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSharableConnection(c.connection, hosted, wireless), c.sharable) << c.what;
    }
}

TEST(WifiHotspot, GuidTextRoundTrip) {
    const auto guid = wifi::ParseGuid("0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b");
    ASSERT_TRUE(guid);
    // Bytes are stored in text order, with the first hex pair at index 0 and the last at index 15.
    EXPECT_EQ((*guid)[0], 0x01);
    EXPECT_EQ((*guid)[15], 0x7b);
    EXPECT_EQ(wifi::FormatGuid(*guid), "0123abcd-4567-89ef-0a1b-2c3d4e5f6a7b");
    // Parsing ignores case, and formatting gives lower case.
    EXPECT_EQ(wifi::ParseGuid("0123ABCD-4567-89EF-0A1B-2C3D4E5F6A7B"), guid);
    // These are refused: empty text, a string one digit short, a wrong separator and a non-hex
    // digit.
    for (const char* bad : {"", "0123abcd-4567-89ef-0a1b-2c3d4e5f6a7", "0123abcd:4567-89ef-0a1b-2c3d4e5f6a7b",
                            "0123abcg-4567-89ef-0a1b-2c3d4e5f6a7b"}) {
        EXPECT_FALSE(wifi::ParseGuid(bad)) << bad;
    }
}

TEST(WifiHotspot, RecordTextsAreCutWithTheirZero) {
    char16_t field[4];
    // A 4-unit field holds at most 3 characters plus the closing zero, so "abcdef" is cut to
    // "abc".
    wifi::WriteText(field, u"abcdef");
    EXPECT_EQ(wifi::ReadText(field), u"abc");
    // A surrogate pair is never split.
    wifi::WriteText(field, u"ab\U0001F600");
    EXPECT_EQ(wifi::ReadText(field), u"ab");
    wifi::WriteText(field, u"x");
    // A shorter write clears the units after it, so nothing of the earlier text is left behind.
    EXPECT_EQ(field[1], 0);
    EXPECT_EQ(field[3], 0);
}

// A library stand-in that records its calls.
struct FakeLibrary {
    int starts = 0;
    int stops = 0;
    int startResult = 0;
    std::u16string startedName;
    std::u16string startedKey;
    wifi::Guid startedWith{};
    std::vector<wifi::WlanInterfaceRecord> interfaces;
    std::vector<wifi::NetConRecord> connections;
    wifi::HostedNetworkBlock hosted{};

    // The lambdas capture this, so the FakeLibrary must outlive any helper built from them. In
    // each test it is declared before the helper.
    WifiLibraryCalls Calls() {
        WifiLibraryCalls calls;
        calls.hostedNetwork = [this](wifi::HostedNetworkBlock& block) { block = hosted; };
        calls.wlanInterfaces = [this] { return interfaces; };
        calls.connections = [this] { return connections; };
        calls.start = [this](std::u16string_view name, std::u16string_view key, const wifi::Guid& connection) {
            ++starts;
            startedName = name;
            startedKey = key;
            startedWith = connection;
            return startResult;
        };
        calls.stop = [this] {
            ++stops;
            return 0;
        };
        return calls;
    }
};

wifi::WlanInterfaceRecord Adapter(std::uint8_t guid, bool canHost, bool radioOn) {
    wifi::WlanInterfaceRecord record{};
    record.guid = GuidOf(guid);
    // The record fields are integers, so the flags are stored as 1 or 0.
    record.canHost = canHost ? 1 : 0;
    record.radioOn = radioOn ? 1 : 0;
    return record;
}

TEST(TWiFiHelper, WithoutStartAndStopNothingIsReady) {
    FakeLibrary library;
    WifiLibraryCalls calls = library.Calls();
    // Without a stop callback the helper counts as not ready. Refresh fails, and Start returns -1
    // without calling the library.
    calls.stop = nullptr;
    TWiFiHelper helper(std::move(calls));
    EXPECT_FALSE(helper.Ready());
    EXPECT_FALSE(helper.Refresh());
    EXPECT_FALSE(helper.HasHostingAdapter(false));
    EXPECT_EQ(helper.Start("n", "abcd1234", {}).code, -1);
    EXPECT_EQ(library.starts, 0);
}

TEST(TWiFiHelper, RefreshReadsAdaptersConnectionsAndTheHostedNetwork) {
    FakeLibrary library;
    // Adapter 80 can host, but its radio is off.
    library.interfaces = {Adapter(80, true, false)};
    // Of the three connections, guid 80 is the wireless adapter and the OpenVPN device contains
    // "vpn". Only guid 1 is left.
    library.connections = {Connection(1, u"Intel Ethernet"), Connection(80, u"Intel Wi-Fi"),
                           Connection(2, u"OpenVPN TAP")};
    library.hosted.state = wifi::kHostedNetworkRunning;
    wifi::WriteText(library.hosted.name, u"咖啡馆");
    wifi::WriteText(library.hosted.key, u"abcd1234");
    TWiFiHelper helper(library.Calls());
    ASSERT_TRUE(helper.Refresh());
    EXPECT_TRUE(helper.HasHostingAdapter(false));
    EXPECT_FALSE(helper.HasHostingAdapter(true));  // its radio is off
    EXPECT_TRUE(helper.IsRunning());
    EXPECT_EQ(helper.NetworkName(), "咖啡馆");
    EXPECT_EQ(helper.NetworkKey(), "abcd1234");
    const auto sharable = helper.SharableConnections();
    ASSERT_EQ(sharable.size(), 1u);
    EXPECT_EQ(sharable[0].guid, GuidOf(1));
}

TEST(TWiFiHelper, AHotspotStartedHereStopsWithTheHelper) {
    FakeLibrary library;
    {
        TWiFiHelper helper(library.Calls());
        const WifiResult started = helper.Start("tessel-7", "abcd1234", GuidOf(1));
        EXPECT_TRUE(started.ok);
        EXPECT_EQ(started.code, 0);
        EXPECT_EQ(library.startedName, u"tessel-7");
        EXPECT_EQ(library.startedKey, u"abcd1234");
        EXPECT_EQ(library.startedWith, GuidOf(1));
    }
    // The helper started this hotspot, so destroying it called stop once.
    EXPECT_EQ(library.stops, 1);

    // Stopped by the user: nothing is left to stop at the end.
    FakeLibrary stopped;
    {
        TWiFiHelper helper(stopped.Calls());
        helper.Start("tessel-7", "abcd1234", GuidOf(1));
        EXPECT_TRUE(helper.Stop().ok);
    }
    // After the user stopped it, destruction adds no second stop, so the count stays at 1.
    EXPECT_EQ(stopped.stops, 1);

    // A hotspot that was running before the program (or failed to start) is left alone.
    FakeLibrary failing;
    // A library result of 5 comes back as code 1 with ok false. A failed start leaves nothing for
    // the helper to stop.
    failing.startResult = 5;
    {
        TWiFiHelper helper(failing.Calls());
        const WifiResult result = helper.Start("tessel-7", "abcd1234", GuidOf(1));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.code, 1);
    }
    EXPECT_EQ(failing.stops, 0);
}

}  // namespace
}  // namespace tessel
