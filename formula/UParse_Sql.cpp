// SQL run straight from formulas: statement lists ("bulkexecute"), query results written to delimited or
// laid-out text files ("savesqlresult", "exportsql"), stored procedures ("dostoredproc") and the
// dependants of a formula-variable table ("setdeps").
#include "formula/UParse.h"

#include <fstream>
#include <memory>
#include <unordered_map>
#include <vector>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/StatementParams.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// One listed column of an "exportsql" format string.
struct ExportColumn {
    std::string name;  // lower case
    std::string spec;
};

// Splits a comma list such as "code~c10,amount~n12.2" into {code, c10} and {amount, n12.2}. The
// text is lowered first, so names can be matched without regard to case and the specs arrive in
// lower case too. An empty item ends the list: in "a~c5,,b~c3" only a is read, and an empty format
// gives no columns.
std::vector<ExportColumn> ReadExportFormat(const std::string& format) {
    std::vector<ExportColumn> columns;
    const std::string f = LowerCase(format);
    size_t start = 0;
    for (;;) {
        const size_t comma = f.find(',', start);
        const std::string item =
            Trim(f.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (item.empty()) break;
        // The last tilde divides name from spec, so a column name may itself hold a tilde.
        const size_t tilde = item.rfind('~');
        if (tilde == std::string::npos)
            columns.push_back({item, item});
        else
            columns.push_back({item.substr(0, tilde), Trim(item.substr(tilde + 1))});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return columns;
}

// A statement list's datasets are freed on every way out.
[[nodiscard]] auto FreedOnExit(std::unique_ptr<TXDS>& dataset) {
    // The pointer is captured by reference, so a guard can be set up while it is still null and
    // will free whatever it holds when the scope ends. Declare the guard after the pointer, so
    // that it runs before the pointer is destroyed, and keep it in a named variable, as a
    // discarded guard would clean up at once.
    return ScopeExit([&dataset] {
        if (!dataset) return;
        try {
            dataset->close();
        } catch (const std::exception&) {
            // closing a failed statement: its own failure is the one reported
        }
        dataset.reset();
    });
}

}  // namespace

// The query comes back closed, with its text set and no parameter bound; the caller owns it and
// must bind before opening. BulkExecute and SetDeps pass an empty text and reuse one dataset for a
// run of statements.
std::unique_ptr<TXDS> TEVAL::NewBufferedQuery(const std::string& sql) {
    std::unique_ptr<TXDS> q(dbm().GetXDS(nullptr));
    q->setbuffered(true);
    SetStatementText(*q, sql);
    return q;
}

void TEVAL::BindParamsFromVars(TXDS& q) {
    const std::vector<std::string> names = StatementParamNames(q);
    for (size_t p = 0; p < names.size(); ++p) {
        // The lookup leaves the variable's type in FLastVarType, so it has to be finished before
        // that field is read. Putting both into the AssignParam call would leave their order to
        // the compiler.
        const std::string value = GetVarValue(names[p]);
        q.AssignParam(static_cast<int32_t>(p), value, FLastVarType);
    }
}

// On a remote login the statement is sent through open, even if it yields no rows; otherwise
// execsql runs it directly.
void TEVAL::RunStatement(TXDS& q) {
    if (gf().RemoteLogin)
        q.open();
    else
        q.execsql();
}

// The query in s is itself a list: each of its rows holds a statement in the first column,
// optionally a string of parameter type letters in the second and a message for the user in the
// third. Statements run in row order and the first failure ends the run, with its text as the
// result; those before it have already been executed. An empty result means that nothing failed,
// which includes a list without rows.
std::string TEVAL::BulkExecute(const std::string& s) {
    std::string result;
    Trace("   >>Executing BulkExecute");
    std::unique_ptr<TXDS> driver = NewBufferedQuery(s);
    std::unique_ptr<TXDS> stmt;
    const auto freeDriver = FreedOnExit(driver);
    const auto freeStmt = FreedOnExit(stmt);
    BindParamsFromVars(*driver);
    Trace("   Executing query " + s);
    try {
        if (!gf().RemoteLogin) Trace("   Executing query in server : " + s);
        driver->open();
    } catch (const std::exception& e) {
        ErrorLog("BulkExecute", e.what());
        Trace(std::string("   ") + e.what());
        return e.what();
    }
    // This refers to the driver's own data, so the driver must stay open until the loop ends; the
    // listed statements therefore run on a second dataset.
    TClientDataSet& rows = *driver->CDS;
    if (rows.IsEmpty()) return result;
    stmt = NewBufferedQuery("");
    const int columns = rows.FieldCount();
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const std::string statement = rows.Fields(0).AsString();
        if (Trim(statement).empty()) continue;
        const std::string note = columns >= 3 ? rows.Fields(2).AsString() : std::string();
        // The single statement dataset is closed before each new text, since it may still be open
        // from the row before.
        stmt->close();
        SetStatementText(*stmt, statement);
        if (OnDisplayMessage) OnDisplayMessage("Executing " + statement, "f");
        Trace("   Executing " + statement);
        if (columns == 3 && OnDisplayMessage) OnDisplayMessage(note, "f");
        try {
            const std::string types = columns > 1 ? LowerCase(rows.Fields(1).AsString()) : std::string();
            const std::vector<std::string> names = StatementParamNames(*stmt);
            for (size_t p = 0; p < names.size(); ++p) {
                const std::string value = GetVarValue(names[p]);
                // Each letter types the parameter at the same position. With types "nd" and three
                // parameters, the first gets "n", the second "d", and the third, past the end of
                // the string, "c". A list with just the statement column passes an empty letter.
                const std::string letter = columns == 1       ? std::string()
                                           : p < types.size() ? types.substr(p, 1)
                                                              : "c";
                stmt->AssignParam(static_cast<int32_t>(p), value, letter);
                Trace("   " + names[p] + "=" + value);
            }
            RunStatement(*stmt);
        } catch (const std::exception& e) {
            ErrorLog("BulkExecute", e.what());
            if (OnDisplayMessage)
                OnDisplayMessage(note, "f");
            else
                Trace(std::string("   Result Error ") + e.what());
            return e.what();
        }
    }
    return result;
}

