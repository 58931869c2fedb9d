/*
 * Turns report markup into lines of printer bytes and appends them to a print file. PrintString
 * converts incoming text once, then either stores it (page header in HeaderString, table headings
 * in THString) or steps through it, gathering words and handing brace groups to ExecGroup. These
 * steps build one pending line in PrintText, which WriteLine, RowEnd or PageNumberBlock sends
 * through WriteRaw to the buffered Emit. LinesPrinted drives the page ends, and EndPage sets flags
 * that make the next PrintString replay the stored headers. StartPrint or SaveToFile comes last:
 * they number the last page, flush the buffer and report a failed write.
 */
#include "printing/UDosPrint.h"

#include <algorithm>

#include "data/uDBManager.h"
#include "formula/SessionNotice.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/Colors.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Widths of the markup are bounded: a line of a dot-matrix page never needs more columns.
constexpr int kDosWidthLimit = 1000;
// Emit compares the buffer with this size after adding a whole line, so the buffer can exceed
// 65536 bytes by part of a line before it is written.
constexpr size_t kDosFlushSize = 1 << 16;

// The value of keyword in a command's parameter text, trimmed (searched in `searched`).
std::string DosParam(const std::string& text, const std::string& keyword, const std::string& searched) {
    return Trim(TPrintReport::GetCommandParam(text, keyword, searched));
}

// Rule characters: [graphic][rule][position], position 0 first column, 1 later column, 2 closing,
// 3 filler; rule 0 top, 1 row separator, 2 bottom.
constexpr char kRuleChars[2][3][4] = {
    {{'|', '|', '|', '-'}, {'|', '|', '|', '-'}, {'|', '-', '|', '-'}},
    {{'\xDA', '\xC2', '\xBF', '\xC4'}, {'\xC3', '\xC5', '\xB4', '\xC4'}, {'\xC0', '\xC1', '\xD9', '\xC4'}}};

// The characters of text a printer prints (control codes left out).
int DosPrintedWidth(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1B) {
            // ESC followed by '-' carries one argument byte, so three bytes are passed over in
            // all; another ESC code is taken as two bytes long. ESC, '-', an argument and then
            // "AB" gives a width of 2.
            i += i + 1 < text.size() && text[i + 1] == '\x2D' ? 2 : 1;
        } else if (c >= 0x20) {
            ++n;
        }
    }
    return n;
}

std::string DosBlanks(int n) {
    return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string();
}

// The command word of a group and its parameter text, cut as the print markup cuts them.
void DosCutGroup(const std::string& group, std::string& word, std::string& params) {
    // The word keeps its opening brace, as the entries of kDosCommands do. "{/TCOL WIDTH=10}"
    // gives "{/TCOL" and "WIDTH=10}", while "{/NewLine}" has no blank, is cut at the brace and
    // gives "{/NEWLINE" with empty parameters.
    const size_t blank = group.find(' ');
    if (blank != std::string::npos) {
        word = UpperCase(Trim(group.substr(0, blank)));
        params = group.substr(blank + 1);
        return;
    }
    const size_t close = group.find('}');
    word = UpperCase(Trim(group.substr(0, close)));
    params = close == std::string::npos ? std::string() : group.substr(close + 1);
}

}  // namespace

TDosPrint::TDosPrint(TDBManager* dbMan) : TPrintReport(dbMan) {
    PgWidth = FPageWidth;
    FLeftMargin = 0;
    FRightMargin = FPageWidth;
    FTopMargin = 0;
    // WriteLine compares LinesPrinted with this value, so running text ends its page once more
    // than 66 lines are counted. Table rows follow FLpp instead.
    FBottomMargin = 66;
    FWordWrap = true;
    PrintPgno = true;
    PrintLogo = true;
    Tableheaderbold = true;
    PgNo = 0;
    IniFilePgno = 0;
    SendTotal = false;
    PreviewBottomMargin = 0;
    LinesPrinted = 0;
    NewPg = true;
    PagenoWritten = false;
    Header = TableHeader = Table = false;
    ColIndex = TableDataIndex = 0;
    ChangeFont = false;
    PreviewIdx = 0;
}

