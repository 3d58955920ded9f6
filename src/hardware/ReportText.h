#pragma once
// The line layout of the text hardware report: section headers and label–value rows, measured in
// code page 936 bytes as the report file is written in that code page.
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

/// "--------[ title ]" padded with "-" to 98 bytes.
std::string ReportHeader(std::string_view title);

/// Two blanks, the label padded with blanks to 18 bytes (a longer label is not cut), the value.
/// Without a label: 20 blanks and the value.
std::string ReportRow(std::string_view label, std::string_view value);

/// Drops a blank line that follows another blank line (a line of only blanks counts as blank).
std::vector<std::string> FoldBlankLines(const std::vector<std::string>& lines);

}  // namespace tessel
