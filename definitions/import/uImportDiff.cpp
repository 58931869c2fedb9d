// The import engine: the replay of the change lists of compared definitions.
#include "definitions/import/uImportDiff.h"

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const std::string kSep = kChangeLineSeparator;

// The text before the first separator of `rest` (all of it without one); `rest` keeps what follows.
std::string TakePart(std::string& rest) {
    const size_t at = rest.find(kSep);
    std::string part = rest.substr(0, at);
    rest = at == std::string::npos ? std::string() : rest.substr(at + kSep.size());
    return part;
}

}  // namespace

bool SplitChangeLine(const std::string& Kind, const std::string& Value, TChangeLineParts& parts) {
    parts = TChangeLineParts();
    if (Kind == "CreateField" || Kind == "EditField") {
        std::string rest = Value;
        parts.table = TakePart(rest);
        parts.field = TakePart(rest);
        parts.dtype = TakePart(rest);
        parts.width = StrToInt(TakePart(rest));
        parts.dec = StrToInt(rest);
        return true;
    }
    if (Kind == "DeleteFields" || Kind == "AddConstraint" || Kind == "CreateTable") {
        std::string rest = Value;
        parts.table = TakePart(rest);
        parts.rest = rest;
        return true;
    }
    if (Kind == "DropTable") {
        parts.table = Value;
        return true;
    }
    if (Kind == "Query") {
        parts.rest = Value;
        return true;
    }
    return false;
}

TImportDiff::TImportDiff(TQoProvider* PQopro) : Qopro(PQopro) {}

TImportDiff::~TImportDiff() = default;

void TImportDiff::ImportLog(const std::string& line) const {
    if (WriteLog) {
        WriteLog(line);
        return;
    }
    if (Qopro && Qopro->dbm && Qopro->dbm->gf && Qopro->dbm->gf->DoDebug) Qopro->dbm->gf->DoDebug->Log(line);
}

void TImportDiff::RunLogSQLLine(const std::string& Kind, const std::string& Value) {
    TChangeLineParts p;
    if (!SplitChangeLine(Kind, Value, p)) return;
    Qopro->ErrorStr.clear();
    if (Kind == "CreateField") {
        Qopro->CreateField(p.table, p.field, p.dtype, p.width, p.dec);
    } else if (Kind == "EditField") {
        // A refusal (the column must be empty to be narrowed or retyped) is the provider's answer.
        Qopro->EditField(p.table, p.field, p.dtype, p.width, p.dec);
        Qopro->ErrorStr.clear();
    } else if (Kind == "DeleteFields") {
        Qopro->Deletefields(p.table, p.rest);
    } else if (Kind == "AddConstraint") {
        Qopro->AddConstraint(p.table, p.rest);
    } else if (Kind == "CreateTable") {
        Qopro->CreateTable(p.table, p.rest);
    } else if (Kind == "DropTable") {
        Qopro->DropTable(p.table);
    } else {
        Qopro->ExecSQL(p.rest, "", "", false);
    }
    if (!Qopro->ErrorStr.empty()) throw Exception(Qopro->ErrorStr);
}

void TImportDiff::RunLogSQLScript(const std::string& Transid, const std::string& SType) {
    for (const auto& diff : StructDiffList) {
        if (!SameText(diff->Transid, Transid) || diff->SType != SType) continue;
        const TStringList& lines = diff->LogSQLScript;
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string& line = lines[i];
            const size_t eq = line.find('=');
            const std::string kind = eq == std::string::npos ? line : line.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            try {
                RunLogSQLLine(kind, value);
            } catch (const std::exception& e) {
                ImportLog("Change of " + diff->Transid + " not applied: " + line + " - " + e.what());
            }
        }
    }
}
