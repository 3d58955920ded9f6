/*
 * Lays out the report's header and row lines, measuring widths as the byte length of the text
 * converted to code page 936. Padding then lines up in the written file rather than by UTF-8
 * length.
 */
#include "hardware/ReportText.h"

#include "base/TextCodec.h"

namespace tessel {
namespace {

// Width in report bytes: Chinese characters take two bytes in the file.
std::size_t ReportWidth(std::string_view utf8) {
    return Utf8ToCp936(utf8).size();
}

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

std::string ReportHeader(std::string_view title) {
    std::string line = "--------[ ";
    line.append(title).append(" ]");
    const std::size_t width = ReportWidth(line);
    // Padding is added only below 98 bytes, and a longer header stays as it is. Example: a title
    // of four Chinese characters gives "--------[ " (10) + 8 + " ]" (2) = 20 bytes, so 78 dashes
    // follow.
    if (width < 98) line.append(98 - width, '-');
    return line;
}

std::string ReportRow(std::string_view label, std::string_view value) {
    std::string line;
    if (label.empty()) {
        line.assign(20, ' ');
    } else {
        line = "  ";
        line.append(label);
        const std::size_t width = ReportWidth(label);
        if (width < 18) line.append(18 - width, ' ');
    }
    line.append(value);
    return line;
}

std::vector<std::string> FoldBlankLines(const std::vector<std::string>& lines) {
    std::vector<std::string> folded;
    bool previousBlank = false;
    for (const auto& line : lines) {
        const bool blank = IsBlank(line);
        if (blank && previousBlank) continue;
        folded.push_back(line);
        previousBlank = blank;
    }
    return folded;
}

}  // namespace tessel
