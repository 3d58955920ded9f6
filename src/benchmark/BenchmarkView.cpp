/*
 * Turns the run's state and scores into a BenchmarkView by letting exactly one of four composers
 * fill a default-constructed view. The choice is ordered: a cancel wins over a run in progress, a
 * run over stored scores, and only scores that pass RunCompleted are drawn as a result; anything
 * else falls back to the not-measured page. Each composer sets only the fields its mode shows and
 * relies on the view's defaults (hidden, disabled, empty) for the rest.
 */
#include "benchmark/BenchmarkView.h"

namespace tessel {
namespace {

// Phases count from 1 in the order of kScoreKinds: processor is phase 1, graphics 2, memory 3 and
// disk 4, so phase 0 matches no badge.
int PhaseOf(ScoreKind kind) {
    return static_cast<int>(kind) + 1;
}

void ComposeCancelled(const BenchmarkViewInput& input, BenchmarkView& view) {
    view.mode = BenchmarkPageMode::Cancelled;
    view.title = "您取消了本次硬件性能测试！";
    view.description = "目前无法帮您判断电脑硬件的性能，建议您 ";
    view.linkVisible = true;
    view.reBenchCaption = "重新测试";
    if (input.inLibrary) {
        // The library finishes its current measurement first; until then only the waiting
        // cancel button stands.
        view.cancelVisible = true;
        view.cancelEnabled = false;
        view.cancelCaption = "正在取消";
        view.linkEnabled = false;
    } else {
        view.cancelCaption = "取消测试";
        view.reBenchVisible = true;
        view.linkEnabled = true;
    }
    view.medalVisible = true;
    view.medalImage = "pc_none";
    // The badges keep their default hidden state; only their titles turn grey.
    for (BadgeView& badge : view.badges) badge.titleGrey = true;
}

void ComposeRunning(const BenchmarkViewInput& input, BenchmarkView& view) {
    view.mode = BenchmarkPageMode::Running;
    view.navigationLocked = true;
    view.cancelVisible = true;
    view.cancelEnabled = true;
    view.cancelCaption = "取消测试";
    view.animationVisible = true;
    view.title = "正在进行性能测试，请耐心等候测试结束...";
    view.description = "性能测试过程中，请尽量退出其他程序，不要操作电脑，这样得出的结果才会更加准确。";
    for (ScoreKind kind : kScoreKinds) {
        BadgeView& badge = view.badges[static_cast<std::size_t>(kind)];
        const bool current = input.phase == PhaseOf(kind);
        const bool measured = IsMeasured(input.scores, kind);
        // A graphics test that failed says so once the run has gone past it.
        const bool failed = kind == ScoreKind::Graphics && !measured && input.phase > PhaseOf(kind);
        // A badge appears once its phase starts and stays for a measured score, while kinds not
        // yet reached stay hidden. Example: phase 3 with the processor scored and graphics at −1
        // shows the processor's number, graphics as not measured, memory as being tested, and
        // hides disk.
        badge.visible = current || measured || failed;
        if (current) {
            badge.badge = BadgeFor(kind, std::nullopt);
        } else if (failed) {
            badge.badge = NotMeasuredBadge();
        } else if (measured) {
            badge.badge = BadgeFor(kind, ScoreOf(input.scores, kind));
        }
        // Grey marks both the hidden badges and the one under test.
        badge.titleGrey = !badge.visible || current;
    }
}

void ComposeNotMeasured(BenchmarkView& view) {
    view.mode = BenchmarkPageMode::NotMeasured;
    view.benchVisible = true;
    view.medalVisible = true;
    view.medalImage = "pc_none";
    view.title = "您还没有对本机进行过性能测试，赶快测一下吧！";
    view.description = "在购买电脑或增加新硬件时，帮您对电脑的硬件性能进行评估，让您做到心中有数。";
    for (BadgeView& badge : view.badges) badge.titleGrey = true;
}

void ComposeScored(const BenchmarkViewInput& input, BenchmarkView& view) {
    view.mode = BenchmarkPageMode::Scored;
    view.reBenchVisible = true;
    view.reBenchCaption = "再测一下";
    view.title = "电脑综合性能得分为：";
    view.totalVisible = true;
    view.totalDigits = DigitsOf(input.scores.total);
    for (ScoreKind kind : kScoreKinds) {
        BadgeView& badge = view.badges[static_cast<std::size_t>(kind)];
        badge.visible = true;
        // Only graphics can show as not measured; a processor, memory or disk score of 0 still
        // gets a numbered badge.
        badge.badge = IsMeasured(input.scores, kind) || kind != ScoreKind::Graphics
                          ? BadgeFor(kind, ScoreOf(input.scores, kind))
                          : NotMeasuredBadge();
    }
    if (LacksGraphics(input.scores)) {
        // Without a graphics score the total compares with no one: it is shown, not ranked.
        view.lacksGraphics = true;
        view.medalVisible = true;
        view.medalImage = "pc_none";
        view.note = "显卡未测，总分不含显卡得分，不参与排名。";
        return;
    }
    // Without rank data, all-zero figures are passed and Percentile decides from the total.
    view.percentile = Percentile(kBenchmarkRankType, input.rank.value_or(RankFigures{}), input.scores.total);
    // Gold also needs a graphics score of 700 or more, so the graphics score goes in beside the
    // percentile.
    const Medal medal = MedalFor(view.percentile, input.scores.graphics);
    const MedalTexts texts = TextsOf(medal);
    view.medalVisible = true;
    view.medalImage = std::string(texts.image);
    view.medalLineVisible = true;
    view.medalLine = MedalLine(medal);
    view.sentence = std::string(texts.sentence);
    view.percentText = FormatPercent(view.percentile);
}

}  // namespace

BenchmarkView ComposeBenchmarkView(const BenchmarkViewInput& input) {
    BenchmarkView view;
    if (input.cancelled) {
        ComposeCancelled(input, view);
    } else if (input.running) {
        ComposeRunning(input, view);
    } else if (!RunCompleted(input.scores)) {
        ComposeNotMeasured(view);
    } else {
        ComposeScored(input, view);
    }
    return view;
}

}  // namespace tessel
