// Tables and pages of a text print: row lines, the fixed-page layout (one page of slots repeated) and the
// flowing layout (a new page when the page is full), page numbers, the page count and running totals.
#include "printing/uDosObject.h"

#include <algorithm>

#include "formula/uStoreView.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* const kDeleted = "to be deleted";

// Lays `over` on the start of line from position `from` (0-based).
std::string Overlay(const std::string& line, const std::string& over, size_t from = 0) {
    std::string s = line;
    if (s.size() < from + over.size()) s.resize(from + over.size(), ' ');
    s.replace(from, over.size(), over);
    return s;
}

int Size(const std::vector<std::string>& v) {
    return static_cast<int>(v.size());
}

}  // namespace

void TDosObject::DeclareTotals(TDosTable& t, std::string& line) {
    // The search goes on after each placeholder: a table name may itself hold "{#".
    size_t at, from = 0;
    while ((at = line.find("{#", from)) != std::string::npos) {
        const size_t close = line.find('}', at + 2);
        const std::string field =
            Trim(line.substr(at + 2, close == std::string::npos ? std::string::npos : close - at - 2));
        auto it = std::find_if(t.ppList.begin(), t.ppList.end(), [&](const TDosPreProc& preProc) {
            return SameText(preProc.fieldname, field);
        });
        if (it == t.ppList.end()) {
            TDosPreProc p;
            p.name = "<#" + t.name + "." + t.source + "." + field + ">";
            p.fieldname = field;
            p.width = static_cast<int>(line.size() - (at + 2)) + 1;
            t.ppList.push_back(p);
            it = t.ppList.end() - 1;
        }
        line = line.substr(0, at) + it->name;
        from = line.size();
    }
}

int TDosObject::RowCount(const TDosTable& t) const {
    if (t.source.find("dc") != std::string::npos) {
        const std::string n = t.source.size() > 2 ? t.source.substr(2) : std::string();
        return StoreData ? StoreData->GetRowCount(StrToInt(n)) : 0;
    }
    if (t.source.find("sql") != std::string::npos) return static_cast<int>(DataSource(t.source).rows.size());
    return 0;
}

void TDosObject::CalculateRecordCount() {
    for (const TDosTable& t : pTableList) runtblslist.push_back(t.name + "=" + std::to_string(RowCount(t)));
}

void TDosObject::FillTableValues() {
    for (size_t i = 0; i < pTableList.size(); ++i) {
        TDosTable& t = pTableList[i];
        const int R = StrToInt(runtblslist[i].substr(runtblslist[i].find('=') + 1));
        const int T = Size(t.td), M = Size(t.tdmerge);
        const std::string rowLine = t.td.empty() ? std::string() : t.td[0].substr(t.Key().size());
        if (R > 0 && t.td.empty() && Trace) Trace("Table " + t.name + " has no row line");
        auto fixedMerge = [&](int rowIndex) { return M > 0 && (M >= T || rowIndex % T < M); };
        for (int k = 0; k < R; ++k) {
            rowNumber = k;
            std::string line = rowLine;
            for (size_t j = 0; j < t.ppList.size(); ++j) {
                const std::string& field = t.ppList[j].fieldname;
                if (line.find(field) == std::string::npos) continue;
                size_t from = 0;
                for (size_t open; (open = line.find('{', from)) != std::string::npos;) {
                    const size_t close = line.find('}', open);
                    if (close == std::string::npos) break;
                    if (Trim(line.substr(open + 1, close - open - 1)) == field) {
                        const size_t at = open == 0 ? 0 : open - 1;
                        line.insert(at, Concat("<", std::to_string(i), ",", std::to_string(j), ">"));
                        break;
                    }
                    from = close + 1;
                }
            }
            if (k < M)
                line = Overlay(line, t.tdmerge[static_cast<size_t>(k)]);
            else if (!AutoGrow && fixedMerge(k))
                line = Overlay(line, t.tdmerge[static_cast<size_t>(k % M)]);
            AddNewLines(ReplaceLine(line, t.source), t.value);
        }
        const int k = std::max(R, 0);
        int from = M;
        if (AutoGrow || M > k)
            from = k;
        else if (fixedMerge(k))
            from = k % M;
        if (from < M && M > T && Trace) Trace("Table " + t.name + " has more merge lines than body lines");
        for (int m = from; m < M; ++m) t.value.push_back(t.tdmerge[static_cast<size_t>(m)]);
    }
}

