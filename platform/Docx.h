#pragma once
// Writing Word documents in the DOCX package format (Office Open XML): paragraphs of styled runs,
// pictures and page breaks on pages of one size. The package is written with libzip.
#include <string>
#include <vector>

#include "platform/Colors.h"

namespace platform {

struct TDocxRun {
    std::string Text;  // UTF-8; tabs and line ends become Word's tabs and breaks
    std::string FontName;
    double FontSize = 10;  // points
    TFontStyles Style = 0;
    TColor Color = clBlack;
};

class TDocxWriter {
public:
    // Page size in points (A4 unless set).
    void SetPageSize(double width, double height);
    void AddParagraph(const std::vector<TDocxRun>& runs);
    // A picture (the bytes of a PNG or JPEG file, `extension` ".png" or ".jpg") in a paragraph of its own.
    void AddPicture(const std::string& bytes, const std::string& extension, double width, double height);
    void AddPageBreak();
    // Writes (or replaces) the package. Raises EInOutError when it cannot be written.
    void SaveToFile(const std::string& path) const;

private:
    struct Media {
        std::string name, bytes;
    };
    std::string body_;
    std::vector<Media> media_;
    double width_ = 595.3, height_ = 841.9;
};

}  // namespace platform
