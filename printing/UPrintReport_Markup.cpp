// The print markup's interpreter: cutting a line into words and command groups, reading a command's word
// and parameters, the commands themselves, line feeds, positioned text, lines and boxes.
#include "printing/UPrintReport.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "data/uDBManager.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/Pictures.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The command words in the order they are tested.
constexpr std::array<const char*, 42> kCommandWords = {
    "{/COLOURSTART", "{/PAGENO",     "{/FONTSTART",    "{/COLOUREND",  "{/FONTEND",        "{/HLINESTART",
    "{/HLINEEND",    "{/VLINESTART", "{/VLINEEND",     "{/BOXSTART",   "{/BOXEND",         "{/PHSTART",
    "{/PHEND",       "{/PFSTART",    "{/PFEND",        "{/RFSTART",    "{/RFEND",          "{/NEWLINE",
    "{/BOLDSTART",   "{/BOLDEND",    "{/ITALICSTART",  "{/ITALICEND",  "{/UNDERLINESTART", "{/UNDERLINEEND",
    "{/NEWPAGE",     "{/SKIPLINE",   "{/ALIGN",        "{/THSTART",    "{/THEND",          "{/TCOLEND",
    "{/TCOL",        "{/TRSTART",    "{/TREND",        "{/TABLESTART", "{/TABLEEND",       "{/LEFTMARGIN",
    "{/RIGHTMARGIN", "{/TOPMARGIN",  "{/BOTTOMMARGIN", "{/REPORTEND",  "{/ENDOFFILE",      "{/TD"};

// The values count from 1 in the order of kCommandWords, because ExecCommand turns the index of
// the word it found plus one into a Command. A word added to or moved in one list must be added or
// moved at the same place in the other, or commands run each other's handlers.
enum Command {
    kColourStart = 1,
    kPageNo,
    kFontStart,
    kColourEnd,
    kFontEnd,
    kHLineStart,
    kHLineEnd,
    kVLineStart,
    kVLineEnd,
    kBoxStart,
    kBoxEnd,
    kPHStart,
    kPHEnd,
    kPFStart,
    kPFEnd,
    kRFStart,
    kRFEnd,
    kNewLine,
    kBoldStart,
    kBoldEnd,
    kItalicStart,
    kItalicEnd,
    kUnderlineStart,
    kUnderlineEnd,
    kNewPage,
    kSkipLine,
    kAlign,
    kTHStart,
    kTHEnd,
    kTColEnd,
    kTCol,
    kTRStart,
    kTREnd,
    kTableStart,
    kTableEnd,
    kLeftMargin,
    kRightMargin,
    kTopMargin,
    kBottomMargin,
    kReportEnd,
    kEndOfFile,
    kTD
};

// A group's command word as ExecCommand reads it: the text up to its first blank (or, without one, up to
// its "}"), trimmed and upper-cased; empty for a group without either.
std::string CommandWord(const std::string& group) {
    // The closing brace stays out of the word, since the table's entries have none: "{/FONTSTART
    // FONTSIZE=12}" gives "{/FONTSTART" and "{/NewPage}" gives "{/NEWPAGE".
    size_t end = group.find(' ');
    if (end == std::string::npos) end = group.find('}');
    return end == std::string::npos ? std::string() : UpperCase(Trim(group.substr(0, end)));
}

// The pending start point "x,y" split at its comma.
TPixelPoint SplitPoint(const std::string& entry) {
    const size_t comma = entry.find(',');
    return {StrToInt(entry.substr(0, comma)), StrToInt(entry.substr(comma + 1))};
}

}  // namespace

int TPrintReport::MarkupNumber(const std::string& text, int limit) {
    return std::clamp(StrToInt(text), -limit, limit);
}

std::string TPrintReport::CollectGroup(const std::string& text, size_t& i) {
    // The first "}" closes the group, so groups do not nest. Without one the group is the rest of
    // the text and i lands on its end, which also ends the caller's loop.
    const size_t close = text.find('}', i);
    const size_t end = close == std::string::npos ? text.size() : close + 1;
    std::string group = text.substr(i, end - i);
    i = end;
    return group;
}

