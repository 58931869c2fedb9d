// File output from format files ("filewrite", "writetofile", "bulkfilewrite") and the mass update of
// form definitions listed in Qop_AppMgr.
#include "formula/USorvoEVAL.h"

#include <algorithm>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/StatementParams.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "platform/ClientDataSet.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

// ------------------------------------------------------------------------------------ placeholders

// Fills the placeholders of one format line. The "}" is searched after its "{" and an inserted value is
// never searched again. With `lines`, the first placeholder of a grid field whose frame is not expanded
// yet inserts, at `index`, copies of the line as filled so far, one fewer than the frame's rows.
std::string TSorvoEVAL::FillLine(const std::string& line, std::vector<std::string>& names,
                                 std::vector<std::string>* lines, size_t index, std::string& expanded) {
    std::string s = line;
    size_t pos = 0;
    for (;;) {
        const size_t open = s.find('{', pos);
        if (open == std::string::npos) break;
        const size_t close = s.find('}', open + 1);
        if (close == std::string::npos) break;
        const std::string name = s.substr(open + 1, close - open - 1);
        std::string value;
        if (!fStoreData) {
            value = GetVarValue(name);
        } else if (pFld f = fStoreData->structdef ? fStoreData->structdef->GetField(name) : nullptr) {
            const std::string frame = "," + std::to_string(f->FrameNo) + ",";
            if (lines && f->AsGrid && expanded.find(frame) == std::string::npos) {
                const int rows = fStoreData->GetRowCount(f->FrameNo);
                for (int k = 0; k < rows - 1; ++k)
                    lines->insert(lines->begin() + static_cast<long>(index), s);
                expanded += frame;
            }
            const std::string key = LowerCase(name);
            names.push_back(key);
            const int n = static_cast<int>(std::count(names.begin(), names.end(), key));
            value = fStoreData->GetFieldValue(name, n);
        }
        s.replace(open, close - open + 1, value);
        pos = open + value.size();
    }
    return s;
}

namespace {

std::vector<std::string> LoadLines(const std::string& path) {
    TStringList l;
    l.LoadFromFile(NativePath(path));
    std::vector<std::string> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
    return out;
}

void SaveLines(const std::vector<std::string>& lines, const std::string& path) {
    TStringList l;
    l.AddStrings(lines);
    l.SaveToFile(NativePath(path), TTextEncoding::Ansi, false);
}

}  // namespace

void TSorvoEVAL::DoFileWrite(const std::string& FormatFile, const std::string& TargetFile,
                             const std::string& /*Instructions*/) {
    std::vector<std::string> lines = LoadLines(FormatFile), out, names;
    std::string expanded;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = lines[i];
        out.push_back(FillLine(line, names, &lines, i, expanded));
    }
    SaveLines(out, TargetFile);
}

void TSorvoEVAL::WriteToFile(const std::string& FormatFile, const std::string& TargetFile,
                             const std::string&) {
    TGeneralFunctions& g = gf();
    std::string format = FormatFile, target = TargetFile;
    if (g.IsService) {
        format = ExtractFileName(format);
        Trace("Format File Name : " + format);
    }
    std::vector<std::string> out, names;
    std::string expanded;
    for (const std::string& line : LoadLines(format))
        out.push_back(FillLine(line, names, nullptr, 0, expanded));
    if (g.IsService) {
        const std::string name = ExtractFileName(target);
        FilesGeneratedByFunctions += name + ",";
        target = IncludeTrailingPathDelimiter(g.StartPath) + name;
        Trace("Target File Name : " + target);
        ForceDirectories(NativePath(g.StartPath));
    }
    SaveLines(out, target);
}

