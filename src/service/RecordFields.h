#pragma once
// The named fields of every record layout, for the tools that show or write records as text: the
// service's replay scripts and dumps, and the command-line client that prints what the service
// sends. One table, taken from the structures themselves, so a name always means the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tessel {

enum class FieldKind { Int32, UInt32, Int64, Text };

/// A field of one item: `size` bytes at `offset`.
struct RecordField {
    std::string_view name;
    std::size_t offset = 0;
    std::size_t size = 0;
    FieldKind kind = FieldKind::Int32;
};

/// A record made of items: one (a plain record), a fixed table of `itemCount`, or, with an item
/// count of 0, a list of as many items as the record holds.
struct RecordLayout {
    std::int32_t type = 0;
    std::string_view name;
    std::size_t itemSize = 0;
    std::size_t itemCount = 1;
    std::span<const RecordField> fields;

    bool IsList() const { return itemCount == 0; }
    /// The size of the record as the service sends it; for a list, of `items` items.
    std::size_t RecordSize(std::size_t items = 0) const { return itemSize * (IsList() ? items : itemCount); }
};

/// The layout of a record type, or null for a type with no named fields (19, 23, the link codes).
const RecordLayout* FindRecordLayout(std::int32_t type);
/// Every layout, in type order.
std::span<const RecordLayout> RecordLayouts();
/// The field of `layout` called `name`, or null.
const RecordField* FindRecordField(const RecordLayout& layout, std::string_view name);

/// A field's value: a number, or UTF-8 text.
using FieldValue = std::variant<std::int64_t, std::string>;

/// Reads `field` from the bytes of one item (which hold at least offset + size bytes).
FieldValue ReadRecordField(const RecordField& field, std::span<const std::uint8_t> item);
/// Writes `field` into one item: a number must fit the field's type and text goes to a text field
/// (stored as code page 936, cut to fit). False, and nothing written, when the kinds differ or the
/// number does not fit.
bool WriteRecordField(const RecordField& field, std::span<std::uint8_t> item, const FieldValue& value);

}  // namespace tessel
