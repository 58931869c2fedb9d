/*
 * Draws text, lines, fills and pictures with cairo and pango into one PDF file or one PNG per
 * page, or only records the calls. A back end's NewPage makes or reuses a surface, and Begin opens
 * the cairo context that later drawing calls share. Text first goes through Layout into the
 * canvas's single pango layout, then Show paints it. The measures use that layout too, so each
 * drawing fills it afresh. NewPage has to come before drawing on a cairo canvas, while SetFont and
 * the measures work without a page. Finish completes the last page and reports a failed write by
 * an exception.
 */
#include "platform/Canvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace platform {

// The rows are tried in order, and a name that matches none falls through to the sans family, so
// the result is never empty and Describe can pass it on unchecked.
std::string CanvasFontFamily(const std::string& name) {
    static const struct {
        const char* name;
        const char* family;
    } kFamilies[] = {{"Arial", "Liberation Sans"},         {"fnArial", "Liberation Sans"},
                     {"Times Roman", "Liberation Serif"},  {"Times New Roman", "Liberation Serif"},
                     {"fnTimesRoman", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
                     {"Courier", "Liberation Mono"},       {"fnFixedWidth", "Liberation Mono"}};
    for (const auto& f : kFamilies)
        if (SameText(name, f.name)) return f.family;
    return "Liberation Sans";
}

// Measures in points, then converts to pixels at the font's resolution: 30 points at 96 pixels per
// inch give 30 * 96 / 72 = 40. Rounding comes last, so only the total is rounded and not each
// character.
int TCanvas::TextWidth(const std::string& text, const TFont& font) const {
    TCanvasFont f{font.Name, static_cast<double>(font.Size), font.Style, font.Color};
    return static_cast<int>(std::lround(MeasureWidth(text, f) * font.PixelsPerInch / 72.0));
}

// Same conversion as TextWidth. On the recording canvas a size of 10 measures 12 points, which is
// 16 pixels at 96 per inch.
int TCanvas::LineHeight(const TFont& font) const {
    TCanvasFont f{font.Name, static_cast<double>(font.Size), font.Style, font.Color};
    return static_cast<int>(std::lround(MeasureLineHeight(f) * font.PixelsPerInch / 72.0));
}

namespace {

// ---- fonts: a private configuration and font map for each thread (nothing of them is shared)

const char* const kCanvasFontFolders[] = {"/usr/share/fonts/truetype/liberation2",
                                          "/usr/share/fonts/truetype/dejavu"};

// Starts from an empty configuration and adds single font files, so the fonts installed elsewhere
// on the machine play no part in matching. The caller owns the result.
FcConfig* NewCanvasFontConfig() {
    FcConfig* c = FcConfigCreate();
    for (const char* folder : kCanvasFontFolders)
        for (const std::string& file : ListFiles(folder, "*.ttf"))
            FcConfigAppFontAddFile(
                c, reinterpret_cast<const FcChar8*>((std::string(folder) + "/" + file).c_str()));
    return c;
}

// Owns a thread's font map and its font configuration, made on first use and freed with it.
struct ThreadFontMap {
    FcConfig* config = nullptr;
    PangoFontMap* map = nullptr;
    // Both pointers are still null if Get was never called, hence the tests.
    ~ThreadFontMap() {
        if (map) g_object_unref(map);
        if (config) FcConfigDestroy(config);
    }
    PangoFontMap* Get() {
        if (!map) {
            config = NewCanvasFontConfig();
            // The FreeType kind is asked for by name because the next line casts the map to a
            // fontconfig-based one, and only such a map takes a configuration.
            map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
            // Set before any context is made from the map; without it the map would look up fonts
            // in fontconfig's default configuration.
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        }
        return map;
    }
};

// The pointer is borrowed: the thread's ThreadFontMap keeps its reference, so callers must not
// release it. A context made from the map takes a reference of its own.
PangoFontMap* CanvasFontMap() {
    thread_local ThreadFontMap map;
    return map.Get();
}

void SetSourceColor(cairo_t* cr, TColor color) {
    const TColor c = ColorToRGB(color);
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Dash lengths grow with the line width but never fall below a unit of one point: a dashed line of
// width 2 has dashes of 8 and gaps of 4, one of width 0.5 has 4 and 2.
void SetPen(cairo_t* cr, TColor color, double lineWidth, TPenStyle style) {
    SetSourceColor(cr, color);
    const double w = lineWidth > 0 ? lineWidth : 0.5;
    cairo_set_line_width(cr, w);
    const double u = std::max(w, 1.0);
    std::vector<double> dashes;
    switch (style) {
        case TPenStyle::Dash:
            dashes = {4 * u, 2 * u};
            break;
        case TPenStyle::Dot:
            dashes = {u, u};
            break;
        case TPenStyle::DashDot:
            dashes = {4 * u, 2 * u, u, 2 * u};
            break;
        case TPenStyle::DashDotDot:
            dashes = {4 * u, 2 * u, u, 2 * u, u, 2 * u};
            break;
        default:
            break;
    }
    // Runs for solid lines as well: an empty list with count 0 switches dashing off, which clears
    // the pattern a previous pen left on the context.
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
}

// Each line end becomes one blank. At "\r\n" the index first steps onto the "\n", so "a\r\nb"
// gives "a b", while "a\n\nb" keeps two blanks.
std::string OneLine(const std::string& text) {
    std::string s;
    s.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        s += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    }
    return s;
}

// Text that pango accepts: invalid UTF-8 bytes become U+FFFD.
std::string ValidUtf8(const std::string& text) {
    // Valid text, the usual case, is returned without a conversion. As the length is given, a zero
    // byte inside the text also counts as invalid and is replaced, so the copy from a C string
    // below is not cut short.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gchar* v = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string s(v);
    g_free(v);
    return s;
}

// The drawing of the cairo back ends; each one makes the surface of its pages.
class CairoCanvas : public TCanvas {
public:
    CairoCanvas() : context_(pango_font_map_create_context(CanvasFontMap())) {
        cairo_font_options_t* o = cairo_font_options_create();
        // Hinting and rounding of glyph positions are switched off so that advances stay
        // fractional and scale with the font size, instead of snapping to the pixels of one
        // resolution.
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context_, o);
        cairo_font_options_destroy(o);
        pango_context_set_round_glyph_positions(context_, FALSE);
        layout_ = pango_layout_new(context_);
        glyphs_ = pango_glyph_string_new();
        // Builds desc_ from the default font, so Layout has a description even if the caller never
        // sets a font.
        SetFont(font_);
    }
    // The derived destructors run first; they destroy the context and null cr_, so it is not
    // destroyed a second time here.
    ~CairoCanvas() override {
        if (cr_) cairo_destroy(cr_);
        if (desc_) pango_font_description_free(desc_);
        pango_glyph_string_free(glyphs_);
        g_object_unref(layout_);
        g_object_unref(context_);
    }
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    // Touches no cairo state, so it may be called before the first page. The colour and the
    // underline and strikeout flags stay in font_, where Show and Layout read them.
    void SetFont(const TCanvasFont& font) override {
        font_ = font;
        if (desc_) pango_font_description_free(desc_);
        desc_ = Describe(font);
    }

    void TextRect(double x, double y, double width, double height, const std::string& text, TTextAlign align,
                  bool wordWrap) override {
        (void)height;
        // With wrapping, pango knows the box width and aligns each line in it. Without wrapping
        // the layout has no width, so pango aligns the lines only against the widest one and
        // AlignOffset then moves the whole block. The height is not used: long text runs on below
        // the box.
        Layout(ValidUtf8(text), desc_, wordWrap ? width : -1, align);
        double dx = 0;
        if (!wordWrap) dx = AlignOffset(width, align);
        Show(x + dx, y);
    }
    void Label(double x, double y, double width, double height, const std::string& text,
               TTextAlign align) override {
        (void)height;
        // A single line has nothing to align against inside the layout, so it is laid out left and
        // placed by AlignOffset alone.
        Layout(ValidUtf8(OneLine(text)), desc_, -1, TTextAlign::Left);
        Show(x + AlignOffset(width, align), y);
    }
    void Rectangle(double x, double y, double width, double height, TColor color, double lineWidth,
                   TPenStyle style) override {
        // An invisible outline returns before the page check, so it draws nothing and does not
        // throw even when no page is open. Line and FillRect follow the same order.
        if (style == TPenStyle::Clear) return;
        RequirePage();
        UsePen(color, lineWidth, style);
        cairo_rectangle(cr_, x, y, width, height);
        cairo_stroke(cr_);
    }
    void Line(double x1, double y1, double x2, double y2, TColor color, double lineWidth,
              TPenStyle style) override {
        if (style == TPenStyle::Clear) return;
        RequirePage();
        UsePen(color, lineWidth, style);
        cairo_move_to(cr_, x1, y1);
        cairo_line_to(cr_, x2, y2);
        cairo_stroke(cr_);
    }
    void FillRect(double x, double y, double width, double height, TColor color) override {
        if (color == clNone || width <= 0 || height <= 0) return;
        RequirePage();
        UseColor(color);
        cairo_rectangle(cr_, x, y, width, height);
        cairo_fill(cr_);
    }
    void Picture(double x, double y, double width, double height,
                 const std::shared_ptr<const TPicture>& picture) override {
        if (!picture || picture->Width <= 0 || picture->Height <= 0 || width <= 0 || height <= 0) return;
        RequirePage();
        cairo_surface_t* s = PictureSurface(*picture);
        cairo_save(cr_);
        // The clip is set in page coordinates, before the scale applies. Width and height scale
        // separately, so proportions are not kept: a 200x100 picture in a 100x100 box is scaled by
        // 0.5 across and by 1 down.
        cairo_rectangle(cr_, x, y, width, height);
        cairo_clip(cr_);
        cairo_translate(cr_, x, y);
        cairo_scale(cr_, width / picture->Width, height / picture->Height);
        cairo_set_source_surface(cr_, s, 0, 0);
        cairo_paint(cr_);
        cairo_restore(cr_);
        cairo_surface_destroy(s);
        // The remembered colour is given up, so the next drawing sets its source again. UseColor
        // then drops the remembered pen as well.
        stateKnown_ = false;
    }
    double TextWidthPt(const std::string& text) const override { return MeasureWidth(text, font_); }
    double LineHeightPt() const override { return MeasureLineHeight(font_); }

protected:
    // A new context has cairo's default source, pen and matrix, so nothing remembered from the
    // previous one may be trusted. The surface still belongs to the derived class, which has to
    // destroy it.
    void Begin(cairo_surface_t* surface) {
        if (cr_) cairo_destroy(cr_);
        cr_ = cairo_create(surface);
        contextMatched_ = false;
        stateKnown_ = false;
    }
    cairo_t* cr_ = nullptr;

private:
    static PangoFontDescription* Describe(const TCanvasFont& font) {
        PangoFontDescription* d = pango_font_description_new();
        pango_font_description_set_family(d, CanvasFontFamily(font.Name).c_str());
        // An absolute size is taken in the context's own units, here points, and not scaled by a
        // font resolution: size 10 becomes 10 * 1024 Pango units. Sizes below 0.1, zero and
        // negatives included, are raised to 0.1.
        pango_font_description_set_absolute_size(d, std::max(font.Size, 0.1) * PANGO_SCALE);
        pango_font_description_set_weight(d, font.Style & fsBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(d, font.Style & fsItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        return d;
    }
    // Prepares the shared layout, overwriting the text, font and width of the previous call. A
    // negative width means no wrapping. With a width, a word too long for a line is broken between
    // characters.
    void Layout(const std::string& text, const PangoFontDescription* desc, double width,
                TTextAlign align) const {
        pango_layout_set_font_description(layout_, desc);
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout_, width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_alignment(layout_, align == TTextAlign::Right    ? PANGO_ALIGN_RIGHT
                                            : align == TTextAlign::Center ? PANGO_ALIGN_CENTER
                                                                          : PANGO_ALIGN_LEFT);
        const TFontStyles lines = font_.Style & (fsUnderline | fsStrikeOut);
        if (lines != lineStyles_) {  // a new attribute list costs the layout its caches: only on a change
            PangoAttrList* attrs = pango_attr_list_new();
            if (lines & fsUnderline)
                pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (lines & fsStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
            pango_layout_set_attributes(layout_, attrs);
            pango_attr_list_unref(attrs);
            lineStyles_ = lines;
        }
        pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    }
    double LayoutWidth() const {
        int w = 0, h = 0;
        pango_layout_get_size(layout_, &w, &h);
        return static_cast<double>(w) / PANGO_SCALE;
    }
    // Needs the text already in the layout. The offset is negative when the text is wider than the
    // box: 70 points in a box of 50 give -20 for right, so it sticks out on the left, and -10 for
    // centre, so it sticks out on both sides.
    double AlignOffset(double width, TTextAlign align) const {
        if (align == TTextAlign::Left) return 0;
        const double free = width - LayoutWidth();
        return align == TTextAlign::Right ? free : free / 2;
    }
    void Show(double x, double y) {
        RequirePage();
        UseColor(font_.Color);
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        if (!contextMatched_ || std::memcmp(&m, &contextMatrix_, sizeof m) != 0) {
            // The context follows the page's transformation; the layout learns of it once.
            pango_cairo_update_context(cr_, context_);
            pango_layout_context_changed(layout_);
            contextMatrix_ = m;
            contextMatched_ = true;
        }
        // The point is the top left corner of the layout, not the baseline, so y is the top of the
        // first line.
        cairo_move_to(cr_, x, y);
        pango_cairo_show_layout(cr_, layout_);
    }
    void RequirePage() const {
        if (!cr_) throw Exception("The canvas has no page");
    }
    // The source colour and the pen, set on the context only when they change (each setting is a state
    // change of the context, which the file records only when it differs anyway).
    void UseColor(TColor color) {
        if (stateKnown_ && color == color_) return;
        // stateKnown_ is about to become true, and UsePen would then trust a width and dash
        // pattern that were set on an earlier context. Hence the pen is forgotten first.
        if (!stateKnown_) penKnown_ = false;
        SetSourceColor(cr_, color);
        color_ = color;
        stateKnown_ = true;
    }
    // Pen and fill share the one source colour, so color_ is compared too: after a red fill, a
    // blue line sets the pen again even if the last pen was blue.
    void UsePen(TColor color, double lineWidth, TPenStyle style) {
        if (stateKnown_ && penKnown_ && color == color_ && lineWidth == penWidth_ && style == penStyle_)
            return;
        SetPen(cr_, color, lineWidth, style);
        color_ = color;
        penWidth_ = lineWidth;
        penStyle_ = style;
        stateKnown_ = penKnown_ = true;
    }
    static cairo_surface_t* PictureSurface(const TPicture& p) {
        // Only the address of the key matters; being static, it is the same for each surface.
        static cairo_user_data_key_t pixelsKey;
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, p.Width);
        auto* pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(stride) * p.Height));
        // Rows are copied one by one because cairo decides the row length of its buffer, while the
        // picture's rows follow each other without gaps. Pixels must hold Width * Height entries.
        for (int y = 0; y < p.Height; ++y)
            std::memcpy(pixels + static_cast<size_t>(y) * stride,
                        p.Pixels.data() + static_cast<size_t>(y) * p.Width, static_cast<size_t>(p.Width) * 4);
        cairo_surface_t* s =
            cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, p.Width, p.Height, stride);
        // The surface owns the pixels from here on and frees them with its last reference, so
        // cairo may keep using it after Picture has released its own. The buffer comes from malloc
        // to match std::free.
        cairo_surface_set_user_data(s, &pixelsKey, pixels, std::free);
        if (!p.JpegBytes.empty()) {
            // A PDF embeds the file's own bytes; the pixels serve the other surfaces.
            auto* jpeg = static_cast<unsigned char*>(std::malloc(p.JpegBytes.size()));
            std::memcpy(jpeg, p.JpegBytes.data(), p.JpegBytes.size());
            cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, jpeg, p.JpegBytes.size(), std::free, jpeg);
        }
        return s;
    }
    double MeasureWidth(const std::string& text, const TCanvasFont& font) const override {
        const std::string line = ValidUtf8(OneLine(text));
        const bool current = font == font_;  // the current font's description is at hand
        PangoFontDescription* d = current ? desc_ : Describe(font);
        double width = 0;
        // Tabs and separators take their width from the layout's rules, so such text takes the
        // slower way through Layout. Other text is shaped directly.
        if (HoldsControls(line)) {
            Layout(line, d, -1, TTextAlign::Left);
            width = LayoutWidth();
        } else {
            width = static_cast<double>(ShapedWidth(line, d)) / PANGO_SCALE;
        }
        // desc_ belongs to the canvas and must survive; only a description made for this call is
        // freed.
        if (!current) pango_font_description_free(d);
        return width;
    }
    // A control character (a tab, which the layout sets to tab stops) or a line or paragraph separator.
    static bool HoldsControls(std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 || c == 0x7f) return true;
            // In UTF-8 the line separator U+2028 is E2 80 A8 and the paragraph separator U+2029 is
            // E2 80 A9. The length is tested first, so a cut-off sequence at the end is not read
            // past.
            if (c == 0xe2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                (text[i + 2] == '\xa8' || text[i + 2] == '\xa9'))
                return true;
        }
        return false;
    }
    // The width in Pango units of the one line a layout makes of the text: its items, as the layout
    // finds them, shaped directly, without the layout's line breaking (the same glyphs and advances).
    int ShapedWidth(const std::string& line, const PangoFontDescription* desc) const {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_font_desc_new(desc));
        GList* items = pango_itemize(context_, line.data(), 0, static_cast<int>(line.size()), attrs, nullptr);
        int width = 0;
        for (GList* l = items; l; l = l->next) {
            auto* item = static_cast<PangoItem*>(l->data);
            // The whole line is passed along with the item, so that shaping sees the neighbouring
            // text. The glyph buffer is overwritten at each item, so its width has to be added
            // before the next one. An empty line has no items and gives 0.
            pango_shape_with_flags(line.data() + item->offset, item->length, line.data(),
                                   static_cast<int>(line.size()), &item->analysis, glyphs_, PANGO_SHAPE_NONE);
            width += pango_glyph_string_get_width(glyphs_);
            pango_item_free(item);
        }
        g_list_free(items);
        pango_attr_list_unref(attrs);
        return width;
    }
    double MeasureLineHeight(const TCanvasFont& font) const override {
        PangoFontDescription* d = Describe(font);
        Layout("Xg", d, -1, TTextAlign::Left);
        // The layout keeps its own copy of the description, so it can be freed before the size is
        // read.
        pango_font_description_free(d);
        int w = 0, h = 0;
        pango_layout_get_size(layout_, &w, &h);
        return static_cast<double>(h) / PANGO_SCALE;
    }

    PangoContext* context_;
    PangoLayout* layout_;
    PangoGlyphString* glyphs_;  // the measures' shaping buffer
    // 0 matches a new layout, which has no attributes, so plain text never builds a list until a
    // styled font has been used.
    mutable TFontStyles lineStyles_ = 0;
    cairo_matrix_t contextMatrix_{};
    // contextMatrix_ holds a usable value only while this is true.
    bool contextMatched_ = false;
    PangoFontDescription* desc_ = nullptr;
    // The context's source colour (stateKnown_) and pen (penKnown_ too) as last set.
    bool stateKnown_ = false, penKnown_ = false;
    TColor color_ = clBlack;
    double penWidth_ = 0;
    TPenStyle penStyle_ = TPenStyle::Solid;
};

