#pragma once
// The text of a driver's INF file: sections of lines, each line an optional key and its
// comma-separated fields, with the file's own %strings% put in.
//
// The bytes are code page 936, or UTF-16LE when they start with its byte order mark (FF FE), or
// UTF-8 after a UTF-8 byte order mark; the text is kept as UTF-8. The rules:
//   - ';' outside double quotes starts a comment that runs to the end of the line;
//   - a '\' that is the last thing on a line (before blanks and a comment) joins the next line;
//   - "[name]" opens a section; names compare ignoring ASCII case, and a section that appears
//     twice is one section with the lines of both;
//   - "key = a, b" has a key and fields a and b; a line without an unquoted '=' has only fields;
//   - double quotes keep commas, semicolons and blanks, and "" inside them is one quote;
//   - blanks around keys and fields are dropped;
//   - %name% is replaced by the value of name in the [Strings] section (any case), %% is one '%',
//     and an unknown %name% stays as it is.
// Lines before the first section belong to no section and are dropped. Nothing here fails: a
// file that is not an INF gives sections that are empty or meaningless, never a crash.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::drivers {

/// An INF larger than this is not read.
inline constexpr std::size_t kMaxInfBytes = std::size_t{8} * 1024 * 1024;

struct InfLine {
    std::optional<std::string> key;
    /// Field 1 is fields[0]; a line without key starts with its field 1 too.
    std::vector<std::string> fields;

    /// Field `index` (1-based), or empty when the line has fewer.
    std::string Field(std::size_t index) const;
};

class InfFile {
public:
    /// Decodes and reads `bytes`; an input over kMaxInfBytes gives an empty file.
    static InfFile Parse(std::string_view bytes);

    /// The lines of `section` (its every appearance, in file order); nothing when it is missing.
    const std::vector<InfLine>* Section(std::string_view name) const;
    /// Section names as first written, in file order, each once.
    std::vector<std::string> SectionNames() const;
    /// Field 1 of the first line of `section` whose key is `key`.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    /// Adds the sections of `other` after this file's own (a layout file's disks and files).
    void Append(const InfFile& other);

private:
    struct NamedSection {
        std::string name;
        std::vector<InfLine> lines;
    };
    NamedSection& SectionFor(std::string_view name);

    std::vector<NamedSection> m_sections;
};

/// The bytes of an INF decoded to UTF-8 (see InfFile for the encodings told apart).
std::string DecodeInfText(std::string_view bytes);

/// True when the texts are equal with ASCII letters folded.
bool SameInfName(std::string_view left, std::string_view right);

}  // namespace tessel::drivers