// All rows are gathered in memory before any file is touched, so a failed or empty query leaves an
// existing file as it was. Query failures come back as the returned text, while those of the file
// steps in a service are thrown; an empty string means the file was written.
std::string TEVAL::SaveSqlResult(const std::string& sqltext, const std::string& filename,
                                 const std::string& delimitchar) {
    TStringList lines;
    std::string delimiter = delimitchar;
    // A blank delimiter falls back to a comma. Quoting is the way to ask for a space: for "' '"
    // the text is not blank, begins with a quote, and its second character, the space, is taken.
    if (Trim(delimitchar).empty())
        delimiter = ",";
    else if (delimitchar[0] == '\'')
        delimiter = delimitchar.substr(1, 1);
    Trace("   >>Executing SaveSqlResult");
    std::unique_ptr<TXDS> q = NewBufferedQuery(sqltext);
    const auto freeDataset = FreedOnExit(q);
    BindParamsFromVars(*q);
    Trace("   Executing query " + sqltext);
    try {
        q->open();
        TClientDataSet& rows = *q->CDS;
        // Thrown inside the try so that an empty result takes the same way out as a failed query:
        // logged, traced and returned as text.
        if (rows.IsEmpty()) throw Exception("No data to export...");
        std::string line;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            line.clear();
            for (int i = 0; i < rows.FieldCount(); ++i) {
                if (i) line += delimiter;
                line += rows.Fields(i).AsString();
            }
            lines.Add(line);
        }
    } catch (const std::exception& e) {
        ErrorLog("SaveSqlResult", e.what());
        Trace(std::string("   ") + e.what());
        return e.what();
    }
    TGeneralFunctions& g = gf();
    if (!g.IsService) {
        lines.SaveToFile(filename);
        return {};
    }
    // A service writes into the session's working folder (its session folder, which every host of the
    // deployment shares): a later call of the session, on whichever host, reads the file there. It is
    // written under a name of its own and then put in place, so such a reader finds the whole old file or
    // the whole new one. The session id stays the session's: the session's next key and its record locks
    // are made from it at the end of the call.
    const std::string name = ExtractFileName(filename);
    if (g.StartPath.empty())
        throw EInOutError("Cannot write " + name + ": the session has no working folder");
    ForceDirectories(NativePath(g.StartPath));
    const std::string target = IncludeTrailingPathDelimiter(g.StartPath) + name;
    // The temporary file is made in the target's own folder, so putting it in place is a move
    // within one folder and not a copy between volumes.
    const std::string temp = CreateUniqueFile(g.StartPath, name + ".", ".tmp");
    lines.SaveToFile(temp);
    if (const TMoveResult moved = MoveFileReplace(temp, target); !moved) {
        DeleteFile(temp);
        throw EInOutError("Cannot write " + target + ": " + moved.Message);
    }
    return {};
}

