// The importer object, its run log and report file, the map list, the field readers, and the posting of
// one transaction (controller, save, validation, existing records, removal of stale posted records).
#include "dataexchange/uImport.h"

#include <algorithm>

#include <cstdio>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "dataexchange/uImport_Internal.h"
#include "formula/USorvoEVAL.h"
#include "foundation/DbKinds.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Console.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

// Column definitions of importdatadetails and importdataexceptions per kind family.
struct TLogTypes {
    // LogTypes fills these members by position, so a new one must take the same place in all four
    // of its lists.
    const char* vc30;
    const char* vc50;
    const char* calledon;
    const char* vc6;
    const char* n15;
    const char* n5;
    const char* vc250;
    const char* vc200;
    const char* id;
    const char* n1;
    // Holds a column name where its neighbours hold types. INFILE is a reserved word in MySQL, so
    // that dialect gets Inptfile; InsertImportDetails makes the same choice when it submits the
    // value.
    const char* infile;
    // Typed apart from calledon because the exceptions table keeps a plain Date where the details
    // table has, for example, a Timestamp on postgre.
    const char* excDate;
    const char* excId;
};

// Compares in lower case, which is how Kind() delivers the name.
TLogTypes LogTypes(const std::string& kind) {
    if (kind == "oracle")
        return {"Varchar2(30)", "Varchar2(50)",  "Date",          "Varchar2(6)",  "Number(15)",
                "Number(5)",    "Varchar2(250)", "Varchar2(200)", "Varchar2(30)", "Number(1)",
                "Infile",       "Date",          "Varchar2(30)"};
    if (IsMySqlDialect(kind))
        return {"varchar(30)", "varchar(50)",  "Datetime",     "varchar(6)",  "numeric(15)",
                "numeric(5)",  "varchar(250)", "varchar(200)", "numeric(30)", "numeric(1)",
                "Inptfile",    "Date",         "Varchar(30)"};
    if (kind == "postgre")
        return {"varchar(30)", "varchar(50)",  "Timestamp",    "varchar(6)",  "numeric(15)",
                "numeric(5)",  "varchar(250)", "varchar(200)", "numeric(30)", "numeric(1)",
                "Infile",      "Date",         "Varchar(30)"};
    // Reached by any kind not matched above, including the empty name Kind() gives without a
    // connection.
    return {"varchar(30)", "varchar(50)",  "Datetime",     "varchar(6)",  "numeric(15)",
            "numeric(5)",  "varchar(250)", "varchar(200)", "numeric(30)", "numeric(1)",
            "Infile",      "Date",         "Varchar(30)"};
}

// Accepts plain unsigned digits: "12345" passes, while "", "-12" and "1.5" do not.
bool IsAllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The first `n` characters of s, not splitting a UTF-8 sequence.
std::string CutText(const std::string& s, size_t n) {
    // The limit counts bytes, not characters.
    if (s.size() <= n) return s;
    // A byte of the form 10xxxxxx continues a character, so the cut moves back to that character's
    // first byte. With n = 250 and a two-byte character at offsets 249 and 250, end drops to 249
    // and the whole character is left out.
    size_t end = n;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

}  // namespace

// The column names here must stay in step with the Submit calls in InsertImportDetails. ID is
// numeric except on Oracle, which limits what may serve as a run id there.
std::string ImportDetailsCreateSql(const std::string& kind) {
    const TLogTypes t = LogTypes(kind);
    return std::string("create table importdatadetails(") + "Sessionid " + t.vc30 + ",Username " + t.vc50 +
           ",Calledon " + t.calledon + ",Structname " + t.vc6 + ",Recordid " + t.n15 + ",Recordcount " +
           t.n5 + ",Paramdetails " + t.vc250 + ",Filename " + t.vc200 + ",Success " + t.n5 + ",ID " + t.id +
           ",Mapfields " + t.vc250 + "," + t.infile + " " + t.n1 + ")";
}

// The columns match the Submit calls of LogImportException. ID holds the run id that ties an
// exception to its row in importdatadetails.
std::string ImportExceptionsCreateSql(const std::string& kind) {
    const TLogTypes t = LogTypes(kind);
    return std::string("create table importdataexceptions(") + "Sessionid " + t.vc30 + ",Username " + t.vc50 +
           ",Calledon " + t.excDate + ",Recordno " + t.n5 + ",Errormsg " + t.vc250 + ",ID " + t.excId + ")";
}

// ---------------------------------------------------------------- object

TImport::TImport(TQoProvider* QoPro) : qop(QoPro) {
    // Reads the start folder and date formats through QoPro, its dbm and its gf, so all three must
    // be set before an importer is created.
    TGeneralFunctions& g = G();
    ReportFile = g.StartPath + "\\Results.txt";
    DateFormat = g.ShortDateFormat.ShortDateFormat;
    timeformat = g.ShortDateFormat.ShortTimeFormat;
    CSFList.Clear();
    ErrDetails.Clear();
}

