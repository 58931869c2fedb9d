// The importer's readers: delimited text files and workbook sheets (with their validation passes), SQL
// results and iview rows into forms, the one-row post from a host parser, and the load of a text file
// straight into a table.
#include "dataexchange/uImport.h"

#include <algorithm>
#include <fstream>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "dataexchange/uImport_Internal.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/Console.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

// Reads a text file line by line: a byte-order mark decides the encoding; without one a line that is
// valid UTF-8 is taken as it is, any other in the ANSI code page. UTF-16 files are decoded whole.
class TLineReader {
public:
    // Opens in binary mode so carriage returns and byte offsets arrive unchanged, then reads up to
    // three bytes to look for a mark. The array starts as zeros and the count is kept in got, so a
    // file of one or two bytes is judged on what was really read. A file that cannot be opened
    // raises at once.
    explicit TLineReader(const std::string& path) : in_(NativePath(path), std::ios::binary) {
        if (!in_.is_open()) throw EInOutError("Cannot open file \"" + path + "\". No such file or directory");
        char bom[3] = {0, 0, 0};
        in_.read(bom, 3);
        const std::streamsize got = in_.gcount();
        const auto b = [&](int index) { return static_cast<unsigned char>(bom[index]); };
        // Either UTF-16 byte order takes this path. Splitting such text at single newline bytes
        // would cut characters in half, so the stream is dropped and Next serves decoded lines
        // from whole_ instead.
        if (got >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
            in_.close();
            TStringList l;
            l.LoadFromFile(NativePath(path));
            for (int i = 0; i < l.Count(); ++i) whole_.push_back(l[i]);
            useWhole_ = true;
            return;
        }
        // The stream already stands behind the three mark bytes, so reading goes on from here
        // without a seek and the mark does not end up in the first column.
        if (got == 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
            utf8_ = true;
            return;
        }
        // Without a mark the bytes read were data and must be read again. The clear has to come
        // first: a file shorter than three bytes leaves the stream in a failed state, in which
        // seekg would do nothing.
        in_.clear();
        in_.seekg(0);
    }
    // Hands out one line per call without its line ending and returns false at the end; line is
    // left untouched then.
    bool Next(std::string& line) {
        if (useWhole_) {
            if (pos_ >= whole_.size()) return false;
            line = whole_[pos_++];
            return true;
        }
        if (!std::getline(in_, raw_)) return false;
        // getline removes only the line feed, so a line ending in CR LF still carries the CR,
        // which would otherwise become part of the last column.
        if (!raw_.empty() && raw_.back() == '\r') raw_.pop_back();
        // The choice is made anew for each line when there was no mark, so one file may mix both
        // encodings. With a UTF-8 mark the line is taken without checking.
        line = utf8_ || IsValidUtf8(raw_) ? raw_ : AnsiToUtf8(raw_);
        return true;
    }

private:
    std::ifstream in_;
    std::string raw_;
    bool utf8_ = false, useWhole_ = false;
    std::vector<std::string> whole_;
    size_t pos_ = 0;
};

// Every no-break space replaced by a blank.
std::string NoBreakToBlank(const std::string& s) {
    // The two bytes are the UTF-8 form of U+00A0, so the text must already be UTF-8 when it gets
    // here.
    return StringReplace(s, "\xC2\xA0", " ", rfReplaceAll);
}

}  // namespace

// ---------------------------------------------------------------- the map step

