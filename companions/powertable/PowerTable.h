#pragma once
// The rows of the embedded power table, indexed by the keys Kestrix5.dll answers.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::powertable {

class PowerTable {
public:
    /// Reads the table text (see PowerTableText.h). A line that is not a row of four fields is
    /// skipped; the build has already refused such a table.
    explicit PowerTable(std::string_view text);

    /// The names under a key, in the table's order; null for an unknown key.
    const std::vector<std::string>* Names(std::string_view key) const;
    /// The watts of a model under a vendor key; null when unknown.
    const std::string* Value(std::string_view key, std::string_view name) const;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_names;
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> m_values;
};

}  // namespace tessel::powertable
