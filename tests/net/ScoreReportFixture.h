/*
 * Builds score reports for the ranking tests as the program sends them. ReportFields holds each
 * settable value as text, and its defaults form a type-3 report that the service accepts.
 * ReportXml turns those fields into the XML, passing every leaf through Leaf, and Encipher turns
 * that XML into the Base64 body a POST carries. Decipher reverses this for answers and returns a
 * readable marker instead of failing.
 */
#pragma once
// Score reports as the program builds them, for the ranking service's tests: the XML text with
// every leaf, the environment optional, each value settable.
#include <optional>
#include <string>

#include "base/Base64.h"
#include "base/ReportCipher.h"

namespace tessel::test {

// The same key goes to the route context and to the program's reporter, so both sides encipher
// alike.
inline constexpr const char* kReportKey = "9C03B1E7A25F4D6E81B7C4A05D3E92F6";

// Every value is text, so a test can send odd values such as a spread of "15.0" exactly as
// written.
struct ReportEnvironment {
    std::string cpuModel = "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz";
    std::string cores = "8";
    std::string memoryMb = "16384";
    std::string memorySpeed = "3200";
    std::string kernel = "6.1.0-18-amd64";
    std::string governor = "powersave";
    std::string power = "ac";
    std::string powerSaving = "0";
    std::string thermalLimit = "0";
    std::string spread = "2.5";
};

struct ReportFields {
    std::string macid = "112394521950";
    std::string type = "3";
    std::string total = "5000";
    std::string processor = "2000";
    std::string graphics = "1000";
    std::string memory = "1200";
    std::string disk = "800";
    std::string cpu = "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz";
    std::string videoAdapter = "Intel Iris Xe Graphics";
    // Present by default; a test that resets it sends a report with no environment block, which
    // the service flags as unverified.
    std::optional<ReportEnvironment> environment = ReportEnvironment{};
};

inline std::string Leaf(const char* name, const std::string& value) {
    std::string text;
    for (const char c : value) {
        // Only '<' and '&' are escaped, so "Core i7 <b>&" becomes "Core i7 &lt;b>&amp;". That is
        // enough for the parser to read the text back unchanged.
        text += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    }
    return std::string("<") + name + ">" + text + "</" + name + ">";
}

inline std::string ReportXml(const ReportFields& f) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<userdata><basehw>";
    // The hardware leaves other than macid, cpu and videoadapter are fixed, so stored reports
    // always show "Samsung 980 1 TB" as the hard disk.
    xml += Leaf("macid", f.macid) + Leaf("cpu", f.cpu) + Leaf("motherboard", "LENOVO 20XW (Intel Tiger Lake-UP3)") +
           Leaf("videoadapter", f.videoAdapter) + Leaf("memory", "16 GB (DDR4 3200)") + Leaf("monitor", "BOE 14\"") +
           Leaf("harddisk", "Samsung 980 1 TB") + Leaf("cdrom", "") + Leaf("model", "ThinkPad X1 Carbon");
    xml += "</basehw><scores>";
    xml += Leaf("score", f.total) + Leaf("speedscore", f.processor) + Leaf("displayscore", f.graphics) +
           Leaf("memoryscore", f.memory) + Leaf("harddiskscore", f.disk) + Leaf("cputemp", "55") +
           Leaf("gputemp", "0") + Leaf("hddtemp", "38") + Leaf("mbtemp", "0") + Leaf("cpufan", "2400") +
           Leaf("harddriveotherinfo", "笔记本") + Leaf("type", f.type) + Leaf("notebook", "1") +
           Leaf("os", "Debian GNU/Linux 12") + Leaf("platform", "64") + Leaf("cpufreq", "2800") + Leaf("dx9", "1") +
           Leaf("freehd", "120000") + Leaf("memsize", "16384") + Leaf("mid", "0123456789ABCDEF");
    xml += "</scores>";
    if (f.environment) {
        const auto& e = *f.environment;
        xml += "<environment>" + Leaf("cpumodel", e.cpuModel) + Leaf("cores", e.cores) + Leaf("memorymb", e.memoryMb) +
               Leaf("memoryspeed", e.memorySpeed) + Leaf("kernel", e.kernel) + Leaf("governor", e.governor) +
               Leaf("power", e.power) + Leaf("powersaving", e.powerSaving) + Leaf("thermallimit", e.thermalLimit) +
               Leaf("spread", e.spread) + "</environment>";
    }
    xml += "</userdata>\n";
    return xml;
}

/// The enciphered Base64 text of `plain`, as the program sends it.
inline std::string Encipher(const std::string& plain) {
    return Base64Encode(*ReportEncrypt(plain, kReportKey));
}

/// The deciphered text of a Base64 answer, its zero padding cut off.
inline std::string Decipher(const std::string& base64) {
    // Failures return marker text, so an EXPECT_EQ on the result prints what went wrong.
    const auto cipher = Base64Decode(base64);
    if (!cipher) return "(not Base64)";
    auto plain = ReportDecrypt(*cipher, kReportKey);
    if (!plain) return "(does not decipher)";
    // With no zero byte, find gives npos; min then keeps the full size and nothing is cut.
    plain->erase(std::min(plain->size(), plain->find('\0')));
    return *plain;
}

}  // namespace tessel::test
