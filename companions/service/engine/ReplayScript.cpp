/*
 * Reads and writes replay scripts, the JSON form of a detection, and plays them back as a
 * HardwareSource. ParseReplayScript checks every part of a script and throws ReplayScriptError
 * naming the JSON path of the first bad value, such as "records[2].type". Records become bytes
 * through the shared field layouts, or are taken as given from hex. WriteReplayScript goes the
 * other way, writing named fields where a record fits its layout and hex where it does not.
 * ReplaySource hands out the parsed records, cycles through the samples and derives the loads from
 * the sample last played.
 */
#include "engine/ReplayScript.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "service/RecordFields.h"

namespace tessel::service {
namespace {

// Every error carries the place where it was found, as "where: what".
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw ReplayScriptError(where + ": " + what);
}

// An absent flag is false. A present flag must be a JSON boolean, so 1 or "true" is rejected.
bool Flag(const Json::Value& object, const char* name, const std::string& where) {
    const Json::Value& value = object[name];
    if (value.isNull()) return false;
    if (!value.isBool()) Fail(where + "." + name, "not true or false");
    return value.asBool();
}

std::chrono::milliseconds Milliseconds(const Json::Value& object, const char* name, std::chrono::milliseconds fallback,
                                       const std::string& where) {
    const Json::Value& value = object[name];
    if (value.isNull()) return fallback;
    if (!value.isInt() || value.asInt() < 0) Fail(where + "." + name, "not a count of milliseconds");
    return std::chrono::milliseconds(value.asInt());
}

// Each byte takes two digits, high digit first, in either letter case: "0aFF" gives 0x0a, 0xff.
std::vector<std::uint8_t> Hex(const Json::Value& value, const std::string& where) {
    if (!value.isString()) Fail(where, "not a string of hexadecimal digits");
    const std::string text = value.asString();
    if (text.size() % 2 != 0) Fail(where, "an odd number of hexadecimal digits");
    const auto digit = [&](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
        // Fail never returns, so the lambda needs no value after this call.
        Fail(where, "not a hexadecimal digit");
    };
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) << 4 | digit(text[i + 1])));
    }
    return bytes;
}

// The output is lower-case, and Hex reads it back to the same bytes.
std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// Fills one item from an object of named fields.
void FillItem(const RecordLayout& layout, const Json::Value& fields, std::span<std::uint8_t> item,
              const std::string& where) {
    // Fields the object does not name keep the bytes they already hold. Every caller here passes
    // freshly zeroed bytes, so those fields read as zero.
    if (!fields.isObject()) Fail(where, "not an object of fields");
    for (const std::string& name : fields.getMemberNames()) {
        const std::string place = where + "." + name;
        const RecordField* field = FindRecordField(layout, name);
        // An unknown name is an error rather than ignored, so a misspelled field cannot silently
        // leave a zero behind.
        if (field == nullptr) Fail(place, "no such field in a record of type " + std::to_string(layout.type));
        const Json::Value& value = fields[name];
        FieldValue fieldValue;
        if (value.isString()) {
            fieldValue = value.asString();
        } else if (value.isIntegral()) {
            // A number beyond the int64 range makes asInt64 throw. ParseReplayScript reports that
            // as a malformed script.
            fieldValue = value.asInt64();
        } else {
            Fail(place, "neither a number nor a text");
        }
        // WriteRecordField judges kind and range. For example, a text given for a number field
        // fails here.
        if (!WriteRecordField(*field, item, fieldValue)) Fail(place, "a value of the wrong kind or out of range");
    }
}