TImport::~TImport() {
    DbCall.reset();
    if (QTemp) {
        // An exception leaving a destructor would end the program, so a failing close is swallowed
        // and the dataset is released anyway.
        try {
            QTemp->close();
        } catch (...) {
        }
        QTemp.reset();
    }
    ClearMaps();
    CloseReportFile();
}

// Follows the pointers without a check; Trace and ErrorLog test them before they come here.
TGeneralFunctions& TImport::G() const {
    return *qop->dbm->gf;
}

std::string TImport::Kind() const {
    // Without a connection the answer is an empty string, not an error.
    return qop->dbm->Connection ? LowerCase(qop->dbm->Connection->DbType) : std::string();
}

// Does nothing when any link to the debug object or its Msg handler is absent, so callers need no
// check.
void TImport::Trace(const std::string& s) const {
    if (qop && qop->dbm && qop->dbm->gf && G().DoDebug && G().DoDebug->Msg) G().DoDebug->Msg(s);
}

void TImport::ErrorLog(const std::string& routine, const std::string& message) const {
    if (!qop || !qop->dbm || !qop->dbm->gf || !G().DoDebug) return;
    // Handlers call this while dealing with another failure, so a log that cannot be written must
    // not replace that failure with its own.
    try {
        G().DoDebug->Log(G().Qop_logstr + "\\uImport\\" + routine + " - " + message);
    } catch (...) {
    }
}

bool TImport::NoUser() const {
    return remoteUse || G().IsService;
}

bool TImport::Confirm(const std::string& question) {
    // An assigned handler answers even when there is no user; only without one does the question
    // become an exception or a console prompt.
    if (OnConfirm) return OnConfirm(question);
    if (NoUser()) throw Exception(question);
    for (;;) {
        Write(question + " (Y/N) ");
        std::string answer;
        // The end of console input counts as No, otherwise the loop would ask forever.
        if (!ReadLine(answer)) return false;
        answer = LowerCase(Trim(answer));
        if (answer == "y" || answer == "yes") return true;
        if (answer == "n" || answer == "no") return false;
    }
}

void TImport::ShowOrRaise(const std::string& message) {
    // Here the missing user is tested before the handler, the reverse of Confirm: a service or
    // remote run raises even when OnMessage is assigned.
    if (NoUser()) throw Exception(message);
    if (OnMessage)
        OnMessage(message);
    else
        WriteLine(message);
}

void TImport::WriteTransType(const std::string& Value) {
    // An empty or unchanged value keeps the present controller with whatever has been submitted to
    // it. Only a real change replaces it.
    if (Value.empty() || Value == fTransType) return;
    fTransType = Value;
    CreateDbCall();
}

// ---------------------------------------------------------------- report file

void TImport::OpenReport(bool append) {
    // Rep is one reused stream, and opening a file stream that is still open fails.
    CloseReportFile();
    const std::string path = NativePath(ReportFile);
    if (!append && FileExists(path)) DeleteFile(path);
    Rep.clear();
    // Binary mode keeps the "\r\n" of WriteReportLine as written; in text mode Windows would turn
    // it into "\r\r\n".
    Rep.open(path,
             append ? std::ios::out | std::ios::app | std::ios::binary : std::ios::out | std::ios::binary);
    if (!Rep.is_open()) throw EInOutError("Cannot open file \"" + ReportFile + "\"");
    repOpen = true;
}

void TImport::CloseReportFile() {
    // May be called at any time: a report that is not open is left alone, which OpenReport,
    // TakeReportLines and the destructor rely on.
    if (!repOpen) return;
    try {
        Rep.close();
    } catch (...) {
    }
    repOpen = false;
}

void TImport::WriteReportLine(const std::string& s) {
    // The report must have been opened first; a line is never dropped silently.
    if (!repOpen) throw EInOutError("File not open");
    Rep << s << "\r\n";
    if (!Rep) throw EInOutError("I/O error writing \"" + ReportFile + "\"");
}

std::vector<std::string> TImport::TakeReportLines() {
    // Closing flushes the buffered lines, so the read below sees the whole report. The report
    // stays closed afterwards.
    CloseReportFile();
    std::vector<std::string> lines;
    const std::string path = NativePath(ReportFile);
    // A report that was never written gives an empty list instead of an error.
    if (!FileExists(path)) return lines;
    TStringList l;
    l.LoadFromFile(path);
    for (int i = 0; i < l.Count(); ++i) lines.push_back(l[i]);
    return lines;
}

