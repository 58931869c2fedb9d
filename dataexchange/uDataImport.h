#pragma once
// Import of an uploaded file into transactions of a form: a workbook (its first listed sheet) or a
// delimited text file, with the field map given as a list of fields in column order or taken from the
// file's own first line. The records are validated and saved by the importer's readers, which write the
// report file and the run log.
#include <memory>
#include <string>

#include "platform/ClientDataSet.h"
#include "platform/StringList.h"

class TQoProvider;
class TStructDef;
class TImport;

class TImportData {
public:
    TImportData();
    ~TImportData();
    TImportData(const TImportData&) = delete;
    TImportData& operator=(const TImportData&) = delete;

    std::string ImpFile, Delimit, Qcsv, MapIn_File, Map_Flds, transID;
    TStructDef* sdef = nullptr;  // not owned
    TQoProvider* Qop = nullptr;  // not owned
    std::string ReportFile;
    std::string primaryfield, GroupField, hline;
    bool ValidateBeforeImpFlag = false;

    platform::TStringList MapFld;
    platform::TStringList TemStrList;
    // The first listed sheet of the workbook, read by the spreadsheet unit; null until it is opened.
    std::unique_ptr<platform::TClientDataSet> sheet;
    std::unique_ptr<TImport> imp;
    std::string errorrows;

    void ImportFile();
    std::string ListDcFields(const std::string& CommaStr);
    void MapFromList();
    void MapFromFile();
    void MapFromSheet();
    void MapFromTextHeader();
    // Opens the workbook and reads its first listed sheet into `sheet`.
    void ConnectToExcel(const std::string& file);
    void ImportSheet();
    void ImportText();
    std::string ItemFieldName(const std::string& item) const;

private:
    bool IsWorkbook() const;
    bool IsText() const;
};
