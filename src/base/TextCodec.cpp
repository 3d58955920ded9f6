#include "base/TextCodec.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <iconv.h>

namespace tessel {
namespace {

// One converter per direction and thread: iconv descriptors keep shift state and are not
// thread-safe, and opening one costs more than most conversions.
class Converter {
public:
    Converter(const char* to, const char* from) : m_handle(iconv_open(to, from)) {}
    ~Converter() {
        if (m_handle != reinterpret_cast<iconv_t>(-1)) iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Converts `input`; on a bad sequence calls skip(rest) which returns how many input bytes to
    // drop and appends its replacement to the output.
    template <typename Skip>
    std::string Run(std::string_view input, std::string_view replacement, Skip skip) {
        std::string output;
        output.reserve(input.size() * 2 + 8);
        if (!Valid()) {
            for (std::size_t i = 0; i < input.size(); ++i) output.append(replacement);
            return output;
        }
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(m_handle, &in, &inLeft, &out, &outLeft);
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            if (result != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            if (errno == EINVAL) {  // truncated sequence at the end
                output.append(replacement);
                break;
            }
            // EILSEQ (or anything unexpected): replace and step over the offending bytes.
            output.append(replacement);
            std::size_t drop = skip(std::string_view(in, inLeft));
            if (drop == 0 || drop > inLeft) drop = 1;
            in += drop;
            inLeft -= drop;
        }
        return output;
    }

private:
    iconv_t m_handle;
};

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t Utf8SequenceLength(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    if (length > rest.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

Converter& Cp936Decoder() {
    thread_local Converter converter("UTF-8", "CP936");
    return converter;
}

Converter& Cp936Encoder() {
    thread_local Converter converter("CP936", "UTF-8");
    return converter;
}

// Decodes one code point; returns 0xFFFD and length 1 for anything invalid.
char32_t DecodeUtf8(std::string_view text, std::size_t& index) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(index);
    if (lead < 0x80) {
        ++index;
        return lead;
    }
    const std::size_t length = Utf8SequenceLength(text.substr(index));
    if (length == 1) {
        ++index;
        return 0xFFFD;
    }
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(index + i) & 0x3F);
    index += length;
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0xFFFD;
    return value;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string Cp936ToUtf8(std::string_view cp936) {
    // A bad lead byte is dropped alone so that the next byte, which may start a good character,
    // is decoded in its own right.
    return Cp936Decoder().Run(cp936, kReplacementUtf8, [](std::string_view) { return std::size_t{1}; });
}

std::string Utf8ToCp936(std::string_view utf8) {
    return Cp936Encoder().Run(utf8, "?", Utf8SequenceLength);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t index = 0;
    while (index < utf8.size()) {
        const char32_t c = DecodeUtf8(utf8, index);
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string_view ReadFixedBytes(std::span<const std::uint8_t> field) {
    if (field.empty()) return {};  // an empty span may have no storage at all
    const auto* begin = reinterpret_cast<const char*>(field.data());
    const void* zero = std::memchr(begin, 0, field.size());
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin) : field.size();
    return {begin, length};
}

std::string ReadFixedText(std::span<const std::uint8_t> field) {
    return Cp936ToUtf8(ReadFixedBytes(field));
}

void WriteFixedText(std::span<std::uint8_t> field, std::string_view utf8) {
    if (field.empty()) return;
    const std::string bytes = Utf8ToCp936(utf8);
    // Walk whole characters so a cut never leaves half of a double-byte character behind.
    std::size_t length = 0;
    while (length < bytes.size()) {
        const bool doubleByte = static_cast<unsigned char>(bytes[length]) >= 0x81 && length + 1 < bytes.size();
        const std::size_t next = length + (doubleByte ? 2 : 1);
        if (next > field.size() - 1) break;
        length = next;
    }
    std::memcpy(field.data(), bytes.data(), length);
    std::memset(field.data() + length, 0, field.size() - length);
}

}  // namespace tessel
