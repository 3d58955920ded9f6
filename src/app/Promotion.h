#pragma once
// The promotion pop-up's rules: whether the file host's offer file says the offer runs, and what
// a report of the worker leads to, given the settings, the machine and the log-on start.
#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

/// The offer file's body holds a tag whose attribute IsValid (this letter case, blanks allowed
/// around "=") has the value "1" in double quotes; the first such attribute counts.
bool PromotionOfferValid(std::string_view body);

struct PromotionFacts {
    /// "Quillon2"/"IsValid" and "PopupDate" ("yyyymmdd").
    bool isValid = true;
    std::string popupDate;
    /// Today, "yyyymmdd".
    std::string today;
    /// The computer summary's machine form (0 unknown, 1 desktop, 2 portable, …).
    std::int32_t machineForm = 0;
    int osMajorVersion = 6;
    /// The log-on start entry "Kestrix" exists.
    bool logonStartExists = false;
};

struct PromotionDecision {
    bool show = false;
    /// Write "IsValid" = false: shown while the program already starts at log-on, never again.
    bool writeInvalid = false;
    /// Write "PopupDate" = today.
    bool writeDate = false;
    /// "开机自动启用智能降温": shown and ticked, or hidden and unticked.
    bool offerAutoStart = false;
};

PromotionDecision DecidePromotion(const PromotionFacts& facts);

}  // namespace tessel
