/*
 * Keeps the nine rows of the phone tab in the order of kPhoneItemKeys, fills them from parsed
 * score records, and formats the overview rows and the total's digits. ApplyProgress parses a
 * record with ParsePhoneScores and hands it to Apply. Apply rewrites every row's score and state
 * from that one record rather than merging it with earlier ones.
 */
#include "phone/PhoneBenchItems.h"

namespace tessel {
namespace {

// These names are matched to kPhoneItemKeys by position in the constructor, so both must keep the
// same order; the index constants below follow it.
constexpr std::array<std::string_view, 9> kItemNames = {
    "处理器（整数）", "处理器（浮点）", "内存", "2D绘图", "3D绘图", "外置存储卡", "内置存储卡", "数据库", "显示屏"};
constexpr std::size_t kIntItem = 0;
constexpr std::size_t k2dItem = 3;
constexpr std::size_t k3dItem = 4;
constexpr std::size_t kDbItem = 7;
constexpr std::size_t kScreenItem = 8;

}  // namespace

std::string PhoneItemScoreText(const PhoneItem& item) {
    switch (item.state) {
        case PhoneItemState::NotRated:
            return "未评测";
        case PhoneItemState::Running:
            return "评测中…";
        case PhoneItemState::Rated:
            return item.score > 0 ? std::to_string(item.score) : "未评测";
    }
    // Reached only for a state value outside the three enumerators.
    return "未评测";
}

PhoneBenchItems::PhoneBenchItems() {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i].key = kPhoneItemKeys[i];
        m_items[i].name = kItemNames[i];
    }
}

void PhoneBenchItems::Reset() {
    for (PhoneItem& item : m_items) {
        item.state = PhoneItemState::NotRated;
        item.score = 0;
    }
}

bool PhoneBenchItems::ApplyProgress(std::string_view record) {
    const auto scores = ParsePhoneScores(record);
    if (!scores) return false;
    Apply(*scores);
    return true;
}

void PhoneBenchItems::Apply(const PhoneScores& scores) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        std::int64_t value = scores.values[i];
        // A 2D or 3D score of 10 or less counts as 0, leaving that row not rated.
        if ((i == k2dItem || i == k3dItem) && value <= kPhoneDrawingFloor) value = 0;
        m_items[i].score = value;
        m_items[i].state = value > 0 ? PhoneItemState::Rated : PhoneItemState::NotRated;
    }
    // The screen test is the last and only counts once the database test before it has a result.
    if (!(scores.values[kScreenItem] > 0 && scores.values[kDbItem] > 0)) {
        // Only the state is cleared; the screen score itself stays in the row.
        m_items[kScreenItem].state = PhoneItemState::NotRated;
    }
    // An id from 1 to 8 marks that row running, even if it already has a score. Id 0 marks the
    // integer row running only while it has no score, and any other id marks no row running.
    if (scores.id >= 1 && scores.id < static_cast<int>(m_items.size())) {
        m_items[static_cast<std::size_t>(scores.id)].state = PhoneItemState::Running;
    } else if (scores.id == 0 && scores.values[kIntItem] == 0) {
        m_items[kIntItem].state = PhoneItemState::Running;
    }
}

std::int64_t PhoneTotal(const PhoneScores& scores) {
    // Every value is at most kMaxPhoneItemScore, so nine of them fit easily.
    std::int64_t total = 0;
    for (std::size_t i = 0; i < scores.values.size(); ++i) {
        // Skips the same rows Apply zeroes, so a 3D score of 8 adds nothing to the total.
        if ((i == k2dItem || i == k3dItem) && scores.values[i] <= kPhoneDrawingFloor) continue;
        total += scores.values[i];
    }
    return total;
}

std::vector<PhoneOverviewRow> PhoneOverview(const PhoneInformation* information) {
    const std::array<std::pair<const char*, const std::string*>, 6> rows = {{
        {"型号", information ? &information->model : nullptr},
        {"处理器", information ? &information->cpu : nullptr},
        {"内存", information ? &information->mem : nullptr},
        {"屏幕", information ? &information->screen : nullptr},
        {"电池", information ? &information->battery : nullptr},
        {"系统", information ? &information->os : nullptr},
    }};
    std::vector<PhoneOverviewRow> overview;
    for (const auto& [label, value] : rows) {
        // Without information all six rows show "未获取". With information, an empty member such as
        // an empty battery text drops its row.
        if (information == nullptr) {
            overview.push_back({label, "未获取"});
        } else if (!value->empty()) {
            overview.push_back({label, *value});
        }
    }
    return overview;
}

std::vector<int> PhoneTotalDigits(std::int64_t total) {
    std::vector<int> digits;
    // 4071 gives {4, 0, 7, 1}, each digit inserted in front; a total of 0 or less skips the loop
    // and gives no digits.
    for (; total > 0; total /= 10) digits.insert(digits.begin(), static_cast<int>(total % 10));
    return digits;
}

}  // namespace tessel