std::string TPrintReport::GetCommandParam(const std::string& text, const std::string& keyword) {
    // The keyword is matched with its case as given, so callers pass text already upper-cased. A
    // value whose own case matters goes through the overload with a separate search text.
    return GetCommandParam(text, keyword, text);
}

std::string TPrintReport::GetCommandParam(const std::string& text, const std::string& keyword,
                                          const std::string& searched) {
    // The position found in `searched` is used in `text`, so both must have the same length, byte
    // for byte. The value runs from the next "=" to the next ";" or, failing that, "}": in
    // "FONTNAME=ARIAL;FONTSIZE=12}" the keyword FONTSIZE gives "12". A value with neither
    // terminator counts as absent.
    const size_t at = searched.find(keyword);
    if (at == std::string::npos) return {};
    const size_t eq = text.find('=', at);
    if (eq == std::string::npos) return {};
    size_t end = text.find(';', eq + 1);
    if (end == std::string::npos) end = text.find('}', eq + 1);
    if (end == std::string::npos) return {};
    return text.substr(eq + 1, end - eq - 1);
}

TFontStyles TPrintReport::GetFontStyle(const std::string& text) {
    // The keyword has to be in capitals in the text, while the value may have either case. The
    // names are looked for as substrings, so "fsBold,fsItalic" sets both bits whatever separates
    // them, and unknown names are ignored.
    const std::string v = UpperCase(GetCommandParam(text, "FONTSTYLE"));
    TFontStyles s = 0;
    if (v.find("FSBOLD") != std::string::npos) s |= fsBold;
    if (v.find("FSITALIC") != std::string::npos) s |= fsItalic;
    if (v.find("FSUNDERLINE") != std::string::npos) s |= fsUnderline;
    if (v.find("FSSTRIKOUT") != std::string::npos) s |= fsStrikeOut;
    return s;
}

void TPrintReport::PrintLine(const std::string& text) {
    MeasureLine(Trim(text));
    // Kept aside because the page sections, commands and words that follow overwrite
    // MaxFontHeight, while KeepLineAboveFoot needs the height of the whole line.
    const int lineHeight = MaxFontHeight;
    // Taken out of the member before anything else runs, so that a PrintLine call nested in this
    // one does not treat its own text as the recorded line.
    const std::string record = std::move(lineRecord_);  // PrintString's line: this call lays it out
    lineRecord_.clear();
    if (NewPg && !HeaderString.empty()) StartPageSections();
    // A line that sets the page number is used up by that: none of its other text or commands is
    // printed or run.
    if (UpperCase(text).find("/PAGENO=") != std::string::npos) {
        ChangePgno(text);
        return;
    }
    std::string word;
    const size_t n = text.size();
    size_t i = 0;
    // Without a record from PrintString there is nothing to move to the next page, so the check
    // against the page's foot is skipped for the whole line.
    bool first = !record.empty();
    while (i < n) {
        const char c = text[i];
        // While a section is being captured its text is stored, not printed, and its commands are
        // stored unexecuted for the replay. Just the closing group runs at once, since it has to
        // clear the capture flag; it is stored too, as the mark where the walk over the text
        // stops.
        if (Header || PageFooter || ReportFooter) {
            std::string& target = Header ? HeaderString : PageFooter ? FooterString : RepFooterString;
            const char* closing = Header ? "PHEND" : PageFooter ? "PFEND" : "RFEND";
            if (c == '{') {
                const std::string group = CollectGroup(text, i);
                if (group.find(closing) != std::string::npos) ExecCommand(group);
                target += group;
                continue;
            }
            target += c;
            // The end of a source line is lost in the joined string, so a line feed command stands
            // in for it. A line that ends in a command group leaves the loop through the branch
            // above and gets no feed.
            if (i == n - 1) {
                target += "{/NewLine}";
                break;
            }
            ++i;
            continue;
        }
        if (TableHeader) {
            if (c == '{') {
                const std::string group = CollectGroup(text, i);
                if (group.find("THEND") != std::string::npos) ExecCommand(group);
                THString += group;
                continue;
            }
            THString += c;
            if (i == n - 1) {
                // Once columns are defined, the end of a source line adds no line feed to the
                // stored table header.
                if (ColList.empty()) THString += "{/NewLine}";
                break;
            }
            ++i;
            continue;
        }
        if (c == '{') {
            // The pending word goes out before the command runs, so the command affects just what
            // follows it: in "Total{/BOLDSTART} 5" the word "Total" is still printed in the old
            // style.
            if (!word.empty()) PrintWord(word);
            word.clear();
            ExecCommand(CollectGroup(text, i));
            continue;
        }
        // Checked at most once per recorded line, before its first printed character and just
        // while the cursor is at the left margin. Later the line is partly laid out and could no
        // longer move to the next page as a whole.
        if (first && word.empty() && XPos == FLeftMargin) KeepLineAboveFoot(record, lineHeight);
        first = false;
        if (c == '\t') {
            word += "  ";
            PrintWord(word);
            word.clear();
        } else if (i == n - 1) {
            // The last character ends the line and feeds it. A line whose last item is a command
            // never gets here, so it stays open and the next line continues at the cursor unless a
            // command feeds it.
            word += c;
            PrintWord(word);
            word.clear();
            NewLine();
        } else if (c == ' ') {
            // The blank belongs to the word before it, so its width counts when PrintWord decides
            // on wrapping.
            word += c;
            PrintWord(word);
            word.clear();
        } else {
            word += c;
        }
        ++i;
    }
}