// Several calls can build up one file. firstCall, which outlives the call, decides whether the
// target is started anew or appended to, and it is cleared once a file has been started. Unlike
// SaveSqlResult, failures are thrown to the caller.
void TEVAL::DoExportSQL(const std::string& SQLText, const std::string& FormatString,
                        const std::string& FileNameIn, const std::string& DelimiterIn,
                        const std::string& withheader) {
    std::unique_ptr<TXDS> q = NewBufferedQuery(Trim(SQLText));
    const auto freeDataset = FreedOnExit(q);
    ReplaceParams(*q);
    q->open();
    TClientDataSet& rows = *q->CDS;
    // Leaving here, before the file name is looked at, means an empty result neither creates nor
    // clears a file and leaves firstCall unchanged for the next call.
    if (rows.IsEmpty()) return;

    TGeneralFunctions& g = gf();
    std::string fileName = Trim(FileNameIn);
    // A name such as ":outfile" is read from the variable outfile, and giving it this way starts a
    // new file even if earlier calls were appending.
    if (StartsStr(":", fileName)) {
        fileName = GetVarValue(fileName.substr(1));
        firstCall = true;
    }
    const std::string folder = ExtractFilePath(fileName);
    ExpSqlFileName = ExtractFileName(fileName);
    const std::string delimiter = DelimiterIn.find(',') != std::string::npos ? std::string(",") : DelimiterIn;
    std::string target;
    if (!folder.empty()) {
        if (!DirectoryExists(folder)) CreateDir(folder);
        target = IncludeTrailingPathDelimiter(folder) + ExpSqlFileName;
    } else if (g.IsService) {
        target = g.StartPath + "\\" + ExpSqlFileName;
    } else {
        const std::string dataFiles = g.StartPath + "DataFiles";
        if (!DirectoryExists(dataFiles)) CreateDir(dataFiles);
        target = dataFiles + "\\" + ExpSqlFileName;
    }
    // Binary mode keeps the "\r\n" that writeLine adds from being turned into "\r\r\n" on Windows.
    std::ios::openmode mode = std::ios::binary;
    if (firstCall) {
        if (FileExists(target)) DeleteFile(target);
        mode |= std::ios::trunc;
        firstCall = false;
    } else {
        // Append mode would quietly create a missing file, so its absence is checked first: a
        // later call must continue what an earlier one began.
        if (!FileExists(target))
            throw Exception("Cannot open file \"" + target + "\". The file does not exist");
        mode |= std::ios::app;
    }
    std::ofstream out(NativePath(target), mode);
    if (!out) throw Exception("Cannot open file \"" + target + "\"");

    const std::vector<ExportColumn> format = ReadExportFormat(FormatString);
    std::unordered_map<std::string, std::string> specs;
    // emplace keeps the first entry, so if a column is listed twice its first spec counts.
    for (const ExportColumn& c : format) specs.emplace(c.name, c.spec);
    // The dataset's columns that the format lists, in dataset order, with their formats.
    std::vector<std::pair<int, std::string>> listed;
    // Walking the dataset and not the format means the query sets the column order. Names in the
    // format that the query lacks are passed over without an error.
    for (int i = 0; i < rows.FieldCount(); ++i) {
        auto it = specs.find(LowerCase(rows.Fields(i).FieldName()));
        if (it != specs.end()) listed.emplace_back(i, it->second);
    }
    const auto writeLine = [&](const std::string& line) { out << Utf8ToAnsi(line) << "\r\n"; };
    const std::string lh = LowerCase(withheader);
    if (lh == "t" || lh == "true") {
        std::string header;
        for (size_t k = 0; k < listed.size(); ++k)
            header += (k ? delimiter : std::string()) + rows.Fields(listed[k].first).FieldName();
        writeLine(header);
    }
    for (rows.First(); !rows.Eof(); rows.Next()) {
        std::string line;
        for (size_t k = 0; k < listed.size(); ++k) {
            if (k) line += delimiter;
            line += ExportValue(Trim(rows.Fields(listed[k].first).AsString()), listed[k].second);
        }
        writeLine(line);
    }
    // Closed by hand because the last buffered text is written here, and a failure then shows in
    // the stream's state; the destructor would hide it.
    out.close();
    if (!out) throw Exception("Unable to write \"" + target + "\"");
}