// type is set before any bytes are built, so the caller gets it for hex records as well.
std::vector<std::uint8_t> RecordBytes(const Json::Value& entry, const std::string& where, std::int32_t& type) {
    if (!entry.isObject()) Fail(where, "not an object");
    if (!entry["type"].isInt()) Fail(where + ".type", "missing or not a number");
    type = entry["type"].asInt();
    // A "hex" member wins over named fields. It is taken for any type, with or without a layout,
    // and its length is not checked against one.
    if (entry.isMember("hex")) return Hex(entry["hex"], where + ".hex");
    const RecordLayout* layout = FindRecordLayout(type);
    if (layout == nullptr) Fail(where, "type " + std::to_string(type) + " has no named fields: give \"hex\"");
    // A single-item layout reads a "fields" object. A missing one is null and fails in FillItem as
    // not an object.
    if (layout->itemCount == 1) {
        std::vector<std::uint8_t> bytes(layout->itemSize);
        FillItem(*layout, entry["fields"], bytes, where + ".fields");
        return bytes;
    }
    const Json::Value& items = entry["items"];
    if (!items.isArray()) Fail(where + ".items", "missing or not a list");
    // A fixed table refuses more entries than it has, but accepts fewer.
    if (!layout->IsList() && items.size() > layout->itemCount) {
        Fail(where + ".items", "more than the " + std::to_string(layout->itemCount) + " entries of the table");
    }
    std::vector<std::uint8_t> bytes(layout->RecordSize(items.size()));
    for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
        // Each item is a slice of bytes, so FillItem writes straight into the record.
        const auto item = std::span(bytes).subspan(i * layout->itemSize, layout->itemSize);
        FillItem(*layout, items[i], item, where + ".items[" + std::to_string(i) + "]");
    }
    return bytes;
}

TSmartReply SmartReply(const Json::Value& entry, const std::string& where) {
    TSmartReply reply{};
    const Json::Value& attributes = entry["attributes"];
    if (!attributes.isArray()) Fail(where + ".attributes", "missing or not a list");
    // This check keeps i within the reply's fixed attribute arrays.
    if (attributes.size() > kSmartAttributeSlots) Fail(where + ".attributes", "more than 32 attributes");
    reply.attributeCount = static_cast<std::int32_t>(attributes.size());
    for (Json::ArrayIndex i = 0; i < attributes.size(); ++i) {
        const Json::Value& attribute = attributes[i];
        const std::string place = where + ".attributes[" + std::to_string(i) + "]";
        // All five numbers are checked before any is read, so a missing one is reported under its
        // own path.
        for (const char* name : {"id", "current", "worst", "threshold", "raw"}) {
            if (!attribute[name].isIntegral()) Fail(place + "." + name, "missing or not a number");
        }
        if (!attribute["name"].isString()) Fail(place + ".name", "missing or not a text");
        // asUInt and asInt throw on values outside their range, and ParseReplayScript turns that
        // into a script error.
        reply.attributeIds[i] = attribute["id"].asUInt();
        reply.attributeNames[i].Set(attribute["name"].asString());
        reply.current[i] = attribute["current"].asInt();
        reply.worst[i] = attribute["worst"].asInt();
        reply.threshold[i] = attribute["threshold"].asInt();
        reply.raw[i] = attribute["raw"].asInt64();
    }
    return reply;
}

// The named fields of one item that are not zero or empty.
Json::Value ItemFields(const RecordLayout& layout, std::span<const std::uint8_t> item) {
    Json::Value fields(Json::objectValue);
    for (const RecordField& field : layout.fields) {
        const FieldValue value = ReadRecordField(field, item);
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            if (*number != 0) fields[std::string(field.name)] = Json::Int64{*number};
        } else if (const auto& text = std::get<std::string>(value); !text.empty()) {
            fields[std::string(field.name)] = text;
        }
    }
    return fields;
}

// This is declared ahead so ParseReplayScript can wrap the call in its try block while the
// definition follows.
ReplayScript ParseScript(std::string_view json);

}  // namespace

ReplayScript ParseReplayScript(std::string_view json) {
    // The reader throws on input nested too deep, and a value that does not fit its conversion
    // throws too: both are malformed scripts.
    try {
        return ParseScript(json);
    } catch (const Json::Exception& error) {
        // Fail throws a ReplayScriptError, so callers see one error type for every kind of bad
        // script.
        Fail("script", error.what());
    }
}

namespace {

ReplayScript ParseScript(std::string_view json) {
    Json::CharReaderBuilder builder;
    // Strict mode rejects comments, duplicate keys, trailing data and other lenient forms.
    // stackLimit 64 caps nesting, and the reader throws past it.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors)) {
        Fail("script", "not valid JSON: " + errors);
    }
    if (!root.isObject()) Fail("script", "not an object");