void TImport::WriteSummary(const std::vector<std::string>& heading, const std::vector<std::string>& counts,
                           const std::vector<std::string>& details, bool withDetails) {
    // Replaces the whole file, so lines to be kept must be fetched with TakeReportLines first and
    // passed back in as details.
    OpenReport(false);
    for (const std::string& s : heading) WriteReportLine(s);
    WriteReportLine("Summary");
    WriteReportLine("---------------");
    for (const std::string& s : counts) WriteReportLine(s);
    if (withDetails && !details.empty()) {
        WriteReportLine("Details");
        WriteReportLine("-----------");
        for (const std::string& s : details) WriteReportLine(s);
    }
    CloseReportFile();
}

void TImport::SetReportFile(const std::string& Value) {
    // An empty name or the present one changes nothing, so a report already being written is not
    // emptied.
    if (Value.empty() || Value == ReportFile) return;
    ReportFile = Value;
    try {
        // Creates or empties the new file at once and leaves it open for WriteReportLine. When
        // that fails the error is only logged, and ReportFile keeps the new name.
        OpenReport(false);
    } catch (const std::exception& e) {
        ErrorLog("SetReportFile", e.what());
    }
}

std::string TImport::ErrorCopyPath(const std::string& DataFile) const {
    // Both paths are expanded before the comparison, so a relative and a full spelling of one file
    // are seen as equal. A data file orders.csv already in the start folder then gets the copy
    // orders.err.csv.
    const std::string copy = IncludeTrailingPathDelimiter(G().StartPath) + ExtractFileName(DataFile);
    // The copy never replaces the data file itself.
    if (ExpandFileName(NativePath(copy)) == ExpandFileName(NativePath(DataFile)))
        return ChangeFileExt(copy, ".err" + ExtractFileExt(DataFile));
    return copy;
}

void TImport::UpdateReportFile() {
    try {
        // Rewrites the file from the running counters and closes it again, so between rows the
        // report is closed and ErrorBlock writes no block.
        WriteSummary(
            {"Executing PostRowDataFromIView.", "==============================="},
            {"No of Records from IView : " + IntToStr(curLine),
             "No of Records imported : " + IntToStr(sucLine), "No of Records Updated : " + IntToStr(updLine),
             "No of Records not imported : " + IntToStr(errLine)},
            {}, false);
    } catch (const std::exception& e) {
        ErrorLog("UpdateReportFile", e.what());
    }
}

// ---------------------------------------------------------------- map list

void TImport::GetMapList(const std::string& mpString) {
    // The old map goes first, so without a map string and without a GetColNames handler the list
    // ends up empty.
    CSFList.Clear();
    std::string text = mpString;
    if (mpString.empty()) {
        if (!GetColNames) return;
        text = GetColNames();
    }
    for (int i = 1;; ++i) {
        const std::string item = G().GetNthString(text, i);
        // The first empty item ends the list, so entries after a gap are not read.
        if (item.empty()) break;
        // Column names from the handler map to themselves: "code,name," becomes the entries
        // code=code and name=name. Items of a given map string are taken as they stand.
        CSFList.Add(mpString.empty() ? item + "=" + item : item);
    }
}

// ---------------------------------------------------------------- run log

// The schema updater makes both tables; a schema without them gets them here. Inside a transaction on a
// server that commits at a create table the data layer refuses the statement, so the caller's work is
// never committed half-way. Two first runs at once both find a table missing: the one whose create fails
// goes on when the other's table is there.
void TImport::EnsureLogTables() {
    std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
    const std::string kind = Kind();
    const auto ensure = [&](const char* table, const std::string& createSql) {
        if (qop->TableFound(table)) return;
        try {
            d->SetSqlText(createSql);
            d->execsql();
        } catch (const Exception&) {
            if (!qop->TableFound(table)) throw;
        }
    };
    ensure("importdatadetails", ImportDetailsCreateSql(kind));
    ensure("importdataexceptions", ImportExceptionsCreateSql(kind));
}

void TImport::StartImportLog(const std::string& structname, double recordid, TXDS* SqlData) {
    // Comes before the insert because InsertImportDetails only traces its failures; a table that
    // cannot be created raises here instead.
    EnsureLogTables();
    std::string paramdetails;
    if (SqlData) {
        TStringList& names = SqlData->GetParamNames();
        for (int i = 0; i < names.Count(); ++i) {
            std::string name = names[i];
            // The "id__" prefix is cut before the lookup, so a parameter id__cust is read and
            // logged as cust.
            if (StartsText("id__", name)) name = name.substr(4);
            // The value is taken from row 1. Without a MainValidate the name is still logged, as
            // in "cust=,".
            const std::string value = MainValidate ? MainValidate->GetValue(name, 1) : std::string();
            paramdetails += name + "=" + value + ",";
        }
    }
    InsertImportDetails(structname, recordid, paramdetails);
}