TDosPrint::~TDosPrint() {
    try {
        CloseOutput();
    } catch (...) {
        // The last close has no caller to tell: StartPrint and SaveToFile raise a lost print.
    }
    try {
        // The next run starts counting pages again.
        if (!StartFolder().empty())
            TIniFile(NativePath(StartFolder() + "SORVO5RM.INI"))
                .WriteString("sorvo5rm", "startingpageno", "0");
    } catch (...) {
        // A destructor has no caller to tell.
    }
}

bool TDosPrint::IsService() const {
    return dbm && dbm->gf && dbm->gf->IsService;
}

// A name that begins with a slash or backslash is used as it stands; another name is put after
// StartFolder.
std::string TDosPrint::PrintFilePath() const {
    if (!DosPrintFile.empty() && (DosPrintFile[0] == '/' || DosPrintFile[0] == '\\'))
        return NativePath(DosPrintFile);
    return NativePath(StartFolder() + DosPrintFile);
}

// Plain ASCII is the same in CP437 and needs no conversion, and text that is not valid UTF-8 is
// passed on byte for byte. After the conversion one character is one byte, which is why the layout
// code can use size() as a column count.
std::string TDosPrint::ToPrintBytes(const std::string& line) {
    if (std::all_of(line.begin(), line.end(),
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return line;
    if (!IsValidUtf8(line)) return line;
    return Utf8ToCodePage(line, "CP437");
}

void TDosPrint::ShowMessage(const std::string& text) const {
    SessionMessage(dbm, Notify, text);
}

// ---- properties

void TDosPrint::SetFont(const std::string& name) {
    FFont = name;
    CanvasFont.Name = name;
}

void TDosPrint::SetLinesPerPage(int value) {
    // Zero, negative values and 62 all give 62 lines; another value loses 5, so 66 gives 61.
    // EndPage then fills the page to FLpp + 3 counted lines.
    FLpp = value <= 0 || value == 62 ? 62 : value - 5;
}

void TDosPrint::SetPreview(bool Preview) {
    (void)Preview;
}

// Asks whether one more line still fits within FLpp. A true result also changes state: SendTotal
// makes the next RowEnd draw the bottom rule and end the page, so the caller's next row is the
// last one there.
bool TDosPrint::CheckEOP() {
    if (LinesPrinted + 1 > FLpp) {
        SendTotal = true;
        return true;
    }
    return false;
}

// The base engine's arithmetic at this engine's 0 dots per inch: left and top margins become 0, right
// and bottom stay.
void TDosPrint::WriteLeftMargin(float x) {
    (void)x;
    FLeftMargin = 0;
}

void TDosPrint::WriteRightMargin(float x) {
    (void)x;
}

void TDosPrint::WriteBottomMargin(float x) {
    (void)x;
}

void TDosPrint::WriteTopMargin(float x) {
    (void)x;
    FTopMargin = 0;
}

// ---- the output file

void TDosPrint::Emit(const std::string& line) {
    if (!out_) {
        const std::string path = PrintFilePath();
        // Opened on the first line; a file closed by StartPrint or SaveToFile is continued, not replaced.
        if (outBuffer_.empty() && outOpened_) {
            // Reopening with fmCreate would wipe the lines already written, so a continued file is
            // opened for writing and positioned at its end. outOpened_ is set after a successful
            // open, so a failed first attempt is tried again as a new file.
            out_ = std::make_unique<TFileStream>(path, fmOpenWrite);
            out_->Seek(0, soEnd);
        } else {
            out_ = std::make_unique<TFileStream>(path, fmCreate);
        }
        outOpened_ = true;
    }
    outBuffer_ += line;
    outBuffer_ += "\r\n";
    if (outBuffer_.size() >= kDosFlushSize) {
        // The lines leave outBuffer_ before the write, so a write that throws does not leave them
        // behind for CloseOutput to write a second time. The clear is needed because a moved-from
        // string has an unspecified value.
        const std::string bytes = std::move(outBuffer_);
        outBuffer_.clear();
        WriteOutput(bytes);
    }
}

void TDosPrint::WriteOutput(const std::string& bytes) {
    try {
        out_->WriteAll(bytes);
    } catch (const EInOutError& e) {
        // The lines are gone: the file is short from here on, whatever is written after them.
        if (outLost_.empty()) outLost_ = e.what();
        throw;
    }
}

// Flushes and closes, then raises the first write error kept in outLost_, even when that error
// happened in an earlier flush. With no open stream a repeated call still raises it, so a short
// file is not reported as complete.
void TDosPrint::CloseOutput() {
    if (!out_) {
        if (!outLost_.empty()) throw EInOutError(outLost_);
        return;
    }
    // The stream is given up whatever happens, so that nothing writes the lines twice.
    const std::unique_ptr<TFileStream> out = std::move(out_);
    const std::string bytes = std::move(outBuffer_);
    outBuffer_.clear();
    try {
        out->WriteAll(bytes);
        out->Close();
    } catch (const EInOutError& e) {
        if (outLost_.empty()) outLost_ = e.what();
    }
    if (!outLost_.empty()) throw EInOutError(outLost_);
}

void TDosPrint::WriteRaw(const std::string& line, bool counted) {
    Emit(line);
    if (counted) ++LinesPrinted;
}

// Writes the pending line behind the line-mode codes and starts a new one. Table code and EndPage
// pass false for marginTest: EndPage itself calls this method, and with the test on it could start
// another page end inside the current one.
void TDosPrint::WriteLine(bool marginTest) {
    WriteRaw((CondensedMode ? kCondensed : kNormalPrefix) + PrintText, true);
    PrintText.clear();
    if (marginTest && LinesPrinted > FBottomMargin) {
        EndPage();
        LinesPrinted = 0;
    }
}

void TDosPrint::AddWord(const std::string& word) {
    if (FWordWrap && DosPrintedWidth(PrintText) + static_cast<int>(word.size()) > FRightMargin) WriteLine();
    PrintText += word;
}

void TDosPrint::AppendLineMode() {
    PrintText += CondensedMode ? kCondensed : kNormalPrefix;
}

// ---- rendering

void TDosPrint::PrintString(const std::string& Str) {
    // Conversion happens before anything is stored, so HeaderString and THString already hold
    // printer bytes and their replays must not convert again.
    const std::string text = ToPrintBytes(Str);
    // HeaderString receives PHEND as its last part, so while the header is being collected NewPg
    // stays true and nothing prints; the first call after that prints it. After EndPage the
    // headers likewise wait for the next PrintString. Without a stored page header this whole
    // block is passed over, table headings included.
    if (NewPg && !HeaderString.empty()) {
        if (HeaderString.find("PHEND") != std::string::npos) {
            PrintPageHeader();
            NewPg = false;
        }
        if (THString.find("THEND") != std::string::npos) {
            if (ChangeFont) CanvasFont = OldFont;
            ReplayHeader();
        }
    }
    std::string word;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (Header) {
            if (c == '{') {
                const std::string group = CollectGroup(text, i);
                // While a header is collected its groups are stored unexecuted, except the closing
                // one, which turns collecting off. CollectGroup moves i past the group, so the
                // loop needs no step of its own here.
                if (group.find("PHEND") != std::string::npos) ExecGroup(group);
                HeaderString += group;
                continue;
            }
            HeaderString += c;
            if (i == n - 1) {
                // The end of a call means the end of a line, and a replay of the joined text could
                // not see it, so the break is stored as a group. A header line that ends in a
                // group gets no break here.
                HeaderString += "{/NewLine}";
                break;
            }
            ++i;
            continue;
        }
        if (TableHeader) {
            if (c == '{') {
                const std::string group = CollectGroup(text, i);
                // THString collects like HeaderString but stores no line breaks; the headings'
                // lines are written by their own groups, such as the one that runs HeadingsEnd.
                if (group.find("THEND") != std::string::npos) ExecGroup(group);
                THString += group;
                continue;
            }
            THString += c;
            ++i;
            continue;
        }
        NormalStep(text, i, word, {});
    }
}

// Walks a stored text as a line of the document (words added, groups executed) until the group whose
// word is stopWord: a "{/THEND" is executed first, a "{/PHEND" only ends the walk.
void TDosPrint::WalkNormal(const std::string& text, const std::string& stopWord) {
    // Stored texts hold commands that walk stored texts again; such a chain ends at a fixed depth.
    if (walkDepth_ >= 8) return;
    ++walkDepth_;
    ScopeExit leave([this] { --walkDepth_; });
    std::string word;
    size_t i = 0;
    while (i < text.size())
        if (!NormalStep(text, i, word, stopWord)) return;
}

// Handles one character or one whole group and moves i past it; false means the stop word was
// reached. The caller owns word, since a word is built up over many calls.
bool TDosPrint::NormalStep(const std::string& text, size_t& i, std::string& word,
                           const std::string& stopWord) {
    const char c = text[i];
    if (c == '{') {
        // The pending word must go into PrintText before the group runs, or a code such as bold-on
        // would land in front of text that precedes it.
        if (!word.empty()) AddWord(word);
        word.clear();
        const std::string group = CollectGroup(text, i);
        if (!stopWord.empty()) {
            std::string w, params;
            DosCutGroup(group, w, params);
            if (w == stopWord) {
                // DefineColumn set TableHeader during the walk. Without executing THEND it would
                // stay set, and PrintString would go on adding body text to THString.
                if (stopWord == "{/THEND") ExecGroup(group);
                return false;
            }
        }
        ExecGroup(group);
        return true;
    }
    if (c == '\t') {
        word += "  ";
        AddWord(word);
        word.clear();
    } else if (i == text.size() - 1) {
        // The last character closes the line as well as the word. A text that ends in a group or a
        // tab does not come through here, so its line stays open and the next PrintString adds to
        // it.
        word += c;
        AddWord(word);
        word.clear();
        WriteLine();
    } else if (c == ' ') {
        word += c;
        AddWord(word);
        word.clear();
    } else {
        word += c;
    }
    ++i;
    return true;
}

namespace {

// The commands of the print markup, each executed by ExecGroup.
enum DosCommand {
    kDosNone,  // a word that is no command: the group is passed over
    kDosColourStart,
    kDosFontStart,
    kDosFontEnd,
    kDosHLineStart,
    kDosHLineEnd,
    kDosVLineStart,
    kDosVLineEnd,
    kDosPHStart,
    kDosPHEnd,
    kDosNewLine,
    kDosBoldStart,
    kDosBoldEnd,
    kDosItalicStart,
    kDosItalicEnd,
    kDosUnderlineStart,
    kDosUnderlineEnd,
    kDosNewPage,
    kDosSkipLine,
    kDosAlign,
    kDosTHStart,
    kDosTHEnd,
    kDosTColEnd,
    kDosTCol,
    kDosTRStart,
    kDosReportEnd,
    kDosTREnd,
    kDosTableStart,
    kDosTableEnd,
    kDosLeftMargin,
    kDosRightMargin,
    kDosTopMargin,
    kDosBottomMargin,
    kDosTD,
};

// A group's word ("{/BOLDSTART") and the command it names.
struct DosCommandWord {
    const char* word;
    DosCommand command;
};

constexpr DosCommandWord kDosCommands[] = {
    {"{/COLOURSTART", kDosColourStart},
    {"{/FONTSTART", kDosFontStart},
    {"{/FONTEND", kDosFontEnd},
    {"{/HLINESTART", kDosHLineStart},
    {"{/HLINEEND", kDosHLineEnd},
    {"{/VLINESTART", kDosVLineStart},
    {"{/VLINEEND", kDosVLineEnd},
    {"{/PHSTART", kDosPHStart},
    {"{/PHEND", kDosPHEnd},
    {"{/NEWLINE", kDosNewLine},
    {"{/BOLDSTART", kDosBoldStart},
    {"{/BOLDEND", kDosBoldEnd},
    {"{/ITALICSTART", kDosItalicStart},
    {"{/ITALICEND", kDosItalicEnd},
    {"{/UNDERLINESTART", kDosUnderlineStart},
    {"{/UNDERLINEEND", kDosUnderlineEnd},
    {"{/NEWPAGE", kDosNewPage},
    {"{/SKIPLINE", kDosSkipLine},
    {"{/ALIGN", kDosAlign},
    {"{/THSTART", kDosTHStart},
    {"{/THEND", kDosTHEnd},
    {"{/TCOLEND", kDosTColEnd},
    {"{/TCOL", kDosTCol},
    {"{/TRSTART", kDosTRStart},
    {"{/REPORTEND", kDosReportEnd},
    {"{/TREND", kDosTREnd},
    {"{/TABLESTART", kDosTableStart},
    {"{/TABLEEND", kDosTableEnd},
    {"{/LEFTMARGIN", kDosLeftMargin},
    {"{/RIGHTMARGIN", kDosRightMargin},
    {"{/TOPMARGIN", kDosTopMargin},
    {"{/BOTTOMMARGIN", kDosBottomMargin},
    {"{/TD", kDosTD},
};

DosCommand CommandOf(const std::string& word) {
    // The whole word must match, so "{/TCOL" and "{/TCOLEND" cannot be confused and the order of
    // the table does not matter.
    for (const DosCommandWord& c : kDosCommands)
        if (word == c.word) return c.command;
    return kDosNone;
}

}  // namespace

void TDosPrint::ExecGroup(const std::string& group) {
    std::string word, params;
    DosCutGroup(group, word, params);
    const DosCommand command = CommandOf(word);
    switch (command) {
        case kDosColourStart:
            // The printer canvas's brush: no effect on the text.
            PrevColor = ColorToString(BrushColor);
            BrushColor = StringToColor(Trim(UpperCase(params).substr(0, 7)));
            break;
        case kDosPHStart:
            Header = true;
            break;
        case kDosPHEnd:
            Header = false;
            break;
        case kDosNewLine:
            WriteLine();
            break;
        case kDosBoldStart:
            PrintText += kBoldOn;
            break;
        case kDosBoldEnd:
            PrintText += kNormalPrefix;
            break;
        case kDosItalicStart:
            PrintText += kItalicOn;
            break;
        case kDosItalicEnd:
            PrintText += kItalicOff;
            break;
        case kDosUnderlineStart:
            PrintText += kUnderlineOn;
            break;
        case kDosUnderlineEnd:
            PrintText += kUnderlineOff;
            break;
        case kDosNewPage:
            EndPage();
            break;
        case kDosAlign: {
            const std::string up = UpperCase(params);
            std::string align;
            // Takes the text between the first '=' and the next ';', or the closing brace, so the
            // alignment has to be the first parameter: "ALIGN=Right;VALUE=x}" gives RIGHT. The
            // value is cut from params, not from the upper-case copy, and keeps its letters as
            // written.
            if (const size_t eq = up.find('='); eq != std::string::npos) {
                size_t end = up.find(';', eq + 1);
                if (end == std::string::npos) end = up.find('}', eq + 1);
                align = Trim(up.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1));
            }
            const std::string value = DosParam(params, "VALUE", up);
            if (align == "LEFT") {
                PrintText += value;
            } else if (align == "RIGHT") {
                // The padding is counted from the start of the line, whatever PrintText already
                // holds: with no left margin and PgWidth 80, a value of 12 characters gets 68
                // blanks. A value wider than the page gets none.
                PrintText += DosBlanks(FLeftMargin + PgWidth - static_cast<int>(value.size()));
                PrintText += value;
            } else if (align == "CENTER") {
                Centre(value);
            }
            break;
        }
        case kDosTHStart:
            TableHeader = true;
            ColIndex = 0;
            break;
        case kDosTHEnd:
            TableHeader = false;
            break;
        case kDosTColEnd:
            HeadingsEnd(params);
            break;
        case kDosTCol:
            DefineColumn(params);
            break;
        case kDosTRStart:
            AppendLineMode();
            if (!THString.empty()) TableDataIndex = 0;
            if (ChangeFont) {
                CanvasFont = OldFont;
                ChangeFont = false;
            }
            break;
        case kDosReportEnd:
            if (!THString.empty()) {
                PrintText += VlineChar;
                WriteLine(false);
                if (!TablelastRowPrinted) BuildRule(true);
                WriteLine(false);
            }
            break;
        case kDosTREnd:
            RowEnd(params);
            break;
        case kDosTableStart:
            Table = true;
            if (!THString.empty()) ReplayHeader();
            break;
        case kDosTableEnd:
            Table = false;
            break;
        case kDosLeftMargin:
        case kDosRightMargin:
        case kDosTopMargin:
        case kDosBottomMargin: {
            const float x = static_cast<float>(StrToFloat(DosParam(params, "VALUE", UpperCase(params))));
            if (command == kDosLeftMargin) WriteLeftMargin(x);
            if (command == kDosRightMargin) WriteRightMargin(x);
            if (command == kDosTopMargin) WriteTopMargin(x);
            if (command == kDosBottomMargin) WriteBottomMargin(x);
            break;
        }
        case kDosTD:
            Cell(params);
            break;
        default:
            // Font, line and skip commands, and words this engine does not know, do nothing.
            break;
    }
}