class PdfCanvas : public CairoCanvas {
public:
    explicit PdfCanvas(const std::string& path) : path_(NativePath(path)) {}
    // The context goes before the surface it draws on, and cr_ is nulled for the base destructor.
    ~PdfCanvas() override {
        if (surface_) {
            if (cr_) {
                cairo_destroy(cr_);
                cr_ = nullptr;
            }
            cairo_surface_destroy(surface_);
        }
    }
    void NewPage(double width, double height) override {
        if (!surface_) {
            surface_ = cairo_pdf_surface_create(path_.c_str(), width, height);
            Begin(surface_);
        } else {
            // All pages share one surface and one context, so the remembered colour and pen stay
            // valid from page to page. The new size must follow the end of the old page and
            // precede any drawing on the new one.
            cairo_show_page(cr_);
            cairo_pdf_surface_set_size(surface_, width, height);
        }
    }
    void Finish() override {
        if (!surface_) {
            // No page: an empty document all the same.
            surface_ = cairo_pdf_surface_create(path_.c_str(), 596, 842);
            Begin(surface_);
        } else {
            cairo_show_page(cr_);
        }
        // Finishing writes out what is still pending, so the status is read only afterwards; read
        // earlier, it would miss an error in that last write.
        cairo_surface_finish(surface_);
        const cairo_status_t st = cairo_surface_status(surface_);
        if (st != CAIRO_STATUS_SUCCESS)
            throw EInOutError("Cannot write " + path_ + ": " + cairo_status_to_string(st));
    }

private:
    std::string path_;
    cairo_surface_t* surface_ = nullptr;
};