void TImport::InsertImportDetails(const std::string& structname, double recordid,
                                  const std::string& paramdetails) {
    // With fromImp "yes", a file name 12345-orders.csv is split at its first dash: the run id
    // becomes 12345 and ImpFname becomes orders.csv. In other cases the name stays whole and the
    // id comes from NowString.
    const size_t dash = ImpFname.find('-');
    const std::string given = dash == std::string::npos ? std::string() : ImpFname.substr(0, dash);
    // A run id from an uploaded file name goes into a numeric column on every kind but Oracle.
    if (fromImp == "yes" && dash != std::string::npos && (Kind() == "oracle" || IsAllDigits(given))) {
        nowstrID = given;
        ImpFname = ImpFname.substr(dash + 1);
    } else {
        nowstrID = G().NowString();
    }
    // A failed insert is traced and the import goes on without a log row. nowstrID is already set
    // by then, so the later log calls still have their id.
    try {
        TDBManager& dbm = *qop->dbm;
        std::unique_ptr<TXDS> d(dbm.GetXDS(nullptr));
        d->Append("importdatadetails");
        d->Submit("sessionid", G().d_sessionid, "c");
        d->Submit("username", G().username, "c");
        d->Submit("calledon", DateTimeToStr(dbm.GetServerDateTime()), "d");
        d->Submit("structname", structname, "c");
        d->Submit("recordid", FloatToStr(recordid), "n");
        d->Submit("recordcount", IntToStr(curLine), "n");
        // The texts are cut to the widths declared in LogTypes, because a longer value could make
        // the database refuse the row.
        d->Submit("paramdetails", CutText(paramdetails, 250), "c");
        d->Submit("filename", CutText(ImpFname, 200), "c");
        d->Submit("success", IntToStr(sucLine), "n");
        d->Submit("id", nowstrID, "c");
        d->Submit("mapfields", CutText(ColNames, 250), "c");
        d->Submit(IsMySqlDialect(Kind()) ? "inptfile" : "infile", IntToStr(Infile), "n");
        d->Post();
    } catch (const std::exception& e) {
        Trace(std::string("Zantro Log Error msg : ") + e.what());
    }
}

void TImport::LogImportException(int recordno, const std::string& errormsg) {
    // Creating the table lies outside the try block, so its failure reaches the caller, while a
    // failed insert below is only traced.
    if (!qop->TableFound("importdataexceptions")) {
        std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
        d->SetSqlText(ImportExceptionsCreateSql(Kind()));
        d->execsql();
    }
    try {
        TDBManager& dbm = *qop->dbm;
        std::unique_ptr<TXDS> d(dbm.GetXDS(nullptr));
        d->Append("importdataexceptions");
        d->Submit("sessionid", G().d_sessionid, "c");
        d->Submit("username", G().username, "c");
        d->Submit("calledon", DateTimeToStr(dbm.GetServerDateTime()), "d");
        d->Submit("recordno", IntToStr(recordno), "n");
        d->Submit("errormsg", CutText(errormsg, 250), "c");
        d->Submit("id", nowstrID, "c");
        d->Post();
        // Reached only after the row was posted. The list keeps the full message, the table just
        // its first 250 bytes.
        ErrDetails.Add(IntToStr(recordno) + "=" + errormsg);
    } catch (const std::exception& e) {
        Trace(std::string("Zantro Log Error msg : ") + e.what());
    }
    // Raised after the logging attempt, so the row is written before the caller is interrupted.
    // Callers such as ErrorBlock do not get past this call when EventActs is set.
    if (EventActs) throw Exception(errormsg);
}

void TImport::UpdateImportDetails() {
    try {
        std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
        // Finds the run's row through nowstrID, so InsertImportDetails must have run on this
        // object before.
        d->Edit("importdatadetails", "id = " + QuotedStr(nowstrID));
        d->Submit("recordcount", IntToStr(curLine), "n");
        d->Submit("success", IntToStr(sucLine), "n");
        d->Post();
    } catch (const std::exception& e) {
        Trace(std::string("Zantro Log Error msg : ") + e.what());
    }
}

// ---------------------------------------------------------------- field readers

std::string TImport::GetPlainField(const std::string& line, int n) const {
    // Fields count from 1. Without a separator the whole line is field 1 and no other field
    // exists.
    if (n < 1 || seperator.empty()) return n == 1 ? line : std::string();
    // The added separator closes the last field, so the loop needs no special case. "a,b" becomes
    // "a,b,": field 2 is "b" and field 3 finds no further separator and is empty. Quotes have no
    // meaning here.
    const std::string s = line + seperator;
    size_t start = 0;
    for (int i = 1;; ++i) {
        const size_t end = s.find(seperator, start);
        if (end == std::string::npos) return {};
        if (i == n) return s.substr(start, end - start);
        start = end + seperator.size();
    }
}

