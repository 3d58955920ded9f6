// Private-profile (INI) text from settings and data files: parsing never fails, the document
// gives back its bytes exactly, and an edit reads back as written without disturbing the other
// sections.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IniFormat.h"

namespace {

using tessel::platform::IniDocument;
using tessel::platform::TrimBlanks;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::size_t CountLineEnds(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// What a read gives for a value that was written.
std::string ReadBack(std::string_view value) {
    value = TrimBlanks(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto document = IniDocument::Parse(input);
    Check(document.Serialize() == input);

    const std::vector<std::string> sections = document.SectionNames();
    for (const auto& section : sections) {
        for (const auto& key : document.KeyNames(section)) Check(document.GetString(section, key).has_value());
        Check(document.SectionLines(section).has_value());
    }

    // Names and value come from the input itself, so that edits meet names that exist.
    const std::size_t third = size / 3;
    const std::string section = input.substr(0, std::min<std::size_t>(third, 12));
    const std::string key = input.substr(third, std::min<std::size_t>(third, 12));
    const std::string value = input.substr(2 * third, 40);
    const bool sectionExisted = document.SectionLines(section).has_value();
    std::vector<std::string> sectionsAfterAdd = sections;
    if (!sectionExisted && !TrimBlanks(section).empty()) sectionsAfterAdd.emplace_back(TrimBlanks(section));

    auto edited = IniDocument::Parse(input);
    if (edited.SetValue(section, key, value)) {
        const std::string text = edited.Serialize();
        const auto reparsed = IniDocument::Parse(text);
        Check(edited.GetString(section, key) == ReadBack(value));
        Check(reparsed.GetString(section, key) == ReadBack(value));
        // One line rewritten, or at most a header and a key added (plus the line end a last
        // line without one gets).
        Check(CountLineEnds(text) <= CountLineEnds(input) + 3);
        Check(reparsed.SectionNames() == sectionsAfterAdd);
    }

    auto removed = IniDocument::Parse(input);
    Check(removed.DeleteSection(section) == sectionExisted);
    if (sectionExisted) Check(removed.Serialize().size() < input.size());

    auto replaced = IniDocument::Parse(input);
    if (replaced.ReplaceSection(section, {"x=" + value, key + "=" + value})) {
        const auto reparsed = IniDocument::Parse(replaced.Serialize());
        Check(reparsed.SectionNames() == sectionsAfterAdd);
        Check(reparsed.GetString(section, "x") == ReadBack(value));
    }

    (void)tessel::platform::ParseProfileInt(input);
    return 0;
}
