#pragma once
// The tip lists of the tips data file ("Log.dat"): hardware health tips, upgrade suggestions and
// notes, filled once by the first tips worker that finds them empty, read by the pages' advice
// panels. The lock also serialises the tips workers, so one reads the file at a time.
#include <mutex>
#include <string>
#include <vector>

namespace tessel {

/// One entry of a tip list: the key's two parts around "|" and the value.
struct TNote {
    std::string firstPart;
    std::string secondPart;
    std::string text;

    bool operator==(const TNote&) const = default;
};

struct TipLists {
    std::mutex lock;
    std::vector<TNote> healthTips;
    std::vector<TNote> upgradeSuggestions;
    std::vector<TNote> notes;
    /// The security software's name ("AntiVirus"/"Name"), once read.
    std::string antivirusName;
};

}  // namespace tessel
