#pragma once
// The text print composer: a print form of kind "D" is a fixed-width text template with sections (page
// and report headers and footers), tables whose row line repeats once per data row, and printer command
// blocks. TDosObject reads the template into its sections, substitutes the field tokens with the record's
// and the data-source SQLs' values, lays the text out on pages of a fixed number of lines with page
// numbers and running totals, and writes the result as a text file (and, through Print, to a printer).
//
// Text is bytes: template lines pass unchanged (box drawing and printer escape codes included); record
// values (UTF-8) are converted to the system code page when they are substituted.
#include <functional>
#include <string>
#include <vector>

#include "platform/Xml.h"

class TDBManager;
class TStoreDataView;
class TValidate;

// One running total of a table: "{#field}" in its header or footer.
struct TDosPreProc {
    std::string name;       // the placeholder "<#" + table + "." + source + "." + field + ">"
    std::string fieldname;  // as written in the template
    double value = 0;       // the running sum
    int width = 0;          // width of the printed total
};

// One table block of the template.
struct TDosTable {
    std::string name, source;  // lower case
    std::vector<std::string> th, td, tdmerge, tf, value;
    std::vector<TDosPreProc> ppList;
    std::string Key() const { return name + source; }
};

// An opened data source: its columns (name and type letter "n", "d" or "c") and its rows as text.
struct TDosDataSource {
    std::vector<std::string> names, types;
    std::vector<std::vector<std::string>> rows;
};

class TDosObject {
public:
    TDosObject();

    // ---- settings the caller fills before PrepareDoc
    std::vector<std::string> FormatLines;  // the template lines, bytes as read
    bool AutoSize = false;
    bool AutoGrow = false;
    std::string LinesPerPage = "66";
    TStoreDataView* StoreData = nullptr;  // not owned
    platform::TXMLNode DSourceNode;       // the print form's datasource element
    TDBManager* dbm = nullptr;            // not owned
    TValidate* validate = nullptr;        // not owned; opens the data-source SQLs
    std::string formname;
    bool PrintMode = false;  // raw printer mode: commands and control characters kept
    bool IsService = false;
    std::string StartPath;  // ends with a path delimiter outside a service
    std::string FileName;   // when not empty, the composed text is also written there
    // The message boxes of the composer (the caller shows or logs them); the trace and the error log.
    std::function<void(const std::string&)> Notify, Trace, Log;
    // The print file number of Print (0 to 98); unset, a random number.
    std::function<int()> PrintFileNumber;

    // ---- composition state
    std::vector<std::string> cpslist, crslist, crelist, phlist, pflist, rhlist, rflist, pretemplatelist,
        posttemplatelist;
    int totalpages = 1;
    bool incmd = false, inph = false, inrh = false, inpf = false, inrf = false, inth = false, intf = false,
         intable = false, intdmerge = false, incps = false, incrs = false, incre = false;
    int lpp = 66;
    std::vector<std::string> runtblslist;
    int rowNumber = 0;
    std::string FType;
    std::vector<TDosTable> pTableList;
    std::vector<TDosDataSource> pCDSList;
    std::string totalpageslno;
    std::string DynamicSQL;
    bool bpretemplate = true, bstreppage = false, bstpagerep = false, bendreppage = false,
         bendpagerep = false;
    int insrepindex = 0;
    std::vector<std::string> PrintString;  // the composed output lines

    // Composes PrintString and writes the output file ("dpfile.txt", in a service "<formname>.txt").
    void PrepareDoc();
    // The composed text as the file holds it (CR LF after every line).
    std::string Text() const;

    // ---- template reading and commands
    void AddtoStrList(const std::string& linestr);
    static int AddNewLines(const std::string& str, std::vector<std::string>& strList);
    static std::string ProcessCommand(const std::string& cmd);
    static std::string RemoveSplCharInPreview(const std::string& LineStr);

    // ---- field substitution
    void SQLtoCDSList();
    std::string ReplaceLine(const std::string& LineStr, const std::string& Source);
    std::string ReplaceValue(const std::string& FName);
    std::string ReplaceValue(const std::string& FName, const std::string& Source);
    void FreeAllXDS() { pCDSList.clear(); }

    // ---- tables and pages
    void CalculateRecordCount();
    void FillTableValues();
    void PreparePages();
    void WritePageHeader();
    void WritePageFooter();
    void WriteReportHeader();
    void WriteReportFooter();
    void InsertReportHeader(int j);
    void InsertReportFooter(int j);
    void WriteTable();
    void CopyPages();
    void ReplaceTableLines();
    void LinestobeDeleted();
    void AutoGrowTable();
    void ReplaceTotalPageNumber();
    void ReplacePageTotals();

    // ---- print output
    void Print();
    std::string ModifyHandleFile(int RandomNo);
    // The bytes of the last job Print sent (empty when none was sent).
    std::string SentJob;

private:
    std::string FitValue(const std::string& value, int width) const;
    std::string StoreValue(const std::string& name, int row);
    int RowCount(const TDosTable& t) const;
    const TDosDataSource& DataSource(const std::string& source) const;
    void ReadTableAttributes(TDosTable& t, const std::string& line);
    void DeclareTotals(TDosTable& t, std::string& line);
    void AppendSubstituted(const std::string& line, std::vector<std::string>& list);
    void PageEnd(int page, const std::string& count);
    void Message(const std::string& text);
};
