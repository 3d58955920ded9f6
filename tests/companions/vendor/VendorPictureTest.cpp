/*
 * Checks the vendor pictures. Kestrix1.dll hands out a PNG per key through KestrixResource, and
 * GetDllResource in Kestrix0.dll copies such a picture out of a given library handle into a
 * caller's buffer. Keys come from GetVendorPic_Cn in Kestrix2.dll for each kVendors entry. Each
 * picture is decoded here with zlib and a small PNG filter decoder so its size, transparency, face
 * colour and lettering can be inspected pixel by pixel.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "VendorLibrary.h"
#include "VendorTable.h"

namespace tessel::vendor {
namespace {

// The resource type asked for in every lookup; the tests expect types 3 and 0 to be refused.
constexpr int kRcData = 10;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top first, 4 bytes a pixel

    // Points at the four bytes of pixel (x, y), with no bounds check.
    const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// PNG stores lengths, sizes and CRCs most significant byte first.
std::uint32_t ReadBigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// Picks whichever neighbour is closest to left + up - upLeft, preferring left and then up on ties.
// For example, left 10, up 20 and upLeft 5 give 25, with distances 15, 5 and 20, so the result is
// up.
int Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// Decodes an 8-bit RGBA PNG as an image viewer would, checking every chunk's CRC on the way; records
// a test failure and gives nothing for anything else.
std::optional<Picture> DecodeRgbaPng(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) {
        ADD_FAILURE() << "no PNG signature";
        return std::nullopt;
    }
    Picture picture;
    std::vector<std::uint8_t> compressed;
    bool ended = false;
    std::size_t position = sizeof kSignature;
    while (!ended) {
        // Every chunk needs at least 12 bytes: a 4-byte length, a 4-byte type and a 4-byte CRC.
        if (size - position < 12) {
            ADD_FAILURE() << "chunk cut short at " << position;
            return std::nullopt;
        }
        const std::uint32_t length = ReadBigEndian32(data + position);
        // Compared by subtraction so that a huge length cannot overflow position + length.
        if (length > size - position - 12) {
            ADD_FAILURE() << "chunk longer than the file at " << position;
            return std::nullopt;
        }
        const std::uint8_t* type = data + position + 4;
        const std::uint8_t* body = type + 4;
        // The CRC covers the type and the body but not the length field.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), type, length + 4);
        if (crc != ReadBigEndian32(body + length)) {
            ADD_FAILURE() << "bad CRC in chunk " << std::string(type, type + 4);
            return std::nullopt;
        }
        const std::string name(type, type + 4);
        if (name == "IHDR") {
            // Header bytes 8, 9 and 12 hold the bit depth, colour type and interlace method;
            // colour type 6 is RGBA.
            if (length != 13 || body[8] != 8 || body[9] != 6 || body[12] != 0) {
                ADD_FAILURE() << "not an 8-bit RGBA image without interlacing";
                return std::nullopt;
            }
            picture.width = static_cast<int>(ReadBigEndian32(body));
            picture.height = static_cast<int>(ReadBigEndian32(body + 4));
        } else if (name == "IDAT") {
            // Image data may be split over several chunks and is joined before inflating.
            compressed.insert(compressed.end(), body, body + length);
        } else if (name == "IEND") {
            ended = true;
        }
        // Chunks of other types are skipped by the same step.
        position += 12 + length;
    }
    // The 4096 cap keeps a bad header from making the buffer below huge.
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 4096 || picture.height > 4096) {
        ADD_FAILURE() << "bad size " << picture.width << " x " << picture.height;
        return std::nullopt;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
    // Each row carries one filter byte ahead of its pixels, so a 96 by 40 picture inflates to (384
    // + 1) * 40 = 15400 bytes. The extra final byte catches overlong data, because a correct
    // stream leaves it unused.
    std::vector<std::uint8_t> raw((rowBytes + 1) * picture.height + 1);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, compressed.data(), compressed.size()) != Z_OK || rawSize != raw.size() - 1) {
        ADD_FAILURE() << "image data does not inflate to " << raw.size() - 1 << " bytes";
        return std::nullopt;
    }
    picture.rgba.resize(rowBytes * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        // Filters apply per row, chosen by that row's leading byte.
        const std::uint8_t filter = raw[y * (rowBytes + 1)];
        const std::uint8_t* in = &raw[y * (rowBytes + 1) + 1];
        std::uint8_t* out = &picture.rgba[y * rowBytes];
        // The row above is read from the already decoded output, because filters predict from
        // reconstructed bytes.
        const std::uint8_t* above = y > 0 ? out - rowBytes : nullptr;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // Neighbours are one pixel (four bytes) away, and outside the image they count as
            // zero.
            const int left = i >= 4 ? out[i - 4] : 0;
            const int up = above != nullptr ? above[i] : 0;
            const int upLeft = above != nullptr && i >= 4 ? above[i - 4] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    predicted = left;
                    break;
                case 2:
                    predicted = up;
                    break;
                case 3:
                    // Integer division floors, as the PNG average filter requires.
                    predicted = (left + up) / 2;
                    break;
                case 4:
                    predicted = Paeth(left, up, upLeft);
                    break;
                default:
                    ADD_FAILURE() << "bad filter " << int{filter};
                    return std::nullopt;
            }
            // The cast makes the addition wrap modulo 256.
            out[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return picture;
}

class VendorPictureTest : public ::testing::Test {
protected:
    // Two libraries, both open for the whole test: the one with the pictures and the one with the
    // copier.
    VendorLibrary m_pictures{"Kestrix1.dll"};
    VendorLibrary m_copier{"Kestrix0.dll"};
    KestrixResourceFunction m_resource = m_pictures.Export<KestrixResourceFunction>("KestrixResource");
    GetDllResourceFunction m_getDllResource = m_copier.Export<GetDllResourceFunction>("GetDllResource");
};

// Every key Kestrix2.dll can hand out has its own picture: a 96 x 40 mark with transparent rounded
// corners, an opaque coloured face and white lettering kept inside the face.
TEST_F(VendorPictureTest, EveryVendorKeyHasItsOwnMark) {
    VendorLibrary keys("Kestrix2.dll");
    const auto getVendorPic = keys.Export<GetVendorPicFunction>("GetVendorPic_Cn");
    ASSERT_NE(getVendorPic, nullptr);
    ASSERT_NE(m_resource, nullptr);
    std::set<std::string> distinctPictures;
    std::set<std::uint32_t> faceColours;
    for (const VendorEntry& entry : kVendors) {
        char key[32] = "";
        // The mark name is turned into a key first, so each picture is looked up by the key a real
        // device text would give.
        ASSERT_GT(getVendorPic(std::string(entry.markName).c_str(), key, sizeof key), 0) << entry.markName;
        const unsigned char* data = nullptr;
        int size = 0;
        // Returns 1 on success and hands out a pointer to the picture bytes with their size.
        ASSERT_EQ(m_resource(key, kRcData, &data, &size), 1) << key;
        ASSERT_NE(data, nullptr);
        ASSERT_GT(size, 0);
        // Keyed by the raw bytes, so two vendors sharing one picture would leave fewer entries
        // than kVendors has.
        distinctPictures.emplace(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));

        const std::optional<Picture> picture = DecodeRgbaPng(data, static_cast<std::size_t>(size));
        ASSERT_TRUE(picture.has_value()) << key;
        ASSERT_EQ(picture->width, 96) << key;
        ASSERT_EQ(picture->height, 40) << key;
        // The four corners must be fully transparent, as the rounded corners make them.
        for (const auto& [x, y] : {std::pair{0, 0}, {95, 0}, {0, 39}, {95, 39}}) {
            EXPECT_EQ(picture->At(x, y)[3], 0) << key << " corner " << x << "," << y;
        }
        // (4, 20) lies near the left edge at mid-height, inside the face but outside the lettering
        // box.
        const std::uint8_t* face = picture->At(4, 20);
        EXPECT_EQ(face[3], 255) << key;
        // Red, green and blue of the face must sum below 600 so white letters stand out.
        EXPECT_LT(int{face[0]} + face[1] + face[2], 3 * 200) << key << ": the face is too light for white letters";
        faceColours.insert(std::uint32_t{face[0]} << 16 | std::uint32_t{face[1]} << 8 | face[2]);

        int letterPixels = 0;
        for (int y = 0; y < picture->height; ++y) {
            for (int x = 0; x < picture->width; ++x) {
                const std::uint8_t* pixel = picture->At(x, y);
                // A letter pixel is opaque, with every colour channel at 250 or above.
                if (pixel[0] < 250 || pixel[1] < 250 || pixel[2] < 250 || pixel[3] != 255) continue;
                ++letterPixels;
                // Lettering must keep a 6-pixel margin from every edge.
                EXPECT_TRUE(x >= 6 && x < 90 && y >= 6 && y < 34) << key << ": letter pixel at " << x << "," << y;
            }
        }
        EXPECT_GE(letterPixels, 10) << key << ": no lettering";
    }
    EXPECT_EQ(distinctPictures.size(), std::size(kVendors));
    // There must be at least half as many face colours as vendors.
    EXPECT_GE(faceColours.size(), std::size(kVendors) / 2) << "the marks should not all share a colour";
}

TEST_F(VendorPictureTest, ResourcesAreFoundByKeyInAnyLetterCaseAndTypeTenOnly) {
    ASSERT_NE(m_resource, nullptr);
    const unsigned char* lower = nullptr;
    int lowerSize = 0;
    ASSERT_EQ(m_resource("kingston", kRcData, &lower, &lowerSize), 1);
    for (const char* key : {"Kingston", "KINGSTON"}) {
        const unsigned char* data = nullptr;
        int size = 0;
        EXPECT_EQ(m_resource(key, kRcData, &data, &size), 1) << key;
        // Every spelling must give the very same pointer and size, not a copy.
        EXPECT_EQ(data, lower) << key;
        EXPECT_EQ(size, lowerSize) << key;
    }

    // A sentinel pointer and size show that failed lookups leave the outputs untouched.
    const auto* const untouched = reinterpret_cast<const unsigned char*>("untouched");
    for (const auto& [key, type] : {std::pair{"nosuchvendor", kRcData},
                                    {"", kRcData},
                                    {"kingston ", kRcData},
                                    {"kingsto", kRcData},
                                    {"kingston", 3},
                                    {"kingston", 0}}) {
        const unsigned char* data = untouched;
        int size = -7;
        EXPECT_EQ(m_resource(key, type, &data, &size), 0) << key << " type " << type;
        EXPECT_EQ(data, untouched);
        EXPECT_EQ(size, -7);
    }
    int size = 0;
    const unsigned char* data = nullptr;
    // A null key or a null out-pointer also fails with 0.
    EXPECT_EQ(m_resource(nullptr, kRcData, &data, &size), 0);
    EXPECT_EQ(m_resource("intel", kRcData, nullptr, &size), 0);
    EXPECT_EQ(m_resource("intel", kRcData, &data, nullptr), 0);
}

TEST_F(VendorPictureTest, GetDllResourceCopiesThePictureIntoTheCallersBuffer) {
    ASSERT_NE(m_resource, nullptr);
    ASSERT_NE(m_getDllResource, nullptr);
    const unsigned char* original = nullptr;
    int size = 0;
    ASSERT_EQ(m_resource("intel", kRcData, &original, &size), 1);

    // Asking with no buffer tells the size; then a buffer of exactly that size takes it whole.
    EXPECT_EQ(m_getDllResource(m_pictures.Handle(), "intel", kRcData, nullptr, 0), -size);
    // Four spare 0xAB bytes after the picture catch any write past size.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size) + 4, 0xAB);
    // The key is capitalised here, so the copier's lookup also ignores letter case.
    EXPECT_EQ(m_getDllResource(m_pictures.Handle(), "Intel", kRcData, buffer.data(), size), size);
    EXPECT_EQ(std::memcmp(buffer.data(), original, static_cast<std::size_t>(size)), 0);
    EXPECT_EQ(buffer[static_cast<std::size_t>(size)], 0xAB) << "wrote past the picture";
    EXPECT_TRUE(DecodeRgbaPng(buffer.data(), static_cast<std::size_t>(size)).has_value());
}

TEST_F(VendorPictureTest, GetDllResourceCopiesNothingIntoTooSmallABuffer) {
    ASSERT_NE(m_getDllResource, nullptr);
    // The size is read back from the negative answer to a call without a buffer.
    const int size = -m_getDllResource(m_pictures.Handle(), "seagate", kRcData, nullptr, 0);
    ASSERT_GT(size, 8);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size), 0xAB);
    // With the buffer one byte short, the size is reported negated again and the buffer stays
    // untouched.
    EXPECT_EQ(m_getDllResource(m_pictures.Handle(), "seagate", kRcData, buffer.data(), size - 1), -size);
    EXPECT_EQ(buffer, std::vector<unsigned char>(static_cast<std::size_t>(size), 0xAB));
}

TEST_F(VendorPictureTest, GetDllResourceFindsNothingWithoutAPictureOrAPictureLibrary) {
    ASSERT_NE(m_getDllResource, nullptr);
    VendorLibrary withoutPictures("Kestrix2.dll");  // loads fine, but exports no KestrixResource
    std::vector<unsigned char> buffer(65536, 0xAB);
    const int capacity = static_cast<int>(buffer.size());
    EXPECT_EQ(m_getDllResource(m_pictures.Handle(), "nosuchvendor", kRcData, buffer.data(), capacity), 0);
    EXPECT_EQ(m_getDllResource(m_pictures.Handle(), "intel", 3, buffer.data(), capacity), 0);
    EXPECT_EQ(m_getDllResource(m_pictures.Handle(), nullptr, kRcData, buffer.data(), capacity), 0);
    // A handle to a library with no KestrixResource export gives 0.
    EXPECT_EQ(m_getDllResource(withoutPictures.Handle(), "intel", kRcData, buffer.data(), capacity), 0);
    // With no module, nothing is looked up in whatever else the process has loaded, even where the
    // pictures are visible to every lookup.
    void* global =
        dlopen((std::string(TESSEL_PROGRAM_BUILD_DIR) + "/Kestrix1.dll").c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
    ASSERT_NE(global, nullptr) << dlerror();
    // A null handle must not fall back to a global lookup of KestrixResource.
    EXPECT_EQ(m_getDllResource(nullptr, "intel", kRcData, buffer.data(), capacity), 0);
    dlclose(global);
    // None of the failed calls wrote into the buffer.
    EXPECT_EQ(buffer, std::vector<unsigned char>(65536, 0xAB));
}

}  // namespace
}  // namespace tessel::vendor
