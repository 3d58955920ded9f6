#pragma once
// What the phone tab shows: the nine item rows with their states and scores, the phone overview,
// and the total. The page turns these rows into list entries.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phone/PhoneProtocol.h"

namespace tessel {

enum class PhoneItemState { NotRated = 0, Running = 1, Rated = 2 };

struct PhoneItem {
    std::string_view key;
    std::string_view name;
    PhoneItemState state = PhoneItemState::NotRated;
    std::int64_t score = 0;
};

/// The score column: "未评测" when not rated (or rated without a score), "评测中…" while running,
/// else the score.
std::string PhoneItemScoreText(const PhoneItem& item);

class PhoneBenchItems {
public:
    PhoneBenchItems();
    /// Every item back to not rated with score 0.
    void Reset();
    /// Applies a progress or score record; a record that does not parse changes nothing (false).
    bool ApplyProgress(std::string_view record);
    void Apply(const PhoneScores& scores);
    const std::array<PhoneItem, 9>& Items() const { return m_items; }

private:
    std::array<PhoneItem, 9> m_items;
};

/// The 2D and 3D drawing scores of 10 or less are no result.
inline constexpr std::int64_t kPhoneDrawingFloor = 10;

/// The total of a score record: every item, with 2D and 3D only above kPhoneDrawingFloor.
std::int64_t PhoneTotal(const PhoneScores& scores);

/// One row of the phone overview list.
struct PhoneOverviewRow {
    std::string label;
    std::string value;
};
/// The overview: "型号", "处理器", "内存", "屏幕", "电池", "系统" each "未获取" without information;
/// with information one row per non-empty member.
std::vector<PhoneOverviewRow> PhoneOverview(const PhoneInformation* information);

/// The decimal digits of a total, most significant first; none for 0 or less.
std::vector<int> PhoneTotalDigits(std::int64_t total);

}  // namespace tessel
