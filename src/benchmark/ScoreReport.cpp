/*
 * Builds the XML score report and the query strings of the rank requests. The report fields are
 * filled in steps, with ApplyMachineFacts, ApplySensorAverages and ApplyScores each writing their
 * own fields, and BuildScoreReportXml then writes them as a userdata document with basehw, scores
 * and an optional environment section, each value cleaned to XML-legal UTF-8 first. The machine id
 * is the decimal value of a network adapter's hexadecimal address, and the environment facts are
 * read from the proc and sys trees.
 */
#include "benchmark/ScoreReport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <numeric>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "benchmark/ScoreCipher.h"
#include "platform/NetworkAdapters.h"
#include "platform/PowerStatus.h"
#include "platform/RunEnvironment.h"

namespace tessel {
namespace {

// Addresses of VMware's virtual adapters: a host that has a real one reports that instead.
constexpr std::string_view kVirtualAdapterPrefix = "005056";

// libxml2 takes unsigned char strings; this only reinterprets the pointer.
const xmlChar* Xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// The length of the UTF-8 sequence at `text[i]`, 0 when it is not a valid one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // Example: the euro sign E2 82 AC has a lead giving length 3 and code 0x2, then 0x82, then
    // 0x20AC, which passes every check below.
    if (lead < 0x80) return 1;
    // Leads C0 and C1 are refused here because they can only start overlong two-byte forms, so
    // two-byte forms need no later overlong check; leads above F4 are refused too.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates, values beyond Unicode and the two non-characters XML refuses.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) {
        return 0;
    }
    return length;
}

// Text an XML document can carry: valid UTF-8 without the control characters XML 1.0 forbids.
std::string XmlText(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        // Each bad byte becomes one "?" and scanning resumes at the next byte, so one broken
        // sequence can give several marks.
        if (length == 0) {
            clean += '?';
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // Control characters other than tab, newline and carriage return are dropped, not
        // replaced.
        if (length > 1 || c >= 0x20 || c == '\t' || c == '\n' || c == '\r') clean.append(text.substr(i, length));
        i += length;
    }
    return clean;
}

void AddLeaf(xmlNodePtr parent, const char* name, std::string_view value) {
    // Every value is cleaned before it reaches libxml2.
    const std::string text = XmlText(value);
    // xmlNewTextChild escapes "&", "<" and ">" in the content.
    xmlNewTextChild(parent, nullptr, Xml(name), Xml(text.c_str()));
}

struct DocumentDeleter {
    // Freeing the document frees every node added to it, on each path out of the builder.
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

}  // namespace

std::string MachineIdFromAddresses(const std::vector<std::string>& addresses) {
    // No adapters give the id "0", as does an address that does not parse.
    if (addresses.empty()) return "0";
    auto chosen = std::find_if(addresses.begin(), addresses.end(),
                               [](const std::string& address) { return address.rfind(kVirtualAdapterPrefix, 0) != 0; });
    // When every address has the virtual prefix, the first one is used anyway.
    if (chosen == addresses.end()) chosen = addresses.begin();
    // Six bytes fit 64 bits exactly: no address is rounded, unlike a double past 2^53.
    std::uint64_t value = 0;
    const char* begin = chosen->data();
    const char* end = begin + chosen->size();
    // Example: "001122334455" parses to 0x001122334455 and is written as 73588229205; an address
    // with separators such as ":" stops the parse early, and stop != end then gives "0".
    const auto [stop, result] = std::from_chars(begin, end, value, 16);
    if (result != std::errc() || stop != end || chosen->empty()) return "0";
    return std::to_string(value);
}

std::string ReadMachineIdentifier(const std::filesystem::path& sysRoot) {
    std::vector<std::string> addresses;
    // The adapters' order decides which non-virtual address comes first and is chosen.
    for (const platform::NetworkAdapter& adapter : platform::ReadPhysicalNetworkAdapters(sysRoot)) {
        addresses.push_back(adapter.address);
    }
    return MachineIdFromAddresses(addresses);
}