class PngCanvas : public CairoCanvas {
public:
    PngCanvas(const std::string& prefix, double dpi) : prefix_(NativePath(prefix)), scale_(dpi / 72.0) {}
    // A page still open here is dropped without being written; only NewPage and Finish write one.
    ~PngCanvas() override {
        if (cr_) {
            cairo_destroy(cr_);
            cr_ = nullptr;
        }
        if (surface_) cairo_surface_destroy(surface_);
    }
    void NewPage(double width, double height) override {
        EndPage();
        // Rounded up so that no part of the page is cut off: 596 points at 150 dpi are 1241.67
        // pixels and make a bitmap 1242 wide.
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(width * scale_)),
                                              static_cast<int>(std::ceil(height * scale_)));
        Begin(surface_);
        // The background is painted before the scale is set, so it covers the bitmap to its edges.
        // It bypasses UseColor, which is harmless only because Begin has just marked the colour as
        // unknown.
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_scale(cr_, scale_, scale_);
    }
    void Finish() override { EndPage(); }

private:
    // Does nothing without an open page, so Finish on an empty canvas writes no file. The counter
    // goes up before it is used, which makes the first file end in "1.png".
    void EndPage() {
        if (!surface_) return;
        ++page_;
        cairo_destroy(cr_);
        cr_ = nullptr;
        const std::string file = prefix_ + std::to_string(page_) + ".png";
        const cairo_status_t st = cairo_surface_write_to_png(surface_, file.c_str());
        // Surface and pointer are cleared before the possible throw, so neither the destructor nor
        // a later NewPage meets the failed page again.
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        if (st != CAIRO_STATUS_SUCCESS)
            throw EInOutError("Cannot write " + file + ": " + cairo_status_to_string(st));
    }
    std::string prefix_;
    double scale_;
    cairo_surface_t* surface_ = nullptr;
    int page_ = 0;
};

