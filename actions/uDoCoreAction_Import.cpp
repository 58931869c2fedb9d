// The import tasks: delimited files, workbook sheets and SQL results into forms through the importer, and
// delimited files into a grid of the open form through the owner. The importer writes its report
// "Results.txt" in the start folder; the client is told to open it.
#include "actions/uDoCoreAction.h"

#include <filesystem>

#include "actions/ActionNodes.h"
#include "data/uXDS.h"
#include "dataexchange/uImport.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Workbook.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;
using actionnodes::ChildValue;

namespace {

bool HasWildcards(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

void RemoveReport(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(NativePath(path), ec);
}

// The "v=col_n" map of a fieldvalues node.
void MapFromFieldValues(const TXMLNode& fv, TStringList& map) {
    if (!fv) return;
    for (const TXMLNode& c : fv.ChildElements()) map.Add(c.Attribute("v") + "=col_" + c.Attribute("n"));
}

bool MapInFile(const TXMLNode& n) {
    return n.FindNode("mapinfile") && LowerCase(ChildValue(n, "mapinfile")) == "true";
}

}  // namespace

std::string TDoCoreAction::ImportFileName(std::string& folder) {
    TGeneralFunctions& g = *qop->dbm->gf;
    folder = g.StartPath + "\\";
    const std::string file = CoreParser->GetVarValue("__file");
    Trace("file name : " + file);
    if (file.empty()) throw Exception("File not found");
    const std::string fileName = ExtractFileName(file);
    Trace("file path : " + folder);
    Trace("file name : " + fileName);
    // A name with wildcards names the files that match it; they are looked for when importing.
    if (fileName.empty() || (!HasWildcards(fileName) && !FileExists(NativePath(folder + fileName))))
        throw Exception("File not found");
    return fileName;
}

std::vector<std::string> TDoCoreAction::ImportMatches(const std::string& folder,
                                                      const std::string& fileName) {
    std::vector<std::string> matches;
    for (const std::string& m : ListFiles(NativePath(folder), fileName))
        if (m != "." && m != "..") matches.push_back(m);
    if (matches.empty()) throw Exception("Specified File not found");
    return matches;
}

void TDoCoreAction::MapFromHeaderLine(const std::string& path, const std::string& sep, TStringList& map) {
    TStringList lines;
    lines.LoadFromFile(NativePath(path));
    std::string rest;
    for (int i = 0; i < lines.Count() && rest.empty(); ++i) rest = lines[i];
    for (int k = 1;; ++k) {
        const int at = Pos(sep, rest);
        const std::string part = at > 0 ? Copy(rest, 1, at - 1) : rest;
        map.Add((part.empty() ? rest : part) + "=col_" + IntToStr(k));
        if (at == 0) break;
        rest = Copy(rest, at + static_cast<int>(sep.size()));
    }
}

std::string TDoCoreAction::PrepareFileImport(TImport& imp, std::string& folder) {
    imp.ValidateBeforeImpFlag = ValidateBeforeImpFlag;
    imp.CSFList.Clear();
    const std::string fileName = ImportFileName(folder);
    imp.ReportFile = ReportPath();
    return fileName;
}

// ---------------------------------------------------------------------------------------------------
// Delimited files

std::string TDoCoreAction::CSVImport(const TXMLNode& n) {
    if (!n) return {};
    std::string result;
    auto imp = std::make_unique<TImport>(qop);
    try {
        std::string folder;
        const std::string fileName = PrepareFileImport(*imp, folder);
        std::string sep = ChildValue(n, "seperator");
        if (sep.empty()) sep = ",";
        std::string hline;
        if (MapInFile(n)) {
            MapFromHeaderLine(folder + ImportMatches(folder, fileName).front(), sep, imp->CSFList);
            hline = "hline";
        } else {
            MapFromFieldValues(n.FindNode("fieldvalues"), imp->CSFList);
        }
        const std::string group = ChildValue(n, "groupfield"), primary = ChildValue(n, "primaryfield");
        std::string form = ChildValue(n, "name");
        if (form.empty()) form = sName;
        Trace("tname : " + form);
        imp->seperator = sep;
        for (const std::string& match : ImportMatches(folder, fileName))
            imp->ReadFromCSV(folder + match, form, group, primary, hline);
        result = "Done";
    } catch (const std::exception& e) {
        result = e.what();
        Log("\\uDoCoreAction\\CSVImport - " + result);
    }
    OpenReportWhenPresent();
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Workbooks

std::unique_ptr<TWorkbookReader> TDoCoreAction::ConnectToExcel(const std::string& FileName) {
    Error_msg.clear();
    try {
        return std::make_unique<TWorkbookReader>(NativePath(FileName), qop->dbm->gf->ShortDateFormat);
    } catch (const std::exception& e) {
        Log("\\uDoCoreAction\\ConnectToExcel - " + std::string(e.what()));
        Error_msg.clear();
        throw Exception("Unable to connect to Excel, make sure given file is an valid Excel file");
    }
}

std::string TDoCoreAction::ExcelImport(const TXMLNode& n) {
    if (!n) return {};
    RemoveReport(ReportPath());
    std::string result;
    auto imp = std::make_unique<TImport>(qop);
    try {
        std::string folder;
        const std::string fileName = PrepareFileImport(*imp, folder);
        const TXMLNode fv = n.FindNode("fieldvalues");
        if (n.FindNode("mapinfile") && LowerCase(ChildValue(n, "mapinfile")) == "false" &&
            (!fv || fv.ChildElements().empty()))
            throw Exception("Field mapping not defined.cannot import data...");
        const bool fromFile = MapInFile(n);
        const std::string group = ChildValue(n, "groupfield"), primary = ChildValue(n, "primaryfield");
        const std::string form = ChildValue(n, "name");
        // Each matching workbook is read with its own first sheet, and the map is made from its columns.
        for (const std::string& match : ImportMatches(folder, fileName)) {
            const std::unique_ptr<TWorkbookReader> book = ConnectToExcel(folder + match);
            TClientDataSet sheet;
            try {
                const std::vector<std::string> names = book->SheetNames();
                if (names.empty()) throw Exception("The workbook holds no sheet");
                book->ReadSheet(Trim(names.front()), sheet);
            } catch (const std::exception& e) {
                Log("\\uDoCoreAction\\ExcelImport - " + std::string(e.what()));
                throw Exception("Unable to read data from Excel");
            }
            imp->CSFList.Clear();
            std::string hline;
            if (fromFile) {
                for (int k = 0; k < sheet.FieldCount(); ++k)
                    imp->CSFList.Add(sheet.Fields(k).FieldName() + "=col_" + IntToStr(k));
                imp->MapInFile = true;
                hline = "hline";
            } else if (fv) {
                const std::vector<TXMLNode> children = fv.ChildElements();
                for (size_t k = 0; k < children.size(); ++k) {
                    const std::string v = children[k].Attribute("v");
                    if (v.empty()) continue;
                    const std::string column = static_cast<int>(k) < sheet.FieldCount()
                                                   ? sheet.Fields(static_cast<int>(k)).FieldName()
                                                   : "";
                    imp->CSFList.Add(v + "=" + column);
                }
            }
            imp->ReadFromExcel(folder + match, form, group, primary, hline, sheet);
        }
        result = "Done";
    } catch (const std::exception& e) {
        Error_msg = "Error in Excel Import : " + std::string(e.what());
        result = Error_msg;
        Log("\\uDoCoreAction\\ExcelImport - " + Error_msg);
    }
    Trace("creating cmdnode");
    if (FileExists(NativePath(ReportPath()))) {
        createcmdnode("openfile", "Results.txt");
        cmdnode += "},";
    } else {
        try {
            WriteFileBytes(NativePath(ReportPath()), Error_msg + "\r\n");
            createcmdnode("openfile", "Results.txt");
            cmdnode += "},";
        } catch (const std::exception& e) {
            Trace("Error in Report creation file " + std::string(e.what()));
            createmsgnode("Error in Report creation file " + std::string(e.what()));
        }
    }
    Trace("created cmdnode");
    return result;
}

// ---------------------------------------------------------------------------------------------------
// SQL results

std::string TDoCoreAction::SQLResultImport(const TXMLNode& n) {
    RemoveReport(ReportPath());
    if (!n) return {};
    auto imp = std::make_unique<TImport>(qop);
    try {
        imp->remoteUse = isScheduled;
        imp->isScheduled = isScheduled;
        std::string sql;
        if (const TXMLNode s = n.FindNode("sqltext"))
            for (const TXMLNode& line : s.ChildElements()) sql += line.Text();
        const std::string form = ChildValue(n, "name");
        imp->CSFList.Clear();
        imp->AsUserDefinedTask = true;
        imp->ReportFile = ReportPath();
        EnsureSDef(form);
        const bool hadValidator = MainValidate != nullptr;
        TValidate* v = EnsureValidate();
        imp->MainValidate = v;
        imp->PrimaryId = hadValidator && v->StoreData() ? v->StoreData()->LastSavedRecordId : 0;
        if (const TXMLNode fv = n.FindNode("fieldvalues"))
            for (const TXMLNode& c : fv.ChildElements())
                imp->CSFList.Add(c.Attribute("v") + "=" + c.Attribute("n"));
        imp->schActName = schActName;
        imp->ReadFromSqlResult(sql, form, ChildValue(n, "groupfield"), ChildValue(n, "primaryfield"), "");
        if (!imp->SqlResultError.empty()) throw Exception(imp->SqlResultError);
    } catch (const std::exception& e) {
        const std::string message = e.what();
        Log("\\uDoCoreAction\\SQLResultImport - " + message);
        imp.reset();
        Error_msg.clear();
        throw Exception(message);
    }
    return "SQL Result imported successfully";
}

// ---------------------------------------------------------------------------------------------------
// Delimited files into a grid of the open form

std::string TDoCoreAction::CopyCSVToDC(const TXMLNode& n) {
    Error_msg.clear();
    if (!n) return {};
    TStringList map;
    try {
        std::string folder;
        const std::string fileName = ImportFileName(folder);
        std::string sep = ChildValue(n, "seperator");
        if (sep.empty()) sep = ",";
        std::string hline;
        if (MapInFile(n)) {
            MapFromHeaderLine(folder + ImportMatches(folder, fileName).front(), sep, map);
            hline = "hline";
        }
        if (hline.empty()) MapFromFieldValues(n.FindNode("fieldvalues"), map);
        const std::string grid = ChildValue(n, "name");
        Trace("tname : " + grid);
        const std::vector<std::string> matches = ImportMatches(folder, fileName);
        if (!CopyCSVToDCInAction) throw Exception("CopyCSVToDCInAction is not assigned");
        for (const std::string& match : matches) CopyCSVToDCInAction(folder + match, grid, hline, sep, map);
    } catch (const std::exception& e) {
        Error_msg = e.what();
        Log("\\uDoCoreAction\\CopyCSVToDC - " + Error_msg);
        const std::string failure = Error_msg;
        Error_msg.clear();
        return failure;
    }
    return "File imported to dc successfully";
}
