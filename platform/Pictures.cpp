/*
 * Turns picture bytes into one common form: 32-bit premultiplied ARGB pixels, top row first, with
 * no padding between rows. LoadFromBytes picks the decoder by the leading bytes, not by a file
 * name, and the decoder fills a fresh TPicture. An icon is a container: DecodeIco chooses one
 * frame and hands it to the PNG or the bitmap decoder. Data that cannot be decoded raises
 * EInvalidGraphic. SaveToPngFile and CroppedToContent rely on the common form and copy whole rows
 * at a time.
 */
#include "platform/Pictures.h"

#include <cairo.h>
#include <jpeglib.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform {

namespace {

// The largest side and area a picture may have: a file that claims more is refused before any memory
// is taken for it.
constexpr std::int64_t kMaxPictureSide = 1 << 15;
// 67,108,864 pixels, or 256 MiB at four bytes each; a picture 32768 wide may be 2048 high.
constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 26;

// The sides are tested before the area, so the product is at most 2^30 when it is computed.
void CheckPictureSize(std::int64_t w, std::int64_t h) {
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
        throw EInvalidGraphic("Bitmap image is not valid");
}

// The arguments must lie in 0 to 255, as nothing masks them before the shifts. The division drops
// the fraction: a = 128 and r = 200 store 100.
std::uint32_t Argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    // Premultiplied, as cairo's ARGB32 surfaces hold colours.
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Reads up to four bytes, lowest first, by walking back from the last one: 42 4D gives 0x4D42. The
// bounds test makes a header that is cut short raise an exception. The unsigned char cast keeps
// bytes above 127 from being sign-extended.
std::uint32_t ReadLe(const std::string& s, size_t at, int bytes) {
    if (at + bytes > s.size()) throw EInvalidGraphic("Bitmap image is not valid");
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A text shorter than the signature compares as different, but `at` beyond the end would make
// compare throw, so DecodeIco checks its offset first.
bool IsPng(const std::string& b, size_t at = 0) {
    return b.compare(at, 8, "\x89PNG\r\n\x1a\n") == 0;
}

// ---- JPEG through libjpeg, errors leaving the decoder by longjmp (no exception crosses the C code)

struct JpegErrors {
    // Must stay the first member: JpegErrorExit casts libjpeg's pointer to it back to the whole
    // structure.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    int code = 0;
};

// libjpeg does not allow this handler to return. The code is saved before the jump because
// DecodeJpeg puts it into the exception text.
void JpegErrorExit(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegErrors*>(info->err);
    e->code = e->mgr.msg_code;
    std::longjmp(e->jump, 1);
}

// The decoder's state lives on the heap: nothing the jump skips over changes after setjmp.
struct JpegContext {
    jpeg_decompress_struct info;
    JpegErrors err;
    std::vector<unsigned char> row;
};

void DecodeJpeg(const std::string& bytes, TPicture& p) {
    const auto ctx = std::make_unique<JpegContext>();
    jpeg_decompress_struct& info = ctx->info;
    info.err = jpeg_std_error(&ctx->err.mgr);
    ctx->err.mgr.error_exit = JpegErrorExit;
    // libjpeg's default handler prints to stderr; this one keeps warnings silent.
    ctx->err.mgr.output_message = [](j_common_ptr) {};
    // Set before the first decoder call, so that an error in any of them lands here. The exception
    // is thrown after the jump, when no C frame is left on the stack.
    if (setjmp(ctx->err.jump)) {
        jpeg_destroy_decompress(&ctx->info);
        throw EInvalidGraphic("JPEG error #" + std::to_string(ctx->err.code));
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Must come after jpeg_read_header, which sets the default, and before the decoder starts. It
    // gives grey files three bytes per pixel too, as the x * 3 indexing below expects.
    info.out_color_space = JCS_RGB;
    // CheckPictureSize is not used here because the decoder has to be destroyed before the throw.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxPictureSide ||
        info.image_height > kMaxPictureSide ||
        static_cast<std::int64_t>(info.image_width) * info.image_height > kMaxPicturePixels) {
        jpeg_destroy_decompress(&info);
        throw EInvalidGraphic("JPEG error #0");
    }
    jpeg_start_decompress(&info);
    p.Width = static_cast<int>(info.output_width);
    p.Height = static_cast<int>(info.output_height);
    p.Pixels.assign(static_cast<size_t>(p.Width) * p.Height, 0);
    ctx->row.resize(static_cast<size_t>(p.Width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        unsigned char* rows[1] = {ctx->row.data()};
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const size_t y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        const unsigned char* row = ctx->row.data();
        for (int x = 0; x < p.Width; ++x)
            p.Pixels[y * p.Width + x] = Argb(255, row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Reached only after a complete decode; the pixels and the original bytes then show the same
    // picture.
    p.JpegBytes = bytes;
}

// ---- PNG through cairo

struct PngSource {
    const std::string* bytes;
    size_t at;
};

void DecodePng(const std::string& bytes, size_t from, size_t to, TPicture& p) {
    PngSource src{&bytes, from};
    struct Reader {
        static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
            auto* s = static_cast<PngSource*>(closure);
            // cairo expects exactly the requested length, so a request past the end is an error,
            // not a short read.
            if (s->at + length > s->bytes->size()) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, s->bytes->data() + s->at, length);
            s->at += length;
            return CAIRO_STATUS_SUCCESS;
        }
    };
    (void)to;
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(&Reader::Read, &src);
    // cairo reports failure through the status of the surface, not a null pointer, and such a
    // surface may be destroyed like any other.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        throw EInvalidGraphic("PNG image is not valid");
    }
    p.Width = cairo_image_surface_get_width(s);
    p.Height = cairo_image_surface_get_height(s);
    const cairo_format_t f = cairo_image_surface_get_format(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    p.Pixels.resize(static_cast<size_t>(p.Width) * p.Height);
    for (int y = 0; y < p.Height; ++y) {
        // cairo may pad its rows, so the source row is found by stride and the target row by
        // width.
        const auto* line = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        // RGB24 leaves the top byte undefined, so it is set to opaque. ARGB32 is premultiplied
        // already and is copied as it is.
        for (int x = 0; x < p.Width; ++x)
            p.Pixels[static_cast<size_t>(y) * p.Width + x] =
                f == CAIRO_FORMAT_RGB24 ? line[x] | 0xFF000000u : line[x];
    }
    cairo_surface_destroy(s);
}

// ---- BMP: a device-independent bitmap at `dib` (its info header), pixels at `bits`; in an icon frame
// the height counts the colour rows and the mask rows.

void DecodeDib(const std::string& b, size_t dib, size_t bits, bool iconFrame, TPicture& p) {
    const std::uint32_t headerSize = ReadLe(b, dib, 4);
    // The fields read below lie in the first 40 bytes; longer headers begin with the same layout,
    // the old 12-byte one does not.
    if (headerSize < 40) throw EInvalidGraphic("Bitmap image is not valid");
    const auto width = static_cast<std::int32_t>(ReadLe(b, dib + 4, 4));
    auto height = static_cast<std::int32_t>(ReadLe(b, dib + 8, 4));
    const unsigned bpp = ReadLe(b, dib + 14, 2);
    const std::uint32_t compression = ReadLe(b, dib + 16, 4);
    std::uint32_t colours = ReadLe(b, dib + 32, 4);
    // A positive height means the bottom row comes first in the file, a negative one the top row;
    // the sign is noted before it is removed.
    const bool bottomUp = height > 0;
    // This value has no positive counterpart in 32 bits, so negating it would overflow.
    if (height == INT32_MIN) throw EInvalidGraphic("Bitmap image is not valid");
    if (height < 0) height = -height;
    // A frame 32 pixels high states 64.
    if (iconFrame) height /= 2;
    CheckPictureSize(width, height);
    if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32))
        throw EInvalidGraphic("Bitmap image is not valid");
    if (compression != 0 && !(compression == 3 && bpp == 32))
        throw EInvalidGraphic("Bitmap image is not valid");
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        // Zero stands for the full palette, 256 entries at 8 bits; larger counts are cut to that
        // size.
        if (colours == 0 || colours > (1u << bpp)) colours = 1u << bpp;
        const size_t at = dib + headerSize;
        for (std::uint32_t i = 0; i < colours; ++i) {
            // Entries are stored as blue, green, red and a spare byte, so red ends up in bits 16
            // to 23. The spare byte is ignored.
            const std::uint32_t c = ReadLe(b, at + i * 4, 4);
            palette.push_back(Argb(255, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        }
        // An icon frame has no file header to give the pixel offset, so the pixels are taken to
        // follow the palette directly.
        if (iconFrame) bits = at + colours * 4;
    } else if (iconFrame) {
        // With compression 3, three 4-byte colour masks stand between the header and the pixels.
        bits = dib + headerSize + (compression == 3 ? 12 : 0);
    }
    // Rows fill whole 4-byte units: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 * 4
    // gives 16 bytes.
    const size_t stride = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
    const size_t maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
    const size_t maskAt = bits + stride * height;
    // This one test covers the colour rows, so the loops below read them without further checks.
    if (bits + stride * height > b.size()) throw EInvalidGraphic("Bitmap image is not valid");
    // A frame whose mask is cut off is still accepted and shown without it.
    const bool hasMask = iconFrame && maskAt + maskStride * height <= b.size();
    p.Width = width;
    p.Height = height;
    p.Pixels.assign(static_cast<size_t>(width) * height, 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // With three rows stored bottom up, y = 0 reads file row 2.
        const size_t fileRow = bottomUp ? height - 1 - y : y;
        const auto* row = reinterpret_cast<const unsigned char*>(b.data() + bits + fileRow * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t px;
            if (bpp == 32) {
                const unsigned a = row[x * 4 + 3];
                anyAlpha = anyAlpha || a != 0;
                px = Argb(a, row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
            } else if (bpp == 24) {
                px = Argb(255, row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
            } else {
                const unsigned bitsAt = static_cast<unsigned>(x) * bpp;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const unsigned index = (row[bitsAt / 8] >> (8 - bpp - bitsAt % 8)) & ((1u << bpp) - 1);
                // A short palette may not cover an index that the pixels use; such a pixel becomes
                // black.
                px = index < palette.size() ? palette[index] : Argb(255, 0, 0, 0);
            }
            p.Pixels[static_cast<size_t>(y) * width + x] = px;
        }
    }
    if (bpp == 32 && !anyAlpha)  // a 32-bit bitmap without alpha values is opaque
        for (auto& px : p.Pixels) px |= 0xFF000000u;
    // Alpha values in the frame itself take precedence over the mask. Otherwise a set mask bit
    // makes its pixel fully transparent.
    if (hasMask && (bpp < 32 || !anyAlpha))
        for (int y = 0; y < height; ++y) {
            const size_t fileRow = bottomUp ? height - 1 - y : y;
            const auto* row =
                reinterpret_cast<const unsigned char*>(b.data() + maskAt + fileRow * maskStride);
            for (int x = 0; x < width; ++x)
                if ((row[x / 8] >> (7 - x % 8)) & 1) p.Pixels[static_cast<size_t>(y) * width + x] = 0;
        }
}

// Picks the frame with the largest stated area from the 16-byte entries after the 6-byte header;
// of equal ones the first wins.
void DecodeIco(const std::string& b, TPicture& p) {
    const unsigned count = ReadLe(b, 4, 2);
    if (count == 0) throw EInvalidGraphic("Icon image is not valid");
    size_t best = 0;
    unsigned bestArea = 0;
    for (unsigned i = 0; i < count; ++i) {
        const size_t e = 6 + i * 16;
        unsigned w = ReadLe(b, e, 1), h = ReadLe(b, e + 1, 1);
        // A side of 256 does not fit in one byte and is stored as 0. The area is therefore at
        // least 1, and the first entry always replaces the starting value of `best`.
        w = w ? w : 256;
        h = h ? h : 256;
        if (w * h > bestArea) {
            bestArea = w * h;
            best = e;
        }
    }
    const std::uint32_t size = ReadLe(b, best + 8, 4), offset = ReadLe(b, best + 12, 4);
    // Subtracting after the offset test avoids the sum offset + size, which could wrap in 32 bits.
    if (offset >= b.size() || size > b.size() - offset) throw EInvalidGraphic("Icon image is not valid");
    if (IsPng(b, offset))
        DecodePng(b, offset, offset + size, p);
    else
        DecodeDib(b, offset, 0, true, p);
}

}  // namespace

std::shared_ptr<const TPicture> TPicture::LoadFromFile(const std::string& path) {
    return LoadFromBytes(ReadFileBytes(path));
}

std::shared_ptr<const TPicture> TPicture::LoadFromBytes(const std::string& bytes) {
    auto p = std::make_shared<TPicture>();
    // The length tests let a very short text reach the "no known kind" error instead of failing
    // inside ReadLe. The icon test comes last, as its signature is just the numbers 0 and 1.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) {
        p->Kind = TPictureKind::Jpeg;
        DecodeJpeg(bytes, *p);
    } else if (IsPng(bytes)) {
        p->Kind = TPictureKind::Png;
        DecodePng(bytes, 0, bytes.size(), *p);
    } else if (bytes.size() >= 14 && bytes.compare(0, 2, "BM") == 0) {
        p->Kind = TPictureKind::Bmp;
        // The info header follows the 14-byte file header, whose field at byte 10 holds the offset
        // of the pixels.
        DecodeDib(bytes, 14, ReadLe(bytes, 10, 4), false, *p);
    } else if (bytes.size() >= 6 && ReadLe(bytes, 0, 2) == 0 && ReadLe(bytes, 2, 2) == 1) {
        p->Kind = TPictureKind::Ico;
        DecodeIco(bytes, *p);
    } else {
        throw EInvalidGraphic("The picture file is of no known kind");
    }
    return p;
}

void TPicture::SaveToPngFile(const std::string& path) const {
    // Also refuses an empty picture, before cairo is asked for a surface.
    CheckPictureSize(Width, Height);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, Width);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        throw EInOutError("Cannot write " + path + ": no memory for the picture");
    }
    // cairo requires a flush before its pixels are written directly and mark_dirty afterwards, or
    // it may work from stale contents.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < Height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, Pixels.data() + static_cast<size_t>(y) * Width,
                    static_cast<size_t>(Width) * 4);
    cairo_surface_mark_dirty(s);
    const cairo_status_t st = cairo_surface_write_to_png(s, NativePath(path).c_str());
    // Destroyed before the status is tested, so success and failure both release it.
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS)
        throw EInOutError("Cannot write " + path + ": " + cairo_status_to_string(st));
}

