/*
 * Builds the phone-versus-computer sentences and tracks when the comparison result may be shown.
 * PKComparison reads the injected Clock in PhoneReady and again in MinimumTimeLeft. ResultDue
 * therefore turns true only after both done flags are set and 12 s have passed since that
 * PhoneReady call. PhoneAbsent drops back to step 1 and clears the flags.
 */
#include "phone/PKComparison.h"

#include <array>
#include <cstdio>

namespace tessel {
namespace {

// The sentence's lead-in followed by the share with one decimal and "%".
std::string Percent(const char* leadIn, double value) {
    char number[64];
    // For 12.345 this gives "12.3".
    std::snprintf(number, sizeof number, "%.1f", value);
    return std::string(leadIn) + number + "%";
}

constexpr std::array<PKStepTexts, 5> kSteps = {{
    {"日新月异的今天，想知道移动设备与电脑在性能上还有多少差距吗？", "友情提示：PK机型暂时只支持安卓平台的手机和平板"},
    {"手机设置中打开【USB调试】模式，用数据线连接电脑与手机，我们将自动连接…", "友情提示：如何打开【USB调试】模式"},
    {"手机与电脑正在连接中，请勿关闭窗口或中断USB连接，请等待几分钟吧～",
     "友情提示：PK机型暂时只支持安卓平台的手机和平板"},
    {"手机与电脑正在对CPU、屏幕分辨率、内存等信息进行PK，喝杯茶吧～", "友情提示：PK机型暂时只支持安卓平台的手机和平板"},
    {"手机与电脑PK后的各项的详细得分如下：", "友情提示：会逐步推出更多的PK项目，^_^请继续关注我们哦！"},
}};

}  // namespace

ProcessorComparison CompareProcessors(std::int64_t phone, std::int64_t computer) {
    ProcessorComparison comparison;
    if (phone <= 0 || computer <= 0) return comparison;
    // Phone 3000 against computer 12000 gives 25.0, so the text is "已达到电脑CPU性能的25.0%" with behind
    // set. Equal scores give a sentence without a number and neither flag.
    const double ratio = static_cast<double>(phone) / static_cast<double>(computer) * 100.0;
    if (phone < computer) {
        comparison.text = Percent("已达到电脑CPU性能的", ratio);
        comparison.behind = true;
    } else if (phone == computer) {
        comparison.text = "和电脑CPU性能一样";
    } else {
        comparison.text = Percent("是电脑CPU性能的", ratio);
        comparison.ahead = true;
    }
    return comparison;
}

std::string CompareScreenAreas(int phoneWidth, int phoneHeight, int screenWidth, int screenHeight) {
    if (phoneWidth <= 0 || phoneHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return {};
    // Areas are taken in double so large sizes cannot overflow int. A 1080×2340 phone against a
    // 1920×1080 screen gives 2527200 / 2073600 = 121.9%, with the "是" lead-in.
    const double phoneArea = static_cast<double>(phoneWidth) * phoneHeight;
    const double screenArea = static_cast<double>(screenWidth) * screenHeight;
    const double share = phoneArea / screenArea * 100.0;
    return Percent(phoneArea < screenArea ? "已达到显示器屏幕面积的" : "是显示器屏幕面积的", share);
}

PKStepTexts PKStepText(int step) {
    // Any step outside 0..4 falls back to the first step's texts.
    if (step < 0 || step >= static_cast<int>(kSteps.size())) return kSteps[0];
    return kSteps[static_cast<std::size_t>(step)];
}

void PKComparison::PhoneReady(bool phoneDone, bool computerDone) {
    m_step = 3;
    m_ready = true;
    m_readyAt = m_clock.Now();
    m_phoneDone = phoneDone;
    m_computerDone = computerDone;
}

void PKComparison::PhoneAbsent() {
    m_step = 1;
    m_ready = false;
    m_phoneDone = false;
    m_computerDone = false;
}

std::chrono::milliseconds PKComparison::MinimumTimeLeft() {
    // Before PhoneReady, or after PhoneAbsent, the whole 12000 ms remain.
    if (!m_ready) return kMinimumTime;
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.Now() - m_readyAt);
    // 5000 ms after PhoneReady this gives 7000 ms; it never goes below 0.
    return passed >= kMinimumTime ? std::chrono::milliseconds(0) : kMinimumTime - passed;
}

bool PKComparison::ResultDue() {
    return m_ready && m_phoneDone && m_computerDone && MinimumTimeLeft().count() == 0;
}

}  // namespace tessel
