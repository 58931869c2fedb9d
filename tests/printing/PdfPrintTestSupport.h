#pragma once
// The PDF print-format renderer in tests: a renderer on the record store's test form, canvases that keep
// what they were given, small pictures written on the fly, and the poppler tools that read the PDFs.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Files.h"
#include "platform/Pictures.h"
#include "platform/Strings.h"
#include "printing/uPDFPrint.h"

namespace pdftest {

inline std::string Fixture(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/printing/" + name;
}

// The standard output of a command (the tests' own file names, quoted).
inline std::string Capture(const std::string& command) {
    std::string out;
    FILE* f = ::popen(command.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
    return out;
}

inline std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

inline std::string PdfText(const std::string& pdf) {
    return Capture("pdftotext -layout " + Quoted(pdf) + " -");
}

inline std::string PdfInfo(const std::string& pdf) {
    return Capture("pdfinfo " + Quoted(pdf));
}

// The value of a field of pdfinfo's report ("Pages", "Page size").
inline std::string InfoField(const std::string& info, const std::string& field) {
    const size_t at = info.find(field + ":");
    if (at == std::string::npos) return {};
    size_t from = info.find_first_not_of(' ', at + field.size() + 1);
    return info.substr(from, info.find('\n', from) - from);
}

// One word of a PDF page as pdftotext -bbox places it: points from the page's top left corner.
struct PdfWord {
    int page = 0;  // from 1
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
struct PdfLayout {
    std::vector<double> pageHeights;  // one per page, points
    std::vector<PdfWord> words;       // in the order pdftotext reads them
    // The words of one page.
    std::vector<PdfWord> OnPage(int page) const {
        std::vector<PdfWord> out;
        for (const PdfWord& w : words)
            if (w.page == page) out.push_back(w);
        return out;
    }
};

// The pages and words of a PDF read back through pdftotext -bbox (its XHTML listing).
inline PdfLayout PdfWords(const std::string& pdf) {
    PdfLayout out;
    const std::string html = Capture("pdftotext -bbox " + Quoted(pdf) + " -");
    auto number = [](const std::string& tag, const std::string& name) {
        const size_t at = tag.find(" " + name + "=\"");
        return at == std::string::npos ? 0.0 : std::stod(tag.substr(at + name.size() + 3));
    };
    size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
        const size_t end = html.find('>', at);
        if (end == std::string::npos) break;
        const std::string tag = html.substr(at, end - at + 1);
        if (platform::StartsStr("<page ", tag)) {
            out.pageHeights.push_back(number(tag, "height"));
        } else if (platform::StartsStr("<word ", tag)) {
            const size_t close = html.find("</word>", end);
            PdfWord w;
            w.page = static_cast<int>(out.pageHeights.size());
            w.text = html.substr(end + 1, close - end - 1);
            w.xMin = number(tag, "xMin");
            w.yMin = number(tag, "yMin");
            w.xMax = number(tag, "xMax");
            w.yMax = number(tag, "yMax");
            out.words.push_back(w);
        }
        at = end + 1;
    }
    return out;
}

// The lines of a listing that begin with `head`.
inline std::vector<std::string> ListingLines(const std::string& listing, const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& l : platform::SplitString(listing, "\n"))
        if (platform::StartsStr(head, l)) out.push_back(l);
    return out;
}

// A recording canvas whose listing is kept in `listing` when the document ends.
class KeptRecording : public platform::TRecordingCanvas {
public:
    explicit KeptRecording(std::string& listing) : listing_(&listing) {}
    void Finish() override {
        TRecordingCanvas::Finish();
        *listing_ = Listing();
    }

private:
    std::string* listing_;
};

inline void RecordInto(TPDFPrint& p, std::string& listing) {
    p.NewCanvas = [&listing](const std::string&) { return std::make_unique<KeptRecording>(listing); };
}

// A JPEG of one colour, written with libjpeg.
inline std::string SolidJpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
    while (c.next_scanline < c.image_height) {
        unsigned char* rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// A PNG of one colour.
inline std::string SolidPng(int width, int height, std::uint32_t argb, const std::string& work) {
    platform::TPicture p;
    p.Width = width;
    p.Height = height;
    p.Pixels.assign(static_cast<size_t>(width) * height, argb);
    p.SaveToPngFile(work);
    return platform::ReadFileBytes(work);
}

// An icon file holding one PNG frame.
inline std::string PngIcon(const std::string& png, int width, int height) {
    auto le = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    return le(0, 2) + le(1, 2) + le(1, 2) + static_cast<char>(width) + static_cast<char>(height) + le(0, 2) +
           le(1, 2) + le(32, 2) + le(static_cast<std::uint32_t>(png.size()), 4) + le(22, 4) + png;
}

// An uncompressed 24-bit bitmap of one colour.
inline std::string SolidBmp(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    auto le = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string pixels;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
        row.resize(static_cast<size_t>(stride), '\0');
        pixels += row;
    }
    return "BM" + le(static_cast<std::uint32_t>(54 + pixels.size()), 4) + le(0, 4) + le(54, 4) + le(40, 4) +
           le(width, 4) + le(height, 4) + le(1, 2) + le(24, 2) + le(0, 4) +
           le(static_cast<std::uint32_t>(pixels.size()), 4) + le(2835, 4) + le(2835, 4) + le(0, 4) +
           le(0, 4) + pixels;
}

// The images pdfimages lists: "page type widthxheight enc" each.
inline std::vector<std::string> PdfImages(const std::string& pdf) {
    std::vector<std::string> out;
    const std::string list = Capture("pdfimages -list " + Quoted(pdf));
    size_t line = 0;
    for (const std::string& l : platform::SplitString(list, "\n")) {
        if (line++ < 2 || platform::Trim(l).empty()) continue;
        std::vector<std::string> w;
        for (const std::string& x : platform::SplitString(platform::Trim(l), " "))
            if (!x.empty()) w.push_back(x);
        if (w.size() > 8) out.push_back(w[0] + " " + w[2] + " " + w[3] + "x" + w[4] + " " + w[8]);
    }
    return out;
}

// The RGB of pixels of a PNG file (cairo reads it, once).
struct Rgb {
    int r, g, b;
};
class PngImage {
public:
    explicit PngImage(const std::string& png) : p_(platform::TPicture::LoadFromFile(png)) {}
    Rgb Pixel(int x, int y) const {
        const std::uint32_t v = p_->Pixels.at(static_cast<size_t>(y) * p_->Width + x);
        return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>(v & 0xFF)};
    }

private:
    std::shared_ptr<const platform::TPicture> p_;
};
inline Rgb PngPixel(const std::string& png, int x, int y) {
    return PngImage(png).Pixel(x, y);
}

}  // namespace pdftest
