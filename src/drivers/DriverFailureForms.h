#pragma once
// What the two forms of a failed driver installation compute without widgets: the report sent to
// the staff with the user's contact details, the file name the advice is saved under, the cut of a
// long device title and when the advice box needs its scroll bar.
#include <functional>
#include <string>
#include <string_view>

namespace tessel::drivers {

/// The report's content: the statistics text followed by "|qq|msn|fetion", each contact trimmed
/// and form-encoded (so a "|" typed by the user cannot split the fields).
std::string FailureReportContent(std::string_view statisticsText, std::string_view qq, std::string_view msn,
                                 std::string_view fetion);

/// False when all three contacts are empty after trimming: such a report is not sent.
bool HasContact(std::string_view qq, std::string_view msn, std::string_view fetion);

/// The file the advice is saved to: the device title without the characters no file name may hold
/// (\ / : * ? " < > | and control characters) and trimmed, followed by "的解决方案.txt". A title
/// with nothing left becomes "设备".
std::string SolutionFileName(std::string_view deviceTitle);

/// `text` when `measure` finds it at most `maxWidth` wide; otherwise its longest beginning (whole
/// UTF-8 characters) that still fits with "..." appended, and "...". `measure` gives a text's
/// width in pixels and must not shrink as a text grows.
std::string CutToWidth(std::string_view text, int maxWidth, const std::function<int(std::string_view)>& measure);

/// The advice box shows its vertical scroll bar from 10 lines on; with the font "宋体", whose
/// lines are lower, from 14.
bool AdviceNeedsScrollBar(int lineCount, std::string_view fontFamily);

}  // namespace tessel::drivers
