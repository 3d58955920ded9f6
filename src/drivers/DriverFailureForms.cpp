/*
 * Computes, without widgets, the texts the failed-installation forms need: the report line with
 * its three contact fields, the file name for saved advice, a title cut to a pixel width, and when
 * the advice box scrolls. Widths come only from the measure function the caller passes in.
 */
#include "drivers/DriverFailureForms.h"

#include <vector>

#include "base/TextCodec.h"
#include "net/FormEncoding.h"

namespace tessel::drivers {

std::string FailureReportContent(std::string_view statisticsText, std::string_view qq, std::string_view msn,
                                 std::string_view fetion) {
    std::string content(statisticsText);
    // The field count never changes, so empty contacts stay as empty fields: "stats" with only qq
    // "12" gives "stats|12||".
    for (const std::string_view contact : {qq, msn, fetion}) content += "|" + UrlEncode(TrimWhitespace(contact));
    return content;
}

bool HasContact(std::string_view qq, std::string_view msn, std::string_view fetion) {
    return !TrimWhitespace(qq).empty() || !TrimWhitespace(msn).empty() || !TrimWhitespace(fetion).empty();
}

std::string SolutionFileName(std::string_view deviceTitle) {
    std::string name;
    for (const char c : deviceTitle) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so multi-byte UTF-8 characters stay whole.
        if (byte < 0x20 || byte == 0x7F) continue;
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) continue;
        name += c;
    }
    // Trimmed after filtering: " a:b " becomes "ab".
    std::string_view kept = TrimWhitespace(name);
    if (kept.empty()) kept = "设备";
    return std::string(kept) + "的解决方案.txt";
}

std::string CutToWidth(std::string_view text, int maxWidth, const std::function<int(std::string_view)>& measure) {
    if (measure(text) <= maxWidth) return std::string(text);
    // The ends of whole characters: a cut never splits a multi-byte character.
    std::vector<std::size_t> ends;
    // Starts at 1: cutting to nothing is the case low == 0, and the whole text already failed the
    // check above.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    }
    const auto fits = [&](std::size_t end) { return measure(std::string(text.substr(0, end)) + "...") <= maxWidth; };
    // Binary search for the last end that fits: widths grow with the length.
    std::size_t low = 0;
    std::size_t high = ends.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (fits(ends[middle])) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // low counts the ends that fit; 0 means even the first character plus "..." is too wide,
    // giving "..." alone.
    return (low == 0 ? std::string() : std::string(text.substr(0, ends[low - 1]))) + "...";
}

bool AdviceNeedsScrollBar(int lineCount, std::string_view fontFamily) {
    // At 12 lines the box scrolls with any other font, but not with "宋体".
    return lineCount >= (fontFamily == "宋体" ? 14 : 10);
}

}  // namespace tessel::drivers
