// Reading a text template into its sections and tables, and the order of composition.
#include "printing/uDosObject.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "printing/uTextPrintJob.h"

using namespace platform;

namespace {

// The tag must be passed in lower case, since only the line is folded. It has to fill the line:
// "<td> x" is no tag.
bool IsTag(const std::string& line, const char* tag) {
    return LowerCase(Trim(line)) == tag;
}

}  // namespace

TDosObject::TDosObject() = default;

void TDosObject::Message(const std::string& text) {
    if (Trace) Trace(text);
    if (Notify) Notify(text);
}

// Splits at CR, LF or CRLF, appends the pieces and returns their number. An empty string still
// gives one empty line, but a final line break adds none: "a\r\n" gives 1, "a\n\nb" gives 3.
int TDosObject::AddNewLines(const std::string& str, std::vector<std::string>& strList) {
    int n = 0;
    size_t start = 0;
    for (size_t i = 0; i <= str.size(); ++i) {
        if (i == str.size() || str[i] == '\r' || str[i] == '\n') {
            if (i == str.size() && start == i && n > 0) break;
            strList.push_back(str.substr(start, i - start));
            ++n;
            if (i < str.size() && str[i] == '\r' && i + 1 < str.size() && str[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    return n;
}

// Turns a blank-separated command into raw bytes: "#27 E #15" becomes byte 27, the letter E and
// byte 15. The blanks are dropped. Trimming before each pass keeps the token non-empty, so
// token[0] exists.
std::string TDosObject::ProcessCommand(const std::string& cmd) {
    std::string rest = Trim(cmd), out;
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        const std::string token = blank == std::string::npos ? rest : rest.substr(0, blank);
        rest = blank == std::string::npos ? std::string() : Trim(rest.substr(blank));
        if (token[0] == '#')
            out += static_cast<char>(StrToInt(token.substr(1)));
        else
            out += token;
    }
    return out;
}

std::string TDosObject::RemoveSplCharInPreview(const std::string& LineStr) {
    std::string s = LineStr;
    // The literals are split before "E" because a hex escape takes in every hex digit that follows
    // it. A sequence goes only as a whole; other control bytes stay in the line.
    for (const std::string& seq : {std::string(1, '\x0E'),
                                   std::string("\x1BG\x1B"
                                               "E"),
                                   std::string(1, '\x0F'), std::string("\x1BH\x14\x12")})
        s = StringReplace(s, seq, "", rfReplaceAll);
    return s;
}

// Substitution may bring in line breaks, so its result is split into separate entries. A line
// without a brace is stored as it is, in one piece.
void TDosObject::AppendSubstituted(const std::string& line, std::vector<std::string>& list) {
    if (line.find('{') == std::string::npos)
        list.push_back(line);
    else
        AddNewLines(ReplaceLine(line, ""), list);
}

void TDosObject::ReadTableAttributes(TDosTable& t, const std::string& line) {
    const std::string low = LowerCase(line);
    // The value of `word`: after the first "=" following it, up to the other word when that follows,
    // else up to the first ">".
    auto value = [&](const std::string& word, const std::string& other, bool& found) {
        // For <table name=orders source=cds1> the name ends where "source" begins and the source
        // ends at ">", giving "orders" and "cds1". Searching the lowered text makes the values
        // lower case, and quotes would stay in them.
        const size_t at = low.find(word);
        found = at != std::string::npos;
        if (!found) return std::string();
        const size_t eq = low.find('=', at + word.size());
        if (eq == std::string::npos) return std::string();
        size_t end = low.find(other, eq + 1);
        if (end == std::string::npos) end = low.find('>', eq + 1);
        return Trim(low.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1));
    };
    bool hasName = false, hasSource = false;
    t.name = value("name", "source", hasName);
    t.source = value("source", "name", hasSource);
    if (!hasName) Message("Table must have name");
    if (!hasSource) Message("Table must have source");
}

// Files one template line by the flags PrepareDoc has set; the first match wins, commands before
// page and report sections, then the parts of a table. Inside commands, a line outside the ps, rs
// and re blocks is dropped.
void TDosObject::AddtoStrList(const std::string& linestr) {
    if (incmd) {
        if (IsTag(linestr, "<ps>"))
            incps = true;
        else if (IsTag(linestr, "</ps>"))
            incps = false;
        else if (IsTag(linestr, "<rs>"))
            incrs = true;
        else if (IsTag(linestr, "</rs>"))
            incrs = false;
        else if (IsTag(linestr, "<re>"))
            incre = true;
        else if (IsTag(linestr, "</re>"))
            incre = false;
        else if (incps)
            cpslist.push_back(linestr);
        else if (incrs)
            crslist.push_back(linestr);
        else if (incre)
            crelist.push_back(linestr);
        return;
    }
    if (inph || inrh || inpf || inrf) {
        AppendSubstituted(linestr, inph ? phlist : inrh ? rhlist : inpf ? pflist : rflist);
        return;
    }
    // A header, footer or merge block before the first table line has no table: it is dropped.
    if (pTableList.empty()) return;
    // The latest table stays the target after its closing tag, so a th or tf block that follows it
    // still belongs to it.
    TDosTable& t = pTableList.back();
    if (inth || intf) {
        std::string line = linestr;
        DeclareTotals(t, line);
        AppendSubstituted(line, inth ? t.th : t.tf);
        return;
    }
    if (intdmerge) {
        AppendSubstituted(linestr, t.tdmerge);
        return;
    }
    if (LowerCase(linestr).find("<table") != std::string::npos) {
        ReadTableAttributes(t, linestr);
        return;
    }
    if (IsTag(linestr, "<td>") || IsTag(linestr, "</td>")) return;
    // Body lines are stored without substitution, each led by its table's key.
    AddNewLines(t.Key() + linestr, t.td);
}

void TDosObject::PrepareDoc() {
    SQLtoCDSList();
    runtblslist.clear();
    if (LinesPerPage.empty()) LinesPerPage = "66";
    lpp = StrToInt(Trim(LinesPerPage));
    for (const std::string& raw : FormatLines) {
        const std::string line = PrintMode ? raw : RemoveSplCharInPreview(raw);
        const std::string tag = LowerCase(Trim(line));
        bool* flag = nullptr;
        bool open = false;
        // The two arrays run in parallel, and the loop bound of 8 is their length; a new section
        // needs all three changed.
        static const char* const tags[] = {"commands", "ph", "rh", "pf", "rf", "th", "tf", "tdmerge"};
        bool* const flags[] = {&incmd, &inph, &inrh, &inpf, &inrf, &inth, &intf, &intdmerge};
        for (size_t i = 0; i < 8 && !flag; ++i) {
            if (tag == std::string("<") + tags[i] + ">")
                flag = flags[i], open = true;
            else if (tag == std::string("</") + tags[i] + ">")
                flag = flags[i], open = false;
        }
        // In preview these tags change no flag. A command block at the head of the template
        // therefore falls into pretemplatelist while bpretemplate is set, and below only PrintMode
        // copies that list into PrintString.
        if (flag == &incmd && !PrintMode) continue;
        if (flag) {
            *flag = open;
            bpretemplate = false;
            // Records which header opens first. With rh before ph, bstreppage is set and then
            // keeps bstpagerep from being set; the next two lines do the same for the footers.
            if (open && flag == &inph && !inrh && !bstreppage) bstpagerep = true;
            if (open && flag == &inrh && !bstpagerep) bstreppage = true;
            if (open && flag == &inpf && !bendreppage) bendpagerep = true;
            if (open && flag == &inrf && !bendpagerep) bendreppage = true;
            continue;
        }
        if (LowerCase(line).find("<table") != std::string::npos) {
            intable = true;
            bpretemplate = false;
            // The entry must exist before AddtoStrList runs, as that fills in the attributes of
            // the last table.
            pTableList.emplace_back();
            AddtoStrList(line);
            continue;
        }
        if (tag == "</table>") {
            intable = false;
            continue;
        }
        // Lines before the first section or table go here unchanged. Later, blank lines are kept
        // inside a section or table but dropped outside.
        if (bpretemplate)
            pretemplatelist.push_back(line);
        else if (incmd || inrh || inph || inpf || inrf || inth || intable || intf)
            AddtoStrList(line);
        else if (!Trim(line).empty())
            posttemplatelist.push_back(line);
    }
    // Puts the page length in lines ahead of the template's own commands, as ESC C and one byte;
    // the default of 66 is sent as byte 66. The literal is split because "C" would otherwise be
    // read as part of the hex escape.
    if (PrintMode)
        cpslist.insert(cpslist.begin(), std::string("\x1B"
                                                    "C") +
                                            static_cast<char>(lpp));
    CalculateRecordCount();
    FillTableValues();
    PreparePages();
    if (!AutoGrow) {
        CopyPages();
        ReplaceTableLines();
        LinestobeDeleted();
    }
    ReplacePageTotals();
    // Added only now, so that the page steps above work on PrintString without these leading
    // lines.
    if (PrintMode) PrintString.insert(PrintString.begin(), pretemplatelist.begin(), pretemplatelist.end());
    const std::string text = Text();
    WriteFileBytes(textprint::OutputFile(StartPath, IsService, formname), text);
    if (!FileName.empty()) WriteFileBytes(FileName, text);
}

std::string TDosObject::Text() const {
    std::string text;
    for (const std::string& line : PrintString) text += line + "\r\n";
    return text;
}
