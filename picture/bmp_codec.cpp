// BMP by hand: the format is a pair of little-endian headers and raw rows.
#include "picture/bmp_codec.h"

#include "picture/codec.h"

namespace picture::codec {
namespace {

// The file header holds the signature, file size and pixel offset (at 10); the info header follows
// it at byte 14.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;

// The top byte is widened before the shift, since a promoted int shifted by 24 could reach the
// sign bit.
std::uint32_t ReadU32(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t ReadU16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Least significant byte first, as ReadU32 reads it back.
void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Bytes of one stored row: bitsPerPixel * width bits rounded up to 4 bytes.
std::size_t RowSize(std::size_t width, unsigned bitsPerPixel) {
    // For example, a 24-bit row of width 3 takes (72 + 31) / 32 * 4 = 12 bytes, which is 9 pixel
    // bytes and 3 of padding.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

}  // namespace

std::optional<Image> DecodeBmp(const Bytes& bytes, long long maxPixels, std::string& error) {
    // These 54 bytes cover every fixed-offset read below, the last being coloursUsed at 46..49.
    if (bytes.size() < kFileHeaderSize + kInfoHeaderSize) {
        error = "BMP: the file is truncated";
        return std::nullopt;
    }
    const std::uint32_t pixelOffset = ReadU32(bytes, 10);
    const std::uint32_t infoSize = ReadU32(bytes, 14);
    const auto width = static_cast<std::int32_t>(ReadU32(bytes, 18));
    const auto storedHeight = static_cast<std::int32_t>(ReadU32(bytes, 22));
    const unsigned planes = ReadU16(bytes, 26);
    const unsigned bitsPerPixel = ReadU16(bytes, 28);
    const std::uint32_t compression = ReadU32(bytes, 30);
    const std::uint32_t coloursUsed = ReadU32(bytes, 46);

    // Later header versions (V4, V5) extend the 40-byte one and keep its fields.
    if (infoSize < kInfoHeaderSize || infoSize > bytes.size() - kFileHeaderSize || planes != 1) {
        // Reached when the info header claims fewer than 40 bytes, more than the file holds after
        // the file header, or a plane count other than 1.
        error = "BMP: unsupported or corrupt header";
        return std::nullopt;
    }
    const bool paletted = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
    if (compression != kUncompressed || !(paletted || bitsPerPixel == 24 || bitsPerPixel == 32)) {
        error = "BMP: only uncompressed 1-, 4-, 8-, 24- and 32-bit images are supported";
        return std::nullopt;
    }
    // A negative height stores the rows top-down.
    const bool topDown = storedHeight < 0;
    // The negation is done in long long, because negating INT32_MIN overflows a 32-bit int.
    const long long height = topDown ? -static_cast<long long>(storedHeight) : storedHeight;
    // Output is always 3-byte RGB, whatever the source depth; a width or height of zero or less is
    // refused here, so the later size_t casts see only positive values.
    const std::optional<std::size_t> size = DecodedPixelBytes(width, height, 3, maxPixels);
    if (!size) {
        // With both sides positive, the refusal comes from the size bound, and the message ends
        // with kTooLargeReason so that callers can tell it apart.
        error = width > 0 && height > 0 ? std::string("BMP: ") + kTooLargeReason : "BMP: image size out of range";
        return std::nullopt;
    }

    const std::size_t paletteAt = kFileHeaderSize + infoSize;
    // A colour count of 0 means a full palette: for 8 bits, 256 entries of 4 bytes each.
    const std::size_t paletteEntries = !paletted ? 0 : coloursUsed ? coloursUsed : std::size_t{1} << bitsPerPixel;
    const std::size_t rowSize = RowSize(static_cast<std::size_t>(width), bitsPerPixel);
    // pixelOffset is checked against the file size before bytes.size() - pixelOffset is taken, so
    // that subtraction cannot wrap.
    if (paletteEntries > (std::size_t{1} << bitsPerPixel) || paletteAt + 4 * paletteEntries > bytes.size() ||
        pixelOffset < paletteAt + 4 * paletteEntries || pixelOffset > bytes.size() ||
        rowSize * static_cast<std::size_t>(height) > bytes.size() - pixelOffset) {
        error = "BMP: the file is truncated or its offsets are corrupt";
        return std::nullopt;
    }

    Image image{width, static_cast<int>(height), {}};
    std::uint8_t* out = ResizeBuffer(&image.rgb, *size);
    if (!out) {
        error = "BMP: out of memory";
        return std::nullopt;
    }
    // The mask keeps one index, for example 0xF at 4 bits.
    const unsigned indexMask = paletted ? (1u << bitsPerPixel) - 1 : 0;
    for (long long y = 0; y < height; ++y) {
        // Bottom-up files store the picture's top row last.
        const long long storedRow = topDown ? y : height - 1 - y;
        const std::uint8_t* row = bytes.data() + pixelOffset + storedRow * rowSize;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* bgr;
            if (paletted) {
                const std::size_t bit = static_cast<std::size_t>(x) * bitsPerPixel;
                // Indices are packed from the high bits down: at 4 bits, x = 0 shifts by 4 (the
                // high nibble) and x = 1 by 0; at 1 bit, x = 3 shifts by 4.
                const unsigned index = (row[bit / 8] >> (8 - bitsPerPixel - bit % 8)) & indexMask;
                // An index can still exceed a short palette that coloursUsed declares.
                if (index >= paletteEntries) {
                    error = "BMP: pixel refers to a colour beyond the palette";
                    return std::nullopt;
                }
                // Each palette entry is blue, green, red, then one unused byte.
                bgr = bytes.data() + paletteAt + 4 * index;
            } else {
                // Pixels are stored as blue, green, red; at 32 bits the step is 4, so the fourth
                // byte is skipped.
                bgr = row + static_cast<std::size_t>(x) * (bitsPerPixel / 8);
            }
            *out++ = bgr[2];
            *out++ = bgr[1];
            *out++ = bgr[0];
        }
    }
    return image;
}

std::optional<Bytes> EncodeBmp(const Image& image, std::string& error) {
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t rowSize = RowSize(width, 24);
    // A 2 x 2 image gives rows of 8 bytes and a file of 54 + 16 = 70 bytes.
    const std::size_t fileSize = kFileHeaderSize + kInfoHeaderSize + rowSize * image.height;
    Bytes out;
    // Zero: reserved words, unused fields and row padding.
    std::uint8_t* header = ResizeBuffer(&out, fileSize);
    if (!header) {
        error = "BMP: out of memory";
        return std::nullopt;
    }
    header[0] = 'B';
    header[1] = 'M';
    PutU32(header + 2, static_cast<std::uint32_t>(fileSize));
    // Pixels start right after the headers, since there is no palette.
    PutU32(header + 10, kFileHeaderSize + kInfoHeaderSize);
    PutU32(header + 14, kInfoHeaderSize);
    PutU32(header + 18, static_cast<std::uint32_t>(image.width));
    // A positive height declares bottom-up rows, matching where the loop below places them.
    PutU32(header + 22, static_cast<std::uint32_t>(image.height));
    PutU16(header + 26, 1);   // planes
    PutU16(header + 28, 24);  // bits per pixel
    // Compression, image size, resolutions and colour counts stay 0.

    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.rgb.data() + 3 * width * y;
        // Image row y goes to stored row height - 1 - y, and its padding keeps the zeros from the
        // resize.
        std::uint8_t* row = out.data() + kFileHeaderSize + kInfoHeaderSize + rowSize * (image.height - 1 - y);
        for (std::size_t x = 0; x < width; ++x, in += 3, row += 3) {
            row[0] = in[2];
            row[1] = in[1];
            row[2] = in[0];
        }
    }
    return out;
}

}  // namespace picture::codec
