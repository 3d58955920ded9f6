/*
 * Builds a PNG by hand. Each RGBA row is prefixed with filter byte 0, and the rows are deflated by
 * zlib's compress2 at level 9. The result is framed by the PNG signature and the IHDR, IDAT and
 * IEND chunks. No time or text chunks are written, so the output depends only on the pixels and on
 * zlib.
 */
#include "PngEncoder.h"

#include <string_view>

#include <zlib.h>

namespace tessel::vendor {
namespace {

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A chunk: length, type, data, and the CRC-32 of type and data.
void AppendChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
    // The length field counts the data only. The CRC covers type and data, which is why the type's
    // start is remembered before it is appended.
    AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // crc32(0, Z_NULL, 0) yields zlib's initial CRC value, which then runs over type and data in
    // one pass.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const RgbaImage& image) {
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    // An image with no width or height, or with a pixel buffer other than width x height x 4
    // bytes, yields an empty result. The empty image PaintMark returns on error ends here.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != rowBytes * image.height) return {};

    // Every row starts with filter type 0: the rows go in as they are.
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * y);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    // compressBound gives the worst-case size; compress2 then lowers compressedSize to the bytes
    // it actually wrote.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
    compressed.resize(compressedSize);

    std::vector<std::uint8_t> header;
    AppendBigEndian32(header, static_cast<std::uint32_t>(image.width));
    AppendBigEndian32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", compressed);
    AppendChunk(png, "IEND", {});
    return png;
}

}  // namespace tessel::vendor
