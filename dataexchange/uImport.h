#pragma once
// The importer: rows from delimited text files, workbook sheets, SQL results and iview rows become
// transactions of a form, each validated and saved through the importer's own transaction controller as
// if a user had entered it; XML files with a map file and delimited text files load straight into tables.
// Every run is logged in the tables importdatadetails and importdataexceptions and in a report file
// ("Results.txt" in the start folder unless the creator names another).
//
// One object serves one import run on its caller's thread; a reader may be called again on the same
// object (settings, the map list and pktslist persist).
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ClientDataSet.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TDbCall;
class TValidate;
class TXDS;
class TSorvoEVAL;
class TGeneralFunctions;
struct TFld;

using TOnSetProgress = std::function<void(const std::string& s)>;
using TOnShowMsg = std::function<void(const std::string& s)>;
// The column names of the iview rows to import, each followed by ",".
using TOnGetColNames = std::function<std::string()>;
// Fills collist with the column names and vallist with the values of iview row `row` (from 1); both
// stay empty when the row does not exist.
using TOnGetIViewRow =
    std::function<void(int row, platform::TStringList& collist, platform::TStringList& vallist)>;
// A Yes/No question; true for Yes.
using TOnConfirm = std::function<bool(const std::string& question)>;

enum class TXMLNodeType { ntRecord, ntField, ntNone };

// One entry of the XML map file.
struct TXMap {
    TXMLNodeType nodetype = TXMLNodeType::ntNone;
    std::string nodename, table, column, IdField, IdValue, fieldtype;
};

// The statements that make the two run-log tables for a database kind ("mariadb" takes the "mysql" one,
// "access" the "ms sql" types).
std::string ImportDetailsCreateSql(const std::string& kind);
std::string ImportExceptionsCreateSql(const std::string& kind);
// The first-row wrapper of GetColumnType's probe for a database kind.
std::string ColumnTypeProbeSql(const std::string& kind, const std::string& table, const std::string& column);

class TImport {
public:
    explicit TImport(TQoProvider* QoPro);
    ~TImport();
    TImport(const TImport&) = delete;
    TImport& operator=(const TImport&) = delete;

    // ---- fields, in declaration order
    std::string OneLine;
    std::string fTransType;
    std::string pField;
    std::string FileType;
    std::string pTable;
    std::string nowstrID;
    std::string grpName;
    std::unique_ptr<TXDS> QTemp;
    std::unique_ptr<TDbCall> DbCall;
    int updLine = 0;
    std::string grpField;
    TQoProvider* qop = nullptr;  // not owned
    int curind = 0;
    platform::TStringList NodeNames;
    std::vector<std::unique_ptr<TXMap>> XMaps;
    std::vector<platform::TXMLNode> Parents;
    std::unique_ptr<platform::TXMLDocument> XMLMap;
    std::string taskname;
    bool FromCsv = false;
    bool CancelledTrans = false;
    std::string CancelRemarks;
    int curLine = 0, errLine = 0, sucLine = 0;
    int Infile = 0;
    bool remoteUse = false;
    bool isScheduled = false;
    TOnSetProgress SetProgress;
    platform::TStringList CSFList;
    std::string ReportFile;
    std::string seperator = ",";
    std::string ImpFname;
    std::string errorrows;
    std::string fromImp;
    std::unique_ptr<TXDS> TempXDS;
    bool texttype = true;
    std::string schActName;
    bool AsUserDefinedTask = false;
    bool EventActs = false;
    TValidate* MainValidate = nullptr;  // not owned
    double PrimaryId = 0;
    bool fromYBQ = false;
    bool InitTable = false;
    bool ErrinRec = false;
    platform::TStringList pktslist;
    platform::TStringList ErrDetails;
    std::string reportstr;
    std::string SQLName;
    TOnShowMsg showmsg;
    std::string CSVPrimaryField;
    std::string CSVTableName;
    std::string DateFormat;
    std::string StartLine;
    std::string timeformat;
    std::string Qcsv = "no";
    TOnGetColNames GetColNames;
    TOnGetIViewRow GetIViewRow;
    std::string ColNames;
    bool MapInFile = false;
    bool ValidateBeforeImpFlag = true;
    bool DOSQLMapFields = true;
    int SkipLines = 0;
    bool chkhdrrow = false;
    std::string status;
    std::string sqlpostkeyfld;
    bool statupd = false;
    bool actSqlpost = false;
    TSorvoEVAL* MainParser = nullptr;  // not owned
    bool breakonerror = false;

    // The confirmation question and the message box. Unassigned, an interactive session asks on the
    // console; without a user (remoteUse or a service) the question and the message become exceptions.
    TOnConfirm OnConfirm;
    TOnShowMsg OnMessage;

    // ---- properties
    const std::string& TransType() const { return fTransType; }
    void WriteTransType(const std::string& Value);
    void SetReportFile(const std::string& Value);  // the RepFile setter

    // ---- object, run log and report file
    void GetMapList(const std::string& mpString);
    void CloseReportFile();
    void UpdateReportFile();
    void WriteReportLine(const std::string& s);
    void StartImportLog(const std::string& structname, double recordid, TXDS* SqlData);
    void InsertImportDetails(const std::string& structname, double recordid, const std::string& paramdetails);
    void LogImportException(int recordno, const std::string& errormsg);
    void UpdateImportDetails();