std::string TImport::GetQuotedField(const std::string& line, int n) const {
    if (n < 1 || seperator.empty()) return {};
    // The added separator and quote let the last field end by the same test as the others.
    const std::string s = line + seperator + "\"";
    const size_t w = seperator.size();
    size_t prev = 0;
    int count = 0;
    for (size_t p = 1; p + w < s.size(); ++p) {
        // A separator counts only between two quotes, so a comma inside "a,b" does not split the
        // field.
        if (s[p - 1] != '"' || s.compare(p, w, seperator) != 0 || s[p + w] != '"') continue;
        // From the second field on, the result still starts with its separator, since prev points
        // at it. For the line "a","b" field 1 is returned as "a" with its quotes, and field 2 as
        // ,"b" with the comma in front.
        if (++count == n) return s.substr(prev, p - prev);
        prev = p;
    }
    return {};
}

std::string TImport::CollapseQuotes(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '"') {
            out += s[i++];
            continue;
        }
        // A run of k quotes yields k / 2 of them: two become one, three also become one, and a
        // single quote disappears.
        size_t k = 0;
        while (i < s.size() && s[i] == '"') ++k, ++i;
        out.append(k / 2, '"');
    }
    return out;
}

std::string TImport::GetQuotedValue(const std::string& line, int n) const {
    std::string q = GetQuotedField(line, n);
    // Field 1 has no separator in front, hence the test on n.
    if (n > 1 && q.compare(0, seperator.size(), seperator) == 0) q.erase(0, seperator.size());
    // Drops the outer quotes before collapsing the inner ones. Fewer than two characters cannot
    // hold both quotes and count as empty, which also covers a field that was not found.
    return q.size() < 2 ? std::string() : CollapseQuotes(q.substr(1, q.size() - 2));
}

std::string TImport::CsvValue(const std::string& source) const {
    // A source without a readable number becomes 0, for which both field readers return an empty
    // text.
    const int n = StrToIntDef(Trim(Copy(source, 5)), 0);
    // Quoted reading needs both a file type other than "excel" and Qcsv changed from its initial
    // "no"; otherwise the line is split plainly.
    return FileType != "excel" && Qcsv != "no" ? GetQuotedValue(OneLine, n) : GetPlainField(OneLine, n);
}

std::string TImport::GetColumnValue(const std::string& fieldname) const {
    // The first entry whose target matches, ignoring case, decides; entries without "=" are passed
    // over. The value comes from OneLine, which must hold the current row.
    for (int i = 0; i < CSFList.Count(); ++i) {
        const std::string& e = CSFList[i];
        const size_t eq = e.find('=');
        if (eq == std::string::npos) continue;
        if (SameText(fieldname, Trim(e.substr(0, eq)))) return CsvValue(Trim(e.substr(eq + 1)));
    }
    return {};
}

// ---------------------------------------------------------------- posting a transaction

void TImport::CreateDbCall() {
    // Values still waiting in the old controller are lost with it, so the transaction type should
    // change only between transactions.
    DbCall.reset();
    DbCall = std::make_unique<TDbCall>();
    DbCall->qoprovider = qop;
    DbCall->Dbm = qop->dbm;
    DbCall->Settransid(fTransType);
    DbCall->Validate->AutoAddToList = true;
    DbCall->Validate->FromMap = true;
    // Comes last because it writes to the controller's Struct and so needs DbCall in place.
    CheckQoProcessDef(fTransType);
}

void TImport::CheckQoProcessDef(const std::string& transtype) {
    Trace("CheckQoProcessDef starts...");
    if (!DbCall) {
        Trace("CheckQoProcessDef/dbcall object not assigned.");
    } else {
        try {
            std::unique_ptr<TXDS> q = qop->CheckQoProcessDef(transtype, "");
            // One matching row is enough. The result goes to three places that must agree: the peg
            // attribute of the definition, isPegAttached and bCallFromImport.
            const bool active = q && !q->isempty();
            TStructDef& def = *DbCall->Struct;
            platform::TXMLNode root = def.XML().DocumentElement();
            if (!root.IsNull()) root.SetAttribute("peg", active ? "true" : "false");
            def.isPegAttached = active;
            DbCall->bCallFromImport = active;
            if (q) q->close();
        } catch (const std::exception& e) {
            // A failed check is logged and the import goes on with the flags as they were.
            ErrorLog("CheckQoProcessDef", e.what());
        }
    }
    Trace("CheckQoProcessDef ends.");
}