std::shared_ptr<const TPicture> TPicture::CroppedToContent() const {
    // The bounds start inside out, so the first content pixel sets all four; `right` still at -1
    // means none was found.
    int left = Width, top = Height, right = -1, bottom = -1;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::uint32_t px = Pixels[static_cast<size_t>(y) * Width + x];
            // Fully transparent and opaque white pixels count as margin; 0xFFFEFEFE is already
            // content.
            if ((px >> 24) == 0 || px == 0xFFFFFFFFu) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    auto p = std::make_shared<TPicture>(*this);
    // A picture without content comes back as a full copy, with its kind and JPEG bytes.
    if (right < 0) return p;
    p->Kind = TPictureKind::Png;
    // The stored JPEG would still show the uncropped picture.
    p->JpegBytes.clear();
    // Both bounds are inclusive: left 3 and right 7 give a width of 5.
    p->Width = right - left + 1;
    p->Height = bottom - top + 1;
    p->Pixels.resize(static_cast<size_t>(p->Width) * p->Height);
    // Rows are read from this picture, not from the copy being overwritten, so source and target
    // cannot overlap.
    for (int y = 0; y < p->Height; ++y)
        std::memcpy(p->Pixels.data() + static_cast<size_t>(y) * p->Width,
                    Pixels.data() + static_cast<size_t>(y + top) * Width + left,
                    static_cast<size_t>(p->Width) * 4);
    return p;
}

}  // namespace platform
