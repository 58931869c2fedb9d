#pragma once
// The drawing layer of the document generators: pages in points (1/72 inch, y downwards) with texts,
// labels, rectangles, lines and pictures.
//
// Back ends: a PDF file, PNG pages at a chosen resolution, and a recording canvas with fixed metrics that
// lists every call (tests, and the benchmark that replays the calls through cairo and pango directly).
// The PDF and PNG canvases draw with cairo and pango. Their fonts come from a private font configuration
// holding only the Liberation and DejaVu fonts, so that widths and wraps are the same on every machine;
// it is never made the process's configuration. Each thread draws with a configuration and font map of its
// own, so canvases on different threads work side by side; one canvas is used by one thread.
//
// Font names: "Arial" and "fnArial" draw in Liberation Sans, "Times Roman", "Times New Roman" and
// "fnTimesRoman" in Liberation Serif, "Courier New", "Courier" and "fnFixedWidth" in Liberation Mono (each
// metric-compatible with the font it stands for); any other name in Liberation Sans. Characters that a
// face lacks come from DejaVu. Fonts are embedded in a PDF as subsets.
#include <memory>
#include <string>
#include <vector>

#include "platform/Colors.h"
#include "platform/Grid.h"
#include "platform/Pictures.h"

namespace platform {

enum class TTextAlign { Left, Right, Center };
// Line styles of rectangles and lines, in the order of the pen-style ordinals 0 to 5.
enum class TPenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear };

struct TCanvasFont {
    std::string Name = "Arial";
    double Size = 10;  // points
    TFontStyles Style = 0;
    TColor Color = clBlack;
    bool operator==(const TCanvasFont&) const = default;
};

// The font family a canvas font name is drawn in.
std::string CanvasFontFamily(const std::string& name);

class TCanvas : public TTextMeasurer {
public:
    ~TCanvas() override = default;

    // Starts a page of the given size in points; a page in progress ends first.
    virtual void NewPage(double width, double height) = 0;
    virtual void SetFont(const TCanvasFont& font) = 0;
    const TCanvasFont& Font() const { return font_; }

    // Text in a box: lines break at line ends ("\r\n", "\r", "\n") and, with wordWrap, at word bounds to
    // the box's width; lines are aligned in the box.
    virtual void TextRect(double x, double y, double width, double height, const std::string& text,
                          TTextAlign align, bool wordWrap) = 0;
    // One line aligned in the box (line ends drawn as blanks).
    virtual void Label(double x, double y, double width, double height, const std::string& text,
                       TTextAlign align) = 0;
    // The outline of a rectangle; a line width of 0 or less draws a hairline of half a point.
    virtual void Rectangle(double x, double y, double width, double height, TColor color, double lineWidth,
                           TPenStyle style) = 0;
    virtual void Line(double x1, double y1, double x2, double y2, TColor color, double lineWidth,
                      TPenStyle style) = 0;
    // The rectangle filled with the colour; clNone fills nothing. A canvas that cannot fill draws nothing.
    virtual void FillRect(double x, double y, double width, double height, TColor color) {
        (void)x, (void)y, (void)width, (void)height, (void)color;
    }
    // The picture scaled into the box.
    virtual void Picture(double x, double y, double width, double height,
                         const std::shared_ptr<const TPicture>& picture) = 0;
    // Ends the last page and the document (the PDF file is complete after this).
    virtual void Finish() = 0;

    // Measures in points in the current font.
    virtual double TextWidthPt(const std::string& text) const = 0;
    virtual double LineHeightPt() const = 0;

    // TTextMeasurer: pixels at the font's resolution.
    int TextWidth(const std::string& text, const TFont& font) const override;
    int LineHeight(const TFont& font) const override;

protected:
    TCanvasFont font_;

private:
    // Measures of a TFont in points, on a canvas of the same kind.
    virtual double MeasureWidth(const std::string& text, const TCanvasFont& font) const = 0;
    virtual double MeasureLineHeight(const TCanvasFont& font) const = 0;
};

// The picture as file bytes for documents that embed pictures: a JPEG's own bytes (extension ".jpg"),
// anything else encoded as PNG (".png").
std::string PictureFileBytes(const TPicture& picture, std::string& extension);

// A canvas that writes a PDF file.
std::unique_ptr<TCanvas> NewPdfCanvas(const std::string& path);
// A canvas that writes each page to pathPrefix + page number (from 1) + ".png" at dpi dots per inch, white
// background.
std::unique_ptr<TCanvas> NewPngCanvas(const std::string& pathPrefix, double dpi);

// One call made on a recording canvas.
enum class TCanvasCallKind { Page, Font, Text, Label, Rectangle, Line, Picture, Finish, Fill };
struct TCanvasCall {
    TCanvasCallKind Kind = TCanvasCallKind::Page;
    double X = 0, Y = 0, W = 0, H = 0;  // a line runs from (X, Y) to (W, H)
    std::string Text;
    TCanvasFont FontValue;
    TTextAlign Align = TTextAlign::Left;
    bool Wrap = false;
    TColor Color = clBlack;
    double LineWidth = 0;
    TPenStyle Style = TPenStyle::Solid;
    std::shared_ptr<const TPicture> PictureValue;

    // One line: "page 596x842", "font Arial 10 b clBlack", "text 32,40 80x12 left wrap abc", ...
    std::string ToString() const;
};

// Lists every call; measures with fixed metrics: a character is half the font size wide, a line 1.2 times
// the font size high.
class TRecordingCanvas : public TCanvas {
public:
    void NewPage(double width, double height) override;
    void SetFont(const TCanvasFont& font) override;
    void TextRect(double x, double y, double width, double height, const std::string& text, TTextAlign align,
                  bool wordWrap) override;
    void Label(double x, double y, double width, double height, const std::string& text,
               TTextAlign align) override;
    void Rectangle(double x, double y, double width, double height, TColor color, double lineWidth,
                   TPenStyle style) override;
    void Line(double x1, double y1, double x2, double y2, TColor color, double lineWidth,
              TPenStyle style) override;
    void FillRect(double x, double y, double width, double height, TColor color) override;
    void Picture(double x, double y, double width, double height,
                 const std::shared_ptr<const TPicture>& picture) override;
    void Finish() override;
    double TextWidthPt(const std::string& text) const override { return MeasureWidth(text, font_); }
    double LineHeightPt() const override { return MeasureLineHeight(font_); }

    const std::vector<TCanvasCall>& Calls() const { return calls_; }
    // Every call's ToString, one a line.
    std::string Listing() const;

private:
    double MeasureWidth(const std::string& text, const TCanvasFont& font) const override;
    double MeasureLineHeight(const TCanvasFont& font) const override;
    TCanvasCall& Add(TCanvasCallKind kind, double x, double y, double w, double h);
    std::vector<TCanvasCall> calls_;
};

}  // namespace platform