// Rounds to hundredths, so tiny arithmetic differences do not change a listing: 10.126 becomes
// 1012.6, then 1013, then 10.13.
std::string Num(double v) {
    return FloatToStr(std::round(v * 100) / 100);
}

const char* AlignName(TTextAlign a) {
    return a == TTextAlign::Left ? "left" : a == TTextAlign::Right ? "right" : "center";
}

}  // namespace

std::unique_ptr<TCanvas> NewPdfCanvas(const std::string& path) {
    return std::make_unique<PdfCanvas>(path);
}

std::string PictureFileBytes(const TPicture& picture, std::string& extension) {
    if (!picture.JpegBytes.empty()) {
        extension = ".jpg";
        return picture.JpegBytes;
    }
    extension = ".png";
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, picture.Width);
    // The surface below draws on this buffer without copying it, so the vector must live until the
    // surface is destroyed. A negative height counts as 0 here.
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * std::max(picture.Height, 0));
    for (int y = 0; y < picture.Height; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * stride,
                    picture.Pixels.data() + static_cast<size_t>(y) * picture.Width,
                    static_cast<size_t>(picture.Width) * 4);
    cairo_surface_t* s = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32,
                                                             picture.Width, picture.Height, stride);
    std::string out;
    // The PNG arrives in pieces, each appended to `out`. The callback is a plain C function
    // pointer, so the lambda cannot capture the string and gets it through the closure argument.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

