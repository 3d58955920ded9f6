#pragma once
// Driver version texts as the driver pages compare them: "8.15.10.2702", "1.02", "6.1.0-18-amd64".
#include <string>
#include <string_view>

namespace tessel::drivers {

/// Every "."- or blank-separated part that is an integer loses its leading zeros; "1.02" and "1.2"
/// become the same text.
std::string NormalizeDriverVersion(std::string_view text);

/// 1 when `a` is newer than `b`, -1 when older, 0 when the same. Parts are compared in turn, a
/// missing part counting as "0": integers by value; otherwise the longer part is greater and parts
/// of equal length compare as text.
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace tessel::drivers