// Pads both sides to PgWidth + 1 columns. In normal mode with PgWidth 80 and no margin, a text of
// 10 gets 40 - 5 = 35 blanks before it and 36 after. In condensed mode the centre moves to 70,
// giving 65 before and 6 after.
void TDosPrint::Centre(const std::string& text) {
    AppendLineMode();
    const int centre = !CondensedMode  ? PgWidth / 2
                       : PgWidth == 80 ? (PgWidth + 60) / 2
                                       : (PgWidth + 100) / 2;
    const int len = static_cast<int>(text.size());
    const int lead = centre + FLeftMargin - len / 2;
    PrintText += DosBlanks(lead);
    PrintText += text;
    PrintText += DosBlanks(PgWidth - lead - len + 1);
}

// Runs in two ways for the same markup. While TColLine is set it draws this column's piece of the
// top rule and records nothing; otherwise it adds the column to ColList and prints its heading.
// ReplayHeader runs the first way, then the second.
void TDosPrint::DefineColumn(const std::string& params) {
    TableHeader = true;
    const std::string up = UpperCase(params);
    const std::string width = DosParam(params, "WIDTH", up);
    // Read from the upper-case text because Cell compares it with "LEFT", "RIGHT" and "CENTER".
    // The font name and the value are read from params so that their case survives.
    const std::string align = DosParam(up, "ALIGN", up);
    const std::string fontName = DosParam(params, "FONTNAME", up);
    const std::string fontSize = DosParam(up, "FONTSIZE", up);
    const std::string fontColor = DosParam(up, "FONTCOLOR", up);
    const std::string value = DosParam(params, "VALUE", up);
    const std::string vline = DosParam(params, "VLINE", up);
    AppendLineMode();
    const int w = width.empty() ? 0 : MarkupNumber(width, kDosWidthLimit);
    const char(&top)[4] = kRuleChars[EnableGraphicChar ? 1 : 0][0];
    if (TColLine) {
        if (Tableheaderbold) PrintText += kBoldOn;
        // Each piece is one joint character plus w + 1 fillers, the same width as a cell from
        // CellText, so rule and cells line up. A later column without a width is the closing edge
        // and adds a single character.
        if (ColIndex == 0) {
            PrintText += top[0];
            PrintText += std::string(static_cast<size_t>(std::max(w + 1, 0)), top[3]);
        } else if (!width.empty()) {
            PrintText += top[1];
            PrintText += std::string(static_cast<size_t>(std::max(w + 1, 0)), top[3]);
        } else {
            PrintText += top[2];
        }
        ++ColIndex;
        return;
    }
    TColumnInfoRecord rec;
    rec.Index = ColIndex;
    if (!fontName.empty()) rec.Font.Name = fontName;
    if (!fontSize.empty()) rec.Font.Size = MarkupNumber(fontSize, kFontLimit);
    if (!fontColor.empty()) rec.Font.Color = StringToColor(fontColor);
    rec.Font.Style = GetFontStyle(up);
    rec.Alignment = align;
    rec.Width = w;
    rec.Line = UpperCase(vline) != "FALSE";
    ColList.push_back(rec);
    if (!value.empty()) {
        if (Tableheaderbold) PrintText += kBoldOn;
        CellText(ColIndex, value, 'C');
    } else {
        PrintText += VlineChar;
        PrintText += DosBlanks(w + 1);
    }
    ++ColIndex;
}

