#pragma once
// The import engine: takes one definition file at a time, compares a form with the installed one and
// keeps the differences of each compared definition in its difference list. Here: the difference record
// with the change list that the schema change executor writes, and the replay of those change lists.
#include <memory>
#include <string>
#include <vector>

#include "definitions/import/uImportStructDef.h"
#include "platform/StringList.h"

class TQoProvider;

// The differences of one compared definition.
struct TStructDiff {
    std::string Transid;  // the definition's name
    std::string SType;    // its kind ("TStruct" for a form)
    // Change lines ("Kind=" + arguments joined by "<<<>>>"), in the order their steps ran.
    platform::TStringList LogSQLScript;
};

// The arguments of one change line, split as the replay applies them.
struct TChangeLineParts {
    std::string table, field, dtype, rest;  // rest: the constraint, column or statement text
    int width = 0, dec = 0;
};

// Splits the value of a change line of `Kind`. False for a kind the replay does not know (letter case
// counts); raises platform::EConvertError when the width or decimals of a five-part line is not an integer.
bool SplitChangeLine(const std::string& Kind, const std::string& Value, TChangeLineParts& parts);

class TImportDiff {
public:
    explicit TImportDiff(TQoProvider* PQopro);
    ~TImportDiff();
    TImportDiff(const TImportDiff&) = delete;
    TImportDiff& operator=(const TImportDiff&) = delete;

    TQoProvider* Qopro = nullptr;  // not owned
    std::vector<std::unique_ptr<TStructDiff>> StructDiffList;
    TOnWriteLog WriteLog;  // import log; unset: the error log

    // Applies the change lines of every difference record of definition Transid (any letter case) and
    // kind SType (exact), in list order. A line that fails writes one import-log line and the next runs.
    void RunLogSQLScript(const std::string& Transid, const std::string& SType);
    // Applies one change line; raises when its provider operation fails or its numbers are not integers.
    void RunLogSQLLine(const std::string& Kind, const std::string& Value);

private:
    void ImportLog(const std::string& line) const;
};
