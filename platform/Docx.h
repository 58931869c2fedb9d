#pragma once
// Writing Word documents in the DOCX package format (Office Open XML): paragraphs of styled runs,
// pictures and page breaks on pages of one size, and boxes and pictures at fixed places of a page (text
// frames and anchored drawings, measured from the page's top left corner). The package is written with
// libzip.
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Colors.h"

namespace platform {

struct TDocxRun {
    std::string Text;  // UTF-8; tabs and line ends become Word's tabs and breaks
    std::string FontName;
    double FontSize = 10;  // points
    TFontStyles Style = 0;
    TColor Color = clBlack;
};

// A box of text at a fixed place of its page (points from the page's top left corner), its edges and fill.
struct TDocxBox {
    double X = 0, Y = 0, W = 0, H = 0;
    TTextAlign Align = TTextAlign::Left;
    bool Justify = false;
    double Inset = 0;    // the text's distance from the left and right edges
    double TextTop = 0;  // the text's distance below the top
    bool Left = false, Top = false, Right = false, Bottom = false;  // the edges drawn
    TColor EdgeColor = clBlack;
    double EdgeWidth = 0.75;
    TColor Fill = clNone;  // behind the text
};

class TDocxWriter {
public:
    // Page size in points (A4 unless set).
    void SetPageSize(double width, double height);
    void AddParagraph(const std::vector<TDocxRun>& runs);
    // A picture (the bytes of a PNG or JPEG file, `extension` ".png" or ".jpg") in a paragraph of its own.
    void AddPicture(const std::string& bytes, const std::string& extension, double width, double height);
    // The runs in a box of the page begun last (a box whose runs are empty draws only its edges: a rule).
    void AddBox(const TDocxBox& box, const std::vector<TDocxRun>& runs);
    // A picture at a fixed place of the page begun last.
    void AddPictureAt(const std::string& bytes, const std::string& extension, double x, double y,
                      double width, double height);
    void AddPageBreak();
    // Writes (or replaces) the package. Raises EInOutError when it cannot be written.
    void SaveToFile(const std::string& path) const;

private:
    struct Media {
        std::string name, bytes;
    };
    // The media entry and relationship of a picture; answers its number.
    size_t AddMedia(const std::string& bytes, const std::string& extension);
    // The picture element of a drawing (inline or anchored) of picture n.
    static std::string PictureXml(size_t n, const std::string& name, const std::string& cx,
                                  const std::string& cy);
    std::string body_;
    std::vector<Media> media_;
    double width_ = 595.3, height_ = 841.9;
};

}  // namespace platform