std::unique_ptr<TCanvas> NewPngCanvas(const std::string& pathPrefix, double dpi) {
    return std::make_unique<PngCanvas>(pathPrefix, dpi);
}

// ---- recording

std::string TCanvasCall::ToString() const {
    // For a line, W and H are the end point, so one from (10, 20) to (110, 20) is listed as "10,20
    // 110x20" and not by its extent.
    const std::string box = Num(X) + "," + Num(Y) + " " + Num(W) + "x" + Num(H);
    switch (Kind) {
        case TCanvasCallKind::Page:
            return "page " + Num(W) + "x" + Num(H);
        case TCanvasCallKind::Font: {
            std::string s = "font " + FontValue.Name + " " + Num(FontValue.Size) + " ";
            if (FontValue.Style & fsBold) s += "b";
            if (FontValue.Style & fsItalic) s += "i";
            if (FontValue.Style & fsUnderline) s += "u";
            if (FontValue.Style & fsStrikeOut) s += "s";
            if (!(FontValue.Style & 15)) s += "-";
            return s + " " + ColorToString(FontValue.Color);
        }
        case TCanvasCallKind::Text:
            return "text " + box + " " + AlignName(Align) + (Wrap ? " wrap " : " nowrap ") + Text;
        case TCanvasCallKind::Label:
            return "label " + box + " " + AlignName(Align) + " " + Text;
        case TCanvasCallKind::Rectangle:
            return "rect " + box + " " + ColorToString(Color) + " " + Num(LineWidth) + " " +
                   std::to_string(static_cast<int>(Style));
        case TCanvasCallKind::Line:
            return "line " + box + " " + ColorToString(Color) + " " + Num(LineWidth) + " " +
                   std::to_string(static_cast<int>(Style));
        case TCanvasCallKind::Picture:
            return "picture " + box + " " +
                   (PictureValue
                        ? std::to_string(PictureValue->Width) + "x" + std::to_string(PictureValue->Height)
                        : std::string("none"));
        case TCanvasCallKind::Finish:
            return "finish";
        case TCanvasCallKind::Fill:
            return "fill " + box + " " + ColorToString(Color);
    }
    return {};
}

