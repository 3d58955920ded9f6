#pragma once
/// The text of a private-profile (INI) file as a list of lines that can be looked up and edited
/// without disturbing the lines an edit does not touch. No file access: PrivateProfile.h reads and
/// writes the files, the fuzz target feeds bytes.
///
/// Bytes are kept as they are (the files are code page 936); only ASCII letters are folded when
/// names are compared. Lines end with CR LF or LF (both are read; a line keeps its own ending).
/// A line, once leading spaces and tabs are skipped, is:
///   - blank;
///   - a comment when it starts with ';';
///   - a section header when it starts with '[' and holds a ']': the name lies between the '[' and
///     the last ']', spaces and tabs around it trimmed;
///   - a key line when it holds '=': the key is the text before the first '=', the value the text
///     after it, both trimmed of spaces and tabs;
///   - any other line, which is kept but is not a key for reads.
/// Lines before the first section header belong to no section. A line may be up to 4 GiB long
/// (the files themselves are limited to 16 MiB where they are read). When a section name appears more
/// than once, the first such section is the one read and edited; likewise the first occurrence of
/// a key within it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::platform {

class IniDocument {
public:
    enum class LineKind : std::uint8_t { Blank, Comment, Section, Key, Other };

    /// One line as parsed, kept small because a settings file is parsed whole on every access.
    /// The views stay valid while the document lives.
    struct Line {
        const char* data;  ///< the text, followed by its ending
        std::uint32_t textLength;
        std::uint8_t endingLength;  ///< 2 for CR LF, 1 for LF, 0 for a last line without one
        LineKind kind;
        std::uint32_t nameOffset, nameLength;    ///< section or key name, trimmed
        std::uint32_t valueOffset, valueLength;  ///< key value, trimmed, quotes kept
        std::uint32_t rewriteOffset;             ///< where a new value starts when the key is rewritten

        std::string_view Text() const { return {data, textLength}; }
        std::string_view Ending() const { return {data + textLength, endingLength}; }
        std::string_view Name() const { return {data + nameOffset, nameLength}; }
        std::string_view Value() const { return {data + valueOffset, valueLength}; }
    };

    IniDocument() = default;
    IniDocument(IniDocument&&) = default;
    IniDocument& operator=(IniDocument&&) = default;
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    /// Splits `text` into lines; never fails (a UTF-8 byte order mark before the first line is
    /// kept and skipped when the line is classified).
    static IniDocument Parse(std::string text);

    /// The lines joined with their endings: Parse(x).Serialize() == x for every x.
    std::string Serialize() const;

    /// The value of `key` in `section`, trimmed, with one pair of matching double or single
    /// quotes around the whole value removed. Nothing when the section or key is missing.
    std::optional<std::string> GetString(std::string_view section, std::string_view key) const;

    /// Section names in file order (each header once per appearance; the unnamed "[]" is left out).
    std::vector<std::string> SectionNames() const;

    /// Key names of the section in file order, as written (lines without '=' left out).
    std::vector<std::string> KeyNames(std::string_view section) const;

    /// The key lines of the section as "key=value" (trimmed, quotes kept) and other non-comment
    /// lines as they are; nothing when the section is missing.
    std::optional<std::vector<std::string>> SectionLines(std::string_view section) const;

    /// Sets a key: rewrites the value of its first occurrence in place (the text up to the value
    /// is kept), or adds "key=value" after the last key line of the section, or adds "[section]"
    /// and the key at the end of the document. Names are trimmed of blanks first. False (nothing
    /// changed) when the line would not read back as this key: a line break in any part, '=' in
    /// the key, or a key starting with ';' or '['.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);

    /// Removes the first occurrence of the key in the section; false when there was none.
    bool DeleteKey(std::string_view section, std::string_view key);

    /// Removes the section's header and every line up to the next header; false when missing.
    bool DeleteSection(std::string_view section);

    /// Replaces the body of the section (its lines up to the trailing blank and comment lines
    /// before the next header) with `lines`, or adds the section with them at the end. False
    /// (nothing changed) when the name or a line holds a line break or a line reads as a header.
    bool ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

    const std::vector<Line>& Lines() const { return m_lines; }

    /// The line ending new lines get: the ending of the first line that has one, else CR LF.
    std::string_view NewLineEnding() const;

private:
    static void ParseLineInto(Line& line, const char* data, std::size_t textLength, std::size_t endingLength,
                              bool first);
    /// Keeps `text` + `ending` in the document and parses it as one line.
    Line StoreLine(std::string_view text, std::string_view ending, bool first);
    std::string_view Store(std::string text);
    std::optional<std::size_t> FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t header) const;
    std::optional<std::size_t> FindKey(std::size_t header, std::string_view key) const;
    void InsertLines(std::size_t index, const std::vector<std::string>& texts);

    std::vector<std::unique_ptr<std::string>> m_storage;
    std::vector<Line> m_lines;
};

/// True when the names are equal with ASCII letters folded. Code page 936 double-byte characters
/// compare as they are, their second byte included even when it falls in the ASCII letters.
bool EqualsAsciiNoCase(std::string_view left, std::string_view right);

/// Spaces and tabs removed from both ends.
std::string_view TrimBlanks(std::string_view text);

/// The number a profile integer read gives for a value: the leading decimal digits with an
/// optional sign after leading blanks, wrapping around like the system's 32-bit conversion;
/// 0 when the value does not start with a number.
int ParseProfileInt(std::string_view value);

}  // namespace tessel::platform