    ReplayScript script;
    // A description of any other type is ignored rather than refused.
    if (root["description"].isString()) script.description = root["description"].asString();
    if (root.isMember("scenario")) {
        const Json::Value& scenario = root["scenario"];
        if (!scenario.isObject()) Fail("scenario", "not an object");
        script.scenario.neverRegisters = Flag(scenario, "neverRegisters", "scenario");
        // busyAtStart is zero milliseconds when absent.
        script.scenario.busyAtStart = Milliseconds(scenario, "busyAtStartMs", {}, "scenario");
        script.scenario.neverFinishes = Flag(scenario, "neverFinishes", "scenario");
        script.scenario.driverWarning = Flag(scenario, "driverWarning", "scenario");
        script.scenario.challenge = Flag(scenario, "challenge", "scenario");
        script.scenario.disconnectAfterDetection = Flag(scenario, "disconnectAfterDetection", "scenario");
        // hotCpu sits in the scenario object but is stored on the script, where
        // ReplaySource::Sample reads it.
        script.hotCpu = Flag(scenario, "hotCpu", "scenario");
    }
    if (root.isMember("timings")) {
        const Json::Value& timings = root["timings"];
        if (!timings.isObject()) Fail("timings", "not an object");
        // Each absent timing keeps the default that ReplayScript already holds.
        script.timings.sampleInterval =
            Milliseconds(timings, "sampleIntervalMs", script.timings.sampleInterval, "timings");
        script.timings.loadInterval = Milliseconds(timings, "loadIntervalMs", script.timings.loadInterval, "timings");
        script.timings.stepDelay = Milliseconds(timings, "stepDelayMs", script.timings.stepDelay, "timings");
        // Zero is refused for the two intervals but allowed for the step delay. The check runs
        // only when a "timings" object is given.
        if (script.timings.sampleInterval.count() == 0 || script.timings.loadInterval.count() == 0) {
            Fail("timings", "an interval of 0 ms");
        }
    }
    const Json::Value& records = root["records"];
    // An absent list is null with size 0, so the loop below does nothing.
    if (!records.isNull() && !records.isArray()) Fail("records", "not a list");
    for (Json::ArrayIndex i = 0; i < records.size(); ++i) {
        DetectionRecord record;
        record.bytes = RecordBytes(records[i], "records[" + std::to_string(i) + "]", record.type);
        script.records.push_back(std::move(record));
    }
    const Json::Value& samples = root["samples"];
    if (!samples.isNull() && !samples.isArray()) Fail("samples", "not a list");
    // This is dereferenced unchecked, so the SensorSample type must have a layout.
    const RecordLayout& sampleLayout = *FindRecordLayout(static_cast<std::int32_t>(RecordType::SensorSample));
    for (Json::ArrayIndex i = 0; i < samples.size(); ++i) {
        std::vector<std::uint8_t> bytes(sizeof(SensorSample));
        // Each sample starts from zeroed bytes, so fields the sample does not name are zero.
        FillItem(sampleLayout, samples[i], bytes, "samples[" + std::to_string(i) + "]");
        script.samples.push_back(*DecodeRecord<SensorSample>(bytes));
    }
    const Json::Value& smart = root["smart"];
    if (!smart.isNull() && !smart.isArray()) Fail("smart", "not a list");
    for (Json::ArrayIndex i = 0; i < smart.size(); ++i) {
        const std::string where = "smart[" + std::to_string(i) + "]";
        if (!smart[i].isObject() || !smart[i]["disk"].isInt()) Fail(where + ".disk", "missing or not a number");
        // A disk listed twice keeps its last entry.
        script.smart[smart[i]["disk"].asInt()] = SmartReply(smart[i], where);
    }
    return script;
}

}  // namespace

