/*
 * Tests the reporting path. It covers the machine identifier taken from network adapters under a
 * sysfs root, the score cipher and percent encoding, service query texts, tokenizing and parsing
 * of the rank reply, and percentiles from rank figures. It also covers the XML report built from
 * machine facts, scores, sensor averages and environment, plus the gate that decides which scores
 * may be reported. Sysfs trees are built in temporary folders or read from checked-in fixtures.
 * The XML is parsed back with libxml2, so checks compare element names and texts rather than raw
 * output.
 */
#include "benchmark/ScoreReport.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "benchmark/ScoreCipher.h"
#include "benchmark/TRankData.h"
#include "platform/NetworkAdapters.h"
#include "support/TestSupport.h"

namespace tessel {
namespace {

// The same key text goes to both EncipherScoreText and DecipherScoreText. The known-answer vectors
// below hold only for this exact text, and the wrong-key checks use a different text.
constexpr std::string_view kReportKey = "9C03B1E7A25F4D6E81B7C4A05D3E92F6";

// One interface of a fixture /sys/class/net.
struct FixtureAdapter {
    const char* name;
    int ifindex;
    const char* address;
    bool physical;  // has a "device" link
};

// Creates class/net even when there are no adapters, so the reader finds an empty folder. Each
// interface gets ifindex and address files ending in a newline, and physical ones also get the
// device folder that marks them as adapters.
void WriteAdapters(const std::filesystem::path& sysRoot, const std::vector<FixtureAdapter>& adapters) {
    std::filesystem::create_directories(sysRoot / "class/net");
    for (const FixtureAdapter& adapter : adapters) {
        const std::filesystem::path folder = sysRoot / "class/net" / adapter.name;
        std::filesystem::create_directories(folder);
        test::WriteFile(folder / "ifindex", std::to_string(adapter.ifindex) + "\n");
        test::WriteFile(folder / "address", std::string(adapter.address) + "\n");
        if (adapter.physical) std::filesystem::create_directories(folder / "device");
    }
}

// The identifier is the chosen address read as a 48-bit number and printed in decimal:
// 00:1a:2b:3c:4d:5e is 0x001A2B3C4D5E = 112394521950. Adapters are taken in ifindex order. Those
// the rows name as virtual-machine adapters are skipped unless nothing else is left. All-zero and
// short addresses are ignored, and having no usable adapter gives "0".
TEST(MachineId, ChosenFromThePhysicalAdaptersInTheirSystemOrder) {
    struct Case {
        const char* name;
        std::vector<FixtureAdapter> adapters;
        std::string macid;
    };
    const Case cases[] = {
        {"one adapter", {{"eth0", 2, "00:1a:2b:3c:4d:5e", true}}, "112394521950"},
        {"the largest address is exact in 64 bits", {{"eth0", 2, "ff:ff:ff:ff:ff:ff", true}}, "281474976710655"},
        {"a virtual machine's adapter is passed over",
         {{"eth0", 2, "00:50:56:c0:00:01", true}, {"eth1", 3, "00:1a:2b:3c:4d:5e", true}},
         "112394521950"},
        {"only virtual machine adapters: the first by ifindex",
         {{"eth0", 5, "00:50:56:00:00:02", true}, {"eth9", 3, "00:50:56:00:00:01", true}},
         "345040224257"},
        {"ifindex order, not name order",
         {{"eth0", 7, "02:42:ac:11:00:02", true}, {"eth1", 2, "00:1a:2b:3c:4d:5e", true}},
         "112394521950"},
        {"interfaces without a device are not adapters",
         {{"lo", 1, "00:00:00:00:00:00", false}, {"docker0", 4, "02:42:ac:11:00:02", false}},
         "0"},
        {"an all-zero or malformed address is none",
         {{"eth0", 2, "00:00:00:00:00:00", true}, {"eth1", 3, "00:1a:2b:3c:4d", true}},
         "0"},
        {"no adapters", {}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh root, so adapters written for earlier rows are not read.
        test::TempDir sys;
        WriteAdapters(sys.Path(), c.adapters);
        EXPECT_EQ(ReadMachineIdentifier(sys.Path()), c.macid);
    }
    // A checked-in tree: virtual interfaces (usb0 without a device, a bridge) are left out.
    const auto cards = platform::ReadPhysicalNetworkAdapters(test::Fixture("sysfs/network-cards"));
    for (const auto& card : cards) {
        EXPECT_EQ(card.address.size(), 12U) << card.name;
        EXPECT_EQ(card.address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << card.name;
    }
}

TEST(MachineId, FromAddressTexts) {
    // The first text is used: 005056000001 is 0x50 × 2^32 + 0x56 × 2^24 + 1 = 345040224257. An
    // empty list, or a text that is not hex, gives "0".
    EXPECT_EQ(MachineIdFromAddresses({}), "0");
    EXPECT_EQ(MachineIdFromAddresses({"005056000001", "005056000002"}), "345040224257");
    EXPECT_EQ(MachineIdFromAddresses({"00505600000G"}), "0") << "not hexadecimal";
}

TEST(ScoreCipher, KnownAnswersAndRoundTrips) {
    // The report cipher's vectors: an empty text is one block of zeros, 12 Base64 characters.
    EXPECT_EQ(EncipherScoreText("", kReportKey), std::optional<std::string>("Q0SU5A6j7Ag="));
    // Nine characters need two 8-byte blocks, which is 16 bytes and so 24 Base64 characters
    // including two padding signs.
    EXPECT_EQ(EncipherScoreText("123456789", kReportKey), std::optional<std::string>("W4T01w3CWh7lB+1VYykong=="));
    EXPECT_EQ(DecipherScoreText("W4T01w3CWh7lB+1VYykong==", kReportKey), std::optional<std::string>("123456789"));
    EXPECT_EQ(DecipherScoreText("Q0SU5A6j7Ag=", kReportKey), std::optional<std::string>(""));
    for (std::string_view plain : {"5000", "12345678", "1,3,5000,0,0,30,70|", "英特尔 酷睿 i7 处理器", "<userdata/>"}) {
        const auto cipher = EncipherScoreText(plain, kReportKey);
        ASSERT_TRUE(cipher.has_value()) << plain;
        EXPECT_EQ(DecipherScoreText(*cipher, kReportKey), std::optional<std::string>(plain)) << plain;
        // Another key must not give back the plain text; whether it fails or yields other bytes is
        // not checked.
        EXPECT_NE(DecipherScoreText(*cipher, "another key text of 32 characters"), std::optional<std::string>(plain));
    }
    // The plain text ends at the first zero byte.
    const auto withZero = EncipherScoreText(std::string("abc\0def", 7), kReportKey);
    ASSERT_TRUE(withZero.has_value());
    EXPECT_EQ(DecipherScoreText(*withZero, kReportKey), std::optional<std::string>("abc"));
    // An empty cipher text has no block to decipher, so it gives nullopt.
    EXPECT_FALSE(DecipherScoreText("", kReportKey).has_value());
}

TEST(ScoreCipher, PercentEncodingLeavesOnlyLettersAndDigits) {
    // Every byte except ASCII letters and digits becomes %XX in uppercase hex, including '-', '_',
    // '~' and space. A multi-byte UTF-8 character is encoded byte by byte, so 分 takes three
    // escapes.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"W4T01w3CWh7lB+1VYykong==", "W4T01w3CWh7lB%2B1VYykong%3D%3D"},
        {"a/b", "a%2Fb"},
        {"1.0.0.1", "1%2E0%2E0%2E1"},
        {"- _~", "%2D%20%5F%7E"},
        {"分", "%E5%88%86"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(PercentEncode(text), encoded) << text;
}

TEST(ScoreQueries, EveryValueIsPercentEncoded) {
    // Each query value (id, version, type and score) is percent-encoded, so '+', '/', '=' and '.'
    // become escapes.
    EXPECT_EQ(RankDataQuery("ab+/cd==", "1.0", 3, "Zm9v+/8="),
              "/service/Scnew_all4.php?id=ab%2B%2Fcd%3D%3D&version=1%2E0&type=3&score=Zm9v%2B%2F8%3D");
    EXPECT_EQ(RankingPageQuery("x=", "2.1.0.7", 5), "/service/hotscore4.php?id=x%3D&version=2%2E1%2E0%2E7&type=5");
    const BenchmarkScores scores{37350, 10000, 1550, 10800, 15000};
    // RankedScore picks the score for a rank type: 1 is processor, 2 graphics, 3 total, and any
    // other type gives 0.
    const std::pair<int, std::int32_t> ranked[] = {{1, 10000}, {2, 1550}, {3, 37350}, {4, 0}, {0, 0}};
    for (const auto& [type, score] : ranked) EXPECT_EQ(RankedScore(scores, type), score) << type;
}

TEST(RankData, TokenizerRules) {
    struct Case {
        std::string_view text;
        char separator;
        std::vector<std::string> items;
    };
    // Blanks before an item are skipped but trailing ones are kept, and empty items are dropped.
    // CR and LF split items just as the separator does. Single or double quotes group text that
    // contains separators and are then removed, and an unclosed quote runs to the end.
    const Case cases[] = {
        {"1,3,5000,0,0,30,70", ',', {"1", "3", "5000", "0", "0", "30", "70"}},
        {"  1,  3 ,5", ',', {"1", "3 ", "5"}},  // blanks before an item only
        {"1,,3,", ',', {"1", "3"}},
        {"a\r\nb,c", ',', {"a", "b", "c"}},
        {"'x,y',z", ',', {"x,y", "z"}},
        {"\"p|q\"|r", '|', {"p|q", "r"}},
        {"'open", ',', {"open"}},
        {"", ',', {}},
        {"|", '|', {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitRankItems(c.text, c.separator), c.items) << c.text;
}

TEST(RankData, ParsesTheFirstRecord) {
    struct Case {
        std::string_view text;
        std::optional<TRankData> rank;
    };
    // Builds an expected record with "ID" as its identifier. The arguments are the flag, an extra
    // number, the score, two more extras, and then the above and beaten counts.
    const auto rank = [](std::int32_t flag, std::int32_t extra2, std::int32_t score, std::int32_t extra4,
                         std::int32_t extra5, std::int64_t above, std::int64_t beaten) {
        return std::optional<TRankData>(TRankData{flag, extra2, "ID", score, extra4, extra5, above, beaten});
    };
    // A record needs seven items after empty ones are dropped, a nonzero score and non-negative
    // counts. Items that are not numbers take defaults: the flag 1, the second item 3, the other
    // extras 0 and the counts 1. Counts beyond 32 bits, such as 2147483648, take the same default.
    // Only the first non-empty '|' record is read, and items after the seventh are ignored.
    const Case cases[] = {
        {"1,3,5000,0,0,30,70", rank(1, 3, 5000, 0, 0, 30, 70)},
        {"1,3,0,0,0,30,70", std::nullopt},     // a server score of 0
        {"1,3,5000,,0,30,70", std::nullopt},   // six items once the empty one is dropped
        {"1,3,5000,0,0,30", std::nullopt},     // too few
        {"1,3,5000,0,0,-5,70", std::nullopt},  // a negative count
        {"1,3,5000,0,0,30,-1", std::nullopt},
        {"x,y,5000,z,w,abc,def", rank(1, 3, 5000, 0, 0, 1, 1)},  // the defaults
        {"0,2,6000,4,5,10,90,extra", rank(0, 2, 6000, 4, 5, 10, 90)},
        {"1,3,5000,0,0,30,70|9,9,9,9,9,9,9", rank(1, 3, 5000, 0, 0, 30, 70)},
        {"1, 3, '5000', 0, 0, 30, 70\r\n", rank(1, 3, 5000, 0, 0, 30, 70)},
        {"1,3,5000,0,0,2147483647,2147483647", rank(1, 3, 5000, 0, 0, 2147483647, 2147483647)},
        {"1,3,5000,0,0,2147483648,1", rank(1, 3, 5000, 0, 0, 1, 1)},  // beyond 32 bits: not a number
        {"", std::nullopt},
        {"|1,3,5000,0,0,30,70", rank(1, 3, 5000, 0, 0, 30, 70)},  // the empty record is dropped
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRankText(c.text, "ID"), c.rank) << c.text;

    const auto body = EncipherScoreText("1,3,5000,0,0,30,70", kReportKey);
    ASSERT_TRUE(body.has_value());
    // ParseRankData deciphers with the key before parsing, so the same text given as plain input
    // is refused.
    EXPECT_EQ(ParseRankData(*body, kReportKey, "ID"), rank(1, 3, 5000, 0, 0, 30, 70));
    EXPECT_FALSE(ParseRankData("1,3,5000,0,0,30,70", kReportKey, "ID").has_value()) << "plain text is refused";
    EXPECT_FALSE(ParseRankData("", kReportKey, "ID").has_value());
}

TEST(RankData, PercentileIsClampedAndFollowsTheCounts) {
    struct Case {
        RankFigures figures;
        std::int64_t total;
        int percentile;
    };
    // The rank type is kBenchmarkRankType. Counts of 30 above and 70 beaten give 70, and the
    // result is clamped to 1..99. Without counts, the service score 5000 goes to the table and
    // reads 1 even for a total of 300000. With the flag off, that total reads 99.
    const Case cases[] = {
        {{1, 5000, 30, 70}, 6000, 70},   {{1, 5000, 0, 100}, 6000, 99},  // all beaten still reads 99
        {{1, 5000, 100, 0}, 6000, 1},                                    // none beaten still reads 1
        {{1, 5000, 0, 0}, 300000, 1},                                    // no counts: the server's score in the table
        {{0, 5000, 30, 70}, 300000, 99},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Percentile(kBenchmarkRankType, c.figures, c.total), c.percentile)
            << c.figures.aboveCount << "/" << c.figures.beatenCount;
    }
}

// Lets a unique_ptr free the parsed document with xmlFreeDoc on every way out of the test,
// including a failed ASSERT.
struct XmlDocDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// xmlNodeGetContent returns a copy owned by the caller, or null, which reads as empty. The copy is
// freed once it has been taken into the string.
std::string TextOf(xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return value;
}

// Takes only direct element children, in document order, skipping the whitespace text between
// them. Each leaf's text includes that of any nested nodes.
std::vector<std::pair<std::string, std::string>> Leaves(xmlNode* parent) {
    std::vector<std::pair<std::string, std::string>> leaves;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        leaves.emplace_back(reinterpret_cast<const char*>(child->name), TextOf(child));
    }
    return leaves;
}

TEST(ScoreReportDocument, ParsesBackWithItsLeavesAndEnvironment) {
    ScoreReportFields fields;
    fields.macid = "112394521950";
    MachineReportFacts facts;
    facts.processor = "英特尔 Core i7-1165G7 @ 2.80GHz";
    facts.board = "联想 LNVNB161216(Intel Tiger Lake-LP)";
    // The '&' and '<' must be escaped by the builder for the text to parse back unchanged.
    facts.graphics = "Intel Iris Xe & <Graphics>";
    facts.memory = "16 GB";
    facts.memorySupplement = "三星 DDR4 3200MHz";
    facts.monitor = "京东方 BOE0747\x01";  // a control character XML cannot carry
    facts.mainDisk = "Samsung \xFF SSD";   // a byte that is not UTF-8
    facts.machineType = "笔记本";
    facts.osName = "7";
    facts.machineForm = 2;
    facts.cpuFrequency = 2803;
    facts.memorySize = 16384;
    facts.directX9 = true;
    // 5 GiB plus 1000 bytes becomes 5120 once truncated to whole MiB, which is the freehd leaf.
    facts.largestFreeBytes = 5ULL * 1048576 * 1024 + 1000;
    facts.machineIdentifier = "0123456789ABCDEF0123456789ABCDEF";
    // Per the expected leaves, memory is joined to its supplement in parentheses, the monitor's
    // control character is dropped, and the byte that is not UTF-8 becomes '?'.
    ApplyMachineFacts(facts, fields);
    ApplyScores(BenchmarkScores{37350, 10000, 1550, 10800, 15000}, fields);
    fields.cpufan = "1800";  // kept: its sensor has no count
    // Each sensor slot holds a sum and a count, and the average is sum / count. So 4500 / 100
    // gives 45 for cputemp, and 3801 / 100 = 38.01 shows as 38 for hddtemp. Slots left empty give
    // empty leaves.
    SensorSums sums{};
    sums[0] = {4500, 100};
    sums[2] = {3801, 100};
    sums[4] = {0, 10};
    ApplySensorAverages(sums, fields);
    fields.type = "3";
    ReportEnvironment environment;
    environment.cpuModel = "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz";
    environment.cores = 8;
    environment.memoryMiB = 16384;
    environment.kernel = "6.1.0-18-amd64";
    environment.governor = "powersave";
    environment.power = "ac";
    environment.thermalLimit = true;
    // The values 98.0, 100.5 and 100.0 span 2.5 and print as "2.5".
    environment.spreadPercent = SpreadPercent({98.0, 100.5, 100.0});
    fields.environment = environment;

    const std::string xml = BuildScoreReportXml(fields);
    // rfind from position 0 matches only at the start, so the declaration must open the text.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0U) << xml.substr(0, 60);
    std::unique_ptr<xmlDoc, XmlDocDeleter> document(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "report.xml", nullptr, XML_PARSE_NONET));
    // A null document means the text is not well-formed, so the whole XML is printed.
    ASSERT_TRUE(document) << xml;
    ASSERT_NE(document->encoding, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(document->encoding), "utf-8");
    xmlNode* root = xmlDocGetRootElement(document.get());
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "userdata");
    std::vector<xmlNode*> parts;
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) parts.push_back(child);
    }
    // There must be exactly three element parts in this order; environment comes last, and only
    // when it is set.
    ASSERT_EQ(parts.size(), 3U);
    EXPECT_STREQ(reinterpret_cast<const char*>(parts[0]->name), "basehw");
    EXPECT_STREQ(reinterpret_cast<const char*>(parts[1]->name), "scores");
    EXPECT_STREQ(reinterpret_cast<const char*>(parts[2]->name), "environment");