void TPrintReport::MeasureLine(const std::string& text) {
    // Leaves the height of the line's tallest type in MaxFontHeight. The font commands are really
    // executed to find it, which is why the font is saved first and set back at the end: PrintLine
    // runs the same commands again when it reaches them.
    MaxFontHeight = 0;
    const TFont saved = CanvasFont;
    bool plain = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            // Only a font command sets the type the line's text is measured in (a column's font, which a
            // table column command gives, is not the line's).
            const std::string group = CollectGroup(text, i);
            if (CommandWord(group) == "{/FONTSTART") ExecCommand(group);
            continue;
        }
        plain = true;
        MaxFontHeight = std::max(MaxFontHeight, CurrentFontHeight());
        ++i;
    }
    // A line without text, empty or made of commands alone, gets the height of the type in force
    // after its last font command, so the height is not left at zero.
    if (!plain) MaxFontHeight = CurrentFontHeight();
    SetFont(saved);
}

void TPrintReport::PrintWord(const std::string& word) {
    FontHeight = CurrentFontHeight();
    // NewLine feeds by MaxFontHeight, so the word being printed sets the feed, including that of a
    // wrap just below. PrevFontHeight keeps the largest height instead, which CmdLineEnd uses to
    // reach the bottom of the text.
    MaxFontHeight = FontHeight;
    PrevFontHeight = std::max(PrevFontHeight, FontHeight);
    const int w = TextWidth(word);
    // With XPos 4700, a word of 200 and the right margin at 4800, the word would end at 4900 and
    // goes to the next line. A word wider than the whole line is not split: it wraps once and then
    // runs past the margin.
    if (FWordWrap && XPos + w > FRightMargin) NewLine();
    if (PrintToCanvas) DrawText(XPos, YPos, word);
    // The cursor advances in the measuring pass as well, so both passes wrap at the same words.
    XPos += w;
    LastYPos = YPos;
}

