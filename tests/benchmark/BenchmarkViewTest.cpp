/*
 * Tests ComposeBenchmarkView, which turns one BenchmarkViewInput into everything the benchmark
 * page shows: mode, texts, buttons, medal and four badges. The input holds the running and
 * cancelled flags, whether a library call is still under way, the current phase, the stored scores
 * and optional rank figures. Each test composes a view, changes one input and composes again, so
 * every transition is checked against the same starting point.
 */
#include "benchmark/BenchmarkView.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(BenchmarkView, RunningShowsMeasuredBadgesAndTheCurrentOne) {
    BenchmarkViewInput input;
    input.running = true;
    // Phase 3 means memory is under way. Badges follow the score order processor, graphics,
    // memory, disk. The finished phases and the current one are visible, and the current and later
    // ones have grey titles.
    input.phase = 3;
    input.scores = {0, 10000, 1550, 0, 0};  // processor and graphics done, memory being measured
    const BenchmarkView view = ComposeBenchmarkView(input);
    EXPECT_EQ(view.mode, BenchmarkPageMode::Running);
    EXPECT_EQ(view.title, "正在进行性能测试，请耐心等候测试结束...");
    EXPECT_TRUE(view.cancelVisible && view.cancelEnabled);
    EXPECT_EQ(view.cancelCaption, "取消测试");
    EXPECT_FALSE(view.benchVisible || view.reBenchVisible || view.medalLineVisible || view.totalVisible);
    EXPECT_TRUE(view.animationVisible);
    EXPECT_TRUE(view.navigationLocked);
    const bool visible[] = {true, true, true, false};
    const bool grey[] = {false, false, true, true};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(view.badges[i].visible, visible[i]) << i;
        EXPECT_EQ(view.badges[i].titleGrey, grey[i]) << i;
    }
    EXPECT_EQ(view.badges[0].badge, (Badge{"10000分", "scorebg_green"}));
    EXPECT_EQ(view.badges[2].badge, (Badge{"测试中", "scorebg_blue"}));

    // A graphics test that failed reads "未测" once the run has moved on; not before.
    input.scores = {0, 10000, -1, 0, 0};
    // The graphics verdict depends on the phase. At phase 3 graphics is past, so −1 reads as
    // unmeasured. At phase 2 graphics is still current and shows as in progress, and at phase 1 it
    // is not yet reached and stays hidden.
    EXPECT_EQ(ComposeBenchmarkView(input).badges[1].badge, (Badge{"未测", "scorebg_yellow"}));
    EXPECT_TRUE(ComposeBenchmarkView(input).badges[1].visible);
    input.phase = 2;
    EXPECT_EQ(ComposeBenchmarkView(input).badges[1].badge, (Badge{"测试中", "scorebg_blue"}));
    input.phase = 1;
    EXPECT_FALSE(ComposeBenchmarkView(input).badges[1].visible);
}

TEST(BenchmarkView, CancelledWaitsForTheLibraryThenOffersARetry) {
    BenchmarkViewInput input;
    input.cancelled = true;
    // While inLibrary is set, a library call has not returned. The cancel button therefore keeps
    // its cancelling caption, and a retry is offered only once the call is over.
    input.inLibrary = true;
    input.scores = {37350, 10000, 1550, 10800, 15000};  // the stored scores are not shown
    BenchmarkView view = ComposeBenchmarkView(input);
    EXPECT_EQ(view.mode, BenchmarkPageMode::Cancelled);
    EXPECT_EQ(view.title, "您取消了本次硬件性能测试！");
    EXPECT_EQ(view.description, "目前无法帮您判断电脑硬件的性能，建议您 ");
    EXPECT_TRUE(view.cancelVisible);
    EXPECT_EQ(view.cancelCaption, "正在取消");
    EXPECT_FALSE(view.reBenchVisible);
    EXPECT_FALSE(view.linkEnabled);
    EXPECT_EQ(view.medalImage, "pc_none");
    for (const BadgeView& badge : view.badges) EXPECT_FALSE(badge.visible);

    input.inLibrary = false;
    view = ComposeBenchmarkView(input);
    EXPECT_FALSE(view.cancelVisible);
    EXPECT_TRUE(view.reBenchVisible);
    EXPECT_EQ(view.reBenchCaption, "重新测试");
    EXPECT_TRUE(view.linkVisible && view.linkEnabled);
    EXPECT_FALSE(view.totalVisible || view.medalLineVisible);
}

TEST(BenchmarkView, ScoredAndNotMeasured) {
    BenchmarkViewInput input;
    // 37350 reads 67 from the percentile table, and at 67 the medal is Silver whatever the
    // graphics score.
    input.scores = {37350, 10000, 1550, 10800, 15000};
    BenchmarkView view = ComposeBenchmarkView(input);
    EXPECT_EQ(view.mode, BenchmarkPageMode::Scored);
    EXPECT_EQ(view.title, "电脑综合性能得分为：");
    EXPECT_EQ(view.totalDigits, (std::vector<int>{3, 7, 3, 5, 0}));
    EXPECT_EQ(view.percentile, 67);
    EXPECT_EQ(view.percentText, "67%");
    EXPECT_EQ(view.medalImage, "pc_silver");
    EXPECT_EQ(view.medalLine, "授予这台电脑 白银 奖牌。");
    EXPECT_TRUE(view.reBenchVisible);
    EXPECT_EQ(view.reBenchCaption, "再测一下");
    EXPECT_FALSE(view.navigationLocked);
    for (const BadgeView& badge : view.badges) EXPECT_TRUE(badge.visible && !badge.titleGrey);

    // Rank data of the service put the same total among the top: gold with this graphics score.
    input.rank = RankFigures{1, 0, 10, 90};
    view = ComposeBenchmarkView(input);
    EXPECT_EQ(view.percentile, 90);
    EXPECT_EQ(view.medalImage, "pc_gold");

    // A run whose graphics test failed: the total stands, unranked, graphics "未测".
    input.scores = {35800, 10000, -1, 10800, 15000};
    view = ComposeBenchmarkView(input);
    EXPECT_EQ(view.mode, BenchmarkPageMode::Scored);
    EXPECT_TRUE(view.lacksGraphics);
    EXPECT_EQ(view.medalImage, "pc_none");
    EXPECT_FALSE(view.medalLineVisible);
    EXPECT_EQ(view.note, "显卡未测，总分不含显卡得分，不参与排名。");
    EXPECT_EQ(view.badges[1].badge, (Badge{"未测", "scorebg_yellow"}));

    input.rank.reset();
    // The total is nonzero, but without a processor score the page falls back to NotMeasured.
    input.scores = {37350, 0, 1550, 10800, 15000};  // no processor score: nothing to show
    view = ComposeBenchmarkView(input);
    EXPECT_EQ(view.mode, BenchmarkPageMode::NotMeasured);
    EXPECT_TRUE(view.benchVisible);
    EXPECT_FALSE(view.reBenchVisible || view.cancelVisible || view.medalLineVisible);
    EXPECT_EQ(view.title, "您还没有对本机进行过性能测试，赶快测一下吧！");
    EXPECT_EQ(view.medalImage, "pc_none");
}

}  // namespace
}  // namespace tessel
