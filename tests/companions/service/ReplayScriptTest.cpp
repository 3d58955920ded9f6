/*
 * Covers the JSON replay script from parsing to playback: scenario flags and timings, records
 * encoded to their binary form, and errors that name where in the document they arose. It also
 * checks that a dump parses back to the same bytes, that the scripts shipped under
 * resources/replay play, and FormatRecord's text form. ReplaySource takes a parsed script by move
 * and serves its samples in a loop, loads taken from the sample last served, and SMART replies by
 * disk index.
 */
#include "engine/ReplayScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/RecordPrinter.h"
#include "service/HardwareRecords.h"

namespace tessel::service {
namespace {

// One record per encoding: "fields" sets fields of a fixed record by name, "items" fills the
// entries of a table or list, and "hex" gives the bytes directly. loadIntervalMs is left out so
// that its default is checked.
constexpr char kScript[] = R"({
  "description": "two-record machine",
  "scenario": { "busyAtStartMs": 1500, "challenge": true, "hotCpu": true },
  "timings": { "sampleIntervalMs": 2000, "stepDelayMs": 25 },
  "records": [
    { "type": 5, "fields": { "name": "英特尔 Core i5", "coreCount": 4, "coreClock": 2400 } },
    { "type": 13, "items": [ { "kind": 1, "name": "Wireless" }, { "kind": 0, "name": "Ethernet" } ] },
    { "type": 17, "items": [ { "deviceId": "1237", "vendorId": "8086" } ] },
    { "type": 19, "hex": "00ff10" }
  ],
  "samples": [ { "cpuTemperature": 50, "cpuUsage": 12, "memoryLoad": 40, "battery.powerState": "交流电源" },
               { "cpuTemperature": 51, "cpuUsage": 30, "memoryLoad": 41 } ],
  "smart": [ { "disk": 1, "attributes": [ { "id": 9, "name": "通电时间", "current": 99, "worst": 98,
                                            "threshold": 0, "raw": 4321 } ] } ]
})";

TEST(ReplayScriptTest, ScriptBecomesRecordsSamplesAndScenario) {
    ReplayScript script = ParseReplayScript(kScript);
    EXPECT_EQ(script.description, "two-record machine");
    EXPECT_EQ(script.scenario.busyAtStart, std::chrono::milliseconds(1500));
    EXPECT_TRUE(script.scenario.challenge);
    // A scenario flag the script leaves out is false.
    EXPECT_FALSE(script.scenario.neverFinishes);
    EXPECT_EQ(script.timings.sampleInterval, std::chrono::milliseconds(2000));
    EXPECT_EQ(script.timings.loadInterval, std::chrono::milliseconds(1000)) << "unset timings keep their default";
    EXPECT_EQ(script.timings.stepDelay, std::chrono::milliseconds(25));

    ASSERT_EQ(script.records.size(), 4u);
    const auto cpu = DecodeRecord<TCpuParams>(script.records[0].bytes);
    // The fixed record is encoded at its full size although the script sets only three fields.
    EXPECT_EQ(script.records[0].bytes.size(), sizeof(TCpuParams));
    EXPECT_EQ(cpu->name.Text(), "英特尔 Core i5");
    EXPECT_EQ(cpu->name.Raw(), "\xD3\xA2\xCC\xD8\xB6\xFB Core i5") << "texts travel as code page 936";
    EXPECT_EQ(cpu->coreCount, 4);
    EXPECT_EQ(cpu->coreClock, 2400);

    EXPECT_EQ(script.records[1].bytes.size(), sizeof(TNetCardTable)) << "a table is sent whole";
    const auto net = DecodeRecord<TNetCardTable>(script.records[1].bytes);
    EXPECT_EQ((*net)[0].kind, 1);
    EXPECT_EQ((*net)[1].name.Text(), "Ethernet");
    // Entries past those the script gives stay empty.
    EXPECT_FALSE((*net)[2].name.Present());

    // For type 17, one item gives a payload of exactly one TPciDeviceParams.
    EXPECT_EQ(script.records[2].bytes.size(), sizeof(TPciDeviceParams)) << "a list has as many items as given";
    // Hex digits are read in pairs, one byte each, so "00ff10" gives three bytes.
    EXPECT_EQ(script.records[3].bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));

    ReplaySource source(std::move(script));
    const SensorSample first = source.Sample();
    EXPECT_EQ(first.cpuTemperature, kHotCpuTemperature) << "a hot script overrides the temperature";
    EXPECT_EQ(first.battery.powerState.Text(), "交流电源");
    // Loads follows the sample most recently returned by Sample: 12 after the first, 30 after the
    // second.
    EXPECT_EQ(source.Loads().cpuUsage, 12);
    (void)source.Sample();
    EXPECT_EQ(source.Loads().cpuUsage, 30);
    EXPECT_EQ(source.Sample().cpuUsage, 12) << "samples play in a loop";
    // Disk 1's single attribute carries the raw value 4321 from the script.
    EXPECT_EQ(source.Smart(1).raw[0], 4321);
    EXPECT_EQ(source.Smart(0).attributeCount, 0) << "a disk the script does not know has no attributes";
}

