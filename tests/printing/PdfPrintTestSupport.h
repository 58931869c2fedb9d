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

// The RGB of one pixel of a PNG file (cairo reads it).
struct Rgb {
    int r, g, b;
};
inline Rgb PngPixel(const std::string& png, int x, int y) {
    const auto p = platform::TPicture::LoadFromFile(png);
    const std::uint32_t v = p->Pixels.at(static_cast<size_t>(y) * p->Width + x);
    return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
            static_cast<int>(v & 0xFF)};
}

}  // namespace pdftest