// Ends the heading line and then the bold that the heading cells switched on. The separator rule
// is drawn here on LINE=TRUE alone, whereas RowEnd draws one unless LINE is FALSE.
void TDosPrint::HeadingsEnd(const std::string& params) {
    WriteLine(false);
    PrintText += kBoldOff;
    if (UpperCase(DosParam(params, "LINE", UpperCase(params))) == "TRUE") {
        BuildRule(false);
        WriteLine(false);
    }
}

// A cell is one VlineChar plus w + 1 characters, whatever the alignment. Text too long for right
// or centre alignment falls back to left, which cuts it: width 5 prints "ABCDEFG" as "ABCDEF". A
// column that is not in ColList prints nothing, not even its line.
void TDosPrint::CellText(int column, const std::string& text, char align) {
    if (column < 0 || column >= static_cast<int>(ColList.size())) return;
    const int w = ColList[static_cast<size_t>(column)].Width;
    const int n = static_cast<int>(text.size());
    auto left = [&] {
        PrintText += VlineChar;
        PrintText += n < w ? text : text.substr(0, static_cast<size_t>(std::max(w + 1, 0)));
        PrintText += DosBlanks(w - n + 1);
    };
    if (align == 'L' || (align == 'R' && n > w) || (align == 'C' && n >= w)) {
        left();
    } else if (align == 'R') {
        PrintText += VlineChar;
        PrintText += DosBlanks(w - n + 1);
        PrintText += text;
    } else {
        // Width 10 with 4 characters gives 5 - 2 = 3 blanks before and 4 after; width 9 gives 4 -
        // 2 + 1 = 3 before and 3 after. Both fill w + 1.
        const int lead = w / 2 - n / 2 + (w % 2 != 0 ? 1 : 0);
        PrintText += VlineChar;
        PrintText += DosBlanks(lead);
        PrintText += text;
        PrintText += DosBlanks(w + 1 - lead - n);
    }
}