// The reference points into calls_ and is good only until the next Add, which may move the
// elements. Callers fill in their fields at once; those they leave alone keep the defaults of
// TCanvasCall.
TCanvasCall& TRecordingCanvas::Add(TCanvasCallKind kind, double x, double y, double w, double h) {
    TCanvasCall& c = calls_.emplace_back();
    c.Kind = kind;
    c.X = x, c.Y = y, c.W = w, c.H = h;
    return c;
}

// Calls are recorded without any check of their order, so drawing before the first page is listed
// here, where the cairo canvases would throw.
void TRecordingCanvas::NewPage(double width, double height) {
    Add(TCanvasCallKind::Page, 0, 0, width, height);
}

void TRecordingCanvas::SetFont(const TCanvasFont& font) {
    // Kept besides the recorded call because TextWidthPt and LineHeightPt measure in the current
    // font.
    font_ = font;
    Add(TCanvasCallKind::Font, 0, 0, 0, 0).FontValue = font;
}

void TRecordingCanvas::TextRect(double x, double y, double width, double height, const std::string& text,
                                TTextAlign align, bool wordWrap) {
    TCanvasCall& c = Add(TCanvasCallKind::Text, x, y, width, height);
    c.Text = text;
    c.Align = align;
    c.Wrap = wordWrap;
}