bool TImport::MapStep(TMapKind kind, const std::string& GroupField, int gridRow, const TSourceValue& valueOf,
                      std::string& failure, std::string& failField, std::string& failValue, int& failRow) {
    // Walks the map in CSFList, whose entries read target=source, and submits one value per entry
    // to the form. It stops at the first refused value and returns false with the failure details
    // filled in; entries after it are not submitted, while those before it stay in the form until
    // the caller saves or clears it.
    TDbCall& call = *DbCall;
    const bool text = kind == TMapKind::Csv || kind == TMapKind::CsvPass;
    const std::string sep = text ? seperator : std::string(",");
    for (int i = 0; i < CSFList.Count(); ++i) {
        const std::string& entry = CSFList[i];
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            Trace("Map entry without a source skipped : " + entry);
            continue;
        }
        const std::string target = Trim(entry.substr(0, eq)), source = Trim(entry.substr(eq + 1));
        const bool formula = !source.empty() && source[0] == '+';
        std::string field = G().GetNthString(target, 1, sep);
        std::string type = "c";
        int row = 1;
        // A grid field gets the caller's running row and any other field row 1. An empty data type
        // becomes "c", which keeps type non-empty for the type[0] used further down.
        if (pFld f = call.Struct->GetField(field)) {
            row = f->AsGrid ? gridRow : 1;
            type = f->DataType.empty() ? "c" : f->DataType;
            if (kind == TMapKind::Row || kind == TMapKind::ParserVars) field = f->FieldName;
        } else if (!formula) {
            if (kind == TMapKind::Csv) throw Exception(field + " not found in structure");
            ShowOrRaise(field + " not found in structure");
        }
        // Without a group field every source row is a transaction of its own, so the running grid
        // row means nothing and the row comes from the target. With a comma as separator, "qty,2"
        // gives row 2, while "qty" and "qty,x" both give row 1.
        if (GroupField.empty()) {
            const std::string second = G().GetNthString(target, 2, sep);
            row = second.empty() ? 1 : StrToIntDef(Trim(second), 1);
        }
        // Reset for each entry, so that a column index left by an earlier entry is not taken for
        // this one; ExcelValue sets it when it finds a column.
        lastColumn = -1;
        std::string value;
        // A source such as "+a*b" is evaluated without its plus sign. The parser knows the values
        // registered by entries earlier in the map, so the order of the entries matters to
        // formulas.
        if (formula) {
            call.Parser->Evaluate(source.substr(1));
            value = call.Parser->Value();
        } else {
            value = valueOf(target, source, i);
        }
        if (kind == TMapKind::Excel || kind == TMapKind::ExcelPass) value = NoBreakToBlank(value);
        if (kind == TMapKind::ParserVars)
            Trace(field + "=" + value);
        else
            Trace(field + "[row " + IntToStr(row) + "]=" + value);
        // Text and sheet kinds turn a refused value into a false result, so their readers can
        // report the row and go on. The other kinds let the exception through to the reader's own
        // handler.
        const bool catches = kind == TMapKind::Csv || kind == TMapKind::CsvPass || kind == TMapKind::Excel ||
                             kind == TMapKind::ExcelPass;
        // Only the submit is guarded. An error while fetching the source value or evaluating a
        // formula leaves MapStep as an exception for every kind.
        try {
            call.SubmitValue(field, value, "", 0, 0, 0);
        } catch (const std::exception& e) {
            if (!catches) throw;
            failure = e.what();
            failField = field;
            failValue = value;
            failRow = row;
            return false;
        }
        // Reached only once the form has accepted the value.
        call.StoreData->NoAutoGen(field);
        if (!formula) {
            // The name under which later formulas find this value. Text sources are cut after
            // their fourth character and the number is normalised, so "col_07" registers as col_7.
            // Sheet values use the column they were really read from, or the entry's position when
            // none was noted; the remaining kinds use the source name itself.
            std::string var;
            if (text)
                var = "col_" + IntToStr(StrToIntDef(Trim(Copy(source, 5)), 0));
            else if (kind == TMapKind::Excel || kind == TMapKind::ExcelPass)
                var = "col_" + IntToStr(lastColumn >= 0 ? lastColumn : i);
            else
                var = source;
            call.Parser->RegisterVar(var, type[0], value);
        }
    }
    return true;
}

// ---------------------------------------------------------------- row errors

void TImport::ReportRowError(const std::string& field, const std::string& value, const std::string& errmsg,
                             int rowno, int lineno) {
    // An empty message falls back to the form call's own error text, provided there is a form
    // call.
    const std::string text = errmsg.empty() && DbCall ? DbCall->ErrorStr : errmsg;
    // Logged before the report is looked at, so the error is recorded even when no report is open.
    LogImportException(curind, text);
    if (repOpen) {
        WriteReportLine("Error at Transactions no : " + IntToStr(SkipLines > 0 ? lineno : curLine));
        // Builds a list with a leading comma, such as ",3,7", and only when no validation pass was
        // asked for.
        if (!ValidateBeforeImpFlag) errorrows += "," + IntToStr(curLine);
        BlockLines(IntToStr(rowno), field, value, text);
    }
    if (pktslist.Count() > 0) AppendOutcome(lineno, "Error - " + errmsg);
}

// ---------------------------------------------------------------- closing a transaction

void TImport::CloseTransaction(std::string& failure) {
    // Ends the transaction that the mapped rows have built up: saved when no row failed, otherwise
    // thrown away as a whole. The existing record has to be looked up before Save. Resetting
    // failure lets the next transaction start clean; errLine is not raised for a failed row here
    // because the reader did that when the row was refused.
    if (failure.empty()) {
        if (!pField.empty()) FindExistingRecord();
        Save();
    } else {
        DbCall->Clear();
        failure.clear();
    }
}

// The validation pass's counterpart to CloseTransaction: the same lookup by primary field, then
// Validate where the import would call Save.
void TImport::CheckTransaction() {
    if (!pField.empty()) FindExistingRecord();
    Validate();
}

// Maps one row in a validation pass. Without a group field the row is a complete transaction and
// is checked or cleared right away. With one, the rows gather in the form and the caller runs
// CheckTransaction when the group value changes, so a refused row only raises errLine here.
void TImport::PassRow(TMapKind kind, const std::string& GroupField, int gridRow,
                      const TSourceValue& valueOf) {
    std::string failure, field, value;
    int row = 1;
    if (!MapStep(kind, GroupField, gridRow, valueOf, failure, field, value, row)) ++errLine;
    if (!GroupField.empty()) return;
    if (failure.empty())
        CheckTransaction();
    else
        DbCall->Clear();
}

// The detail lines are taken out of the report first, so that WriteSummary can be given the counts
// and the details together.
void TImport::WriteValidationSummary() {
    const std::vector<std::string> details = TakeReportLines();
    WriteSummary({},
                 {"No of Records from File : " + IntToStr(curLine),
                  "No of Records Validated : " + IntToStr(sucLine + updLine),
                  "No of Error Records (not Validated) : " + IntToStr(errLine)},
                 details);
}