    using Leaf = std::pair<std::string, std::string>;
    EXPECT_EQ(Leaves(parts[0]), (std::vector<Leaf>{
                                    {"macid", "112394521950"},
                                    {"cpu", "英特尔 Core i7-1165G7 @ 2.80GHz"},
                                    {"motherboard", "联想 LNVNB161216(Intel Tiger Lake-LP)"},
                                    {"videoadapter", "Intel Iris Xe & <Graphics>"},
                                    {"memory", "16 GB(三星 DDR4 3200MHz)"},
                                    {"monitor", "京东方 BOE0747"},
                                    {"harddisk", "Samsung ? SSD"},
                                    {"cdrom", ""},
                                    {"model", ""},
                                }));
    EXPECT_EQ(Leaves(parts[1]), (std::vector<Leaf>{
                                    {"score", "37350"},
                                    {"speedscore", "10000"},
                                    {"displayscore", "1550"},
                                    {"memoryscore", "10800"},
                                    {"harddiskscore", "15000"},
                                    {"cputemp", "45"},
                                    {"gputemp", ""},
                                    {"hddtemp", "38"},
                                    {"mbtemp", ""},
                                    {"cpufan", "1800"},
                                    {"harddriveotherinfo", "笔记本"},
                                    {"type", "3"},
                                    {"notebook", "1"},
                                    {"os", "7"},
                                    {"platform", "64"},
                                    {"cpufreq", "2803"},
                                    {"dx9", "1"},
                                    {"freehd", "5120"},
                                    {"memsize", "16384"},
                                    {"mid", "0123456789ABCDEF0123456789ABCDEF"},
                                }));
    // memoryspeed and powersaving read 0 because this test never sets them.
    EXPECT_EQ(Leaves(parts[2]), (std::vector<Leaf>{
                                    {"cpumodel", "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz"},
                                    {"cores", "8"},
                                    {"memorymb", "16384"},
                                    {"memoryspeed", "0"},
                                    {"kernel", "6.1.0-18-amd64"},
                                    {"governor", "powersave"},
                                    {"power", "ac"},
                                    {"powersaving", "0"},
                                    {"thermallimit", "1"},
                                    {"spread", "2.5"},
                                }));

