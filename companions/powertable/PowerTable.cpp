/*
 * Parses the embedded tab-separated power table into two indexes held by the object. The
 * constructor walks the text line by line, splits each row into category, vendor, model and watts,
 * files the vendor under its category and files the model and its watts under a "category_vendor"
 * key. Names and Value then only look keys up in those maps and return pointers into them. Those
 * pointers stay valid only while the PowerTable lives.
 */
#include "PowerTable.h"

#include <algorithm>
#include <array>

namespace tessel::powertable {
namespace {

// A linear search keeps each vendor once, in the order it first appears, which the table order of
// Names depends on.
void AddOnce(std::vector<std::string>& names, std::string_view name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

}  // namespace

PowerTable::PowerTable(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // This moves past the newline. For a last line without one, start becomes size()+1 and the
        // loop ends.
        start = end + 1;
        // Stripping a trailing CR makes CRLF line ends parse like LF ones.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        std::array<std::string_view, 4> fields;
        std::size_t count = 0;
        std::size_t from = 0;
        // This collects up to four TAB-separated fields. "CPU\tAMD\tX\t95" fills all four; a line
        // of three fields breaks out with count 3.
        while (count < fields.size()) {
            const auto tab = line.find('\t', from);
            fields[count++] = line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        // A line is a row only with exactly four fields and no further TAB after the fourth. Any
        // other line is skipped without notice.
        if (count != fields.size() || line.find('\t', from) != std::string_view::npos) continue;
        const auto [category, vendor, model, watts] = fields;
        if (category.empty() || vendor.empty() || model.empty() || watts.empty()) continue;

        std::string vendorKey(category);
        vendorKey.append("_").append(vendor);
        // operator[] creates a category's vendor list the first time the category is seen.
        AddOnce(m_names[std::string(category)], vendor);
        auto& values = m_values[vendorKey];
        // A model listed twice under one vendor keeps its first row, as a reader stops there.
        if (values.find(model) != values.end()) continue;
        // The model enters the ordered name list and the value map together, and only when the
        // vendor does not have it yet.
        m_names[vendorKey].emplace_back(model);
        values.emplace(std::string(model), std::string(watts));
    }
}

// The std::less<> comparator lets find take a string_view without building a std::string.
const std::vector<std::string>* PowerTable::Names(std::string_view key) const {
    const auto found = m_names.find(key);
    return found == m_names.end() ? nullptr : &found->second;
}

const std::string* PowerTable::Value(std::string_view key, std::string_view name) const {
    const auto vendor = m_values.find(key);
    if (vendor == m_values.end()) return nullptr;
    const auto model = vendor->second.find(name);
    return model == vendor->second.end() ? nullptr : &model->second;
}

}  // namespace tessel::powertable