// ---------------------------------------------------------------- delimited text

void TImport::ReadFromCSV(const std::string& Filename, const std::string& transname,
                          const std::string& GroupField, const std::string& primaryfield,
                          const std::string& hline) {
    // The validation pass reads the whole file before anything is imported. If it finds errors, a
    // run with no user to ask raises, and a user who declines leaves ErrinRec set and nothing
    // imported.
    if (!fromYBQ && ValidateBeforeImpFlag) {
        ValidateCSV(Filename, transname, GroupField, primaryfield, hline);
        if (errLine >= 1) {
            if (NoUser()) throw Exception("Error in one or more records");
            if (!Confirm("Error in one or more records. Do you want to import other records?")) {
                ErrinRec = true;
                return;
            }
        }
    }
    // The validation pass counts in the same members, so they start again from zero for the import
    // itself.
    curLine = sucLine = errLine = updLine = curind = 0;
    nowstrID.clear();
    Trace("Importing");
    fTransType = transname;
    CreateDbCall();
    FromCsv = true;
    const ScopeExit closeReport([this] { CloseReportFile(); });
    // Comes after the validation and the user's answer, so a declined import leaves the table as
    // it was. The name is checked before it is joined into the statement, and it is known only
    // once CreateDbCall has run.
    if (InitTable) {
        const std::string table = DbCall->StoreData->PrimaryTableName();
        qosql::CheckTableName(table);
        qop->ExecSQL("delete from " + table, "", "", false);
    }
    if (!fromYBQ) OpenReport(false);
    pField = primaryfield;
    FileType = texttype ? "excel" : "";
    StartImportLog(transname, PrimaryId, TempXDS.get());
    TLineReader reader(Filename);
    // With this flag the first line goes into OneLine as the header and is not imported; the
    // SkipLines count below is then not applied.
    if (chkhdrrow) reader.Next(OneLine);
    std::string line, prevGroup, failure, failField, failValue;
    bool first = true, headerSkipped = false;
    int gridRow = 1, skipCounter = 0, failRow = 1;
    auto close = [&] { CloseTransaction(failure); };
    while (reader.Next(line)) {
        // The column readers are given only a column name, so the current line has to reach them
        // through this member, set before any of them is called.
        OneLine = line;
        if (showmsg) showmsg("Importing line " + IntToStr(curLine));
        // Blank lines are dropped before any counting, so they neither raise curLine nor use up
        // one of the lines to skip.
        if (Trim(OneLine).empty()) continue;
        Trace(OneLine);
        if (hline == "hline" && !headerSkipped) {
            headerSkipped = true;
            continue;
        }
        // Skipped lines still raise curLine, which is why the summary subtracts SkipLines: with
        // SkipLines at 2 and ten non-blank lines, curLine ends at 10 and the report shows 8
        // records.
        if (!chkhdrrow) {
            ++skipCounter;
            if (skipCounter <= SkipLines) {
                if (skipCounter == 1 && pktslist.Count() > 0) AppendOutcome(curind, "Status");
                ++curLine;
                curind = skipCounter;
                continue;
            }
        }
        ++curLine;
        const std::string group = GetColumnValue(GroupField);
        if (first) {
            prevGroup = group;
            first = false;
        }
        // A change of group value closes the transaction before the new row is mapped, otherwise
        // the row would land in the old record. Only neighbouring rows form a group, so a value
        // that comes back later starts a new transaction. For lines A, A, B the third line closes
        // group A with curind at 2, the last line of that group.
        if (group != prevGroup) {
            curind = curLine - 1;
            if (failure.empty()) grpName = prevGroup;
            close();
            prevGroup = group;
            gridRow = 1;
        }
        const auto value = [this](const std::string&, const std::string& source, int) {
            return CsvValue(source);
        };
        // Once a row of a group has failed, its later rows are still mapped so that each bad one
        // is reported. The message goes through a separate variable, because a good row must not
        // wipe out the earlier failure; the whole group is then discarded at its close.
        if (failure.empty() || !GroupField.empty()) {
            std::string why;
            if (!MapStep(TMapKind::Csv, GroupField, gridRow, value, why, failField, failValue, failRow)) {
                ++errLine;
                failure = why;
                curind = curLine - 1;
                ReportRowError(failField, failValue, why, failRow, curind);
            }
        }
        // Each row is saved or cleared at once, which also empties failure before the next row.
        if (GroupField.empty()) {
            curind = curLine - 1;
            close();
        }
        ++gridRow;
    }
    // No change of value follows the last group, so it is closed here. The check on first keeps a
    // file without data rows from saving an empty transaction.
    if (!GroupField.empty() && !first) {
        curind = curLine;
        if (failure.empty()) grpName = prevGroup;
        close();
    }
    if (!fromYBQ) {
        const std::vector<std::string> details = TakeReportLines();
        UpdateImportDetails();
        WriteSummary(
            {},
            {"No of Records from File : " + IntToStr(curLine - SkipLines),
             "No of Records imported : " + IntToStr(sucLine), "No of Records Updated : " + IntToStr(updLine),
             "No of Records not imported : " + IntToStr(errLine)},
            details);
    } else {
        // One string replaces the report, led by a mark for the outcome. With 8 imported, 1
        // updated and 1 refused it begins with {fail} and gives 10 records, the sum of the three
        // counts rather than curLine.
        reportstr = std::string(errLine > 0 ? "{fail}" : "{success}") +
                    "No of Records from File : " + IntToStr(sucLine + updLine + errLine) +
                    ", No of Records imported : " + IntToStr(sucLine) +
                    ", No of Records updated : " + IntToStr(updLine) +
                    ", No of Records not imported : " + IntToStr(errLine);
    }
}

