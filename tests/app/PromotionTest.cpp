/*
 * Checks the two rules behind the promotion pop-up. PromotionOfferValid reads the IsValid
 * attribute from an offer file's body, and DecidePromotion turns PromotionFacts into what to show
 * and what to write back. The table pins down several details: the exact spelling of the name,
 * double quotes, the value "1", the attribute sitting inside a tag, and that only the first
 * IsValid counts. The decision test starts from one set of facts that shows the pop-up, then
 * changes one fact at a time.
 */
#include <gtest/gtest.h>

#include "app/Promotion.h"

namespace tessel {
namespace {

TEST(Promotion, OfferFileAttribute) {
    struct Case {
        const char* body;
        bool valid;
    };
    // The valid cases show that spaces or CRLF around the equals sign, other attributes and an XML
    // declaration do not affect the result.
    const Case cases[] = {
        {R"(<Quillon IsValid="1" />)", true},
        {R"(<?xml version="1.0"?><Quillon Version="3" IsValid = "1" Title="x">)", true},
        {"<a\r\nIsValid=\r\n\"1\">", true},
        {R"(<Quillon IsValid="0" />)", false},
        {R"(<Quillon isvalid="1" />)", false},  // the name in another letter case
        {R"(<Quillon IsValid='1' />)", false},  // single quotes
        {R"(<Quillon IsValid="11" />)", false},
        {R"(<Quillon IsValid="" />)", false},
        {R"(IsValid="1")", false},                       // not inside a tag
        {R"(<a IsValid="0"/><b IsValid="1"/>)", false},  // the first attribute counts
        {R"(<a IsValid="1" <b> />)", false},             // a "<" inside breaks the tag
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PromotionOfferValid(c.body), c.valid) << c.body;
}

TEST(Promotion, WhenThePopupShows) {
    PromotionFacts base;
    base.isValid = true;
    base.popupDate = "20261213";
    // popupDate is the day before today, so the base facts do not count as already shown today.
    base.today = "20261214";
    base.machineForm = 2;
    base.osMajorVersion = 6;

    const PromotionDecision shown = DecidePromotion(base);
    EXPECT_TRUE(shown.show);
    EXPECT_TRUE(shown.writeDate);
    EXPECT_TRUE(shown.offerAutoStart);
    EXPECT_FALSE(shown.writeInvalid);

    struct Case {
        const char* why;
        PromotionFacts facts;
    };
    // with copies base and applies one change, so each hidden case differs from the showing facts
    // in exactly one field.
    auto with = [&base](auto change) {
        PromotionFacts facts = base;
        change(facts);
        return facts;
    };
    const Case hidden[] = {
        {"declined before", with([](PromotionFacts& f) { f.isValid = false; })},
        {"shown today", with([](PromotionFacts& f) { f.popupDate = "20261214"; })},
        {"machine form unknown", with([](PromotionFacts& f) { f.machineForm = 0; })},
        {"OS major version 5", with([](PromotionFacts& f) { f.osMajorVersion = 5; })},
    };
    // Any one of these changes is enough to turn show off.
    for (const auto& c : hidden) EXPECT_FALSE(DecidePromotion(c.facts).show) << c.why;

    // Already starting at log-on: shown once more without the box, and never again.
    const PromotionDecision last = DecidePromotion(with([](PromotionFacts& f) { f.logonStartExists = true; }));
    EXPECT_TRUE(last.show);
    EXPECT_TRUE(last.writeInvalid);
    EXPECT_FALSE(last.writeDate);
    EXPECT_FALSE(last.offerAutoStart);
}

}  // namespace
}  // namespace tessel