void TSorvoEVAL::BulkFileWrite(const std::string& FormatFile, const std::string& TargetFile,
                               const std::string& SQL) {
    BulkFileOutput.clear();
    TGeneralFunctions& g = gf();
    try {
        std::string target = TargetFile;
        if (g.IsService && !target.empty()) {
            target = IncludeTrailingPathDelimiter(g.StartPath) + ExtractFileName(target);
            ForceDirectories(NativePath(g.StartPath));
        }
        if (FormatFile.empty()) {
            Trace("source file not found");
            return;
        }
        const std::string ext = ExtractFileExt(FormatFile);
        const std::vector<std::string> format = LoadLines(FormatFile);
        Trace("Reading parameters from the source file");
        TXDS x("x", dbm().Connection, &g);
        x.setbuffered(true);
        SetStatementText(x, SQL);
        const std::vector<std::string> params = StatementParamNames(x);
        for (int p = 0; p < static_cast<int>(params.size()); ++p) {
            const std::string& name = params[p];
            pFld f = fStoreData && fStoreData->structdef ? fStoreData->structdef->GetField(name) : nullptr;
            std::string value, type;
            if (f) {
                value = fStoreData->GetFieldValue(name, 1);
                type = f->DataType.substr(0, 1);
            } else {
                value = GetVarValue(name);
                type = LastVarType();
            }
            x.AssignParam(p, value, type.empty() ? "c" : type);
        }
        x.open();
        Trace("Executing Sql:");
        Trace(SQL);
        std::vector<std::string> out;
        auto rowText = [&] {
            for (const std::string& line : format) {
                std::string s = line;
                const size_t open = s.find('{');
                const size_t close = open == std::string::npos ? open : s.find('}', open + 1);
                if (close != std::string::npos) {
                    const std::string col = s.substr(open + 1, close - open - 1);
                    TXField* fld = x.findfield(col);
                    if (!fld) throw Exception("Field '" + col + "' not found");
                    s.replace(open, close - open + 1, fld->AsString());
                }
                out.push_back(s);
            }
        };
        auto save = [&](const std::string& name) {
            const std::string written = name + (ext.empty() ? std::string(".txt") : ext);
            SaveLines(out, written);
            Trace("File saved in :" + written);
            BulkFileOutput = written;
        };
        if (!target.empty()) {
            for (x.first(); !x.eof(); x.next()) rowText();
            save(target);
            return;
        }
        Trace("Writing file for each Row in Sql");
        for (x.first(); !x.eof(); x.next()) {
            out.clear();
            rowText();
            std::string name = x.fieldbyname("filename").AsString();
            if (g.IsService) {
                // A service writes only into its start folder: a row naming a path counts as no name.
                name = IsBareName(name) ? IncludeTrailingPathDelimiter(g.StartPath) + name : std::string();
                if (!name.empty()) ForceDirectories(NativePath(g.StartPath));
            }
            if (name.empty()) {
                Trace("Target Filename not found :");
                continue;
            }
            save(name);
        }
    } catch (const Exception& x) {
        BulkFileOutput = std::string("error") + x.what();
        LogFailure("BulkFileWrite", x.what());
        Trace(std::string("Exception on file write :") + x.what());
    }
}

// ----------------------------------------------------------------------------------------- mass update

