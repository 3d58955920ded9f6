/*
 * Turns one service record into readable text. FormatRecord looks up the field layout for the
 * record type and prints a heading. It then prints the disk-health reply attribute by attribute,
 * or the fields of a single record, or those of each non-empty table entry through PrintItem. A
 * type without a layout gets only the heading, named by LinkCodeName.
 */
#include "engine/RecordPrinter.h"

#include <sstream>

#include "service/HardwareRecords.h"
#include "service/RecordFields.h"

namespace tessel::service {
namespace {

// This is consulted only when FindRecordLayout has no layout for the type.
const char* LinkCodeName(std::int32_t type) {
    switch (type) {
        case 19:
        case 23:
            return "kept as sent";
        case 250:
            return "disk health";
        case 251:
            return "challenge";
        case 252:
            return "driver warning";
        case 253:
            return "busy";
        case 254:
            return "not busy";
        case 255:
            return "detection finished";
        default:
            return "unknown";
    }
}

// Zero numbers and empty texts are skipped, so an all-default item prints no lines under its
// heading.
void PrintItem(std::ostringstream& out, const RecordLayout& layout, std::span<const std::uint8_t> item,
               const std::string& indent) {
    for (const RecordField& field : layout.fields) {
        const FieldValue value = ReadRecordField(field, item);
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            if (*number != 0) out << indent << field.name << ": " << *number << "\n";
        } else if (const auto& text = std::get<std::string>(value); !text.empty()) {
            out << indent << field.name << ": " << text << "\n";
        }
    }
}

// An all-zero entry counts as unused and is left out. Its index still advances, so the printed
// numbering shows gaps.
bool Empty(std::span<const std::uint8_t> item) {
    for (const std::uint8_t byte : item) {
        if (byte != 0) return false;
    }
    return true;
}

}  // namespace

std::string FormatRecord(std::int32_t type, std::span<const std::uint8_t> payload) {
    std::ostringstream out;
    const RecordLayout* layout = FindRecordLayout(type);
    out << "[" << type << "] " << (layout ? std::string(layout->name) : LinkCodeName(type)) << " (" << payload.size()
        << " bytes)\n";
    if (type == static_cast<std::int32_t>(RecordType::SmartReply)) {
        const auto reply = DecodeRecord<TSmartReply>(payload);
        // A payload shorter than TSmartReply prints only the heading and this note.
        if (!reply) return out.str() + "    (too short)\n";
        for (std::size_t i = 0; i < reply->AttributeCount(); ++i) {
            out << "    " << reply->attributeIds[i] << " " << reply->attributeNames[i].Text() << ": current "
                << reply->current[i] << ", worst " << reply->worst[i] << ", threshold " << reply->threshold[i]
                << ", raw " << reply->raw[i] << "\n";
        }
        return out.str();
    }
    if (layout == nullptr) return out.str();
    // A list accepts any whole number of entries, none included. A fixed record needs at least
    // RecordSize bytes, and bytes beyond that are ignored.
    const std::size_t expected = layout->IsList() ? 0 : layout->RecordSize();
    if (layout->IsList() ? payload.size() % layout->itemSize != 0 : payload.size() < expected) {
        out << "    (malformed: " << (layout->IsList() ? "not a whole number of entries" : "too short") << ")\n";
        return out.str();
    }
    if (layout->itemCount == 1) {
        PrintItem(out, *layout, payload, "    ");
        return out.str();
    }
    // For a fixed table, entries beyond itemCount are not printed. With itemCount 4 and a payload
    // of five entries, entries 0 to 3 are printed.
    const std::size_t count = payload.size() / layout->itemSize;
    for (std::size_t i = 0; i < count && (layout->IsList() || i < layout->itemCount); ++i) {
        const auto item = payload.subspan(i * layout->itemSize, layout->itemSize);
        if (Empty(item)) continue;
        out << "  [" << i << "]\n";
        PrintItem(out, *layout, item, "    ");
    }
    return out.str();
}

}  // namespace tessel::service