void TImport::FindExistingRecord() {
    if (pField.empty() || !DbCall) return;
    TDbCall& call = *DbCall;
    TStoreData& sd = *call.StoreData;
    const int idx = sd.GetFieldIndex(pField, 1);
    // The row carried no value for the key field, so there is nothing to look up.
    if (idx < 0) return;
    const TFieldRec& rec = *sd.FieldList[static_cast<size_t>(idx)];
    // Value and table name are copied because the field list they come from is emptied further
    // down.
    const std::string value = rec.Value;
    const std::string table = LowerCase(rec.TableName);
    // An empty text cannot be converted to a date parameter.
    if (value.empty() && rec.DataType == "d") return;
    if (SameText(table, pTable)) return;
    // Both names become part of the SQL text, where parameters cannot stand, so they are checked
    // first. The value itself is bound.
    qosql::CheckIdentifier(pField);
    qosql::CheckTableName(table);
    pFld fld = call.Struct->GetField(pField);
    const bool isDate = fld && fld->DataType == "d";
    std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
    // Serves both queries: a date field is converted with the session's format and compared as a
    // date, the rest as text.
    auto bind = [&](TXDS& query) {
        if (isDate)
            query.parambyname("v").SetAsDateTime(StrToDateTime(value, G().ShortDateFormat));
        else
            query.parambyname("v").SetAsString(value);
    };
    double key = 0;
    // A source-key field is looked up in two steps: its own select turns the submitted text into a
    // key, and the key is then searched in the form's table.
    if (fld && fld->SourceKey && fld->SQL) {
        std::string sql = fld->SQL->Text();
        // The order clause is cut off so that a condition can be appended: "select id, name from
        // cust order by name" continues as "select id, name from cust where name=:v". The
        // lower-case copy serves the search only, so the statement keeps its spelling.
        const size_t ob = LowerCase(sql).find("order by");
        if (ob != std::string::npos) sql = sql.substr(0, ob);
        d->SetSqlText(sql + " where " + pField + "=:v");
        bind(*d);
        d->open();
        if (!d->eof()) key = StrToFloatDef(d->Query()->FieldText(0), 0);
        d->close();
    }
    // The key column is named after its table: for table orders the select reads ordersid.
    std::string lookup = "Select " + table + "id from " + sd.CompanyName() + table + " where " + pField;
    // When no positive key was found, the submitted value itself is compared with the column.
    if (key > 0) {
        d->SetSqlText(lookup + "=" + FloatToStr(key));
    } else {
        d->SetSqlText(lookup + "=:v");
        bind(*d);
    }
    d->open();
    if (!d->eof()) {
        // Only the first match is used, even when several records carry the value.
        const double id = StrToFloatDef(d->Query()->FieldText(0), 0);
        d->close();
        std::vector<std::unique_ptr<TFieldRec>> moved;
        // The submitted fields are set aside before LoadData fills the store with the saved
        // record, then submitted again on top of it. In the reverse order the load would come
        // after the new values.
        moved.swap(sd.FieldList);
        sd.ClearFieldList();
        call.LoadData(id);
        for (const auto& r : moved) {
            call.SubmitValue(r->FieldName, r->Value, "", r->IdValue, 0, 0);
            // Puts back the row and parent row numbers, so grid values stay with their rows.
            call.StoreData->SetParentRowNo(r->FieldName, r->RowNo, r->ParentRowNo);
        }
        // Tells the next Save or Validate to count an update; both read the flag once and reset
        // it.
        statupd = true;
    }
    d->close();
}

void TImport::AppendOutcome(int index, const std::string& text) {
    // An index outside the list is ignored. Otherwise the outcome becomes one more field at the
    // end of the stored line.
    if (index >= 0 && index < pktslist.Count())
        pktslist.SetStrings(index, pktslist[index] + seperator + text);
}

// Save runs this after success and failure alike, so expressions for the next transaction start
// from record id 0 and not from the previous record.
void TImport::RegisterNewEntryVars() {
    if (!DbCall) return;
    if (DbCall->Parser) {
        DbCall->Parser->RegisterVar("ChildDoc", 'c', "F");
        DbCall->Parser->RegisterVar("recordid", 'n', "0");
    }
    if (DbCall->Validate && DbCall->Validate->Parser)
        DbCall->Validate->Parser->RegisterVar("recordid", 'n', "0");
}

void TImport::BlockLines(const std::string& rowNo, const std::string& field, const std::string& value,
                         const std::string& m) {
    WriteReportLine("Row No : " + rowNo);
    WriteReportLine("Field : " + field);
    WriteReportLine("Value : " + value);
    WriteReportLine("Reason : Invalid data");
    WriteReportLine("Error Message : " + m);
    // Writes the source line as it was read, so the row can be found again in the data file.
    WriteReportLine("Error Data :" + OneLine);
    WriteReportLine(" ");
}