    // An older report has no environment.
    fields.environment.reset();
    // Even without the environment part, the other parts are still written.
    const std::string older = BuildScoreReportXml(fields);
    EXPECT_EQ(older.find("<environment"), std::string::npos);
    EXPECT_NE(older.find("<scores>"), std::string::npos);
}

TEST(ScoreReportDocument, MachineFactsRules) {
    struct Case {
        std::int32_t machineForm;
        bool is64Bit;
        std::optional<std::uint64_t> freeBytes;
        const char* notebook;
        const char* platform;
        const char* freehd;
    };
    // machineForm 1 and 2 mark a notebook, while 0 and 3 do not, and is64Bit picks 64 or 32. Free
    // space is counted in whole MiB: 1048575 bytes gives 0, 1048576 gives 1, 3 << 40 gives
    // 3145728, and no value gives 0.
    const Case cases[] = {
        {0, true, 1048575, "0", "64", "0"},
        {1, false, 1048576, "1", "32", "1"},
        {2, true, std::nullopt, "1", "64", "0"},
        {3, true, 3ULL << 40, "0", "64", "3145728"},
    };
    for (const Case& c : cases) {
        MachineReportFacts facts;
        facts.machineForm = c.machineForm;
        facts.is64Bit = c.is64Bit;
        facts.largestFreeBytes = c.freeBytes;
        facts.memory = "8 GB";
        ScoreReportFields fields;
        ApplyMachineFacts(facts, fields);
        EXPECT_EQ(fields.notebook, c.notebook) << c.machineForm;
        EXPECT_EQ(fields.platform, c.platform);
        EXPECT_EQ(fields.freehd, c.freehd);
        EXPECT_EQ(fields.memory, "8 GB") << "no supplement, no parentheses";
        EXPECT_EQ(fields.dx9, "0");
    }
}

TEST(ScoreReportDocument, SpreadOfTheRepeatedMeasurements) {
    // Empty, single-value and all-zero inputs read 0.0, so no division by zero reaches the text.
    // The values 90 and 110 give 20.0.
    const std::pair<std::vector<double>, std::string> cases[] = {
        {{}, "0.0"}, {{10000}, "0.0"}, {{90, 110}, "20.0"}, {{98.0, 100.5, 100.0}, "2.5"}, {{0, 0}, "0.0"},
    };
    for (const auto& [values, text] : cases) EXPECT_EQ(FormatOneDecimal(SpreadPercent(values)), text) << text;
}

TEST(ScoreReportEnvironment, ThePowerSourceIsNamed) {
    test::TempDir root;
    // This root has no power supply, which reads as mains power "ac", and cpu/online "0-7" counts
    // as eight cores.
    test::WriteFile(root / "sys/devices/system/cpu/online", "0-7\n");
    const ReportEnvironment desktop = ReadReportEnvironment(root / "proc", root / "sys");
    EXPECT_EQ(desktop.power, "ac") << "no supply at all is mains power";
    EXPECT_EQ(desktop.cores, 8);
    EXPECT_FALSE(desktop.thermalLimit);
    EXPECT_EQ(ReadReportEnvironment(root / "proc", test::Fixture("sysfs/laptop-on-battery")).power, "battery");
    EXPECT_EQ(ReadReportEnvironment(root / "proc", test::Fixture("sysfs/laptop-charging")).power, "ac");
}

TEST(ScoreReportGate, OnlyFullyMeasuredScoresAreReported) {
    // Scores are reportable only when every part counts as measured: total, processor, memory and
    // disk must be nonzero, and graphics must not be negative, with 0 allowed.
    const std::pair<BenchmarkScores, bool> cases[] = {
        {{37350, 10000, 1550, 10800, 15000}, true},
        {{37350, 10000, 0, 10800, 15000}, true},    // a graphics score of 0 is measured
        {{35800, 10000, -1, 10800, 15000}, false},  // "未测"
        {{22350, 10000, 1550, 10800, 0}, false},
        {{0, 10000, 1550, 10800, 15000}, false},
        {{37350, 0, 1550, 10800, 15000}, false},
        {{37350, 10000, 1550, 0, 15000}, false},
    };
    for (const auto& [scores, reportable] : cases) {
        EXPECT_EQ(ScoresReportable(scores), reportable) << scores.total << " " << scores.graphics;
    }
}

}  // namespace
}  // namespace tessel