// The output reads back through ParseReplayScript. It holds every record, the one sample given and
// each disk's reply, and std::map writes the disks in index order.
std::string WriteReplayScript(const std::vector<DetectionRecord>& records, const SensorSample& sample,
                              const std::map<std::int32_t, TSmartReply>& smart, std::string_view description) {
    Json::Value root(Json::objectValue);
    root["description"] = std::string(description);
    Json::Value& list = root["records"] = Json::Value(Json::arrayValue);
    for (const DetectionRecord& record : records) {
        Json::Value entry(Json::objectValue);
        entry["type"] = record.type;
        const RecordLayout* layout = FindRecordLayout(record.type);
        // A list fits with any whole number of entries, a fixed record only at exactly RecordSize
        // bytes. Anything else is kept as hex, so no bytes are lost.
        const bool fits = layout != nullptr && (layout->IsList() ? record.bytes.size() % layout->itemSize == 0
                                                                 : record.bytes.size() == layout->RecordSize());
        if (!fits) {
            entry["hex"] = HexText(record.bytes);
        } else if (layout->itemCount == 1) {
            entry["fields"] = ItemFields(*layout, record.bytes);
        } else {
            // Empty entries at the end of a table are left out; the table is padded when played.
            Json::Value items(Json::arrayValue);
            std::size_t used = 0;
            const std::size_t count = record.bytes.size() / layout->itemSize;
            for (std::size_t i = 0; i < count; ++i) {
                const auto item = std::span(record.bytes).subspan(i * layout->itemSize, layout->itemSize);
                items.append(ItemFields(*layout, item));
                // used ends one past the last non-empty entry, and a list keeps every entry.
                // Entries that are full, empty, full, empty, empty give used 3: the empty one in
                // the middle stays and the trailing two go.
                if (!items[static_cast<Json::ArrayIndex>(i)].empty() || layout->IsList()) used = i + 1;
            }
            items.resize(static_cast<Json::ArrayIndex>(used));
            entry["items"] = items;
        }
        list.append(entry);
    }
    const RecordLayout& sampleLayout = *FindRecordLayout(static_cast<std::int32_t>(RecordType::SensorSample));
    // The given sample is written as the script's only sample, under the same field rules as table
    // entries.
    root["samples"].append(ItemFields(sampleLayout, StructBytes(sample)));
    for (const auto& [disk, reply] : smart) {
        Json::Value entry(Json::objectValue);
        entry["disk"] = disk;
        Json::Value& attributes = entry["attributes"] = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < reply.AttributeCount(); ++i) {
            Json::Value attribute(Json::objectValue);
            attribute["id"] = Json::UInt{reply.attributeIds[i]};
            attribute["name"] = reply.attributeNames[i].Text();
            attribute["current"] = Json::Int{reply.current[i]};
            attribute["worst"] = Json::Int{reply.worst[i]};
            attribute["threshold"] = Json::Int{reply.threshold[i]};
            attribute["raw"] = Json::Int64{reply.raw[i]};
            attributes.append(attribute);
        }
        root["smart"].append(entry);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    // The trailing newline ends the file with a line break.
    return Json::writeString(writer, root) + "\n";
}

ReplaySource::ReplaySource(ReplayScript script) : m_script(std::move(script)) {}

// Every detection replays the same records as a fresh copy.
std::vector<DetectionRecord> ReplaySource::Detect() {
    return m_script.records;
}

SensorSample ReplaySource::Sample() {
    SensorSample sample{};
    if (!m_script.samples.empty()) {
        // Samples cycle: with 3 samples, successive calls play 0, 1, 2, 0 and so on.
        sample = m_script.samples[m_nextSample];
        m_nextSample = (m_nextSample + 1) % m_script.samples.size();
    }
    // hotCpu overrides the temperature of whichever sample is played, after it is picked.
    if (m_script.hotCpu) sample.cpuTemperature = kHotCpuTemperature;
    m_samplePlayed = true;
    // The loads are remembered so that Loads reports the last played sample between samples.
    m_loads.cpuUsage = sample.cpuUsage;
    m_loads.memoryLoad = sample.memoryLoad;
    return sample;
}

LoadUpdate ReplaySource::Loads() {
    // Before the first sample is played, the loads are those of the sample to come.
    if (!m_samplePlayed && !m_script.samples.empty()) {
        LoadUpdate loads{};
        loads.cpuUsage = m_script.samples[m_nextSample].cpuUsage;
        loads.memoryLoad = m_script.samples[m_nextSample].memoryLoad;
        return loads;
    }
    // With no samples at all, Sample fills the loads from a zeroed sample, so after any Sample
    // call they read zero.
    return m_loads;
}

TSmartReply ReplaySource::Smart(std::int32_t diskIndex) {
    const auto found = m_script.smart.find(diskIndex);
    // An unknown disk gets a default-made reply rather than an error.
    return found == m_script.smart.end() ? TSmartReply{} : found->second;
}

}  // namespace tessel::service