// Reads and maps the file much as the import does, but ends each transaction with
// CheckTransaction, so Save is not called. ReadFromCSV decides by the errLine left behind whether
// to go on.
void TImport::ValidateCSV(const std::string& Filename, const std::string& transname,
                          const std::string& GroupField, const std::string& primaryfield,
                          const std::string& hline) {
    curLine = sucLine = errLine = updLine = 0;
    Trace("Validating data");
    fTransType = transname;
    CreateDbCall();
    // The report is closed when the validation fails; a validation that ends keeps it for the import.
    ScopeExit closeReport([this] { CloseReportFile(); });
    OpenReport(false);
    TLineReader reader(Filename);
    pField = primaryfield;
    FileType = texttype ? "excel" : "";
    std::string line, prevGroup;
    bool first = true, headerSkipped = false;
    int gridRow = 1, skipCounter = 0;
    while (reader.Next(line)) {
        OneLine = line;
        if (Trim(OneLine).empty()) continue;
        Trace(OneLine);
        if (hline == "hline" && !headerSkipped) {
            headerSkipped = true;
            continue;
        }
        // Skipped lines are left out of curLine here, unlike in the import, so the validation
        // summary shows the count without subtracting anything.
        if (!chkhdrrow && ++skipCounter <= SkipLines) continue;
        ++curLine;
        grpField = GetColumnValue(GroupField);
        if (first) {
            prevGroup = grpField;
            first = false;
        }
        if (grpField != prevGroup) {
            CheckTransaction();
            prevGroup = grpField;
            gridRow = 1;
        }
        const auto value = [this](const std::string&, const std::string& source, int) {
            return CsvValue(source);
        };
        // The row is mapped with the current grid row and the counter moves on afterwards, so the
        // first row of a group gets 1 and the second 2.
        PassRow(TMapKind::CsvPass, GroupField, gridRow++, value);
    }
    if (!GroupField.empty() && !first) CheckTransaction();
    WriteValidationSummary();
    // Reached only when the pass ran to its end; an exception before this point still closes the
    // report.
    closeReport.Release();
}

// ---------------------------------------------------------------- workbook sheets

std::string TImport::ExcelValue(TClientDataSet& ds, const std::string& target, const std::string& source,
                                int position) {
    // With MapInFile the column is looked up by the first part of the target, otherwise by the
    // source.
    const std::string name = MapInFile ? G().GetNthString(target, 1) : source;
    if (TField* f = ds.FindField(name)) {
        lastColumn = f->Index();
        return f->AsString();
    }
    // When no column has that name, the entry's place in the map picks the column: the entry at
    // index 2 reads the third column of the sheet. The index is noted in lastColumn so that
    // MapStep registers the value under the column really used.
    if (position >= 0 && position < ds.FieldCount()) {
        lastColumn = position;
        return ds.Fields(position).AsString();
    }
    throw Exception("Field '" + name + "' not found");
}

// Finds the value for a form field by searching the map backwards from target to source, ignoring
// case. A field that no entry targets gives an empty string, which the sheet readers rely on when
// no group field is set: all rows then compare as equal.
std::string TImport::GetExcelValue(const std::string& fieldname, TClientDataSet& ds) {
    for (int i = 0; i < CSFList.Count(); ++i) {
        const std::string& e = CSFList[i];
        const size_t eq = e.find('=');
        if (eq == std::string::npos) continue;
        const std::string target = Trim(e.substr(0, eq)), source = Trim(e.substr(eq + 1));
        if (!SameText(fieldname, target)) continue;
        if (!MapInFile) return ds.FieldByName(source).AsString();
        if (TField* f = ds.FindField(target)) return f->AsString();
        pFld fld = DbCall ? DbCall->Struct->GetField(fieldname) : nullptr;
        std::string caption = fld ? fld->Caption : fieldname;
        std::string bare = caption;
        if (!bare.empty() && bare.back() == '*') bare.pop_back();
        // The sheet heading may be the caption with the field name in brackets. A field qty
        // captioned "Quantity*" is looked for as "Quantity(qty)", then as "Quantity*"; if that is
        // missing too, FieldByName is left to deal with it.
        if (TField* f = ds.FindField(bare + "(" + LowerCase(fieldname) + ")")) return f->AsString();
        return ds.FieldByName(caption).AsString();
    }
    return {};
}