ReportEnvironment ReadReportEnvironment(const std::filesystem::path& procRoot, const std::filesystem::path& sysRoot) {
    const platform::RunEnvironmentFacts facts = platform::ReadRunEnvironmentFacts(procRoot, sysRoot);
    ReportEnvironment environment;
    environment.cpuModel = facts.cpuModel;
    environment.cores = facts.onlineProcessors;
    environment.memoryMiB = facts.memoryMiB;
    environment.kernel = facts.kernelRelease;
    environment.governor = facts.governor;
    switch (platform::ReadPowerStatus(sysRoot).acLine) {
        case platform::AcLineStatus::Online:
            environment.power = "ac";
            break;
        case platform::AcLineStatus::Offline:
            environment.power = "battery";
            break;
        case platform::AcLineStatus::Unknown:
            environment.power = "unknown";
            break;
    }
    return environment;
}

// The spread is the range as a percentage of the mean. Example: 90, 100 and 110 give (110 − 90) /
// 100 × 100 = 20.
double SpreadPercent(const std::vector<double>& values) {
    if (values.size() < 2) return 0.0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    // A mean that is zero, negative or not a number gives 0 instead of being divided by.
    if (!(mean > 0.0)) return 0.0;
    return (*high - *low) / mean * 100.0;
}

// Example: 12.345 gives "12.3"; a value too long for 64 characters in fixed notation gives "0.0".
std::string FormatOneDecimal(double value) {
    std::array<char, 64> buffer{};
    const auto [end, result] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    if (result != std::errc()) return "0.0";
    return {buffer.data(), end};
}

std::string BuildScoreReportXml(const ScoreReportFields& f) {
    // The parser is initialised before any libxml2 call of the builder.
    xmlInitParser();
    std::unique_ptr<xmlDoc, DocumentDeleter> document(xmlNewDoc(Xml("1.0")));
    // An empty string means the document could not be made.
    if (!document) return {};
    xmlNodePtr root = xmlNewDocNode(document.get(), nullptr, Xml("userdata"), nullptr);
    xmlDocSetRootElement(document.get(), root);

    xmlNodePtr basehw = xmlNewChild(root, nullptr, Xml("basehw"), nullptr);
    // The arrays fix the order of the elements in the output; each pointer refers into f, which
    // outlives the loops.
    const std::pair<const char*, const std::string*> hardware[] = {
        {"macid", &f.macid},
        {"cpu", &f.cpu},
        {"motherboard", &f.motherboard},
        {"videoadapter", &f.videoadapter},
        {"memory", &f.memory},
        {"monitor", &f.monitor},
        {"harddisk", &f.harddisk},
        {"cdrom", &f.cdrom},
        {"model", &f.model},
    };
    for (const auto& [name, value] : hardware) AddLeaf(basehw, name, *value);

    xmlNodePtr scores = xmlNewChild(root, nullptr, Xml("scores"), nullptr);
    const std::pair<const char*, const std::string*> scoreLeaves[] = {
        {"score", &f.score},
        {"speedscore", &f.speedscore},
        {"displayscore", &f.displayscore},
        {"memoryscore", &f.memoryscore},
        {"harddiskscore", &f.harddiskscore},
        {"cputemp", &f.cputemp},
        {"gputemp", &f.gputemp},
        {"hddtemp", &f.hddtemp},
        {"mbtemp", &f.mbtemp},
        {"cpufan", &f.cpufan},
        {"harddriveotherinfo", &f.harddriveotherinfo},
        {"type", &f.type},
        {"notebook", &f.notebook},
        {"os", &f.os},
        {"platform", &f.platform},
        {"cpufreq", &f.cpufreq},
        {"dx9", &f.dx9},
        {"freehd", &f.freehd},
        {"memsize", &f.memsize},
        {"mid", &f.mid},
    };
    for (const auto& [name, value] : scoreLeaves) AddLeaf(scores, name, *value);

    // The environment section is written only when facts were gathered.
    if (f.environment) {
        const ReportEnvironment& e = *f.environment;
        xmlNodePtr environment = xmlNewChild(root, nullptr, Xml("environment"), nullptr);
        AddLeaf(environment, "cpumodel", e.cpuModel);
        AddLeaf(environment, "cores", std::to_string(e.cores));
        AddLeaf(environment, "memorymb", std::to_string(e.memoryMiB));
        AddLeaf(environment, "memoryspeed", std::to_string(e.memorySpeed));
        AddLeaf(environment, "kernel", e.kernel);
        AddLeaf(environment, "governor", e.governor);
        AddLeaf(environment, "power", e.power);
        AddLeaf(environment, "powersaving", e.powerSaving ? "1" : "0");
        AddLeaf(environment, "thermallimit", e.thermalLimit ? "1" : "0");
        AddLeaf(environment, "spread", FormatOneDecimal(e.spreadPercent));
    }

    xmlChar* text = nullptr;
    int size = 0;
    // The encoding name is written into the declaration as given.
    xmlDocDumpFormatMemoryEnc(document.get(), &text, &size, "utf-8", 1);
    // A failed dump yields an empty report, the same as a failed document.
    if (text == nullptr) return {};
    // A negative size is taken as 0.
    std::string xml(reinterpret_cast<const char*>(text), static_cast<std::size_t>(std::max(size, 0)));
    xmlFree(text);
    return xml;
}

