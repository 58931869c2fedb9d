#pragma once
// Pictures loaded from files for drawing on a canvas: JPEG, PNG, BMP and ICO.
//
// A picture holds its pixels (32-bit premultiplied ARGB, the form cairo draws) and, for JPEG, the file's
// bytes as they are, so that a PDF embeds the JPEG unchanged instead of re-encoding it. The kind follows
// the file's content, not its extension. BMP files may be uncompressed 1-, 4-, 8-, 24- or 32-bit; an ICO
// file gives its largest frame, held as a BMP or a PNG image.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace platform {

// A picture file whose content cannot be decoded.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

enum class TPictureKind { Jpeg, Png, Bmp, Ico };

class TPicture {
public:
    // Raises EInOutError when the file cannot be read and EInvalidGraphic ("Bitmap image is not valid",
    // "JPEG error #n", ...) when its content is no picture of a known kind.
    static std::shared_ptr<const TPicture> LoadFromFile(const std::string& path);
    static std::shared_ptr<const TPicture> LoadFromBytes(const std::string& bytes);

    // Writes the pixels as a PNG file; raises EInOutError when the file cannot be written.
    void SaveToPngFile(const std::string& path) const;
    // The smallest part that holds every pixel that is neither transparent nor white; the whole picture
    // when there is none.
    std::shared_ptr<const TPicture> CroppedToContent() const;

    TPictureKind Kind = TPictureKind::Bmp;
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;  // Width * Height, row by row from the top
    std::string JpegBytes;              // JPEG only: the file's bytes
};

}  // namespace platform