void TImport::ReadFromExcel(const std::string& Filename, const std::string& transname,
                            const std::string& GroupField, const std::string& primaryfield,
                            const std::string& hline, TClientDataSet& adoqry) {
    // As for text files, validation comes first; a user who declines ends the import before the
    // counters are reset.
    if (!fromYBQ && ValidateBeforeImpFlag) {
        ValidateFromExcel(Filename, transname, GroupField, primaryfield, hline, adoqry);
        if (errLine > 0) {
            if (NoUser()) throw Exception("Error in one or more records");
            if (!Confirm("Error in one or more records. Do you want to import other records?")) return;
        }
    }
    curLine = sucLine = errLine = updLine = curind = 0;
    Trace("Importing");
    fTransType = transname;
    CreateDbCall();
    const ScopeExit closeReport([this] { CloseReportFile(); });
    OpenReport(false);
    pField = primaryfield;
    FileType = "excel";
    StartImportLog(transname, PrimaryId, nullptr);
    std::string prevGroup, failure, failField, failValue;
    bool first = true;
    int gridRow = 1, failRow = 1;
    auto close = [&] { CloseTransaction(failure); };
    const auto value = [this, &adoqry](const std::string& target, const std::string& source, int position) {
        return ExcelValue(adoqry, target, source, position);
    };
    // The validation pass leaves the dataset at its end, so the import has to go back to the first
    // row.
    for (adoqry.First(); !adoqry.Eof(); adoqry.Next()) {
        const std::string group = GetExcelValue(GroupField, adoqry);
        if (first) {
            prevGroup = group;
            first = false;
        }
        // curLine counts transactions here, not sheet rows, and is raised as each one closes. For
        // rows A, A, B it becomes 1 when B arrives, with curind 0, and 2 after the loop.
        if (group != prevGroup) {
            ++curLine;
            curind = curLine - 1;
            close();
            prevGroup = group;
            gridRow = 1;
        }
        if (failure.empty() || !GroupField.empty()) {
            std::string why;
            if (!MapStep(TMapKind::Excel, GroupField, gridRow, value, why, failField, failValue, failRow)) {
                ++curLine;
                ++errLine;
                curind = curLine - 1;
                failure = why;
                ReportRowError(failField, failValue, why, failRow, curind);
            }
        }
        if (GroupField.empty()) {
            // A refused row already raised curLine where it failed, so only an accepted row is
            // counted here; otherwise it would be counted twice.
            if (failure.empty()) {
                ++curLine;
                curind = curLine - 1;
            }
            close();
        }
        ++gridRow;
    }
    // Closes the last group, which no further row can trigger; an empty sheet has none.
    if (!GroupField.empty() && !first) {
        ++curLine;
        curind = curLine - 1;
        close();
    }
    const std::vector<std::string> details = TakeReportLines();
    UpdateImportDetails();
    WriteSummary({},
                 {"No of Transactions from File : " + IntToStr(curLine),
                  "No of Transactions imported : " + IntToStr(sucLine),
                  "No of Transactions Updated : " + IntToStr(updLine),
                  "No of Transactions not imported : " + IntToStr(errLine)},
                 details);
}

// The file name and header arguments go unused because the rows come from the dataset that is
// already open. Each sheet row raises curLine in this pass, whereas the import counts
// transactions.
void TImport::ValidateFromExcel(const std::string&, const std::string& transname,
                                const std::string& GroupField, const std::string& primaryfield,
                                const std::string&, TClientDataSet& adoqry) {
    curLine = sucLine = errLine = updLine = 0;
    Trace("Validating data");
    fTransType = transname;
    CreateDbCall();
    // The report is closed when the validation fails; a validation that ends keeps it for the import.
    ScopeExit closeReport([this] { CloseReportFile(); });
    try {
        OpenReport(false);
    } catch (const std::exception& e) {
        Trace(std::string("Error in file access ") + e.what());
        // Rethrown unchanged, so the caller sees the original error and the report is closed on
        // the way out.
        throw;
    }
    pField = primaryfield;
    FileType = "excel";
    std::string prevGroup;
    bool first = true;
    int gridRow = 1;
    const auto value = [this, &adoqry](const std::string& target, const std::string& source, int position) {
        return ExcelValue(adoqry, target, source, position);
    };
    for (adoqry.First(); !adoqry.Eof(); adoqry.Next()) {
        ++curLine;
        grpField = GetExcelValue(GroupField, adoqry);
        if (first) {
            prevGroup = grpField;
            first = false;
        }
        if (grpField != prevGroup) {
            CheckTransaction();
            prevGroup = grpField;
            gridRow = 1;
        }
        PassRow(TMapKind::ExcelPass, GroupField, gridRow++, value);
    }
    if (!GroupField.empty() && !first) CheckTransaction();
    WriteValidationSummary();
    closeReport.Release();
}

// ---------------------------------------------------------------- SQL results and iview rows

bool TImport::CloseRowTransaction() {
    // Ends a transaction for the SQL and iview readers and returns what Save reports. It takes no
    // failure text, because a refused value of the Row kind raises in MapStep and does not get
    // this far. The source id and map name must be set before Save.
    if (!pField.empty()) FindExistingRecord();
    if (AsUserDefinedTask && PrimaryId > 0 && !SQLName.empty()) {
        DbCall->StoreData->SourceId = PrimaryId;
        DbCall->StoreData->MapName = SQLName;
    }
    return Save();
}

