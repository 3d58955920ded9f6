/*
 * Reads the offer file's validity flag and decides whether the promotion pop-up shows and which
 * settings it writes afterwards.
 */
#include "app/Promotion.h"

#include <regex>

namespace tessel {

bool PromotionOfferValid(std::string_view body) {
    static const std::regex kPattern(R"re(<[^<>]*IsValid\s*=\s*"(\d*)"[^<>]*>)re");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(body.begin(), body.end(), match, kPattern)) return false;
    // Only the exact text "1" counts: IsValid="" or "01" gives false.
    return match[1].str() == "1";
}

PromotionDecision DecidePromotion(const PromotionFacts& facts) {
    PromotionDecision decision;
    // No pop-up for an invalid offer, an unknown machine form, OS major version 5 or lower, or a
    // pop-up already shown today.
    if (!facts.isValid || facts.machineForm <= 0 || facts.osMajorVersion <= 5) return decision;
    if (facts.popupDate == facts.today) return decision;
    decision.show = true;
    if (facts.logonStartExists) {
        decision.writeInvalid = true;
    } else {
        decision.writeDate = true;
        decision.offerAutoStart = true;
    }
    return decision;
}

}  // namespace tessel
