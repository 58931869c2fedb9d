// The queue of print jobs (table QoPrinting) and the documents of one job: record rows print one record,
// named jobs (table qoprintjobs) print the rows of their iview's report SQL; rows of source "a" are merged
// into one Word document per job and print form, rows of source "f" run as report templates.
//
// Each queue row is taken under a session lock of the database named after its key, so that two runs at
// once never print the same row; the lock ends with the run's connection when a run breaks off, and the
// next run takes the row's "InProgress" again.
#include "printing/uPrintDocs.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/ViewCodes.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Hash.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "printing/uMSWord.h"
#include "printing/uMSWordRoute.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace printdocs {

namespace {

// A list macro's value: numbers and quoted literals separated by commas.
bool IsSqlList(const std::string& value) {
    // Items must alternate with commas: "7, 'O''Neil'" passes, while "1 2" fails because something
    // other than a comma follows the first item. The whole text has to be used up before the list
    // is accepted.
    size_t i = 0;
    const size_t n = value.size();
    auto blanks = [&] {
        while (i < n && value[i] == ' ') ++i;
    };
    for (;;) {
        blanks();
        if (i < n && value[i] == '\'') {
            ++i;
            for (;;) {
                // A literal that never closes would let the rest of the statement become part of
                // the text, so the list is refused.
                if (i >= n) return false;
                if (value[i] == '\'') {
                    // Two quotes in a row are one quote inside the literal; the scan steps over
                    // both and stays in the literal.
                    if (i + 1 < n && value[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else {
            // An unquoted item runs to the next comma or blank and must be a number as a whole, so
            // a column name, an operator or a function call is refused here.
            const size_t start = i;
            while (i < n && value[i] != ',' && value[i] != ' ') ++i;
            if (!printsql::IsNumberText(value.substr(start, i - start))) return false;
        }
        blanks();
        if (i == n) return true;
        if (value[i] != ',') return false;
        ++i;
    }
}

[[noreturn]] void InvalidSql() {
    throw Exception("Invalid SQL");
}

}  // namespace

// Copies the statement and puts a variable's value in place of each {name}, then hands the result
// to ReplaceListParams for the "(:name)" lists. Where a macro stands decides what it may hold:
// text may go only inside a quoted literal, anywhere else the value must be a number. A "{" with
// no "}" raises an exception.
std::string ReplaceSQLVariables(const std::string& sql, const TSqlVariableLookup& var,
                                const std::function<std::string(const std::string&)>& removeSeparators,
                                const TSqlTrace& trace) {
    std::string out;
    size_t from = 0;
    for (size_t open = sql.find('{'); open != std::string::npos; open = sql.find('{', from)) {
        const size_t close = sql.find('}', open + 1);
        if (close == std::string::npos) InvalidSql();
        // A macro that spans a quote would take the quote out of the text and move the values after it
        // in or out of a literal: no variable has such a name.
        if (sql.find('\'', open + 1) < close) InvalidSql();
        const std::string name = Trim(sql.substr(open + 1, close - open - 1));
        const TSqlVariable v = var(name);
        std::string value = Trim(v.Value);
        const bool numeric = LowerCase(v.Type) == "n";
        if (numeric) {
            // Separators go first, since "1,250" unquoted would read as two values; a numeric
            // variable without a value becomes 0 so that an expression such as "qty > {q}" stays
            // complete.
            value = removeSeparators ? removeSeparators(value) : value;
            if (value.empty()) value = "0";
        }
        if (trace) trace(name + " = " + value);
        out += sql.substr(from, open - from);
        // The quote state is asked of the original statement at the macro's own position, so
        // earlier replacements do not shift it. With cust = O'Neil, "name = '{cust}'" becomes
        // "name = 'O''Neil'"; the same value outside quotes raises the exception. A variable of
        // type "n" has to be a number even inside quotes.
        if (printsql::InsideQuotes(sql, open) && !numeric)
            out += StringReplace(value, "'", "''", rfReplaceAll);
        else if (printsql::IsNumberText(value))
            out += value;
        else
            InvalidSql();
        // The search goes on in the original text behind the "}", so braces within an inserted
        // value are not taken for macros.
        from = close + 1;
    }
    out += sql.substr(from);
    return ReplaceListParams(out, var, trace);
}

// Puts a variable's list in place of "(:name)": with ids = "3, 5", "id in (:ids)" becomes "id in
// (3, 5)". A blank value becomes "(' ')", because an empty pair of brackets after "in" is not
// valid SQL. Other values must pass IsSqlList, and are inserted as they are, with their own
// quotes.
std::string ReplaceListParams(const std::string& sql, const TSqlVariableLookup& var, const TSqlTrace& trace) {
    std::string out;
    size_t from = 0;
    for (size_t open = sql.find("(:"); open != std::string::npos; open = sql.find("(:", from)) {
        out += sql.substr(from, open - from);
        const size_t close = sql.find(')', open + 2);
        if (close == std::string::npos) {
            // No ")": the "(" alone stands for the (empty) variable of no name.
            out += "(' ')";
            if (trace) trace(" = (' ')");
            // Only the bracket has been used up: the colon and what follows it are copied later
            // with the rest of the statement.
            from = open + 1;
            continue;
        }
        const std::string name = sql.substr(open + 2, close - open - 2);
        if (name.find('\'') != std::string::npos) InvalidSql();  // as a macro spanning a quote
        const std::string value = var(name).Value;
        if (!Trim(value).empty() && !IsSqlList(value)) InvalidSql();
        const std::string replacement = Trim(value).empty() ? "(' ')" : "(" + value + ")";
        if (trace) trace(name + " = " + replacement);
        out += replacement;
        from = close + 1;
    }
    return out + sql.substr(from);
}

// Builds the lock name from the row's key values; two runs exclude each other only when they pass
// the same values in the same order. The separator keeps ("ab", "c") and ("a", "bc") apart. The
// digest gives a fixed length however long the keys are: 11 characters of prefix and 32 hex
// digits.
std::string PrintJobLockName(const std::vector<std::string>& keys) {
    std::string joined;
    for (size_t i = 0; i < keys.size(); ++i) joined += (i ? "\x1f" : "") + keys[i];
    return "qoprinting:" + MD5Hex(joined);
}

// Gives the statements that take and release a session lock for one kind of database. Each take
// statement returns at once instead of waiting, so a row held by another run is skipped. The last
// member tells the caller how to read the answer: true for a row with the column "got", false when
// a refusal comes as a database error.
TLockSql PrintJobLockSql(const std::string& dbKind, const std::string& name) {
    const std::string kind = LowerCase(dbKind);
    const std::string quoted = QuotedStr(name);
    if (kind == "postgre" || kind == "postgresql") {
        // The advisory lock's key: the first 64 bits of the name's digest.
        const std::string hex = name.substr(name.find(':') + 1, 16);
        // The server's key is a signed 64-bit number, so the digits are read unsigned and then
        // cast: sixteen "f" digits become -1. Reading them directly as signed would overflow for
        // digests that begin with 8 to f.
        const long long key = static_cast<long long>(std::stoull(hex, nullptr, 16));
        return {"select pg_try_advisory_lock(" + std::to_string(key) + ") as got",
                "select pg_advisory_unlock(" + std::to_string(key) + ") as got", true};
    }
    if (kind == "mysql" || kind == "mariadb")
        return {"select get_lock(" + quoted + ", 0) as got", "select release_lock(" + quoted + ") as got",
                true};
    // The procedure returns 0 or 1 when the lock is granted and a negative number when it is not,
    // hence the test for >= 0. The owner has to be the session, as a lock owned by a transaction
    // would end with that transaction, before the job is done. The release must name the same
    // owner.
    if (kind == "ms sql")
        return {"declare @r int; exec @r = sp_getapplock @Resource = " + quoted +
                    ", @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; "
                    "select case when @r >= 0 then 1 else 0 end as got",
                "exec sp_releaseapplock @Resource = " + quoted + ", @LockOwner = 'Session'", true};
    // A result of 0 means granted and 4 means this session holds the lock already; other results
    // are raised as an error, since the block returns no row. The false in the request keeps the
    // lock over commits, which the status updates during the job need.
    if (kind == "oracle")
        return {"declare h varchar2(128); r integer; begin dbms_lock.allocate_unique(" + quoted +
                    ", h); r := dbms_lock.request(h, dbms_lock.x_mode, 0, false); if r not in (0, 4) then "
                    "raise_application_error(-20001, 'The print job is taken by another run.'); end if; end;",
                "declare h varchar2(128); r integer; begin dbms_lock.allocate_unique(" + quoted +
                    ", h); r := dbms_lock.release(h); end;",
                false};
    // A database kind without a lock statement ends the run with this exception instead of
    // printing rows unlocked; TakeRowLock does not catch it.
    throw Exception("No session lock for the database kind " + dbKind);
}

// Appends the parts of a row's file path below the PrintJobs folder and returns the folder with a
// trailing backslash. Drive names, "." and ".." are dropped, not resolved: with the start path
// D:\App, the path "C:\out/../jan" gives D:\App\PrintJobs\out\jan\.
std::string PrintJobFolder(const std::string& startPath, const std::string& filepath) {
    std::string folder = IncludeTrailingPathDelimiter(startPath) + "PrintJobs\\";
    std::string part;
    auto flush = [&] {
        const std::string p = Trim(part);
        // Cleared before the tests, so that a dropped part does not run into the next one.
        part.clear();
        if (p.empty() || p == "." || p == ".." || p.back() == ':') return;
        folder += p + "\\";
    };
    for (char c : filepath) {
        if (c == '\\' || c == '/')
            flush();
        else
            part += c;
    }
    // The last part usually has no separator behind it and would be lost without this call.
    flush();
    return folder;
}

}  // namespace printdocs

// ---- the queue

namespace {

// Must accept the same statuses as the queue query in BulkPrint; a status accepted there and not
// here would be listed on each run and never printed.
bool Waiting(const std::string& status) {
    const std::string s = LowerCase(Trim(status));
    return s == "inqueue" || s == "inprogress";
}

// Reads a column that the statement may not have; a missing column reads as empty. Report SQL is
// free in its columns, so "source" or "filepath" cannot be taken for granted.
std::string Field(TXDS& ds, const char* name) {
    TXField* f = ds.findfield(name);
    return f ? f->AsString() : std::string();
}

// Gives each parameter of the statement the value `values` names for it, else the parser's (text when the
// parser has no type for it), else an empty text.
void AssignJobParams(TXDS& ds, const TPrintDocsEngine::TJobParams& values, TSorvoEVAL* parser) {
    // The names come from the statement, so entries in `values` that the statement does not use
    // are simply ignored. Names are compared without regard to case.
    TStringList& names = ds.GetParamNames();
    for (int i = 0; i < names.Count(); ++i) {
        const auto given = std::find_if(
            values.begin(), values.end(),
            [&](const TPrintDocsEngine::TJobParam& param) { return SameText(param.name, names[i]); });
        if (given != values.end()) {
            ds.AssignParam(i, given->value, given->type);
            continue;
        }
        const std::string v = parser ? parser->GetVarValue(names[i]) : std::string();
        // LastVarType takes no name: it belongs to the lookup on the line before, so no other
        // lookup may come between them.
        const std::string t = parser ? parser->LastVarType() : std::string();
        ds.AssignParam(i, v, t.empty() ? "c" : t);
    }
}

}  // namespace

// Runs a statement that changes rows. UpdateJobRowStatus passes the same choice between open and
// execsql to SendAhead, so both places have to change together.
void TPrintDocsEngine::RunChange(TXDS& ds) {
    if (G().RemoteLogin)
        ds.open();
    else
        ds.execsql();
}

// Tries once to take the row's lock and returns whether this session holds it now. The status read
// is sent behind the lock statement so that it sees the row as it is under the lock; the caller
// opens it only when this returns true.
bool TPrintDocsEngine::TakeRowLock(const std::string& name, TXDS& statusRead) {
    const printdocs::TLockSql sql = printdocs::PrintJobLockSql(Qop->dbm->Connection->DbType, name);
    std::unique_ptr<TXDS> ds(Qop->dbm->GetXDS(nullptr));
    ds->SetSqlText(sql.Take);
    // The status read runs next when the lock is taken; left unused when it is held.
    TXDS::SendAhead({{ds.get(), !sql.AnswersRow}, {&statusRead, false}});
    if (!sql.AnswersRow) {
        try {
            ds->execsql();
            return true;
        } catch (const std::exception&) {
            // Here a refusal cannot be told from another database error; both count as not taken,
            // and the row keeps its status for a later run.
            return false;
        }
    }
    ds->open();
    const std::string got = LowerCase(Trim(ds->fieldbyname("got").AsString()));
    // The databases answer with a number or with a boolean, whose text may be "t" or "true".
    // Another answer, including an empty one, counts as held elsewhere.
    return got == "1" || got == "t" || got == "true";
}

// Lets no exception out, because it also runs from the scope guards in BulkPrint, where one thrown
// during unwinding would end the program. A failed release is logged, and the lock then lasts
// until the connection closes.
void TPrintDocsEngine::ReleaseRowLock(const std::string& name) {
    try {
        const printdocs::TLockSql sql = printdocs::PrintJobLockSql(Qop->dbm->Connection->DbType, name);
        std::unique_ptr<TXDS> ds(Qop->dbm->GetXDS(nullptr));
        ds->SetSqlText(sql.Release);
        if (sql.AnswersRow)
            ds->open();
        else
            ds->execsql();
    } catch (const std::exception& e) {
        Log("ReleaseRowLock", e.what());
    }
}

// Prepares the status query without opening it, so that TakeRowLock can send it along with the
// lock. The key is transid, recordid and file name for a record row, or job name and job id for a
// named job, where `c` is not used.
std::unique_ptr<TXDS> TPrintDocsEngine::RowStatusRead(bool recordRow, const std::string& a,
                                                      const std::string& b, const std::string& c) {
    std::unique_ptr<TXDS> ds(Qop->dbm->GetXDS(nullptr));
    if (recordRow) {
        ds->SetSqlText(
            "select status from QoPrinting where transid = :transid and recordid = :recordid and filename = "
            ":fname");
        ds->AssignParam(0, a, "c");
        ds->AssignParam(1, b, "c");
        ds->AssignParam(2, c, "c");
    } else {
        ds->SetSqlText("select status from QoPrinting where jobname = :jobname and jobid = :jobid");
        ds->AssignParam(0, a, "c");
        ds->AssignParam(1, b, "c");
    }
    return ds;
}

// A row deleted since the queue was listed reads as an empty status, which Waiting refuses, so
// BulkPrint passes over it.
std::string TPrintDocsEngine::CurrentRowStatus(TXDS& read) {
    read.open();
    return read.isempty() ? std::string() : read.fieldbyname("status").AsString();
}

// Works through the queue row by row: take the lock, read the status again under it, mark the row
// as in progress, print, write the outcome and release the lock. Failures while printing end up in
// the row's status and do not stop the rows after it, so the result is true whenever the method
// returns.
bool TPrintDocsEngine::BulkPrint() {
    printstructs = false;
    // LoadJobRecord points parser and storedata at objects that FreeDbObjs destroys at the end, so
    // the caller's own pointers are kept here and put back after that.
    TSorvoEVAL* const keptParser = parser;
    TStoreData* const keptStore = storedata;
    Trace(" ");
    Trace("\\\\UPrintDocs\\BulkPrint procedure starts");
    Trace(" ");
    const std::string jobs = IncludeTrailingPathDelimiter(G().StartPath) + "PrintJobs";
    if (!DirectoryExists(NativePath(jobs))) {
        Trace("Creating directory -" + jobs);
        ForceDirectories(NativePath(jobs));
    }
    // The waiting rows, read whole first: each row then runs statements of its own on the session.
    std::vector<std::map<std::string, std::string>> rows;
    bool recordRows = false, hasFilePath = false, hasJobName = false;
    {
        std::unique_ptr<TXDS> ds(Qop->dbm->GetXDS(nullptr));
        const std::string lower = G().SQLLower.empty() ? "lower" : G().SQLLower;
        ds->SetSqlText("select a.* from QoPrinting a where " + lower + "(a.status) = 'inprogress' or " +
                       lower + "(a.status) = 'inqueue'");
        ds->open();
        const std::vector<std::string> names = ds->Fields();
        for (const std::string& n : names) {
            const std::string l = LowerCase(n);
            if (l == "filepath") hasFilePath = true;
            if (l == "jobname") hasJobName = true;
        }
        // Record rows are possible only when the table has both key columns; otherwise every row
        // is treated as a named job.
        recordRows = ds->findfield("transid") && ds->findfield("recordid");
        while (!ds->eof()) {
            std::map<std::string, std::string> row;
            // Databases differ in the case of the column names they return; lower-case keys let
            // the lookups below find the columns in each of them.
            for (const std::string& n : names) row[LowerCase(n)] = ds->fieldbyname(n).AsString();
            rows.push_back(std::move(row));
            ds->next();
        }
    }
    auto folderOf = [&](const std::map<std::string, std::string>& row) {
        const std::string path = hasFilePath ? Trim(row.at("filepath")) : std::string();
        // savetofile is a member that lasts from row to row, so it is set even when the path is
        // blank; the empty value sends the output to PrintJobs itself instead of the previous
        // row's folder.
        savetofile = path.empty() ? std::string() : printdocs::PrintJobFolder(G().StartPath, path);
        if (!savetofile.empty()) ForceDirectories(NativePath(savetofile));
    };
    int rownum = 0;
    for (const auto& row : rows) {
        ++rownum;
        const auto value = [&](const char* column) {
            const auto it = row.find(column);
            return it == row.end() ? std::string() : it->second;
        };
        // A table holding both layouts: a row naming a job and no form is a named job.
        const bool recordRow =
            recordRows && !(hasJobName && Trim(value("transid")).empty() && !Trim(value("jobname")).empty());
        if (recordRow) {
            const std::string transid = value("transid"), recordid = Trim(value("recordid")),
                              filename = value("filename");
            if (!printsql::IsNumberText(recordid)) {
                // No key to find the row by again: it cannot be taken, nor its outcome written.
                Trace("   " + std::to_string(rownum) + ". '" + recordid + "' is not a valid record id");
                continue;
            }
            const std::string lock = printdocs::PrintJobLockName({transid, recordid, filename});
            const std::unique_ptr<TXDS> statusRead = RowStatusRead(true, transid, recordid, filename);
            if (!TakeRowLock(lock, *statusRead)) {
                Trace("   " + std::to_string(rownum) + ". taken by another run");
                continue;
            }
            ScopeExit unlock([&] { ReleaseRowLock(lock); });  // unless EndRow releases it
            // The list was read before the first job ran, so another run may have finished this
            // row since. Without this second look under the lock the row would be printed again.
            // The guard above releases the lock on this way out.
            if (!Waiting(CurrentRowStatus(*statusRead))) continue;
            // These members carry the row's key to the methods called below: rid and PrintJobId
            // find the row again in the status updates, and PrintJobId and Jobid go into the names
            // of the document and the saved file.
            rid = recordid;
            PrintJobId = Jobid = filename;
            PrintJobException.clear();
            // Selects the behaviour for record rows further down: the document is filled from
            // storedata, BulkPrinting stops after the first row of source "a", and the final
            // status is written by transid, recordid and file name.
            printstructs = true;
            try {
                if (!Trim(transid).empty()) LoadJobRecord(transid, recordid);
                folderOf(row);
                if (!printsql::IsNumberText(rid)) throw Exception("'" + rid + "' is not a valid record id");
                // The row's work list, read right after the row is marked (sent with the mark).
                const std::string work =
                    "select * from qoprinting where transid = :qo_transid and recordid = :qo_recordid "
                    "and filename = :qo_filename and status = 'InProgress'";
                // The key values are bound as parameters and the call below passes false for
                // macros, so a brace in a file name is not taken for a variable.
                const TJobParams keys = {
                    {"qo_transid", transid, "c"}, {"qo_recordid", rid, "c"}, {"qo_filename", filename, "c"}};
                // Has to exist before the update so that it can be sent behind it, but must not
                // run earlier: it selects by the status "InProgress", which the update sets.
                std::unique_ptr<TXDS> workList = JobSelection(work, false, keys);
                UpdateJobRowStatus(transid, "InProgress", workList.get());
                BulkPrinting(work, value("printfilename"), false, keys, std::move(workList));
            } catch (const std::exception& e) {
                if (PrintJobException.empty()) PrintJobException = e.what();
            }
            // Stands outside the try block so that a failed row also gets its final status;
            // otherwise it would stay in progress and be printed again by the next run.
            EndRow(transid, lock);
            // EndRow has released the lock already; this cancels the guard so that it is not
            // released twice.
            unlock.Release();
        } else {
            const std::string jobname = value("jobname"), jobid = value("jobid");
            const std::string lock = printdocs::PrintJobLockName({jobname, jobid});
            const std::unique_ptr<TXDS> statusRead = RowStatusRead(false, jobname, jobid, "");
            if (!TakeRowLock(lock, *statusRead)) {
                Trace("   " + std::to_string(rownum) + ". taken by another run");
                continue;
            }
            ScopeExit unlock([&] { ReleaseRowLock(lock); });  // unless EndRow releases it
            if (!Waiting(CurrentRowStatus(*statusRead))) continue;
            printstructs = false;
            Trace("");
            Trace("");
            Trace(std::to_string(rownum) + ". Print Job Name :" + jobname + "   " + DateTimeToStr(Now()));
            Trace("");
            Trace("");
            const std::string params = value("paramsnamevalue");
            PrintJobId = Jobid = jobid;
            PrintJobException.clear();
            std::unique_ptr<TXDS> def(Qop->dbm->GetXDS(nullptr));
            def->SetSqlText("select * from qoprintjobs where jobname = :jobname");
            def->AssignParam(0, jobname, "c");
            def->open();
            // A job name with no row in qoprintjobs is passed over: its status is left alone and
            // the guard releases the lock.
            if (!def->isempty()) {
                // The values are copied out because the dataset is closed before the job's own
                // statements run on the same connection.
                const std::string iviewname = def->fieldbyname("iviewname").AsString(),
                                  printfilename = def->fieldbyname("printfilename").AsString();
                def.reset();
                try {
                    folderOf(row);
                    // Has to come before BulkPrintDoc, whose report SQL takes its macros and
                    // parameters from the variables registered here.
                    if (!Trim(params).empty()) LoadParamsfromNameValue(params);
                    UpdateStatusForPrintJob(jobname, "InProgress");
                    BulkPrintDoc(iviewname, printfilename);
                } catch (const std::exception& e) {
                    if (PrintJobException.empty()) PrintJobException = e.what();
                }
                EndRow(jobname, lock);
                unlock.Release();
            }
        }
    }
    printstructs = false;
    // Must run before the two pointers are restored: it clears them if they still point into the
    // objects it destroys.
    FreeDbObjs();
    parser = keptParser;
    storedata = keptStore;
    return true;
}

void TPrintDocsEngine::EndRow(const std::string& id, const std::string& lock) {
    // The text is built first because the three-argument UpdateStatusForPrintJob clears
    // PrintJobException when it starts. The message is cut to 24 characters, so with "Error-" a
    // status has at most 30.
    const std::string status =
        PrintJobException.empty() ? std::string("Completed") : "Error-" + Copy(PrintJobException, 1, 24);
    // The release runs once the status is committed, after its statement returns: sent ahead with it,
    // the release could run inside the status's transaction (a pipeline's implicit one) before its commit,
    // and another run would take the row and read it still in progress.
    UpdateStatusForPrintJob(id, status, Now());
    Trace("   " + status);
    ReleaseRowLock(lock);
}

// Loads one record and makes its parser and data the current ones, which the later variable
// lookups and the Word document then use. The record id is registered before FillAndValidate so
// that it has its value while that call works on the fields.
void TPrintDocsEngine::LoadJobRecord(const std::string& transid, const std::string& recordid) {
    Dbobj = &GetDbObj(transid);
    Dbobj->sd->LoadTrans(G().strtofloatz(recordid));
    Dbobj->parser->RegisterVar("recordid", "n", Trim(recordid));
    Dbobj->val->FillAndValidate(false);
    parser = Dbobj->parser.get();
    storedata = Dbobj->sd.get();
}

// Builds the objects for a form once and uses them again for later rows with the same transid; the
// comparison is case-sensitive. The list holds pointers, so a reference returned earlier stays
// valid when the list grows, until FreeDbObjs runs.
TDbObj& TPrintDocsEngine::GetDbObj(const std::string& transid) {
    for (const auto& o : DbObjs)
        if (o->name == transid) return *o;
    DbObjs.push_back(NewDbObj(*Qop, transid));
    TDbObj& o = *DbObjs.back();
    RegisterStructFields(*o.sdef, *o.parser);
    return o;
}

void TPrintDocsEngine::RegisterStructFields(TStructDef& sdef, TSorvoEVAL& p) {
    for (const auto& f : sdef.flds) {
        // The variable's type is the first letter of the field's data type, so "Numeric" gives "n"
        // and "Character" gives "c". The variable starts out empty and is registered before the
        // field's own expressions are prepared.
        p.RegisterVar(f->FieldName, LowerCase(Copy(f->DataType, 1, 1)), "");
        if (!f->cexp.empty()) f->Exprn = p.PrepareOwned(f->cexp, "Expression of field " + f->FieldName);
        if (!f->cvalexp.empty())
            f->ValExprn = p.PrepareOwned(f->cvalexp, "Validation of field " + f->FieldName);
    }
}

// Clears parser and storedata only when they point into the list, so a parser set from outside
// survives. This has to happen before the list is emptied, as the pointers would otherwise dangle.
void TPrintDocsEngine::FreeDbObjs() {
    for (const auto& o : DbObjs) {
        if (parser == o->parser.get()) parser = nullptr;
        if (storedata == o->sd.get()) storedata = nullptr;
    }
    Dbobj = nullptr;
    DbObjs.clear();
}

// Registers the parameters of a named job from text such as "region=5~note=a=b". Each item is
// split at its first "=", so note gets the value "a=b"; an item without "=" becomes a variable
// with an empty value. Without a parser nothing is registered.
void TPrintDocsEngine::LoadParamsfromNameValue(const std::string& list) {
    for (const std::string& item : SplitString(list + "~", "~")) {
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq),
                          value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (!parser) continue;
        TDateTime d = 0;
        double n = 0;
        // The type is found by trial, and the order counts: a value that fits the short date
        // format becomes a date even if it could be read otherwise, then a number is tried, and
        // the rest is text.
        if (TryStrToDate(value, d, G().ShortDateFormat)) {
            parser->RegisterVar(name, "d", value);
        } else {
            // Logged for each value that is not a date, so this entry is normal for numbers and
            // text and does not mean that the job failed.
            Log("LoadParamsfromNameValue", "'" + value + "' is not a valid date");
            if (TryStrToFloat(value, n)) {
                parser->RegisterVar(name, "n", value);
            } else {
                Log("LoadParamsfromNameValue", "'" + value + "' is not a valid floating point value");
                parser->RegisterVar(name, "c", value);
            }
        }
    }
}

// Marks a named job without an end time. An error is only logged and traced, so the job is printed
// even when the mark could not be written.
void TPrintDocsEngine::UpdateStatusForPrintJob(const std::string& jobname, const std::string& status) {
    Trace("Update Qoprinting table");
    try {
        std::unique_ptr<TXDS> ds(Qop->dbm->GetXDS(nullptr));
        ds->SetSqlText("update QoPrinting set status = :status where jobname = :jobname and jobid = :jobid");
        ds->AssignParam(0, status, "c");
        ds->AssignParam(1, jobname, "c");
        ds->AssignParam(2, Jobid, "c");
        RunChange(*ds);
    } catch (const std::exception& e) {
        Log("UpdateStatusForPrintJob", e.what());
        Trace(std::string("   ") + e.what());
    }
}

void TPrintDocsEngine::UpdateStatusForPrintJob(const std::string& id, const std::string& status,
                                               double time) {
    // Reset here so that after the call the member tells about this update alone: empty when it
    // succeeded, else the database's message.
    PrintJobException.clear();
    try {
        std::unique_ptr<TXDS> ds(Qop->dbm->GetXDS(nullptr));
        const std::string when = G().ConvertToDBDateTime(Qop->dbm->Connection->DbType, time);
        // printstructs must still have the value BulkPrint set for this row, since it decides
        // which columns form the key and therefore whether `id` means a transid or a job name.
        if (printstructs) {
            ds->SetSqlText(
                "update QoPrinting set status = :status, enddatetime = :enddatetime  where transid = "
                ":transid "
                "and recordid = :recordid and filename = :fname");
            ds->AssignParam(0, status, "c");
            ds->AssignParam(1, when, "d");
            ds->AssignParam(2, id, "c");
            ds->AssignParam(3, rid, "c");
            ds->AssignParam(4, PrintJobId, "c");
        } else {
            ds->SetSqlText(
                "update QoPrinting set status = :status, enddatetime = :enddatetime where jobname = :jobname "
                "and "
                "jobid = :jobid");
            ds->AssignParam(0, status, "c");
            ds->AssignParam(1, when, "d");
            ds->AssignParam(2, id, "c");
            ds->AssignParam(3, Jobid, "c");
        }
        Trace(ds->SqlText());
        RunChange(*ds);
        Trace("Status updated as " + status);
    } catch (const std::exception& e) {
        PrintJobException = e.what();
        Log("UpdateStatusForPrintJob(overload with 3 params)", e.what());
        Trace(std::string("   ") + e.what());
    }
}

// Marks a record row and, when `next` is given, sends that query right behind the update to save a
// round trip. An error is traced and not passed on.
void TPrintDocsEngine::UpdateJobRowStatus(const std::string& transid, const std::string& status, TXDS* next) {
    try {
        std::unique_ptr<TXDS> ds(Qop->dbm->GetXDS(nullptr));
        ds->SetSqlText(
            "update QoPrinting set status = :status where transid = :transid and recordid = :recordid and "
            "filename = :fname");
        ds->AssignParam(0, status, "c");
        ds->AssignParam(1, transid, "c");
        ds->AssignParam(2, rid, "c");
        ds->AssignParam(3, PrintJobId, "c");
        // The order in the list is the order of execution: the update first, so that the query
        // behind it finds the new status. The flag is true for a statement that returns no rows,
        // in line with what RunChange does next.
        if (next) TXDS::SendAhead({{ds.get(), !G().RemoteLogin}, {next, false}});
        RunChange(*ds);
    } catch (const std::exception& e) {
        Trace(std::string("   ") + e.what());
    }
}

// ---- the documents of one job

void TPrintDocsEngine::BulkPrintDoc(const std::string& iviewname, const std::string& printfilename) {
    Trace(" ");
    Trace("\\\\uPrintDocs\\BulkPrintDoc procedure starts. Printfilename =" + printfilename);
    const TXMLDocument def = Qop->GetStructure("iviews", iviewname, "", "");
    if (const TXMLNode root = def.DocumentElement()) {
        for (const TXMLNode& n : root.ChildElements()) {
            // Only nodes of category "sql" whose type is "reportsql" are printed; if an iview has
            // several, each goes through BulkPrinting on its own.
            if (n.Attribute("cat") != "sql") continue;
            const TXMLNode sqlType = n.FindNode(viewcode::kSqlType);
            if (!sqlType || LowerCase(Trim(sqlType.InnerText())) != "reportsql") continue;
            const TXMLNode sqlText = n.FindNode(viewcode::kSqlText);
            if (!sqlText) continue;
            std::string sql;
            const std::vector<TXMLNode> lines = sqlText.ChildElements();
            if (lines.empty()) {
                sql = sqlText.InnerText();
            } else {
                // The line breaks keep the last word of one line apart from the first word of the
                // next.
                for (const TXMLNode& l : lines) sql += l.InnerText() + "\r\n";
            }
            BulkPrinting(sql, printfilename);
        }
    }
    Trace(" ");
    Trace("BulkPrintDoc procedure ends");
}

// Ties the macro replacement to the current parser, which is the record's own after LoadJobRecord.
// Without a parser, variables have neither value nor type.
std::string TPrintDocsEngine::ReplaceSQLVariables(const std::string& sql) {
    return printdocs::ReplaceSQLVariables(
        sql,
        [this](const std::string& name) {
            printdocs::TSqlVariable v;
            if (parser) {
                v.Value = parser->GetVarValue(name);
                v.Type = parser->LastVarType();
            }
            return v;
        },
        [this](const std::string& value) { return G().RemoveCommas(value); },
        [this](const std::string& line) { Trace(line); });
}

std::unique_ptr<TXDS> TPrintDocsEngine::JobSelection(const std::string& sql, bool expandMacros,
                                                     const TJobParams& values) {
    std::unique_ptr<TXDS> ds(Qop->dbm->GetXDS(nullptr));
    // Macros are expanded first because the parameter names are read from the final statement; by
    // then "(:name)" lists have been replaced and are no longer parameters. The dataset is
    // returned unopened, so the caller can send it ahead.
    ds->SetSqlText(expandMacros ? ReplaceSQLVariables(sql) : sql);
    AssignJobParams(*ds, values, parser);
    return ds;
}

void TPrintDocsEngine::BulkPrinting(const std::string& sql, const std::string& printfilename,
                                    bool expandMacros, const TJobParams& values) {
    BulkPrinting(sql, printfilename, expandMacros, values, nullptr);
}

// Runs one selection and prints its rows by their source. Errors are not thrown from the printing
// but left in PrintJobException, where empty means success. A prepared `selection` replaces
// building the query, though `sql` is still checked to be a select.
void TPrintDocsEngine::BulkPrinting(const std::string& sql, const std::string& printfilename,
                                    bool expandMacros, const TJobParams& values,
                                    std::unique_ptr<TXDS> selection) {
    PrintJobException.clear();
    oldTransid.clear();
    Trace("\\UPrintdocs\\BulkPrinting procedure starts");
    TMSWord* const remembered = pjmsword;
    bool looped = false;
    try {
        if (LowerCase(Copy(Trim(sql), 1, 6)) != "select") {
            PrintJobException = "Invalid select statement.";
        } else {
            Trace("Executing bulkprinting.");
            const auto started = std::chrono::steady_clock::now();
            std::unique_ptr<TXDS> ds =
                selection ? std::move(selection) : JobSelection(sql, expandMacros, values);
            ds->open();
            // A selection without rows counts as a failed job, so that the queue row does not end
            // as completed with nothing printed.
            if (ds->isempty()) {
                PrintJobException = "No Records Found";
            } else {
                looped = true;
                PJBlkPrinting = true;
                const std::vector<std::string> columns = ds->Fields();
                while (!ds->eof()) {
                    // A row whose source is neither "a" nor "f", or a selection without that
                    // column, prints nothing and raises no error.
                    const std::string source = LowerCase(Trim(Field(*ds, "source")));
                    if (source == "a") {
                        if (parser)
                            for (const std::string& c : columns) {
                                // Each column becomes a variable of its name, so the document can
                                // use the row's values; the next row overwrites them. Columns of
                                // other data kinds are not registered.
                                const TXField& f = ds->fieldbyname(c);
                                const std::string kind = G().GetDataType(f.DataType);
                                const std::string type = kind == "Date"        ? "d"
                                                         : kind == "Numeric"   ? "n"
                                                         : kind == "Character" ? "c"
                                                                               : "";
                                if (!type.empty()) parser->RegisterVar(c, type, f.AsString());
                            }
                        GetBulkPrint(printfilename);
                        // A document that could not be started takes no record; its error stands.
                        if (pjmsword->BulkRunning()) {
                            pjmsword->DoBulkPrint();
                            if (PrintJobException.empty()) PrintJobException = pjmsword->PrintJobException;
                        }
                        // A record row stands for a single record, so the first row of source "a"
                        // completes it; a named job goes on and adds its other rows.
                        if (printstructs) break;
                    } else if (source == "f") {
                        try {
                            PrintJobFastReport(*ds, printfilename);
                        } catch (const std::exception& e) {
                            // One failed report does not stop the rows after it; the first error
                            // is the one that reaches the status.
                            if (PrintJobException.empty()) PrintJobException = e.what();
                        }
                    }
                    ds->next();
                }
            }
            ds.reset();
            Trace("Time elapsed = " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::steady_clock::now() - started)
                                                         .count()));
        }
    } catch (const std::exception& e) {
        if (PrintJobException.empty()) PrintJobException = e.what();
        // An exception may carry an empty text, and an empty PrintJobException would be written as
        // "Completed".
        if (PrintJobException.empty()) PrintJobException = "The print job failed.";
    }
    PJBlkPrinting = false;
    pjmsword = looped ? remembered : nullptr;
    if (!Trim(PrintJobException).empty()) {
        Log("BulkPrinting (overload with 2 params)", PrintJobException);
        Trace("   " + PrintJobException);
    }
    Trace("Bulkprinting procedure ends. Printfile Name = " + printfilename);
}

// Finds the open document for this job and form or starts a new one, and makes it the current
// pjmsword. Rows of the same job and form thereby land in one document.
TPJBulkPrint& TPrintDocsEngine::GetBulkPrint(const std::string& printfilename) {
    Trace("\\\\UPrintDocs\\GetBulkPrint procedure starts");
    Trace("FormName =" + printfilename);
    const std::string lower = LowerCase(printfilename);
    const size_t dot = lower.find('.');
    // The job id goes in before the first dot of the lower-case form name: id 17 and
    // "Invoice.docx" give "invoice17.docx". A name without a dot gets the id in front, as
    // "17invoice".
    pjName =
        dot == std::string::npos ? PrintJobId + lower : lower.substr(0, dot) + PrintJobId + lower.substr(dot);
    TPJBulkPrint* entry = nullptr;
    for (const auto& e : PJBulkPrintList)
        if (e->Name == pjName) entry = e.get();
    const bool made = !entry;
    if (made) {
        Trace("Creating MS Word Object");
        auto e = std::make_unique<TPJBulkPrint>();
        e->Name = pjName;
        e->MSWord = std::make_unique<TMSWord>();
        e->MSWord->PrintJobException = PrintJobException;
        // A named job fills its document from the row's values (registered on the parser), a record
        // row from its record.
        e->MSWord->SD = printstructs ? storedata : nullptr;
        e->MSWord->dbm = Qop->dbm;
        e->MSWord->parser = parser;
        PJBulkPrintList.push_back(std::move(e));
        entry = PJBulkPrintList.back().get();
    }
    // Has to be set before PrintJobDocForm, because PrintDocToMSWord works on pjmsword and throws
    // without it.
    pjmsword = entry->MSWord.get();
    // The form is opened only for a new entry. If that fails, the entry stays in the list, so
    // later rows of the job find it not running instead of starting it again.
    if (made) PrintJobDocForm(printfilename, "");
    Trace("\\\\UPrintDocs\\GetBulkPrint procedure ends");
    Trace(" ");
    return *entry;
}

// Loads the form's definition, applies its page settings and starts the Word document. The outcome
// is left in PrintJobException, which is cleared first; an empty form name returns at once without
// an error.
void TPrintDocsEngine::PrintJobDocForm(const std::string& FormName, const std::string& FileName) {
    PrintJobException.clear();
    Trace(" ");
    Trace("\\\\UPrintDocs\\PrintDocForm procedure starts");
    Trace("FormName= " + FormName);
    Trace("FileName= " + FileName);
    Trace(" ");
    if (FormName.empty()) return;
    try {
        const TXMLDocument def = Qop->GetStructure("printprops", FormName, "", "");
        const TXMLNode root = def.DocumentElement();
        if (!root || root.Attribute("name").empty()) {
            PrintJobException = "Print Document Not Found.";
        } else {
            if (const TXMLNode props = root.FindNode("props")) {
                TPrintPageSettings s;
                // The engine's present settings go in first, so one that ParsePageSettings does
                // not touch keeps its value. The results are copied back and also hold for the
                // forms after this one.
                s.AutoSize = AutoSize;
                s.AutoGrow = AutoGrow;
                s.ShowPrintDialog = ShowPrintDialog;
                s.GridTables = GridTables;
                s.DefaultDecimals = DefaultDecimals;
                s.ParsePageSettings(props.Text());
                AutoSize = s.AutoSize;
                AutoGrow = s.AutoGrow;
                ShowPrintDialog = s.ShowPrintDialog;
                GridTables = s.GridTables;
                DefaultDecimals = s.DefaultDecimals;
            }
            PrintDocToMSWord(FormName, def, FileName);
        }
    } catch (const std::exception& e) {
        PrintJobException = e.what();
    }
    if (!Trim(PrintJobException).empty()) {
        Trace(DateTimeToStr(Now()) + "\\" + G().AppName + "\\" + G().username +
              "\\UPrintDocs\\PrintDocForm " + PrintJobException);
        Log("PrintDocForm (overload with 2 params)", PrintJobException);
    }
    Trace("\\\\UPrintDocs\\PrintDocForm procedure ends");
    Trace(" ");
}

// Starts the current Word document from the form's template; the rows are added later by
// DoBulkPrint. Everything the document needs, that is its data source, settings and target file,
// is set before StartBulkPrint.
void TPrintDocsEngine::PrintDocToMSWord(const std::string& FormName, const TXMLDocument& definition,
                                        const std::string& FileName) {
    Trace(DateTimeToStr(Now()) + "\\" + G().AppName + "\\" + G().username + "\\UPrintDocs\\PrintDocToMSWord");
    Trace("Form Name=" + FormName);
    Trace("File Name=" + FileName);
    Trace(" ");
    if (!pjmsword) throw Exception("The print job has no Word document.");
    TMSWord& w = *pjmsword;
    w.TransDesc = "PrintJob";
    Trace("Printing document through MS Word - " + FormName);
    const std::string doprint = parser ? LowerCase(parser->GetVarValue("doprint")) : std::string();
    const std::string templ = StoreWordTemplate(*this, definition);
    const std::string name = ExtractFileName(templ);
    const size_t dot = name.find('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    // The file is named after the job id, not the form, and takes its extension from the template:
    // job id A7 and invoice.docx give A7.docx. The extension starts at the first dot of the
    // template's name.
    const std::string saveFile =
        (savetofile.empty() ? IncludeTrailingPathDelimiter(G().StartPath) + "PrintJobs\\" : savetofile) +
        printdocs::FileNameOfValue(Jobid) + ext;
    // A deep copy is appended, as the document outlives the definition, which PrintJobDocForm
    // drops when it returns.
    if (const TXMLNode source = definition.DocumentElement().FindNode("datasource"))
        w.PrintSQLS.DocumentElement().AppendChild(source.CloneNode(true));
    // The variable "doprint" can veto the print: empty or "t" goes on, other text is taken as the
    // reason. With "Credit limit exceeded" the document is not started and the queue row ends as
    // "Error-credit limit exceeded", in lower case.
    if (!doprint.empty() && doprint != "t") {
        PrintJobException = doprint;
        return;
    }
    GiveBulkWordSettings(w);
    w.SaveFile = NativePath(saveFile);
    w.StartBulkPrint(templ, false);
    // The Word object keeps its own error text; it is copied because the engine's callers look
    // only at the engine's member.
    PrintJobException = w.PrintJobException;
    Trace("PrintDocToMSWord procedure ends. Form Name = " + FormName);
}

// Runs one row as a report template, then writes the folder and file name back to the queue where
// the row has none. The row's own columns give the record and the file name; an empty file name
// falls back to the form's name without its extension.
void TPrintDocsEngine::PrintJobFastReport(TXDS& row, const std::string& printfilename) {
    Transid = Trim(Field(row, "transid"));
    const std::string recordid = Trim(Field(row, "recordid"));
    const std::string filename = printdocs::FileNameOfValue(Trim(Field(row, "filename")));
    const std::string filepath = Trim(Field(row, "filepath"));
    const std::string folder =
        savetofile.empty() ? IncludeTrailingPathDelimiter(G().StartPath) + "PrintJobs\\" : savetofile;
    BkStartpath = G().StartPath;
    std::string result;
    {
        // The start path is global state and is redirected to the job's folder for this one call.
        // The inner block ends the redirection before the path is used again, also when the report
        // throws.
        Restore<std::string> jobFolder(G().StartPath, folder);
        result = FastReportPrint(G().strtofloatz(recordid), printfilename,
                                 filename.empty() ? printdocs::RemoveFileExt(printfilename) : filename);
    }
    const std::string lower = G().SQLLower.empty() ? "lower" : G().SQLLower;
    if (!printsql::IsNumberText(recordid)) throw Exception("'" + recordid + "' is not a valid record id");
    // Text keys are compared in lower case on both sides, which is why the values bound below are
    // lowered too. The status test limits the update to rows in progress.
    const std::string selection = lower + "(transid) = :qo_transid and recordid = :qo_recordid and " + lower +
                                  "(printfilename) = :qo_printfilename and " + lower +
                                  "(status) = 'inprogress'";
    // When the row had no file name, the update below writes this same name into the table; the
    // final status of a record row then finds the row by PrintJobId.
    PrintJobId = result;
    UpdateJobFileInfo(folder, result, selection, filepath, filename,
                      {{"qo_transid", LowerCase(Transid), "c"},
                       {"qo_recordid", recordid, "c"},
                       {"qo_printfilename", LowerCase(printfilename), "c"}});
}

// Fills in only what the row lacks. With both values missing the statement reads "set filepath =
// :qo_filepath, filename = :qo_resultname"; with both present there is nothing to set and no
// statement runs.
void TPrintDocsEngine::UpdateJobFileInfo(const std::string& folder, const std::string& result,
                                         const std::string& selection, const std::string& filepath,
                                         const std::string& filename, const TJobParams& values) {
    if (!filepath.empty() && !filename.empty()) return;
    std::string set;
    if (filepath.empty()) set = "set filepath = :qo_filepath";
    if (filename.empty())
        set += set.empty() ? "set filename = :qo_resultname" : ", filename = :qo_resultname";
    TJobParams all = values;
    // Both values are added even if only one is used, since AssignJobParams goes by the names in
    // the statement. It gets no parser here, so a parameter without a given value would be bound
    // as empty text.
    all.push_back({"qo_filepath", folder, "c"});
    all.push_back({"qo_resultname", result, "c"});
    std::unique_ptr<TXDS> ds(Qop->dbm->GetXDS(nullptr));
    ds->SetSqlText(" Update qoprinting " + set + " where " + selection);
    AssignJobParams(*ds, all, nullptr);
    ds->execsql();
}

// Ends the Word documents, which stay open from row to row so that further rows can join them. A
// document that fails to end is logged and does not keep the others from being ended.
void TPrintDocsEngine::ClearPJBulkPrintList() {
    for (const auto& e : PJBulkPrintList) {
        try {
            e->MSWord->EndBulkPrint();
        } catch (const std::exception& ex) {
            Log("ClearPJBulkPrintList", ex.what());
        }
    }
    PJBulkPrintList.clear();
    // Pointed at a document owned by the list, which has just been destroyed.
    pjmsword = nullptr;
}