void TImport::ReadFromSqlResult(const std::string& sqltext, const std::string& transname,
                                const std::string& GroupField, const std::string& primaryfield,
                                const std::string&) {
    TDBManager& dbm = *qop->dbm;
    // Taken before any work is done, because the handler at the end needs to know whether the
    // caller already had a transaction open.
    const bool wasOpen = dbm.InTransaction();
    Trace("Importing");
    taskname = "sqlpost";
    fTransType = transname;
    SqlResultError.clear();
    CreateDbCall();
    curLine = sucLine = errLine = updLine = curind = 0;
    try {
        const std::string start = IncludeTrailingPathDelimiter(G().StartPath);
        if (isScheduled) {
            // Scheduled runs share one log file, each under a heading with time and action name;
            // other runs write to a file named after the form.
            ForceDirectories(NativePath(start + "QoeLog"));
            ReportFile = start + "QoeLog\\autolog.txt";
            OpenReport(true);
            WriteReportLine("");
            WriteReportLine("");
            WriteReportLine(DateTimeToStr(Now()));
            WriteReportLine("Executing the action " + schActName + " from scheduler");
            WriteReportLine(std::string(56, '='));
        } else {
            ForceDirectories(NativePath(start));
            ReportFile = start + transname + "post.txt";
            OpenReport(false);
        }
        pField = primaryfield;
        FileType = "excel";
        TempXDS = dbm.GetXDS(nullptr);
        // Buffered, so that the importrows helpers walk the client dataset's rows once it is
        // active.
        TempXDS->setbuffered(true);
        TempXDS->CDS->SetCommandText(sqltext);
        // In a user-defined task the host's validator opens the query, and its source record
        // decides what follows. A cancellation and its remarks are carried over to this import,
        // and rows deleted from the source are dealt with before the early return, so this happens
        // even when nothing is posted.
        if (AsUserDefinedTask && MainValidate) {
            MainValidate->DynamicSQL = sqltext;
            MainValidate->QueryOpen(*TempXDS, 1);
            TStoreData* src = MainValidate->StoreData();
            if (src && src->CancelledTrans) {
                CancelledTrans = true;
                CancelRemarks = src->CancelRemarks;
            }
            if (PrimaryId > 0 && !SQLName.empty()) RemoveDeletedRows();
            // A deleted or cancelled source has no rows to post, so the dataset and the report are
            // given up here.
            if (src && (src->Deleted || src->CancelledTrans)) {
                TempXDS.reset();
                CloseReportFile();
                return;
            }
        } else {
            TempXDS->open();
        }
        StartImportLog(transname, PrimaryId, TempXDS.get());
        // This reference and the value reader that captures it hold only until TempXDS is reset
        // after the loop.
        TXDS& q = *TempXDS;
        importrows::First(q);
        if (importrows::Eof(q)) {
            Trace("SQL defined in SQLPost function not fetched any record for posting");
        } else {
            // Replaces any map by one that sends each result column to the field of the same name,
            // so a column qty becomes "qty=qty".
            if (AsUserDefinedTask && DOSQLMapFields) {
                CSFList.Clear();
                for (const std::string& c : importrows::Columns(q)) CSFList.Add(c + "=" + c);
                WriteReportLine("");
                WriteReportLine("Executing from SQLPost.");
                WriteReportLine(std::string(25, '='));
            }
            std::string prevGroup;
            bool first = true, stopped = false;
            int gridRow = 1;
            // These only satisfy MapStep's parameters. The Row kind raises instead of filling
            // them, so they are not read afterwards.
            std::string f1, f2, f3;
            int fr = 0;
            const auto value = [&q](const std::string&, const std::string& source, int) {
                return importrows::Value(q, source);
            };
            for (; !importrows::Eof(q); importrows::Next(q)) {
                ++curLine;
                Trace("Reading row - " + IntToStr(curLine) + "Reading GroupField - ");
                std::string group;
                if (!GroupField.empty()) {
                    group = importrows::Value(q, GroupField);
                    Trace("Groupfield = " + group);
                }
                sqlpostkeyfld = pField.empty() ? GroupField : pField;
                if (first) {
                    prevGroup = group;
                    first = false;
                }
                if (group != prevGroup) {
                    // A failed save ends the loop only when breakonerror is set; otherwise the
                    // next group is posted all the same. The stopped flag keeps the close after
                    // the loop from saving a second time.
                    if (!CloseRowTransaction() && breakonerror) {
                        stopped = true;
                        break;
                    }
                    prevGroup = group;
                    gridRow = 1;
                }
                MapStep(TMapKind::Row, GroupField, gridRow, value, f1, f2, f3, fr);
                if (GroupField.empty() && !CloseRowTransaction() && breakonerror) {
                    stopped = true;
                    break;
                }
                ++gridRow;
            }
            // At least one row has been read on this path, since an empty result was handled
            // above, so no check on first is needed.
            if (!GroupField.empty() && !stopped) CloseRowTransaction();
        }
        TempXDS.reset();
        std::vector<std::string> details;
        const std::vector<std::string> counts = {"No of Records from SQL Result : " + IntToStr(curLine),
                                                 "No of Records imported : " + IntToStr(sucLine),
                                                 "No of Records Updated : " + IntToStr(updLine),
                                                 "No of Records not imported : " + IntToStr(errLine)};
        // A scheduled run adds its counts straight to the shared log; any other run rebuilds its
        // own report with the details after the counts.
        if (isScheduled) {
            WriteReportLine("Summary");
            WriteReportLine("---------------");
            for (const std::string& s : counts) WriteReportLine(s);
            CloseReportFile();
        } else {
            details = TakeReportLines();
            WriteSummary({}, counts, details);
        }
    } catch (const std::exception& e) {
        const std::string m = e.what();
        ErrorLog("ReadFromSqlResult", m);
        CloseReportFile();
        TempXDS.reset();
        // The error is raised again only for a user-defined task that began inside an open
        // transaction, so that its owner learns of it; the form's own message is preferred. In the
        // other cases the caller has to look at SqlResultError. The report and dataset are
        // released beforehand on both ways out.
        if (AsUserDefinedTask && wasOpen && !fromYBQ)
            throw Exception(DbCall && !DbCall->ErrorStr.empty() ? DbCall->ErrorStr : m);
        SqlResultError = m;
    }
}