void TPrintReport::NewLine() {
    XPos = FLeftMargin;
    YPos += MaxFontHeight;
    if (measuringSection_) return;  // a section measured for its height breaks no page
    // The next line needs its full height above the margin: with FBottomMargin 6400 and a height
    // of 100, a line at 6300 still fits and one at 6301 does not.
    const bool past = YPos > FBottomMargin - MaxFontHeight;
    // The drawing pass takes its page breaks from the recorded markers, so running past the margin
    // here starts no page.
    if (past && PrintToCanvas) return;
    if (!PrintToCanvas && (past || FootDoesNotFit())) {
        NewPage();
        LinesPrinted = 0;
        // Checked after the break, when the cursor is on a fresh page: if the line does not fit
        // there either, further breaks would not help, and this raises instead.
        RefuseFootThatDoesNotFit(MaxFontHeight);
    }
    ++LinesPrinted;
}

void TPrintReport::SkipLine() {
    XPos = FLeftMargin;
    // The skip is twice the height of the text printed last, as PrintWord or PrintAt left it in
    // FontHeight, not the height MeasureLine found for the current line.
    YPos += 2 * FontHeight;
    if (measuringSection_) return;
    // Unlike NewLine, this calls NewPage in the drawing pass too once the cursor is past the
    // bottom margin. The check against the page's foot is left to the measuring pass.
    if (YPos > FBottomMargin || (!PrintToCanvas && FootDoesNotFit())) {
        NewPage();
        LinesPrinted = 0;
        if (!PrintToCanvas) RefuseFootThatDoesNotFit(FontHeight);
    }
    ++LinesPrinted;
}

void TPrintReport::ExecCommand(const std::string& group) {
    LineWidth = 1;
    std::string word;
    std::string params;
    const size_t blank = group.find(' ');
    if (blank != std::string::npos) {
        word = UpperCase(Trim(group.substr(0, blank)));
        // The parameters keep their closing "}", which GetCommandParam needs to end the last
        // value.
        params = group.substr(blank + 1);
    } else {
        const size_t close = group.find('}');
        if (close == std::string::npos) return;
        word = UpperCase(Trim(group.substr(0, close)));
        params = group.substr(close + 1);
    }
    // Captured texts replay commands that can replay them again (a page header that breaks the page): such
    // a cycle ends at a fixed depth instead of exhausting the stack.
    if (commandDepth_ >= 16) return;
    // The word must match a table entry exactly, and a group that matches none is dropped without
    // being printed. "{/PAGENO=5}" is such a group, because its word includes the number;
    // PrintLine passes that form to ChangePgno instead.
    for (size_t k = 0; k < kCommandWords.size(); ++k)
        if (word == kCommandWords[k]) {
            // Set back when the scope ends, so a conversion error thrown by a handler does not
            // leave the depth raised for later commands.
            TRestore<int> depth(commandDepth_, commandDepth_ + 1);
            ExecParams(static_cast<int>(k) + 1, params);
            return;
        }
}