// Prints the value in the column at TableDataIndex and moves on to the next one, so cells must
// come in column order. A FONTSTYLE in the cell replaces the column's style; otherwise the first
// of bold, italic and underline that is set applies. A column whose alignment is none of the three
// known words prints no value.
void TDosPrint::Cell(const std::string& params) {
    const std::string value = DosParam(params, "VALUE", UpperCase(params));
    const TColumnInfoRecord* rec = TableDataIndex >= 0 && TableDataIndex < static_cast<int>(ColList.size())
                                       ? &ColList[static_cast<size_t>(TableDataIndex)]
                                       : nullptr;
    if (params.find("FONTSTYLE") != std::string::npos) {
        if (UpperCase(DosParam(params, "FONTSTYLE", params)).find("FSBOLD") != std::string::npos)
            PrintText +=
                CondensedMode ? std::string(kDoubleStrike) + kBoldOn + kCondensed : std::string(kBoldOn);
    } else if (rec) {
        if (rec->Font.Style & fsBold)
            PrintText += kBoldOn;
        else if (rec->Font.Style & fsItalic)
            PrintText += kItalicOn;
        else if (rec->Font.Style & fsUnderline)
            PrintText += kUnderlineOn;
    }
    if (TableHeader) {
        if (Tableheaderbold) PrintText += kBoldOn;
        CellText(TableDataIndex, value, 'C');
    } else if (!THString.empty() && rec) {
        if (rec->Alignment == "LEFT") CellText(TableDataIndex, value, 'L');
        if (rec->Alignment == "RIGHT") CellText(TableDataIndex, value, 'R');
        if (rec->Alignment == "CENTER") CellText(TableDataIndex, value, 'C');
    }
    ++TableDataIndex;
}