// Pulls rows one at a time through the GetIViewRow callback and posts them like SQL rows. Errors
// are shown and logged here and are not passed on to the caller.
void TImport::ReadFromIviewRows(const std::string& transname, const std::string& groupfield,
                                const std::string& primaryfield, const std::string& mapstring) {
    Trace("Importing");
    fTransType = transname;
    CreateDbCall();
    curLine = sucLine = errLine = updLine = curind = 0;
    try {
        const std::string start = IncludeTrailingPathDelimiter(G().StartPath);
        ForceDirectories(NativePath(start));
        ReportFile = start + transname + "post.txt";
        OpenReport(false);
        pField = primaryfield;
        FileType = "excel";
        if (!mapstring.empty()) {
            // Entries are added to whatever CSFList already holds. The loop ends at the first
            // empty item, so "a=b,,c=d" yields only a=b.
            const std::string text = mapstring + ",";
            for (int i = 1;; ++i) {
                const std::string item = G().GetNthString(text, i);
                if (item.empty()) break;
                CSFList.Add(item);
            }
        } else if (GetColNames) {
            // Without a map string each column is mapped to the field of its own name.
            const std::string names = GetColNames();
            for (int i = 1;; ++i) {
                const std::string item = G().GetNthString(names, i);
                if (item.empty()) break;
                CSFList.Add(item + "=" + item);
            }
        }
        if (CSFList.Count() == 0) throw Exception("Source/Target mapping not defined");
        TStringList names, values;
        int row = 1, gridRow = 1;
        if (GetIViewRow) GetIViewRow(row, names, values);
        std::string prevGroup;
        bool first = true;
        std::string f1, f2, f3;
        int fr = 0;
        const auto value = [&names, &values](const std::string&, const std::string& source, int) {
            const int at = names.IndexOf(source);
            // A source name missing from the row is an error in the map and raises, whereas a
            // value list shorter than the name list just gives an empty value.
            if (at < 0) throw Exception("'" + source + "' not found in structure");
            return at < values.Count() ? values[at] : std::string();
        };
        // An empty name list marks the end of the rows. That is also the state when no callback is
        // set, so nothing is posted then.
        while (names.Count() > 0) {
            ++curLine;
            Trace("Reading row - " + IntToStr(row) + "Reading GroupField - ");
            std::string group;
            if (!groupfield.empty()) {
                const int at = names.IndexOf(groupfield);
                // Unlike a mapped source, a missing group column does not raise: the group is
                // empty for such a row, and if this holds for all rows they form one transaction.
                group = at >= 0 && at < values.Count() ? values[at] : std::string();
                Trace("Groupfield = " + group);
            }
            if (first) {
                prevGroup = group;
                first = false;
            }
            if (group != prevGroup) {
                // The result is not looked at, so a failed save does not stop the rows that
                // follow.
                CloseRowTransaction();
                prevGroup = group;
                gridRow = 1;
            }
            MapStep(TMapKind::Row, groupfield, gridRow, value, f1, f2, f3, fr);
            if (groupfield.empty()) CloseRowTransaction();
            ++gridRow;
            ++row;
            // Both lists are emptied before each call. A callback that adds nothing at the end
            // must leave names empty, or the last row would be posted again and again.
            names.Clear();
            values.Clear();
            if (GetIViewRow) GetIViewRow(row, names, values);
        }
        if (!groupfield.empty() && !first) CloseRowTransaction();
        const std::vector<std::string> details = TakeReportLines();
        WriteSummary(
            {"", "Executing PostFromIView.", std::string(24, '=')},
            {"No of Records from IView : " + IntToStr(curLine),
             "No of Records imported : " + IntToStr(sucLine), "No of Records Updated : " + IntToStr(updLine),
             "No of Records not imported : " + IntToStr(errLine)},
            details);
    } catch (const std::exception& e) {
        const std::string m = e.what();
        if (!G().IsService) {
            // A failure while showing the message is swallowed so that the error is still logged
            // and the report closed.
            try {
                if (OnMessage)
                    OnMessage(m);
                else if (!remoteUse)
                    WriteLine(m);
            } catch (...) {
            }
        }
        ErrorLog("ReadFromIviewRows", m);
        CloseReportFile();
    }
}