void TPrintReport::ExecParams(int command, const std::string& params) {
    switch (command) {
        case kColourStart: {
            const std::string colour = Trim(UpperCase(params).substr(0, 7));
            // BrushColor is the background behind text. One earlier colour is remembered, so a
            // second start before the end replaces it.
            PrevColor = ColorToString(BrushColor);
            BrushColor = StringToColor(colour);
            break;
        }
        case kPageNo:
            // The measuring pass prints no number here and leaves the cursor as it is.
            if (PrintToCanvas) PrintPageNoHere();
            break;
        case kFontStart: {
            const std::string up = UpperCase(params);
            const std::string name = Trim(GetCommandParam(up, "FONTNAME"));
            const std::string size = Trim(GetCommandParam(up, "FONTSIZE"));
            const std::string colour = Trim(GetCommandParam(up, "FONTCOLOR"));
            // Each property changes just when its parameter is present, so "{/FONTSTART
            // FONTSIZE=12}" keeps the current name and colour.
            if (!name.empty()) CanvasFont.Name = name;
            if (!size.empty()) CanvasFont.Size = MarkupNumber(size, kFontLimit);
            if (!colour.empty()) CanvasFont.Color = StringToColor(colour);
            break;
        }
        case kColourEnd:
            BrushColor = StringToColor(PrevColor);
            break;
        case kFontEnd:
            break;
        case kHLineStart:
        case kVLineStart:
        case kBoxStart: {
            const std::string t = Trim(GetCommandParam(UpperCase(params), "THICKNESS"));
            const int width = t.empty() ? 1 : MarkupNumber(t, kLengthLimit);
            // Nothing is drawn yet, as the other end is unknown until the matching end command.
            // The start point and its thickness go into parallel lists that must grow and shrink
            // together.
            const std::string entry = IntToStr(XPos) + "," + IntToStr(YPos);
            auto& list = command == kHLineStart ? HLineList : command == kVLineStart ? VLineList : BoxList;
            auto& widths = command == kHLineStart   ? HLineWidths
                           : command == kVLineStart ? VLineWidths
                                                    : BoxWidths;
            list.push_back(entry);
            widths.push_back(width);
            break;
        }
        case kHLineEnd:
            CmdLineEnd(HLineList, HLineWidths, HLine, false);
            break;
        case kVLineEnd:
            CmdLineEnd(VLineList, VLineWidths, Vline, true);
            break;
        case kBoxEnd:
            CmdBoxEnd();
            break;
        case kPHStart:
            Header = true;
            break;
        case kPHEnd:
            Header = false;
            break;
        case kPFStart:
            PageFooter = true;
            // PageFooter says that the footer's text is being captured and ends with PFEND;
            // PgFooter stays set after it.
            PgFooter = true;
            break;
        case kPFEnd:
            PageFooter = false;
            break;
        case kRFStart:
            ReportFooter = true;
            break;
        case kRFEnd:
            // Cleared before the measuring so that the footer is not laid out with its capture
            // still on. When PrintLine captures the text, the closing group is appended after this
            // returns, so RepFooterString does not hold it yet.
            ReportFooter = false;
            MeasureReportFooter();
            break;
        case kNewLine:
            NewLine();
            break;
        case kBoldStart:
            CanvasFont.Style |= fsBold;
            break;
        case kBoldEnd:
            CanvasFont.Style &= ~static_cast<TFontStyles>(fsBold);
            break;
        case kItalicStart:
            CanvasFont.Style |= fsItalic;
            break;
        case kItalicEnd:
            CanvasFont.Style &= ~static_cast<TFontStyles>(fsItalic);
            break;
        case kUnderlineStart:
            CanvasFont.Style |= fsUnderline;
            break;
        case kUnderlineEnd:
            CanvasFont.Style &= ~static_cast<TFontStyles>(fsUnderline);
            break;
        case kNewPage:
            NewPage();
            break;
        case kSkipLine:
            SkipLine();
            break;
        case kAlign: {
            // Searching for "=" takes the first value whatever stands before it:
            // "=CENTER;VALUE=Net Total}" gives CENTER. The text is located in the upper-cased copy
            // but cut from the original, so "Net Total" keeps its case; a ";" inside it would end
            // it.
            const std::string alignment = Trim(GetCommandParam(UpperCase(params), "="));
            const std::string text = Trim(GetCommandParam(params, "VALUE", UpperCase(params)));
            if (alignment == "LEFT")
                PrintAt(FLeftMargin, YPos, text);
            else if (alignment == "RIGHT")
                PrintRight(YPos, text);
            else if (alignment == "CENTER")
                PrintCentred(YPos, text);
            break;
        }
        case kTHStart:
            CmdTableHeaderStart(params);
            break;
        case kTHEnd:
            TableHeader = false;
            break;
        case kTColEnd:
            CmdColumnsEnd(params);
            break;
        case kTCol:
            CmdColumn(params);
            break;
        case kTRStart:
            CmdRowStart();
            break;
        case kTREnd:
            CmdRowEnd(params);
            break;
        case kTableStart:
            CmdTableStart(params);
            break;
        case kTableEnd:
            Table = false;
            break;
        case kLeftMargin:
        case kRightMargin:
        case kTopMargin:
        case kBottomMargin:
            CmdMargin(command, params);
            break;
        case kReportEnd:
            CmdReportEnd();
            break;
        case kEndOfFile:
            // Just the measuring pass decides whether the report footer needs a page of its own,
            // since that changes the number of pages.
            if (!PrintToCanvas) CheckReportFooterFit();
            break;
        case kTD:
            CmdCell(params);
            break;
        default:
            break;
    }
}

