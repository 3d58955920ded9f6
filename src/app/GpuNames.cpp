/*
 * Maps adapter names to family labels by trying regex tables in order with RegexMatches and taking
 * the first row that matches. IsDirectX9Gpu chooses the vendor by a substring and uses the family
 * to rule out older cards. ATI rows are tried on the name as given; NVIDIA rows are tried on an
 * ASCII lower-cased copy.
 */
#include "app/GpuNames.h"

#include "app/RegexCapture.h"

namespace tessel {
namespace {

// One table row: the pattern tried against the name and the label returned when it matches.
struct FamilyRow {
    std::string_view pattern;
    std::string_view family;
};

constexpr FamilyRow kAtiFamilies[] = {
    {"R200|R100|RV2", "ATi RV200"},
    {"Radeon 9200|FireGL 9000|Radeon 7500|FireGL 7800|Radeon 9100 IGP|Radeon 9000 IGP|Radeon M7|Radeon M6|"
     "Radeon 7000 IGP|Radeon IGP 340M|Radeon IGP 320M|Mobility 128 M3",
     "ATi Radeon 9200"},
    {"Rage", "ATi Rage"},
};

// After the Quadro row, which has two outcomes; the order is the order of matching.
constexpr FamilyRow kNvidiaFamilies[] = {
    {R"(go.*6\d\d\d)", "GeForce Go6"},
    {R"(go.*7\d\d\d)", "GeForce Go7"},
    {R"(8\d\d\dm)", "GeForce 8M"},
    {R"(9\d\d\dm)", "GeForce 9M"},
    {R"(geforce.*6\d\d\d)", "Geforce6"},
    {R"(geforce.*7\d\d\d)", "Geforce7"},
    {R"(geforce.*8\d\d\d)", "Geforce8"},
    {R"(geforce.*9\d\d\d)", "Geforce9"},
    {R"(gtx.*\d\d\d)", "GTX200"},
    {R"(geforce.*fx.*5\d\d\d)", "Geforce FX5"},
    {"geforce2", "Geforce2"},
    {"geforce3", "Geforce3"},
    {"geforce4", "Geforce4"},
    {R"(geforce\s*(GT|G|GTS|GTX)?\s*\d\d\dM)", "Geforce 1xxM"},
    {R"(geforce\s*(GT|G|GTS|GTX)?\s*\d\d\d)", "Geforce 1xx"},
};

// Only A–Z are lowered; every other byte is copied unchanged.
std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

std::string NormalizeAtiGpuName(std::string_view name) {
    for (const auto& row : kAtiFamilies) {
        if (RegexMatches(name, row.pattern)) return std::string(row.family);
    }
    return {};
}

std::string NormalizeNvidiaGpuName(std::string_view name) {
    const std::string lower = AsciiLower(name);
    // Quadro is tested before the table, so "Quadro NVS 140M" becomes "quadro nvs 140m", matches
    // the three-digits-then-m pattern and gives "Quadro NVS M".
    if (RegexMatches(lower, "quadro")) {
        return RegexMatches(lower, R"(\d\d\dm)") ? "Quadro NVS M" : "Quadro NVS";
    }
    // The first match wins: "GeForce Go 7600" hits the Go7 row before the wider "geforce.*7" row.
    for (const auto& row : kNvidiaFamilies) {
        if (RegexMatches(lower, row.pattern)) return std::string(row.family);
    }
    return {};
}

bool IsDirectX9Gpu(std::string_view name) {
    const std::string lower = AsciiLower(name);
    // An NVIDIA name counts as DirectX 9 unless its family is one of the four old ones; a name no
    // row matches gives an empty family and so counts.
    if (lower.find("nvidia") != std::string::npos) {
        const std::string family = NormalizeNvidiaGpuName(name);
        return family != "Geforce2" && family != "Geforce3" && family != "Geforce4" && family != "Geforce FX5";
    }
    // "ati" inside another word ("Intel Corporation", "Silicon Integrated Systems") takes this rule
    // too: no old ATI family matches such a name, so it counts as DirectX 9.
    if (lower.find("ati") != std::string::npos) return NormalizeAtiGpuName(name).empty();
    // A name that holds none of the three vendor words gives false.
    return lower.find("intel") != std::string::npos;
}

}  // namespace tessel