// The first letter of the spec picks the layout and the rest holds its measures. "n10.2" means two
// decimals, padded on the left to width 10; "c20" pads on the right to 20; "d" is followed by a
// date pattern. An empty spec or another letter gives the value back as it is.
std::string TEVAL::ExportValue(const std::string& value, const std::string& spec) {
    if (spec.empty()) return value;
    const std::string rest = spec.substr(1);
    switch (spec[0]) {
        case 'n': {
            const size_t dot = rest.find('.');
            const int width = StrToInt(dot == std::string::npos ? rest : rest.substr(0, dot));
            // An empty number becomes a space and skips FormatValue, so the column is filled with
            // blanks and not with a formatted zero.
            std::string v = value.empty() ? std::string(" ") : value;
            if (dot != std::string::npos && !value.empty())
                v = gf().FormatValue(value, StrToInt(rest.substr(dot + 1)));
            return Lpad(v, width, ' ');
        }
        case 'c':
            return Rpad(value.empty() ? std::string(" ") : value, StrToInt(rest), ' ');
        case 'd': {
            // As many blanks as the pattern has characters keep the following columns in place:
            // "ddd/mm/yyyy" leaves the pattern "dd/mm/yyyy" and gives ten.
            if (value.empty()) return std::string(rest.size(), ' ');
            const TFormatSettings& sd = gf().ShortDateFormat;
            const TDateTime read = StrToDateTime(value, DefaultFormatSettings());
            // Writing the date in the session's short format and reading it back keeps just what
            // that format holds, so a time of day is lost before the final pattern is applied.
            const TDateTime again = StrToDate(FormatDateTime(sd.ShortDateFormat, read, sd), sd);
            return FormatDateTime(rest, again, DefaultFormatSettings());
        }
        default:
            return value;
    }
}

// Turns the argument list into values joined by "~" and registers what the procedure returns as
// variables. With qty holding 5, "'10',qty" becomes "10~5~": the quoted item is taken literally,
// the other looked up. A failure is logged and traced but not passed on, so the caller gets no
// sign of it.
void TEVAL::doStoredProc(const std::string& name, const std::string& invarsIn, const std::string& outvars) {
    Trace("   Starting doStoreProc");
    Trace("   Proc Name : " + name);
    std::unique_ptr<TXDS> sp;
    const auto freeDataset = FreedOnExit(sp);
    try {
        std::string invars = invarsIn, values;
        while (!invars.empty()) {
            std::string value;
            bool last = false;
            if (invars[0] == '\'') {
                invars.erase(0, 1);
                const size_t close = invars.find('\'');
                if (close == std::string::npos || close == 0) {
                    value = invars;
                    last = true;
                } else {
                    value = invars.substr(0, close);
                    invars.erase(0, close + 1);
                }
            } else {
                // After a quoted item the separating comma is still at the front of the rest; it
                // is removed so that it isn't read as an empty name.
                if (invars[0] == ',') invars.erase(0, 1);
                const size_t comma = invars.find(',');
                std::string item;
                if (comma == std::string::npos) {
                    item = invars;
                    last = true;
                } else {
                    item = invars.substr(0, comma);
                    invars.erase(0, comma + 1);
                }
                value = GetVarValue(item);
            }
            values += value + "~";
            if (last) break;
        }
        values = Trim(values);
        sp = std::make_unique<TXDS>("sp", dbm().Connection, gf_);
        const std::string out = sp->StoredProcExec(name, values, outvars);
        size_t start = 0;
        // Reads a reply like "total=12~state=ok" into two character variables. The first "="
        // divides an item, so a value may contain more of them; an item without one is registered
        // as empty. The first empty item ends the reading.
        for (;;) {
            const size_t tilde = out.find('~', start);
            const std::string item =
                out.substr(start, tilde == std::string::npos ? std::string::npos : tilde - start);
            if (item.empty()) break;
            const size_t eq = item.find('=');
            RegisterVar(item.substr(0, eq), 'c',
                        eq == std::string::npos ? std::string() : item.substr(eq + 1));
            if (tilde == std::string::npos) break;
            start = tilde + 1;
        }
    } catch (const std::exception& e) {
        ErrorLog("doStoredProc", e.what());
        Trace(std::string("   Error Message : ") + e.what());
    }
}