    // ---- posting a transaction
    void CreateDbCall();
    void CheckQoProcessDef(const std::string& transtype);
    void FindExistingRecord();
    bool Save();
    bool Validate();
    void RemoveDeletedRows();

    // ---- readers
    void ReadFromCSV(const std::string& Filename, const std::string& transname, const std::string& GroupField,
                     const std::string& primaryfield, const std::string& hline);
    void ValidateCSV(const std::string& Filename, const std::string& transname, const std::string& GroupField,
                     const std::string& primaryfield, const std::string& hline);
    // adoqry: the sheet as a dataset of text columns named by its first row.
    void ReadFromExcel(const std::string& Filename, const std::string& transname,
                       const std::string& GroupField, const std::string& primaryfield,
                       const std::string& hline, platform::TClientDataSet& adoqry);
    void ValidateFromExcel(const std::string& Filename, const std::string& transname,
                           const std::string& GroupField, const std::string& primaryfield,
                           const std::string& hline, platform::TClientDataSet& adoqry);
    void ReadFromSqlResult(const std::string& sqltext, const std::string& transname,
                           const std::string& GroupField, const std::string& primaryfield,
                           const std::string& hline);
    // The failure of the last ReadFromSqlResult that did not raise (logged only), empty when it ran through.
    std::string SqlResultError;
    void ReadFromIviewRows(const std::string& transname, const std::string& groupfield,
                           const std::string& primaryfield, const std::string& mapstring);
    bool CSVToTable(const std::string& DataFile);
    std::string PostRowDataFromIview(const std::string& primaryfield);
    void ReportRowError(const std::string& field, const std::string& value, const std::string& errmsg,
                        int rowno, int lineno);

    // ---- field readers
    std::string GetPlainField(const std::string& line, int n) const;
    std::string GetQuotedField(const std::string& line, int n) const;
    static std::string CollapseQuotes(const std::string& s);
    // The text of field n of a quoted line: GetQuotedField without its leading separator and its quotes,
    // through CollapseQuotes; empty beyond the last field.
    std::string GetQuotedValue(const std::string& line, int n) const;
    std::string GetColumnValue(const std::string& fieldname) const;
    std::string GetExcelValue(const std::string& fieldname, platform::TClientDataSet& ds);

    // ---- XML import
    bool XMLImport(const std::string& DataFile, const std::string& MapFile);
    bool ReadXMLMap(const std::string& MapFile);
    bool XMLDataIn(const std::string& DataFile);
    std::string GetColumnType(const std::string& table, const std::string& column);
    platform::TXMLNode NextNode(const platform::TXMLNode& node);
    void AddNodeMap(const platform::TXMLNode& node);
    bool CheckMaps();
    void ClearMaps();

private:
    enum class TMapKind { Csv, CsvPass, Excel, ExcelPass, Row, ParserVars };
    // Answers the value of a map entry's source for the current row; position is the entry's place in the
    // map list from 0.
    using TSourceValue =
        std::function<std::string(const std::string& target, const std::string& source, int position)>;

    std::ofstream Rep;
    bool repOpen = false;
    int lastColumn = -1;  // the sheet column the last Excel value came from

    TGeneralFunctions& G() const;
    std::string Kind() const;
    void Trace(const std::string& s) const;
    void ErrorLog(const std::string& routine, const std::string& message) const;
    bool NoUser() const;
    bool Confirm(const std::string& question);
    // The message box, or the exception without a user.
    void ShowOrRaise(const std::string& message);

    void OpenReport(bool append);
    std::vector<std::string> TakeReportLines();
    // The report file rewritten: the heading lines, "Summary" and the counts, and the details when any.
    void WriteSummary(const std::vector<std::string>& heading, const std::vector<std::string>& counts,
                      const std::vector<std::string>& details, bool withDetails = true);
    // The error copy of a data file: its name in the start folder (".err" before the extension when that
    // is the data file itself).
    std::string ErrorCopyPath(const std::string& DataFile) const;
    void ErrorBlock(const std::string& m);
    void BlockLines(const std::string& rowNo, const std::string& field, const std::string& value,
                    const std::string& m);
    void AppendOutcome(int index, const std::string& text);
    void RegisterNewEntryVars();
    void EnsureLogTables();

    // The map step for one source row; answers false when a submission raised (message in failure, the
    // field and value in failField/failValue), unless the kind lets the exception through.
    bool MapStep(TMapKind kind, const std::string& GroupField, int gridRow, const TSourceValue& valueOf,
                 std::string& failure, std::string& failField, std::string& failValue, int& failRow);
    std::string CsvValue(const std::string& source) const;
    std::string ExcelValue(platform::TClientDataSet& ds, const std::string& target, const std::string& source,
                           int position);
    // The transaction closing of the SQL-result and iview readers.
    bool CloseRowTransaction();
    // The transaction closing of the file readers: saved, or discarded when a value was refused (the
    // failure marker, emptied here).
    void CloseTransaction(std::string& failure);
    // The closing step of the validation passes.
    void CheckTransaction();
    // One source row of a validation pass: its values submitted and, without a group field, the row
    // validated when every value was accepted.
    void PassRow(TMapKind kind, const std::string& GroupField, int gridRow, const TSourceValue& valueOf);
    void WriteValidationSummary();
};
