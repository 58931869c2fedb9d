#include "definitions/DesignerRowCopy.h"

#include <exception>

#include "data/uDBManager.h"
#include "definitions/IviewDesignerRows.h"
#include "definitions/uAutoPageCreate.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace rowcopy {

namespace {

bool IsNumber(TFieldType t) {
    using TF = TFieldType;
    for (TF n : {TF::ftSmallint, TF::ftInteger, TF::ftWord, TF::ftFloat, TF::ftCurrency, TF::ftBCD,
                 TF::ftLargeint, TF::ftFMTBcd, TF::ftAutoInc})
        if (t == n) return true;
    return false;
}

}  // namespace

void SubmitCopied(TXDS& from, TXDS& to, const char* columns) {
    for (const std::string& spec : SplitString(columns, " ")) {
        if (spec.empty()) continue;
        const size_t colon = spec.find(':');
        const std::string name = spec.substr(0, colon);
        const TXField& f = from.fieldbyname(name);
        const bool number = colon != std::string::npos || (f.AsString().empty() && IsNumber(f.DataType));
        to.Submit(name, f.AsString(), number ? "n" : "c");
    }
}

void SubmitStamp(TDBManager& dbm, TXDS& out, bool sourceid) {
    const std::string now = DateTimeToStr(dbm.GetServerDateTime());
    out.Submit("username", dbm.gf->username, "c");
    out.Submit("createdby", dbm.gf->username, "c");
    out.Submit("createdon", now, "d");
    out.Submit("modifiedon", now, "d");
    out.Submit("cancel", "F", "c");
    out.Submit("app_level", "1", "n");
    out.Submit("app_desc", "1", "n");
    if (sourceid) out.Submit("sourceid", "0", "n");
}

std::string FreshId(TDBManager& dbm) {
    return FormatFloat("0", dbm.Gen_id(dbm.Connection));
}

std::string SourceRows(const TQoProvider& qop, const std::string& table, const std::string& column,
                       const std::string& oldName, const std::string& more) {
    return "select * from " + table + " where " + qop.dbm->gf->SQLLower + "(" + column +
           ") = " + QuotedStr(LowerCase(oldName)) + more;
}

void Run(TQoProvider& qop, TXDS& writer, TXDS& reader, const CopyStep& step) {
    const std::string errorText = std::string("Error in ") + step.name + " - ";
    try {
        reader.close();
        reader.setbuffered(true);
        reader.CDS->SetCommandText(step.select);
        reader.open();
        for (; !reader.eof(); reader.next()) {
            writer.close();
            SubmitCopied(reader, writer, step.copied);
            const std::string key = step.write(reader, writer);
            writer.AddOrEdit(step.table, key);
            if (step.after) step.after(reader);
            if (step.firstOnly) break;
        }
    } catch (const std::exception& e) {
        // A row that failed before its write leaves no values behind for the next copy.
        writer.ClearEdit();
        ivrows::CloseQuietly(&writer);
        ivrows::CloseQuietly(&reader);
        defsql::Trace(qop, errorText + e.what());
        throw Exception(errorText + e.what());
    }
    ivrows::CloseQuietly(&writer);
    ivrows::CloseQuietly(&reader);
}

}  // namespace rowcopy