void TDosObject::WritePageHeader() {
    for (size_t i = 0; i < cpslist.size(); ++i)
        PrintString.push_back(i == 0 ? cpslist[i] : ProcessCommand(cpslist[i]));
    PrintString.insert(PrintString.end(), phlist.begin(), phlist.end());
}

void TDosObject::WritePageFooter() {
    PrintString.insert(PrintString.end(), pflist.begin(), pflist.end());
}

void TDosObject::WriteReportHeader() {
    for (const std::string& c : crslist) PrintString.push_back(ProcessCommand(c));
    PrintString.insert(PrintString.end(), rhlist.begin(), rhlist.end());
}

void TDosObject::WriteReportFooter() {
    for (const std::string& c : crelist) PrintString.push_back(ProcessCommand(c));
    PrintString.insert(PrintString.end(), rflist.begin(), rflist.end());
}

void TDosObject::InsertReportHeader(int j) {
    std::vector<std::string> block;
    for (const std::string& c : crslist) block.push_back(ProcessCommand(c));
    block.insert(block.end(), rhlist.begin(), rhlist.end());
    PrintString.insert(PrintString.begin() + j, block.begin(), block.end());
}

void TDosObject::InsertReportFooter(int j) {
    std::vector<std::string> block;
    for (const std::string& c : crelist) block.push_back(ProcessCommand(c));
    block.insert(block.end(), rflist.begin(), rflist.end());
    PrintString.insert(PrintString.begin() + j, block.begin(), block.end());
}

void TDosObject::PageEnd(int page, const std::string& count) {
    PrintString.emplace_back();
    PrintString.push_back("Page No " + std::to_string(page) + "/" + count);
    PrintString.emplace_back("\f");
}

void TDosObject::PreparePages() {
    PrintString.clear();
    WritePageHeader();
    if (!bstreppage) insrepindex = Size(PrintString);
    if (AutoGrow)
        AutoGrowTable();
    else
        WriteTable();
}

void TDosObject::WriteTable() {
    for (const TDosTable& t : pTableList) {
        PrintString.insert(PrintString.end(), t.th.begin(), t.th.end());
        const int T = Size(t.td), M = Size(t.tdmerge);
        if (T > 0) {
            const size_t s = M > 0 && !t.Key().empty() ? t.Key().size() : 0;
            for (int j = 0; j < std::min(T, M); ++j)
                PrintString.push_back(Overlay(t.td[0], t.tdmerge[static_cast<size_t>(j)], s));
            for (int j = M; j < T; ++j) PrintString.push_back(t.td[0]);
            for (int j = T; j < M; ++j) PrintString.push_back(t.tdmerge[static_cast<size_t>(j)]);
        }
        PrintString.insert(PrintString.end(), t.tf.begin(), t.tf.end());
    }
}

void TDosObject::CopyPages() {
    WritePageFooter();
    int pages = 1;
    for (const TDosTable& t : pTableList) {
        const int slots = std::max(Size(t.td), Size(t.tdmerge));
        if (slots > 0) pages = std::max(pages, (Size(t.value) + slots - 1) / slots);
    }
    const std::vector<std::string> block = PrintString;
    for (int p = 1; p < pages; ++p) {
        PageEnd(p, std::to_string(pages));
        PrintString.insert(PrintString.end(), block.begin(), block.end());
    }
    InsertReportHeader(insrepindex);
    if (bendreppage)
        InsertReportFooter(Size(PrintString) - Size(pflist));
    else
        InsertReportFooter(Size(PrintString));
    totalpages = pages;
    PrintString.emplace_back();
    PrintString.push_back("Page No " + std::to_string(pages) + "/" + std::to_string(pages));
    if (PrintMode) PrintString.insert(PrintString.end(), posttemplatelist.begin(), posttemplatelist.end());
    PrintString.emplace_back("\f");
    PrintString.emplace_back();
}

void TDosObject::ReplaceTableLines() {
    for (const TDosTable& t : pTableList) {
        const std::string key = t.Key();
        const int T = Size(t.td), M = Size(t.tdmerge), V = Size(t.value);
        int s = 0;
        for (std::string& line : PrintString) {
            if (key.empty() || line.find(key) == std::string::npos) continue;
            if (s < V)
                line = t.value[static_cast<size_t>(s)];
            else if (T > M || M == 0)
                line = M > 0 && s % T < M ? t.tdmerge[static_cast<size_t>(s % M)] : AutoSize ? kDeleted : "";
            else
                line = t.tdmerge[static_cast<size_t>(s % M)];
            ++s;
        }
    }
}