void TPrintReport::CmdLineEnd(std::vector<std::string>& list, std::vector<int>& widths, TPixelPoint& at,
                              bool vertical) {
    // Starts are closed in the order they were opened, the oldest first. An end command without a
    // pending start does nothing.
    if (list.empty()) return;
    at = SplitPoint(list.front());
    const int width = widths.front();
    // A vertical line keeps the start's X and reaches the bottom of the current text line: from
    // 300,500 with YPos 900 and PrevFontHeight 90 it ends at 300,990. The other kind ends at the
    // cursor, so it is level just while YPos has not changed since its start.
    if (vertical)
        DrawLine(at.X, at.Y, at.X, YPos + PrevFontHeight, width);
    else
        DrawLine(at.X, at.Y, XPos, YPos, width);
    // Removed in both passes, even though DrawLine draws nothing while measuring; otherwise starts
    // would pile up and later ends would pair with the wrong ones.
    list.erase(list.begin());
    widths.erase(widths.begin());
}

void TPrintReport::CmdBoxEnd() {
    // The newest start left of the cursor is closed, which pairs nested boxes from the inside out.
    // With starts at X 100 and then 900 and the cursor at 700, the box from 100 is drawn and the
    // one from 900 stays pending. If no start qualifies, nothing is drawn or removed.
    for (size_t k = BoxList.size(); k-- > 0;) {
        const TPixelPoint p = SplitPoint(BoxList[k]);
        if (p.X < XPos) {
            Box = p;
            DrawBox(p.X, p.Y, XPos, YPos, BoxWidths[k]);
            BoxList.erase(BoxList.begin() + static_cast<std::ptrdiff_t>(k));
            BoxWidths.erase(BoxWidths.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
    }
}

void TPrintReport::CmdMargin(int command, const std::string& params) {
    const std::string v = Trim(GetCommandParam(UpperCase(params), "VALUE"));
    // A missing value leaves the margin alone, while "0" sets it to zero.
    if (v.empty()) return;
    const float x = static_cast<float>(std::clamp(StrToFloat(v), -100.0, 100.0));  // inches
    // The document's own line replays in the drawing pass: the setter records nothing for it.
    TRestore<bool> fromMarkup(marginFromMarkup_, true);
    switch (command) {
        case kLeftMargin:
            WriteLeftMargin(x);
            break;
        case kRightMargin:
            WriteRightMargin(x);
            break;
        case kTopMargin:
            WriteTopMargin(x);
            break;
        default:
            WriteBottomMargin(x);
            break;
    }
}

void TPrintReport::PrintAt(int x, int y, const std::string& text) {
    // A negative position, such as PrintCentred computes for text much wider than the page, starts
    // at the left margin instead.
    if (x < 0) x = FLeftMargin;
    UpdateRowHeight();
    FontHeight = CurrentFontHeight();
    MaxFontHeight = FontHeight;
    PrevFontHeight = std::max(PrevFontHeight, FontHeight);
    const int w = TextWidth(text);
    if (PrintToCanvas) DrawText(x, y, text);
    // The cursor moves on by the text's width from where it was, not from x, and the text is never
    // wrapped.
    XPos += w;
    LastYPos = YPos;
}

void TPrintReport::PrintCentred(int y, const std::string& text) {
    // With PgWidth 4000, a left margin of 300 and text 500 wide, the text starts at 2050 and ends
    // at 2550, centred on 2300.
    PrintAt(PgWidth / 2 + FLeftMargin - TextWidth(text) / 2, y, text);
}

void TPrintReport::PrintRight(int y, const std::string& text) {
    // The text ends 60 pixels short of the right edge: with the same figures it starts at 3740 and
    // ends at 4240, the edge being 4300.
    PrintAt(FLeftMargin + PgWidth - TextWidth(text) - 60, y, text);
}

void TPrintReport::DrawLine(int x1, int y1, int x2, int y2, int width) {
    PenWidth = width;
    if (!PrintToCanvas) return;
    TCanvas& c = Target();
    // The canvas takes points, 72 to the inch: at 600 pixels per inch k is 0.12, so 600 pixels
    // become 72 points. The horizontal resolution serves for both axes and for the thickness.
    const double k = 72.0 / PixelsPerInchHorizontal;
    c.Line(x1 * k, y1 * k, x2 * k, y2 * k, clBlack, width * k, TPenStyle::Solid);
}

void TPrintReport::DrawBox(int x1, int y1, int x2, int y2, int width) {
    PenWidth = width;
    if (!PrintToCanvas) return;
    // The box is four separate lines and its inside is not filled, so text already printed there
    // stays visible.
    DrawLine(x1, y1, x1, y2, width);
    DrawLine(x1, y1, x2, y1, width);
    DrawLine(x1, y2, x2, y2, width);
    DrawLine(x2, y1, x2, y2, width);
}

void TPrintReport::DrawText(int x, int y, const std::string& text) {
    if (text.empty()) return;
    TCanvas& c = Target();
    const TCanvasFont f{CanvasFont.Name, static_cast<double>(CanvasFont.Size), CanvasFont.Style,
                        CanvasFont.Color};
    // The canvas font is set just when it differs from the one in force, so a run of words in one
    // type sets it once.
    if (!(c.Font() == f)) c.SetFont(f);
    const double k = 72.0 / PixelsPerInchHorizontal;
    const double w = TextWidth(text) * k;
    const double h = CurrentFontHeight() * k;
    // White counts as no background, so text in that setting does not cover what was drawn beneath
    // it.
    if (BrushColor != clWhite) {
        // The brush fills the text's background, as an opaque text background does.
        auto fill = std::make_shared<TPicture>();
        const TColor rgb = ColorToRGB(BrushColor);
        // A single opaque pixel is stretched over the text's rectangle; red, for example, is
        // stored as 0xFFFF0000. It has to be drawn before the label, or it would hide the text.
        fill->Width = fill->Height = 1;
        fill->Pixels = {0xFF000000u | (static_cast<std::uint32_t>(GetRValue(rgb)) << 16) |
                        (static_cast<std::uint32_t>(GetGValue(rgb)) << 8) |
                        static_cast<std::uint32_t>(GetBValue(rgb))};
        c.Picture(x * k, y * k, w, h, fill);
    }
    c.Label(x * k, y * k, w, h, text, TTextAlign::Left);
}

void TPrintReport::ChangePgno(const std::string& text) {
    // With PageNoFix set, the document cannot change the page number.
    if (PageNoFix || UpperCase(text).find("/PAGENO=") == std::string::npos) return;
    const size_t eq = text.find('=');
    const size_t close = text.find('}', eq + 1);
    const std::string number =
        text.substr(eq + 1, close == std::string::npos ? std::string::npos : close - eq - 1);
    try {
        // A number that cannot be converted is logged and PgNo keeps its value, so here the error
        // does not reach the caller as it does for sizes and lengths.
        PgNo = MarkupNumber(number, 1000000000);
        // While printing from the file the number is stored one lower: "{/PAGENO=5}" leaves PgNo
        // at 4.
        if (PrintFromFile) --PgNo;
    } catch (const std::exception& e) {
        LogError("ChangePgno", e.what());
    }
}

void TPrintReport::LogError(const std::string& routine, const std::string& message) const {
    // Without a database manager or its general functions there is no log to write to, and the
    // message is dropped.
    if (!dbm || !dbm->gf) return;
    dbm->gf->DoDebug->Log(dbm->gf->Qop_logstr + "\\uPrintReport\\" + routine + " - " + message);
}