void TRecordingCanvas::Label(double x, double y, double width, double height, const std::string& text,
                             TTextAlign align) {
    TCanvasCall& c = Add(TCanvasCallKind::Label, x, y, width, height);
    c.Text = text;
    c.Align = align;
}

void TRecordingCanvas::Rectangle(double x, double y, double width, double height, TColor color,
                                 double lineWidth, TPenStyle style) {
    TCanvasCall& c = Add(TCanvasCallKind::Rectangle, x, y, width, height);
    c.Color = color, c.LineWidth = lineWidth, c.Style = style;
}

void TRecordingCanvas::Line(double x1, double y1, double x2, double y2, TColor color, double lineWidth,
                            TPenStyle style) {
    TCanvasCall& c = Add(TCanvasCallKind::Line, x1, y1, x2, y2);
    c.Color = color, c.LineWidth = lineWidth, c.Style = style;
}

void TRecordingCanvas::FillRect(double x, double y, double width, double height, TColor color) {
    Add(TCanvasCallKind::Fill, x, y, width, height).Color = color;
}

void TRecordingCanvas::Picture(double x, double y, double width, double height,
                               const std::shared_ptr<const TPicture>& picture) {
    // The recorded call shares ownership, so the picture lives at least as long as the recording.
    Add(TCanvasCallKind::Picture, x, y, width, height).PictureValue = picture;
}

void TRecordingCanvas::Finish() {
    Add(TCanvasCallKind::Finish, 0, 0, 0, 0);
}

std::string TRecordingCanvas::Listing() const {
    std::string s;
    for (const TCanvasCall& c : calls_) s += c.ToString() + "\n";
    return s;
}

double TRecordingCanvas::MeasureWidth(const std::string& text, const TCanvasFont& font) const {
    size_t chars = 0;
    // Counts characters and not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
    // left out. "abé" is four bytes but three characters, so at size 10 it measures 3 * 10 / 2 =
    // 15 points.
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return static_cast<double>(chars) * font.Size / 2;
}

double TRecordingCanvas::MeasureLineHeight(const TCanvasFont& font) const {
    return font.Size * 1.2;
}

}  // namespace platform