void TImport::ErrorBlock(const std::string& m) {
    // Logged first: with EventActs set this call raises and no report lines follow.
    LogImportException(curind, m);
    // The one-row post keeps no report lines: its host rewrites the summary after each row.
    if (!repOpen) return;
    // When lines are skipped the number comes from curind, otherwise from curLine.
    const int no = SkipLines > 0 ? curind : curLine;
    WriteReportLine("Error at Transactions no : " + IntToStr(no));
    // Each number is added behind a comma, so the list starts with one, as in ",3,7". With
    // ValidateBeforeImpFlag set nothing is added here.
    if (!ValidateBeforeImpFlag) errorrows += "," + IntToStr(no);
    TValidate& v = *DbCall->Validate;
    BlockLines(v.error_row, v.error_fieldname, v.error_value, m);
    if (FromCsv && pktslist.Count() > 0) AppendOutcome(curind, "Error - " + m);
}

bool TImport::Save() {
    TGeneralFunctions& g = G();
    TDBManager& dbm = *qop->dbm;
    const bool wasOpen = dbm.InTransaction();
    // A user-defined task that finds a transaction open works inside it and leaves commit and
    // rollback to the caller. In the other cases Save starts and ends its own.
    const bool owns = !(AsUserDefinedTask && wasOpen);
    bool started = false;
    // The flag is read and cleared at once, so a failure below cannot make the next row count as
    // an update.
    const bool wasUpdate = statupd;
    statupd = false;
    auto rollback = [&] {
        // Acts only on a transaction this call started and has not ended. Clearing the flag first
        // makes a second call harmless.
        if (started) {
            started = false;
            try {
                dbm.RollBack(g.connectionname);
            } catch (...) {
            }
            if (g.GenMapTrans) qop->DeleteFromTransCheck();
        }
    };
    try {
        g.RaiseErrOnDBReconnect = true;
        g.TransCheckCount = 0;
        if (g.GenMapTrans) qop->DeleteFromTransCheck();
        if (owns) {
            dbm.StartTransaction(g.connectionname);
            started = true;
        }
        TDbCall& call = *DbCall;
        call.sqlpostkeyfld = sqlpostkeyfld;
        call.ValidateAndSave();
        call.bCallFromImport = false;
        // A refused value arrives as text in ErrorStr without an exception; exceptions go to the
        // handler below.
        if (call.ErrorStr.empty()) {
            if (started) {
                dbm.Commit(g.connectionname);
                started = false;
                if (g.GenMapTrans) qop->DeleteFromTransCheck();
            }
            // The values are dropped only after the commit, ready for the next transaction.
            call.Clear();
            if (fromYBQ) {
                if (pktslist.Count() > 0)
                    AppendOutcome(curind, "success");
                else if (FromCsv)
                    status = wasUpdate ? "Updated" : "Inserted";
            }
            // Updates have a counter of their own, so the success figure written by
            // UpdateImportDetails covers inserted records only.
            if (wasUpdate)
                ++updLine;
            else
                ++sucLine;
            Trace("Saving ");
            RegisterNewEntryVars();
            return true;
        }
        if (!grpName.empty()) call.ErrorStr += " for the Group - " + grpName;
        status = "Error - " + call.ErrorStr;
        // Copied because the controller is cleared before the function ends.
        const std::string err = call.ErrorStr;
        if (owns) {
            rollback();
        } else if (!fromYBQ) {
            // Inside the caller's transaction a refusal has to reach the caller, who alone can
            // roll back. The handler below clears the controller and passes the exception on. With
            // actSqlpost set and breakonerror off, the error is recorded and the run continues.
            if (!(actSqlpost && !breakonerror)) throw Exception(err);
            if (call.sqlpostkeyfld != sqlpostkeyfld && !sqlpostkeyfld.empty())
                WriteReportLine(call.sqlpostkeyfld);
        }
        if (fromYBQ) {
            AppendOutcome(curind, err);
        } else {
            ErrorBlock(err);
        }
        call.Clear();
        ++errLine;
        RegisterNewEntryVars();
        return false;
    } catch (const std::exception& e) {
        const std::string m = e.what();
        ErrorLog("Save", m);
        status = "Error - " + m;
        if (DbCall) DbCall->bCallFromImport = false;
        // A task gets the exception itself: no report block is written and errLine does not grow.
        // The rollback covers only a transaction started here.
        if (AsUserDefinedTask) {
            rollback();
            if (DbCall) DbCall->Clear();
            RegisterNewEntryVars();
            throw;
        }
        rollback();
        // MakeDetailStr prepares details for the report; its own failure must not hide the first
        // error.
        try {
            DbCall->MakeDetailStr();
        } catch (...) {
        }
        if (fromYBQ) {
            AppendOutcome(curind, m);
        } else {
            WriteReportLine("[Message start]");
            ErrorBlock(m);
        }
        DbCall->Clear();
        RegisterNewEntryVars();
        ++errLine;
        return false;
    }
}