// Each case must throw ReplayScriptError with a message that starts with the place named.
// Malformed or deeply nested text, a number beyond 64 bits and a top-level array are reported at
// "script". Every other case is reported at the path of the offending member, e.g.
// "records[0].fields.coreCount" for 4294967296, which is 2^32.
TEST(ReplayScriptTest, MalformedScriptsNameThePlace) {
    const struct {
        const char* json;
        const char* place;
    } cases[] = {
        {"{", "script"},
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]", "script"},
        {R"({"records": [ { "type": 5, "fields": { "coreCount": 18446744073709551615 } } ]})", "script"},
        {"[]", "script"},
        {R"({"records": [ { "type": 5, "fields": { "nmae": "x" } } ]})", "records[0].fields.nmae"},
        {R"({"records": [ { "type": 5, "fields": { "coreCount": "four" } } ]})", "records[0].fields.coreCount"},
        {R"({"records": [ { "type": 5, "fields": { "coreCount": 4294967296 } } ]})", "records[0].fields.coreCount"},
        {R"({"records": [ { "type": 15, "items": [ {}, {}, {} ] } ]})", "records[0].items"},
        {R"({"records": [ { "type": 23 } ]})", "records[0]"},
        {R"({"records": [ { "type": 19, "hex": "abc" } ]})", "records[0].hex"},
        {R"({"records": [ { "type": 19, "hex": "zz" } ]})", "records[0].hex"},
        {R"({"records": [ { "fields": {} } ]})", "records[0].type"},
        {R"({"scenario": { "challenge": 1 }})", "scenario.challenge"},
        {R"({"timings": { "loadIntervalMs": 0 }})", "timings"},
        {R"({"samples": [ { "battery.chargeLevel": "full" } ]})", "samples[0].battery.chargeLevel"},
        {R"({"smart": [ { "disk": 0, "attributes": [ { "id": 1 } ] } ]})", "smart[0].attributes[0]"},
    };
    // A script that parses counts as a failure; an exception of any other type escapes the loop
    // and fails the test.
    for (const auto& [json, place] : cases) {
        try {
            (void)ParseReplayScript(json);
            ADD_FAILURE() << json << " was accepted";
        } catch (const ReplayScriptError& error) {
            // rfind with start 0 can only match at position 0, so this checks that the message
            // begins with place.
            EXPECT_EQ(std::string(error.what()).rfind(place, 0), 0u) << json << " -> " << error.what();
        }
    }
}

// Adds a monitor table built in code and an empty list to the parsed records, then dumps them with
// one sample and the script's SMART data. The parsed dump must hold the same records, by type and
// bytes, in the same order.
TEST(ReplayScriptTest, DumpPlaysBackTheSameBytes) {
    const ReplayScript original = ParseReplayScript(kScript);
    TMonitorTable monitors{};
    monitors[0].productName.Set("DELL U2412M");
    monitors[0].screenSize.Set("24.0 英寸");
    std::vector<DetectionRecord> records = original.records;
    records.push_back({static_cast<std::int32_t>(RecordType::Monitors), EncodeRecord(monitors)});
    records.push_back({static_cast<std::int32_t>(RecordType::UsbDevices), {}});  // an empty list

    const std::string dumped = WriteReplayScript(records, original.samples[0], original.smart, "dump");
    const ReplayScript played = ParseReplayScript(dumped);
    ASSERT_EQ(played.records.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(played.records[i].type, records[i].type);
        EXPECT_EQ(played.records[i].bytes, records[i].bytes) << "record " << records[i].type;
    }
    // Only the sample handed to WriteReplayScript is written.
    EXPECT_EQ(played.samples.size(), 1u);
    EXPECT_EQ(played.samples[0].cpuUsage, 12);
    // SMART data is keyed by disk index; at throws if disk 1 did not survive the round trip.
    EXPECT_EQ(played.smart.at(1).attributeNames[0].Text(), "通电时间");
}

// Every entry of resources/replay is read as a script, whatever its name; each must parse and hold
// records and samples, and at least three must exist.
TEST(ReplayScriptTest, ShippedScriptsPlay) {
    std::size_t scripts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TESSEL_SOURCE_DIR "/resources/replay")) {
        std::ifstream file(entry.path());
        std::ostringstream text;
        text << file.rdbuf();
        ReplayScript script;
        ASSERT_NO_THROW(script = ParseReplayScript(text.str())) << entry.path();
        EXPECT_FALSE(script.records.empty()) << entry.path();
        EXPECT_FALSE(script.samples.empty()) << entry.path();
        ++scripts;
    }
    EXPECT_GE(scripts, 3u);
}

// FormatRecord writes a header "[type] name (size bytes)", then each non-empty field indented by
// four spaces, with table entries under "  [index]" headings.
TEST(RecordPrinterTest, PrintsNamedFieldsAndNumberedEntries) {
    const ReplayScript script = ParseReplayScript(kScript);
    const std::string cpu = FormatRecord(5, script.records[0].bytes);
    // 1536 is the full size of the CPU record, since the encoded payload equals
    // sizeof(TCpuParams).
    EXPECT_EQ(cpu.substr(0, cpu.find('\n')), "[5] processor (1536 bytes)");
    EXPECT_NE(cpu.find("    name: 英特尔 Core i5\n"), std::string::npos);
    EXPECT_NE(cpu.find("    coreCount: 4\n"), std::string::npos);
    EXPECT_EQ(cpu.find("codeName"), std::string::npos) << "empty fields are left out";

    const std::string net = FormatRecord(13, script.records[1].bytes);
    EXPECT_NE(net.find("  [1]\n    name: Ethernet\n"), std::string::npos);
    // Only two network entries were given, so no third heading appears.
    EXPECT_EQ(net.find("[2]"), std::string::npos);

    EXPECT_NE(FormatRecord(5, std::vector<std::uint8_t>(10)).find("too short"), std::string::npos);
    // Type 255 with no payload prints the header alone.
    EXPECT_EQ(FormatRecord(255, {}), "[255] detection finished (0 bytes)\n");
}

}  // namespace
}  // namespace tessel::service