void TDosPrint::RowEnd(const std::string& params) {
    if (!THString.empty()) {
        TableDataIndex = 0;
        const std::string line = UpperCase(DosParam(params, "LINE", params));
        PrintText += VlineChar;
        // Goes through WriteRaw, without the margin test, so that the page cannot end between a
        // row and the rule below it.
        WriteRaw(CondensedMode ? kCondensed + PrintText + kNormalPrefix : kNormalPrefix + PrintText, true);
        PrintText.clear();
        if (SendTotal) {
            if (!TablelastRowPrinted) BuildRule(true);
            WriteLine(false);
        } else if (line != "FALSE") {
            BuildRule(false);
            WriteLine(false);
        }
    }
    if (SendTotal) {
        OldFont = CanvasFont;
        ChangeFont = true;
        EndPage();
        SendTotal = false;
    } else if (LinesPrinted > FLpp) {
        SendTotal = true;
    }
}

void TDosPrint::BuildRule(bool bottom) {
    AppendLineMode();
    const char(&chars)[4] = kRuleChars[EnableGraphicChar ? 1 : 0][bottom ? 2 : 1];
    // With no columns this wraps to a huge value, but the loop does not run and only the line-mode
    // codes are added. The last column supplies just the closing character, whatever its width.
    const size_t last = ColList.size() - 1;
    for (size_t i = 0; i < ColList.size(); ++i) {
        const size_t fill = static_cast<size_t>(std::max(ColList[i].Width + 1, 0));
        if (i == 0) {
            PrintText += chars[0];
            PrintText += std::string(fill, chars[3]);
        } else if (i == last) {
            PrintText += chars[2];
        } else {
            PrintText += chars[1];
            PrintText += std::string(fill, chars[3]);
        }
    }
    // Keeps RowEnd, EndPage and the report end from drawing a second bottom rule on the same page;
    // EndPage clears it for the next one.
    if (bottom) TablelastRowPrinted = true;
}

