/*
 * Checks the two vendor exports of Kestrix2.dll. GetVendorPic_Cn maps a free-form device text to a
 * short lower-case key, and GetVendorURL maps a key to a home-page address. Both write a
 * NUL-terminated string into a caller buffer and return its length, and the fixture fills each
 * buffer with 'x' first so a missing terminator or an overrun shows. The last test walks kVendors,
 * turns each entry's patterns into sample texts with Instance, and requires each one to lead back
 * to the entry's own key and address.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "VendorLibrary.h"
#include "VendorTable.h"

namespace tessel::vendor {
namespace {

// Loads the library for each test and looks up both exports. If loading or lookup fails, they are
// null and a failure is already recorded.
class VendorKeyTest : public ::testing::Test {
protected:
    // Returns the key as a string; the returned length must equal strlen of what was written.
    std::string Key(const char* text) const {
        char key[64];
        std::memset(key, 'x', sizeof key);
        const int length = m_getVendorPic(text, key, sizeof key);
        EXPECT_EQ(length, static_cast<int>(std::strlen(key))) << text;
        return key;
    }
    // Does the same for addresses, with kind 1 as the default request.
    std::string Url(const char* key, int kind = 1) const {
        char url[256];
        std::memset(url, 'x', sizeof url);
        const int length = m_getVendorUrl(key, kind, url, sizeof url);
        EXPECT_EQ(length, static_cast<int>(std::strlen(url))) << key;
        return url;
    }

    VendorLibrary m_library{"Kestrix2.dll"};
    GetVendorPicFunction m_getVendorPic = m_library.Export<GetVendorPicFunction>("GetVendorPic_Cn");
    GetVendorUrlFunction m_getVendorUrl = m_library.Export<GetVendorUrlFunction>("GetVendorURL");
};

// A device text paired with the key it must produce.
struct KeyCase {
    const char* text;
    const char* key;
};

// Texts as the service reports them, by the kind of device they describe.
const KeyCase kProductTexts[] = {
    // Processors.
    {"11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz", "intel"},
    {"Intel(R) Pentium(R) CPU G4560 @ 3.50GHz", "intel"},
    {"AMD Ryzen 7 5800X 8-Core Processor", "amd"},
    {"ZHAOXIN KaiXian KX-U6780A@2.7GHz", "zhaoxin"},
    // Computer models and boards.
    {"LENOVO ThinkPad X1 Carbon Gen 9 笔记本电脑", "lenovo"},
    {"LENOVO 20XWCTO1WW", "lenovo"},
    {"ASUS System Product Name", "asus"},
    {"ASUSTeK COMPUTER INC. TUF GAMING B550-PLUS", "asus"},
    {"Micro-Star International Co., Ltd. MAG B660M MORTAR WIFI (MS-7D42)", "msi"},
    {"Gigabyte Technology Co., Ltd. B450M DS3H", "gigabyte"},
    {"ASRock B450M Steel Legend", "asrock"},
    {"Dell Inc. OptiPlex 7090", "dell"},
    {"HP EliteBook 840 G8 Notebook PC", "hp"},
    {"Hewlett-Packard HP Pavilion g6", "hp"},
    {"Acer Aspire A515-54G", "acer"},
    {"TIMI RedmiBook Pro 15", "xiaomi"},
    {"联想 小新 Pro 14", "lenovo"},
    {"神舟 战神 Z7", "hasee"},
    {"QEMU Standard PC (Q35 + ICH9, 2009)", "qemu"},
    // Memory: brands and part numbers.
    {"Kingston", "kingston"},
    {"KF3200C16D4/16GX", "kingston"},
    {"K4UBE3D4AA-MGCL", "samsung"},
    {"M471A1K43DB1-CWE", "samsung"},
    {"SK Hynix HMA81GS6DJR8N-XN", "hynix"},
    {"HMA81GS6DJR8N-XN", "hynix"},
    {"Micron Technology", "micron"},
    {"MTA8ATF1G64HZ-3G2J1", "micron"},
    {"CT8G4SFRA32A.C8FE", "crucial"},
    {"CMK16GX4M2B3200C16", "corsair"},
    {"F4-3200C16-8GVKB", "gskill"},
    {"AD4U32008G22-SGN", "adata"},
    {"Team Group Inc. TED48G3200C22BK", "teamgroup"},
    // Disks.
    {"WD_BLACK SN850X 1000GB (1 TB)", "wd"},
    {"WDC WD10EZEX-08WN4A0", "wd"},
    {"ST2000DM008-2FR102", "seagate"},
    {"SAMSUNG MZVLB512HBJQ-000L7 (512 GB)", "samsung"},
    {"Samsung SSD 870 EVO 500GB", "samsung"},
    {"TOSHIBA DT01ACA100", "toshiba"},
    {"DT01ACA100", "toshiba"},
    {"KBG40ZNS256G NVMe KIOXIA 256GB", "kioxia"},
    {"HGST HTS721010A9E630", "hitachi"},
    {"SanDisk SDSSDA240G", "sandisk"},
    {"KINGSTON SA400S37240G", "kingston"},
    {"SSDPEKNW512G8", "intel"},
    {"CT500MX500SSD1", "crucial"},
    // Graphics.
    {"AMD Navi 23 [Radeon RX 6600/6600 XT/6600M]", "amd"},
    {"Radeon RX 580 Series", "amd"},
    {"NVIDIA GeForce RTX 3060", "nvidia"},
    {"GeForce GTX 1650", "nvidia"},
    {"Intel TigerLake-LP GT2 [Iris Xe Graphics]", "intel"},
    {"Sapphire Technology Limited", "sapphire"},
    {"七彩虹 iGame GeForce RTX 3060", "colorful"},
    // Monitors: products and the three-letter maker codes of the display.
    {"DELL P2422H", "dell"},
    {"DEL", "dell"},
    {"DEL D0A2 23.8 英寸", "dell"},
    {"LEN 40BA 14.0 英寸", "lenovo"},
    {"GSM 5B7F", "lg"},
    {"GSM", "lg"},
    {"SAM 0F9C", "samsung"},
    {"AUO 403D", "auo"},
    {"BOE 0868", "boe"},
    {"CMN 15F5", "innolux"},
    {"PHL 272V8", "philips"},
    {"BenQ GW2480", "benq"},
    {"AOC 24G2", "aoc"},
    // Network.
    {"RTL8125 2.5GbE Controller / Realtek", "realtek"},
    {"Wi-Fi 6 AX201 / Intel Corporation", "intel"},
    {"Qualcomm Atheros QCA9377 Wireless Network Adapter", "qualcomm"},
    {"BCM4360 802.11ac Wireless Network Adapter", "broadcom"},
    {"MT7921 802.11ax PCI Express Wireless Network Adapter", "mediatek"},
    {"Marvell Yukon 88E8056 PCI-E Gigabit Ethernet Controller", "marvell"},
    {"TP-LINK Wireless USB Adapter", "tplink"},
    // Sound.
    {"Realtek High Definition Audio", "realtek"},
    {"ALC892", "realtek"},
    {"Creative SB X-Fi", "creative"},
    {"C-Media USB Audio Device", "cmedia"},
    // Batteries.
    {"SMP 5B10W13975", "simplo"},
    {"LGC 45N1041", "lg"},
    {"SANYO 45N1001", "panasonic"},
    // Cameras.
    {"Chicony USB2.0 Camera", "chicony"},
    {"Logitech HD Webcam C270", "logitech"},
    {"Microsoft LifeCam HD-3000", "microsoft"},
    // Optical drives.
    {"HL-DT-ST DVDRAM GU90N", "lg"},
    {"TSSTcorp CDDVDW SN-208AB", "samsung"},
    {"PLDS DVD+-RW DU-8A5LH", "liteon"},
    {"ASUS DRW-24D5MT DVD刻录机", "asus"},
    {"PIONEER DVD-RW DVR-221L", "pioneer"},
    {"MATSHITA DVD-RAM UJ8E2", "panasonic"},
    {"Optiarc DVD RW AD-7710H", "sony"},
    // Letter case does not matter; a text naming two vendors gives the one named first.
    {"kingston", "kingston"},
    {"InTeL", "intel"},
    {"ASUS GeForce RTX 3060", "asus"},
    {"NVIDIA GeForce RTX 3060 / ASUSTeK", "nvidia"},
};

TEST_F(VendorKeyTest, ProductTextsOfEveryKindGiveTheirVendor) {
    ASSERT_NE(m_getVendorPic, nullptr);
    // Each case reports its text on failure, so one wrong mapping does not hide the others.
    for (const KeyCase& c : kProductTexts) EXPECT_EQ(Key(c.text), c.key) << c.text;
}

// Generic devices, and words that merely contain a vendor's name or code, name no vendor.
TEST_F(VendorKeyTest, TextsWithoutAVendorGiveAnEmptyKey) {
    ASSERT_NE(m_getVendorPic, nullptr);
    for (const char* text :
         {"", "   ", "HD-Audio Generic", "sof-hda-dsp", "Integrated Camera: Integrated C", "Generic PnP Monitor",
          "Standard SATA AHCI Controller", "6.1.0-18-amd64 x86_64", "Intelligent Power Supply", "Delta Electronics",
          "STRIX", "GSM Modem", "台式机", "笔记本电脑", "\xff\xfe\x80"}) {
        // An empty key is still length-checked: Key expects 0 back and a NUL in the first byte.
        EXPECT_EQ(Key(text), "") << text;
    }
    // The buffer is filled beforehand so the test shows that a null text still clears it instead
    // of leaving the old contents.
    char key[8] = "stale";
    EXPECT_EQ(m_getVendorPic(nullptr, key, sizeof key), 0);
    EXPECT_STREQ(key, "");
}

TEST_F(VendorKeyTest, TooSmallAKeyBufferGetsTheLengthAndNothingWritten) {
    ASSERT_NE(m_getVendorPic, nullptr);
    char key[16];
    std::memset(key, 'x', sizeof key);
    // A buffer of 8 is one byte short. The call returns the needed length without the NUL and
    // writes nothing, not even a partial key.
    EXPECT_EQ(m_getVendorPic("Kingston KF3200C16D4", key, 8), 8);  // "kingston" needs 9 bytes
    EXPECT_EQ(std::string(key, sizeof key), std::string(sizeof key, 'x'));
    // A null buffer with size 0 is the way to ask for the length first.
    EXPECT_EQ(m_getVendorPic("Kingston KF3200C16D4", nullptr, 0), 8);
    // Nine bytes hold the eight letters and the NUL exactly, and the byte after them stays
    // untouched.
    EXPECT_EQ(m_getVendorPic("Kingston KF3200C16D4", key, 9), 8);
    EXPECT_STREQ(key, "kingston");
    EXPECT_EQ(key[9], 'x');
}

TEST_F(VendorKeyTest, UrlsAreTheVendorsHomePages) {
    ASSERT_NE(m_getVendorUrl, nullptr);
    EXPECT_EQ(Url("intel"), "https://www.intel.com/");
    EXPECT_EQ(Url("wd"), "https://www.westerndigital.com/");
    // A capitalised key still finds its address.
    EXPECT_EQ(Url("Kingston"), "https://www.kingston.com/");  // a memory module's brand text as the key
    // Unknown keys, a trailing space or extra punctuation give the empty address.
    for (const char* unknown : {"", "nosuchvendor", "intel ", "Intel(R)"}) EXPECT_EQ(Url(unknown), "") << unknown;
    // Kinds 0, 2 and -1 give nothing, unlike kind 1.
    for (int kind : {0, 2, -1}) EXPECT_EQ(Url("intel", kind), "") << kind;

    char url[64] = "stale";
    EXPECT_EQ(m_getVendorUrl(nullptr, 1, url, sizeof url), 0);
    EXPECT_STREQ(url, "");
    std::memset(url, 'x', sizeof url);
    // The size equals the length, one byte short of room for the NUL, so the call refuses and
    // returns 22 with the buffer left all 'x'.
    EXPECT_EQ(m_getVendorUrl("intel", 1, url, 22), 22);  // 22 characters and the NUL
    EXPECT_EQ(std::string(url, sizeof url), std::string(sizeof url, 'x'));
    EXPECT_EQ(m_getVendorUrl("intel", 1, nullptr, 0), 22);
}

// A pattern of the table with its wildcards filled in: "st#*" → "st4".
std::string Instance(std::string_view pattern) {
    // Each wildcard becomes one fixed sample character, while '*' and '=' add nothing; for example
    // "a@$=b" becomes "axbb".
    std::string text;
    for (char c : pattern) {
        switch (c) {
            case '#':
                text += '4';
                break;
            case '@':
                text += 'x';
                break;
            case '$':
                text += 'b';
                break;
            case '*':
            case '=':
                break;
            default:
                text += c;
                break;
        }
    }
    return text;
}

// Every way the table names a vendor leads back to it (no pattern is shadowed by another vendor's),
// every vendor's mark name is recognised, and every key has a home page.
TEST_F(VendorKeyTest, EveryVendorOfTheTableIsFoundByItsNamesAndHasAnAddress) {
    ASSERT_NE(m_getVendorPic, nullptr);
    ASSERT_NE(m_getVendorUrl, nullptr);
    std::set<std::string_view> keys;
    // For every entry, its key must be unique and its mark name must give its key. Each
    // '|'-separated pattern's sample text must also give that key, and the key must have an
    // address.
    for (const VendorEntry& entry : kVendors) {
        const std::string key(entry.key);
        EXPECT_TRUE(keys.insert(entry.key).second) << "duplicate key " << key;
        EXPECT_EQ(Key(std::string(entry.markName).c_str()), key) << entry.markName;
        std::string_view patterns = entry.patterns;
        while (!patterns.empty()) {
            const std::size_t end = patterns.find('|');
            const std::string text = Instance(patterns.substr(0, end));
            EXPECT_EQ(Key(text.c_str()), key) << "pattern instance \"" << text << "\"";
            // Drops the pattern and its '|'. After the last pattern, find gives npos and the whole
            // rest is dropped.
            patterns.remove_prefix(end == std::string_view::npos ? patterns.size() : end + 1);
        }
        const std::string url = Url(key.c_str());
        if (url.empty()) {
            ADD_FAILURE() << key << " has no address";
            // Without an address the format checks below would only add noise, so the entry is
            // skipped.
            continue;
        }
        EXPECT_EQ(url.rfind("https://", 0), 0u) << key << ": " << url;
        EXPECT_EQ(url.back(), '/') << key;
        EXPECT_EQ(url.find_first_of(" \"'<>\\"), std::string::npos) << key;
    }
    EXPECT_GE(keys.size(), 40u);
}

}  // namespace
}  // namespace tessel::vendor