void TDosObject::LinestobeDeleted() {
    PrintString.erase(std::remove(PrintString.begin(), PrintString.end(), std::string(kDeleted)),
                      PrintString.end());
}

void TDosObject::AutoGrowTable() {
    InsertReportHeader(insrepindex);
    const int commands = Size(cpslist) + Size(crslist);
    int U = Size(PrintString) - commands;
    int P = 1;
    const int PF = Size(pflist), RF = Size(rflist);
    auto closePage = [&]() {
        PrintString.emplace_back();
        totalpageslno += "," + std::to_string(PrintString.size());
        PrintString.push_back("Page No " + std::to_string(P) + "/&totalpages");
        PrintString.emplace_back("\f");
        ++P;
    };
    bool ended = false;
    for (size_t ti = 0; ti < pTableList.size() && !ended; ++ti) {
        const TDosTable& t = pTableList[ti];
        const int TH = Size(t.th), TF = Size(t.tf);
        if (lpp - 6 > U + TH + TF + PF + 1) {
            PrintString.insert(PrintString.end(), t.th.begin(), t.th.end());
        } else {
            WritePageFooter();
            closePage();
            WritePageHeader();
            U = Size(phlist);
            PrintString.insert(PrintString.end(), t.th.begin(), t.th.end());
            U += TH;
        }
        if (P == 1) U = Size(PrintString) - commands;
        for (size_t i = 0; i < t.value.size(); ++i) {
            if (U + TF + PF + RF == lpp - 6) {
                PrintString.push_back(t.value[i]);
                PrintString.insert(PrintString.end(), t.tf.begin(), t.tf.end());
                WritePageFooter();
                if (i + 1 == t.value.size() && ti + 1 == pTableList.size()) {
                    InsertReportFooter(bendreppage ? Size(PrintString) - PF : Size(PrintString));
                    ended = true;
                    break;
                }
                closePage();
                U = Size(phlist);
                WritePageHeader();
                if (i + 1 < t.value.size()) PrintString.insert(PrintString.end(), t.th.begin(), t.th.end());
            } else {
                PrintString.push_back(t.value[i]);
                ++U;
            }
        }
        if (!ended) PrintString.insert(PrintString.end(), t.tf.begin(), t.tf.end());
    }
    if (!ended) {
        if (bendreppage) {
            WriteReportFooter();
            WritePageFooter();
        } else {
            WritePageFooter();
            WriteReportFooter();
        }
    }
    totalpages = P;
    PrintString.emplace_back();
    PrintString.push_back("Page No " + std::to_string(P) + "/" + std::to_string(P));
    if (PrintMode) PrintString.insert(PrintString.end(), posttemplatelist.begin(), posttemplatelist.end());
    PrintString.emplace_back("\f");
    PrintString.emplace_back();
    ReplaceTotalPageNumber();
}

void TDosObject::ReplaceTotalPageNumber() {
    for (const std::string& item : SplitString(totalpageslno, ",")) {
        if (Trim(item).empty()) continue;
        std::string& line = PrintString[static_cast<size_t>(StrToInt(item))];
        line = StringReplace(line, "&totalpages", std::to_string(totalpages));
    }
    totalpageslno.clear();
}

void TDosObject::ReplacePageTotals() {
    for (std::string& line : PrintString) {
        for (size_t k = 0; k < pTableList.size(); ++k) {
            for (size_t j = 0; j < pTableList[k].ppList.size(); ++j) {
                TDosPreProc& p = pTableList[k].ppList[j];
                const std::string marker = Concat("<", std::to_string(k), ",", std::to_string(j), ">");
                const size_t at = line.find(marker);
                if (at != std::string::npos) {
                    line.erase(at, marker.size());
                    const std::string rest = Trim(line.substr(at));
                    const size_t cut = rest.find_first_of(" \r\n");
                    p.value += StrToFloat(rest.substr(0, cut));
                } else if (line.find(p.name) != std::string::npos) {
                    std::string total = FloatToStr(p.value);
                    if (static_cast<int>(total.size()) < p.width)
                        total.insert(0, static_cast<size_t>(p.width) - total.size(), ' ');
                    line = StringReplace(line, p.name, total);
                }
            }
        }
    }
}