// The dry-run counterpart of Save: the same counters and outcome texts, but the values are checked
// and then cleared, and no transaction is started here.
bool TImport::Validate() {
    TDbCall& call = *DbCall;
    const bool wasUpdate = statupd;
    statupd = false;
    try {
        call.DataValidate("s", true);
        if (!call.ErrorStr.empty()) {
            // With a group field the line before curLine is reported: at curLine 8 the report says
            // 7.
            const int n = grpField.empty() ? curLine : curLine - 1;
            if (fromYBQ) {
                AppendOutcome(curind, call.ErrorStr);
            } else {
                WriteReportLine("Error at record no : " + IntToStr(n));
                errorrows += "," + IntToStr(n);
                TValidate& v = *call.Validate;
                BlockLines(v.error_row, v.error_fieldname, v.error_value, call.ErrorStr);
            }
            call.Clear();
            ++errLine;
            // Emptied so that this refusal is not taken for one of the next transaction.
            call.ErrorStr.clear();
            return false;
        }
        call.Clear();
        if (fromYBQ) AppendOutcome(curind, "success");
        if (wasUpdate)
            ++updLine;
        else
            ++sucLine;
        Trace("Validating ");
        return true;
    } catch (const std::exception& e) {
        const std::string m = e.what();
        ErrorLog("Validate", m);
        try {
            call.MakeDetailStr();
        } catch (...) {
        }
        if (fromYBQ) {
            AppendOutcome(curind, m);
        } else {
            WriteReportLine("[Message start]");
            WriteReportLine("Error at record no : " + IntToStr(curLine));
            errorrows += "," + IntToStr(curLine);
            TValidate& v = *call.Validate;
            BlockLines(v.error_row, v.error_fieldname, v.error_value, m);
        }
        call.Clear();
        ++errLine;
        call.ErrorStr.clear();
        return false;
    }
}

void TImport::RemoveDeletedRows() {
    TDbCall& call = *DbCall;
    TStoreData& sd = *call.StoreData;
    pFld f = call.Struct->GetField(pField);
    if (!f) return;
    const std::string field = f->FieldName, table = LowerCase(f->Tablename);
    // The loop moves the store's record id from one posted record to the next, so the last saved
    // id is kept and put back at the end.
    const double remembered = sd.LastSavedRecordId;
    try {
        qosql::CheckIdentifier(field);
        qosql::CheckTableName(table);
        std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
        // Limits the search to records posted from this source record under this SQL name; other
        // records in the table are not touched.
        d->SetSqlText("select " + table + "id as tid," + field + " as pval from " + table +
                      " where sourceid =" + RecordIdText(PrimaryId) + " and mapname = " + QuotedStr(SQLName));
        d->open();
        // The keys the source still returns.
        std::vector<std::string> keys;
        if (TempXDS) {
            std::string v;
            for (importrows::First(*TempXDS); !importrows::Eof(*TempXDS); importrows::Next(*TempXDS))
                if (importrows::TryValue(*TempXDS, field, v)) keys.push_back(LowerCase(v));
            // Leaves the source rows at their first row again for whoever reads them next.
            importrows::First(*TempXDS);
        }
        // The posted records are read completely and the query closed before the first one is
        // deleted, so no deletion runs under an open cursor.
        std::vector<std::pair<double, std::string>> posted;
        for (d->first(); !d->eof(); d->next())
            posted.emplace_back(StrToFloatDef(d->Query()->FieldText(0), 0),
                                LowerCase(d->Query()->FieldText(1)));
        d->close();
        for (const auto& [tid, pval] : posted) {
            // Both sides were lowered, so case does not matter. With A1, A2 and A3 posted and a1
            // and A3 still returned, only the record of A2 is deleted.
            const bool kept = std::find(keys.begin(), keys.end(), pval) != keys.end();
            if (!kept) {
                sd.SetRecid(tid);
                call.DeleteData(tid);
            } else if (CancelledTrans) {
                // The source still returns this record, but the source transaction is cancelled,
                // so the record is cancelled with the same remarks instead of being deleted.
                sd.SetRecid(tid);
                call.CancelTransaction(tid, CancelRemarks);
            }
        }
    } catch (const std::exception& e) {
        // An error ends the loop and is only logged; the posted records after the failing one stay
        // as they are.
        ErrorLog("RemoveDeletedRows", e.what());
    }
    // Stands after the handler so that the id is restored after an error too.
    sd.SetRecid(remembered);
    sd.LastSavedRecordId = remembered;
}