namespace {

std::string GetPropCode(const std::string& changewhat) {
    static const std::pair<const char*, const char*> codes[] = {
        {"caption", formcode::kFieldCaption},
        {"expression", formcode::kFieldExpression},
        {"validation", formcode::kFieldValidateExpression},
        {"sql", formcode::kDetailsSourceQuery},
        {"source field in genmap", formcode::kGenMapMap},
        {"source field in mdmap", formcode::kMdMapDetailField},
        {"source field in fillgrid", formcode::kFillGridMapDetails}};
    for (const auto& [word, code] : codes)
        if (changewhat == word) return code;
    return "";
}

std::string FldsColumn(const std::string& changewhat) {
    static const std::pair<const char*, const char*> columns[] = {{"caption", "caption"},
                                                                  {"expression", "expression"},
                                                                  {"validation", "valexpr"},
                                                                  {"sql", "fldsql"},
                                                                  {"source field in genmap", "srcfld"},
                                                                  {"source field in mdmap", "srcfld"},
                                                                  {"source field in fillgrid", "srcfld"}};
    for (const auto& [word, column] : columns)
        if (changewhat == word) return column;
    return "";
}

// Every occurrence of `find`, compared without regard to case.
std::string ReplaceIgnoringCase(const std::string& s, const std::string& find, const std::string& with) {
    if (find.empty()) return s;
    const std::string ls = LowerCase(s), lf = LowerCase(find);
    std::string out;
    size_t pos = 0;
    for (size_t hit = ls.find(lf); hit != std::string::npos; hit = ls.find(lf, pos)) {
        out += s.substr(pos, hit - pos) + with;
        pos = hit + find.size();
    }
    return out + s.substr(pos);
}

std::string TrimBlanksAndBreaks(const std::string& s) {
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

void TSorvoEVAL::UpdateFldsRow(const std::string& tstruct, const std::string& fname,
                               const std::string& value) {
    try {
        const std::string changewhat = LowerCase(fStoreData->GetFieldValue("changewhat", 1));
        const std::string readonly = LowerCase(fStoreData->GetFieldValue("readonly", 1));
        const std::string visible = LowerCase(fStoreData->GetFieldValue("visible", 1));
        const std::string column = FldsColumn(changewhat);
        const std::string where = "tstruct = " + QuotedStr(tstruct) + " and fname = " + QuotedStr(fname);
        work->Edit("QopFlds", where);
        if (!column.empty() && column != "fldsql") work->Submit(column, value, "c");
        if (visible != "n/a") work->Submit("hidden", visible == "yes" ? "F" : "T", "c");
        if (readonly != "n/a") work->Submit("readonly", readonly == "yes" ? "T" : "F", "c");
        work->Post();
        if (column == "fldsql") {
            TStringStream stm;
            stm.WriteText(value);
            work->WriteStream("fldSQl", "qopflds", where, stm, false);
        }
    } catch (const Exception& x) {
        Trace(std::string("Error while updating QopFlds table. ") + x.what());
    }
}

void TSorvoEVAL::DoMassUpdate() {
    if (!fStoreData || !qop || !qop->dbm || !qop->dbm->Connection) return;
    TGeneralFunctions& g = gf();
    TDBManager& d = dbm();
    TStringList report;
    report.Add("Change Management Console Update Summary");
    report.Add("************************************");
    const std::string reportPath = g.StartPath + "Results.txt";
    work = d.GetXDS(nullptr);
    std::unique_ptr<TXDS> rows(d.GetXDS(nullptr));
    bool inTransaction = false;
    // The report is written and the open transaction rolled back however the run ends.
    ScopeExit finish([&] {
        try {
            if (inTransaction) d.RollBack(gf().connectionname);
        } catch (const Exception&) {
        }
        try {
            report.SaveToFile(NativePath(reportPath), TTextEncoding::Ansi, false);
        } catch (const Exception& x) {
            Trace(x.what());
        }
        if (rows) rows->close();
        if (work) work->close();
        work.reset();
    });

    rows->setbuffered(true);
    SetStatementText(*rows, "select * from Qop_AppMgr order by tstruct");
    rows->open();
    const std::string changewhat = LowerCase(fStoreData->GetFieldValue("changewhat", 1));
    const std::string searchstr = fStoreData->GetFieldValue("searchstr", 1);
    const std::string replacestr = fStoreData->GetFieldValue("replacestr", 1);
    const std::string readonly = LowerCase(fStoreData->GetFieldValue("readonly", 1));
    const std::string visible = LowerCase(fStoreData->GetFieldValue("visible", 1));
    const std::string code = GetPropCode(changewhat);

    TXMLDocument doc;
    std::string previous;
    auto finishForm = [&](const std::string& form) {
        report.Add("Updating Tstruct : " + form);
        if (!OnCallStoreDependency) {
            d.RollBack(g.connectionname);  // nothing is stored without the dependency step
            inTransaction = false;
            return;
        }
        std::string error = OnCallStoreDependency(doc, form);
        if (error.empty()) {
            try {
                qop->SetStructure("tstructs", form, "", doc, false);
            } catch (const Exception& x) {
                error = x.what();
            }
        }
        if (error.empty()) {
            d.Commit(g.connectionname);
            report.Add("Tstruct : " + form + " has been updated successfully.");
        } else {
            d.RollBack(g.connectionname);
            report.Add("Error : " + error);
        }
        inTransaction = false;
        report.Add("");
    };
    bool any = false;
    for (rows->first(); !rows->eof(); rows->next()) {
        any = true;
        const std::string tstruct = rows->fieldbyname("tstruct").AsString();
        const std::string fname = LowerCase(rows->fieldbyname("fname").AsString());
        if (!previous.empty() && previous != tstruct) finishForm(previous);
        if (tstruct != previous) {
            doc = qop->GetStructure("tstructs", tstruct, "", "");
            TXMLNode root = doc.DocumentElement();
            if (root) {
                root.SetAttribute("mupd", "y");
                root.SetAttribute("mupddt", FormatDateTime(g.ShortDateFormat.ShortDateFormat, Now()));
            }
            d.StartTransaction(g.connectionname);
            inTransaction = true;
        }
        previous = tstruct;
        TXMLNode root = doc.DocumentElement();
        TXMLNode el = root ? root.FindNode(fname) : TXMLNode();
        if (!el) continue;
        TXMLNode prop;
        std::string oldValue;
        if (code == formcode::kDetailsSourceQuery) {
            prop = el.GetOrAddChild(formcode::kFieldDetails).GetOrAddChild(formcode::kDetailsSourceQuery);
            const std::vector<TXMLNode> kids = prop.ChildElements();
            if (kids.empty()) {
                oldValue = prop.Text();
            } else {
                std::string joined;
                for (size_t i = 0; i < kids.size(); ++i) joined += (i ? "\r\n" : "") + kids[i].Text();
                oldValue = joined;
            }
            oldValue = TrimBlanksAndBreaks(oldValue);
        } else if (!code.empty()) {
            prop = el.FindNode(code);
            if (prop) oldValue = prop.Text();
        }
        std::string newValue;
        if (prop) {
            newValue = searchstr.empty() && !replacestr.empty()
                           ? replacestr
                           : ReplaceIgnoringCase(oldValue, searchstr, replacestr);
            if (code == formcode::kDetailsSourceQuery) {
                prop.ClearChildNodes();
                for (size_t i = 0; i < newValue.size(); i += 100)
                    prop.AddChild("l").SetText(newValue.substr(i, 100));
            } else {
                prop.SetText(newValue);
            }
        }
        if (readonly != "n/a") {
            if (TXMLNode readOnlyFlag = el.FindNode(formcode::kFieldReadOnly))
                readOnlyFlag.SetText(readonly == "yes" ? "True" : "False");
            else
                Trace("   " + tstruct + "." + fname + " has no read-only flag (a10).");
        }
        if (visible != "n/a") {
            if (TXMLNode hiddenFlag = el.FindNode(formcode::kFieldHidden))
                hiddenFlag.SetText(visible == "yes" ? "False" : "True");
            else
                Trace("   " + tstruct + "." + fname + " has no hidden flag (a8).");
        }
        UpdateFldsRow(tstruct, fname, newValue);
    }
    if (any) finishForm(previous);
    report.SaveToFile(NativePath(reportPath), TTextEncoding::Ansi, false);
    if (OnShowReport) OnShowReport();
}
