// Registry files in the export syntax: parsing never fails, and what is parsed comes back equal
// after serializing and parsing again; lookups and edits on the parsed document stay consistent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/RegFormat.h"

namespace {

using tessel::platform::RegDocument;
using tessel::platform::RegType;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto document = RegDocument::Parse(input);
    const std::string text = document.Serialize();
    Check(RegDocument::Parse(text) == document);

    for (const auto* key : document.Keys()) {
        Check(document.FindKey(key->path) == key);
        for (const auto& value : key->values) Check(document.FindValue(key->path, value.name) == &value);
        (void)document.SubKeyNames(key->path);
        (void)tessel::platform::DecodeRegMultiString(key->values.empty() ? "" : key->values.front().data);
        (void)tessel::platform::DecodeRegString(key->values.empty() ? "" : key->values.front().data);
    }

    // Edits with names taken from the input, then the round trip again.
    const std::size_t half = size / 2;
    const std::string path = "HKEY_CURRENT_USER\\" + std::string(input.substr(0, std::min<std::size_t>(half, 24)));
    const std::string name(input.substr(half, 16));
    auto edited = RegDocument::Parse(input);
    if (edited.SetValue(path, name, RegType::String, tessel::platform::EncodeRegString(input.substr(half)))) {
        Check(edited.FindValue(path, name) != nullptr);
        Check(RegDocument::Parse(edited.Serialize()) == edited);
        Check(edited.DeleteKey(path));
        Check(edited.FindKey(path) == nullptr);
        Check(RegDocument::Parse(edited.Serialize()) == edited);
    }
    return 0;
}