void TDosPrint::ReplayHeader() {
    // The header's own commands can start a table again; a replay inside a replay does nothing.
    if (replaying_) return;
    replaying_ = true;
    ScopeExit leave([this] { replaying_ = false; });
    // The walk below adds the columns again, so without this the list would grow with each replay
    // and the rules would repeat the columns.
    FreeColumns();
    ColIndex = 0;
    // The top rule is drawn once a page; a second header on the page defines its columns and prints its
    // headings once, in the walk below.
    if (TColLine) {
        size_t i = 0;
        while (i < THString.size()) {
            if (THString[i] != '{') {
                ++i;
                continue;
            }
            const std::string group = CollectGroup(THString, i);
            const std::string up = UpperCase(group);
            // The blank after TCOL keeps "{/TCOLEND" out; running it here would write the heading
            // line before the rule is finished.
            if (StartsStr("{/TCOL ", up) || up == "{/TCOL}") ExecGroup(group);
        }
        // The rule pass counted ColIndex up, and the heading pass uses it to find the record just
        // added to ColList. TColLine must be off before the walk, or the walk would draw the rule
        // again and define no columns.
        ColIndex = 0;
        TColLine = false;
        WriteLine(false);
    }
    WalkNormal(THString, "{/THEND");
}

void TDosPrint::PrintPageHeader() {
    if (Tableheaderbold)
        PrintText += CondensedMode ? std::string(kBoldOn) + "\x0F\x14" : std::string(kBoldOn);
    // The stored "{/NewLine}" groups write the header's lines, which count towards the page like
    // body lines.
    WalkNormal(HeaderString, "{/PHEND");
    PrintText += kNormalPrefix;
}