// Finds, for each dirty row, the variables its formula needs directly or through other formulas,
// and records the row's name on each of them. With a = b+1 and b = c*2, all dirty, b gets "a" and
// c gets "a,b". Failures while evaluating are thrown before any row is updated; those of the
// updates are only logged.
void TEVAL::SetDeps(const std::string& T) {
    // A table name can't be bound as a parameter and is joined into the SQL below, so it must be a
    // plain identifier, with dots allowed for a qualified name.
    if (!IsValidIdent(T, true)) throw Exception("'" + T + "' is not a valid table name");
    const std::string& L = gf().SQLLower;
    std::unique_ptr<TXDS> q =
        NewBufferedQuery("select varname,expr,deps,dirty from " + T + " where " + L + "(dirty) = 't'");
    const auto freeDataset = FreedOnExit(q);
    q->open();
    TClientDataSet& rows = *q->CDS;
    if (rows.IsEmpty()) return;
    TField& fVar = rows.FieldByName("varname");
    TField& fExpr = rows.FieldByName("expr");

    // The dependants of each variable (in the order the names were first seen) and each one's formula.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::string> dependants, expressions;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const std::string name = fVar.AsString();
        // Each name is registered as a numeric 0 before any formula is evaluated, so formulas can
        // refer to variables from rows further down. This replaces the values those variables had.
        RegisterVar(name, 'n', "0");
        const std::string key = LowerCase(name);
        if (dependants.emplace(key, ",").second) order.push_back(name);
        const std::string expr = fExpr.AsString();
        if (!Trim(expr).empty()) expressions.emplace(key, expr);
    }
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (Trim(fExpr.AsString()).empty()) continue;
        const std::string X = fVar.AsString();
        const std::string marker = "," + LowerCase(X) + ",";
        TStringList work;
        work.Add(X);
        // The list grows while it is walked, so Count is read afresh on each turn; this is how
        // indirect dependencies are reached. Names outside the dirty rows have no stored formula
        // and are not followed further.
        for (int w = 0; w < work.Count(); ++w) {
            auto e = expressions.find(LowerCase(work[w]));
            if (e == expressions.end()) continue;
            // Evaluate is run for the names it collects in FVarsused, not for its result; without
            // the clearing, names from the previous formula would be counted as well.
            FVarsused.Clear();
            Evaluate(e->second);
            const TStringList used = FVarsused;
            for (int u = 0; u < used.Count(); ++u) {
                auto d = dependants.find(LowerCase(used[u]));
                // Lists are kept with a comma at both ends, so searching for ",ab," can't match
                // inside ",abc,".
                if (d != dependants.end() && LowerCase(d->second).find(marker) == std::string::npos)
                    d->second += X + ",";
                // A name already listed isn't added again, which is what ends the walk when
                // formulas refer to each other in a circle.
                if (work.IndexOf(used[u]) < 0) work.Add(used[u]);
            }
        }
    }
    try {
        std::unique_ptr<TXDS> upd = NewBufferedQuery("");
        const auto freeUpdate = FreedOnExit(upd);
        for (const std::string& name : order) {
            std::string list = dependants[LowerCase(name)];
            // Takes off the guard commas: ",a,b," becomes "a,b", and a lone "," becomes an empty
            // list.
            if (StartsStr(",", list)) list.erase(0, 1);
            if (EndsStr(",", list)) list.pop_back();
            upd->close();
            SetStatementText(*upd, "update " + T + " set deps = " + QuotedStr(list) +
                                       ", dirty = 'f' where varname = " + QuotedStr(name) + " and " + L +
                                       "(dirty)= 't'");
            RunStatement(*upd);
        }
    } catch (const std::exception& e) {
        ErrorLog("SetDeps", e.what());
        Trace(std::string("   ") + e.what());
    }
}