void ApplyMachineFacts(const MachineReportFacts& facts, ScoreReportFields& fields) {
    fields.cpu = facts.processor;
    fields.motherboard = facts.board;
    fields.videoadapter = facts.graphics;
    // Example: memory "8GB" with the supplement "DDR4" becomes "8GB(DDR4)".
    fields.memory = facts.memorySupplement.empty() ? facts.memory : facts.memory + "(" + facts.memorySupplement + ")";
    fields.monitor = facts.monitor;
    fields.harddisk = facts.mainDisk;
    fields.cdrom = facts.opticalDrive;
    fields.model = facts.model;
    fields.harddriveotherinfo = facts.machineType;
    // Machine forms 1 and 2 are reported as notebooks, any other value as not.
    fields.notebook = facts.machineForm == 1 || facts.machineForm == 2 ? "1" : "0";
    fields.os = facts.osName;
    fields.platform = facts.is64Bit ? "64" : "32";
    fields.cpufreq = std::to_string(facts.cpuFrequency);
    fields.dx9 = facts.directX9 ? "1" : "0";
    // Free bytes become whole MiB, rounded down; unknown free space reports 0.
    fields.freehd = std::to_string(facts.largestFreeBytes.value_or(0) / 1048576);
    fields.memsize = std::to_string(facts.memorySize);
    fields.mid = facts.machineIdentifier;
}

void ApplySensorAverages(const SensorSums& sums, ScoreReportFields& fields) {
    std::string* const targets[] = {&fields.cputemp, &fields.gputemp, &fields.hddtemp, &fields.mbtemp, &fields.cpufan};
    for (std::size_t i = 0; i < sums.size(); ++i) {
        // Sums pair with the targets by position: processor, graphics, disk and board
        // temperatures, then the fan. Each average is the sum divided by its count; a zero sum or
        // count leaves that field as it was.
        if (sums[i].sum > 0 && sums[i].count > 0) *targets[i] = std::to_string(sums[i].sum / sums[i].count);
    }
}

void ApplyScores(const BenchmarkScores& scores, ScoreReportFields& fields) {
    fields.score = std::to_string(scores.total);
    fields.speedscore = std::to_string(scores.processor);
    fields.displayscore = std::to_string(scores.graphics);
    fields.memoryscore = std::to_string(scores.memory);
    fields.harddiskscore = std::to_string(scores.disk);
}

bool ScoresReportable(const BenchmarkScores& scores) {
    // Only a run with every score measured is reported, so a graphics score of −1 keeps it out.
    return AllMeasured(scores);
}

std::string RankDataQuery(std::string_view encipheredId, std::string_view version, int rankType,
                          std::string_view encipheredScore) {
    // The parameters keep the order id, version, type, score, and each value is encoded even when
    // it has only digits.
    return std::string(kRankDataPath) + "?id=" + PercentEncode(encipheredId) + "&version=" + PercentEncode(version) +
           "&type=" + PercentEncode(std::to_string(rankType)) + "&score=" + PercentEncode(encipheredScore);
}

std::string RankingPageQuery(std::string_view encipheredId, std::string_view version, int reportType) {
    return std::string(kRankingPagePath) + "?id=" + PercentEncode(encipheredId) + "&version=" + PercentEncode(version) +
           "&type=" + PercentEncode(std::to_string(reportType));
}

std::int32_t RankedScore(const BenchmarkScores& scores, int rankType) {
    // Type 3 is kBenchmarkRankType and ranks the total; 1 and 2 rank the processor and graphics
    // scores, and any other type ranks 0.
    switch (rankType) {
        case 1:
            return scores.processor;
        case 2:
            return scores.graphics;
        case 3:
            return scores.total;
        default:
            return 0;
    }
}

}  // namespace tessel