// Posts a single row whose values come from the host's parser. The target form must be set
// beforehand, as no form call is created here, and curLine keeps growing from call to call. Every
// standard exception is turned into the returned text; after a post the form's own error text is
// returned.
std::string TImport::PostRowDataFromIview(const std::string& primaryfield) {
    std::string result;
    try {
        Trace("Posting");
        ++curLine;
        pField = primaryfield;
        if (!DbCall) throw Exception("The target form is not set");
        std::string f1, f2, f3;
        int fr = 0;
        const auto value = [this](const std::string&, const std::string& source, int) {
            // Without a host parser each plain source gives an empty value.
            return MainParser ? MainParser->GetVarValue(source) : std::string();
        };
        // The empty group field makes MapStep take row numbers from the targets in the map.
        MapStep(TMapKind::ParserVars, "", 1, value, f1, f2, f3, fr);
        if (!pField.empty()) FindExistingRecord();
        Save();
        result = DbCall->ErrorStr;
    } catch (const std::exception& e) {
        result = e.what();
    }
    return result;
}

// ---------------------------------------------------------------- text file into a table

bool TImport::CSVToTable(const std::string& DataFile) {
    auto message = [this](const std::string& text) {
        if (showmsg) showmsg(text);
    };
    message("Importing from " + DataFile + " into " + CSVTableName);
    if (!FileExists(NativePath(DataFile))) {
        message(DataFile + " not found");
        return false;
    }
    struct TEntry {
        std::string column;
        int n = 0;
    };
    std::vector<TEntry> entries;
    try {
        // The table name and the whole map are checked before the table is emptied, so a bad entry
        // returns false with the old rows still in place.
        qosql::CheckTableName(CSVTableName);
        for (int i = 0; i < CSFList.Count(); ++i) {
            const std::string& e = CSFList[i];
            const size_t eq = e.find('=');
            if (eq == std::string::npos) {
                Trace("Map entry without a source skipped : " + e);
                continue;
            }
            TEntry t;
            t.column = G().GetNthString(Trim(e.substr(0, eq)), 1);
            qosql::CheckIdentifier(t.column);
            // The column number starts at the fifth character of the source: "col_3" gives 3, and
            // a source with no number there gives 0.
            t.n = StrToIntDef(Trim(Copy(Trim(e.substr(eq + 1)), 5)), 0);
            entries.push_back(t);
        }
    } catch (const std::exception& e) {
        message(e.what());
        return false;
    }
    TGeneralFunctions& g = G();
    TDBManager& dbm = *qop->dbm;
    if (InitTable) qop->ExecSQL("delete from " + CSVTableName, "", "", false);
    FileType = texttype ? "excel" : "";
    // Turns the one-based start line into a zero-based index. "3" gives 2, so the first two lines
    // are passed over; an empty or non-numeric setting gives 0 and starts at the top.
    const int first = StartLine.empty() ? 0 : StrToIntDef(Trim(StartLine), 1) - 1;
    std::unique_ptr<TXDS> d(dbm.GetXDS(nullptr));
    bool ok = true;
    TLineReader reader(DataFile);
    std::string line;
    // count moves on for skipped and blank lines too, so it stays the line's index in the file,
    // which the error marking below depends on.
    for (int count = 0; reader.Next(line); ++count) {
        message("Importing line " + IntToStr(count + 1));
        if (count < first || Trim(line).empty()) continue;
        OneLine = line;
        Trace(line);
        bool started = false;
        try {
            // One dataset serves all lines, so what the previous line left in it is cleared first,
            // including after a failure.
            d->ClearEdit();
            d->Append(CSVTableName);
            for (const TEntry& t : entries) {
                const std::string type = GetColumnType(CSVTableName, t.column);
                std::string value =
                    FileType == "excel" ? GetPlainField(line, t.n) : GetQuotedValue(line, t.n);
                // Dates are read in the import's own formats and rewritten in the platform's
                // default form before being submitted; an empty date stays empty.
                if (type == "d" && !value.empty())
                    value = DateTimeToStr(StrToDateTime(value, DateFormat, timeformat));
                Trace(t.column + "=" + value);
                d->Submit(t.column, value, type);
            }
            // Started only after all values have been converted and submitted, so an error up to
            // that point has no transaction to undo; started tells the handler which case it has.
            dbm.StartTransaction(g.connectionname);
            started = true;
            d->Post();
            dbm.Commit(g.connectionname);
        } catch (const std::exception& e) {
            ErrorLog("CSVToTable", e.what());
            if (started) {
                try {
                    // A failing rollback is swallowed so that the original error is still reported
                    // and the loop goes on.
                    dbm.RollBack(g.connectionname);
                } catch (...) {
                }
            }
            message(e.what());
            // Adds the error to the entry with the same index as the file line; lines beyond the
            // end of the list are left unmarked.
            if (count < pktslist.Count()) pktslist.SetStrings(count, pktslist[count] + " Error " + e.what());
            ok = false;
        }
    }
    // The marked list is written to a separate path derived from the data file, and only if at
    // least one line failed.
    if (!ok && pktslist.Count() > 0) {
        pktslist.SaveToFile(NativePath(ErrorCopyPath(DataFile)));
    }
    return ok;
}