// With PgNo 0 and IniFilePgno 3 this prints "Page No : 4". The number goes up even when PrintPgno
// is off, and a line is still written then, with whatever PrintText holds. Neither this line nor
// the one with PgSkipChar counts in LinesPrinted.
void TDosPrint::PageNumberBlock() {
    const std::string text = "Page No : " + std::to_string(PgNo + IniFilePgno + 1);
    ++PgNo;
    if (PrintPgno) Centre(text);
    WriteRaw((CondensedMode ? kCondensed : kNormalPrefix) + PrintText, false);
    PrintText.clear();
    Emit(std::string(1, PgSkipChar));
    PagenoWritten = true;
}

void TDosPrint::EndPage() {
    if (LinesPrinted < FLpp + 3) {
        // Text still waiting on the open line is dropped here, so a caller that wants it printed
        // must write the line before ending the page.
        PrintText.clear();
        if (!TablelastRowPrinted) BuildRule(true);
        WriteLine(false);
        while (LinesPrinted < FLpp + 3) WriteRaw(CondensedMode ? kCondensed : kNormalPrefix, true);
    }
    if (!PagenoWritten) PageNumberBlock();
    TablelastRowPrinted = false;
    PrintText.clear();
    LinesPrinted = 0;
    // Makes the next ReplayHeader draw the top rule again; NewPg makes the next PrintString print
    // the headers.
    TColLine = true;
    PagenoWritten = false;
    NewPg = true;
}

void TDosPrint::FreeColumns() {
    ColList.clear();
}

void TDosPrint::FinishDocument() {
    FreeColumns();
    CloseOutput();
}

// Finishes the last page without filling it up. PagenoWritten stays true afterwards, so a
// SaveToFile that follows directly does not number the same page twice.
void TDosPrint::StartPrint() {
    if (!PagenoWritten) PageNumberBlock();
    FinishDocument();
}

void TDosPrint::SaveToFile(const std::string& FileSavePath) {
    (void)FileSavePath;
    if (!PagenoWritten) PageNumberBlock();
    // Comes after the page number block, so it is the last line before the file is closed. The
    // output goes to PrintFilePath whatever path was passed in.
    Emit(std::string(CondensedMode ? kCondensed : kNormalPrefix) + "dosfile savedsuccessfully");
    FinishDocument();
}
