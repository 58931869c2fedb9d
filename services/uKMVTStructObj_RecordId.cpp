// The record id lookup of the form service: the id of a saved record of a form found from the values of
// one or more key columns. Key names must be identifiers; key values are bound parameters, date keys
// read in the session's format and written through the session's date expression.
#include "services/uKMVTStructObj.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "services/DatasetText.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"

using namespace platform;

// Looks up a stored record's id by the column values a request names, and answers 0 when no row
// matches. The user's access letter is checked first, then each child of the "values" node becomes
// one equality test, with its text bound as a parameter or, for a date field, turned into a date
// expression. The first row of the query supplies the id, so keys shared by several records give
// whichever row the database returns first. The answer also replaces XMLDoc before it is returned.
std::string TKMVTStructObj::GetRecordId(const std::string& xml) {
    return RunFrame(Operation(TKMVTStructOp::GetRecordId), xml, [&]() -> std::string {
        Trace("Reading parameter");
        const TXMLNode root = XMLDoc.DocumentElement();
        const std::string transid = root.Attribute("transid");
        KMVDataObj->CreateAndSetDbCall(transid, "", nullptr);
        dbCall = KMVDataObj->DbCall.get();
        tcstr = KMVDataObj->CheckForAccess(transid);
        // Only the letter "n" stops the call; any other letter, an empty one included, goes on to
        // the lookup.
        if (tcstr == "n") throw Exception("User does not have access to this structure...");
        TStructDef& def = *dbCall->Struct;
        TGeneralFunctions& g = *dbm->gf;
        const std::string kind = LowerCase(dbm->Connection ? dbm->Connection->DbType : std::string());
        std::string conditions;
        std::vector<std::string> values;
        for (const TXMLNode& key : root.FindNode("values").ChildElements()) {
            const std::string name = key.NodeName();
            // A column name cannot be a bound parameter and is joined into the SQL text, so a name
            // that is not an identifier ends the call here.
            if (!IsValidIdent(name)) throw Exception("Key name " + name + " is not a column name");
            const std::string text = key.Text();
            const pFld f = def.GetField(name);
            std::string literal;
            if (f && f->DataType == "d") {
                const std::string date = g.ConvertToDBDateTime(kind, StrToDateTime(text, g.ShortDateFormat));
                literal = StringReplace(g.DbDateString, ":value", date, rfReplaceAll);
            } else {
                // The number counts bound values, not keys: a text key, a date key and a text key
                // give :k0, a date expression and :k1. That keeps each number equal to the index
                // given to AssignParam below.
                literal = ":k" + IntToStr(static_cast<int>(values.size()));
                values.push_back(text);
            }
            conditions += " and " + name + "=" + literal;
        }
        const std::string table = def.PrimaryTable;
        const std::string schema = def.SchemaName;
        if (!IsValidIdent(table) || (!schema.empty() && !IsValidIdent(schema)))
            throw Exception("Table " + table + " is not a table name");
        const std::string idColumn = LowerCase(table) + "id";
        // Each condition begins with " and ", five characters, so substr(5) turns " and code=:k0"
        // into "code=:k0".
        const std::string sql = "select " + idColumn + " from " + (schema.empty() ? "" : schema + ".") +
                                table + " where " + conditions.substr(5);
        std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
        q->setbuffered(true);
        SetDatasetCommandText(*q, sql);
        for (size_t i = 0; i < values.size(); ++i) q->AssignParam(static_cast<int32_t>(i), values[i], "c");
        q->open();
        std::string answer = "<root><recordid>0</recordid></root>";
        if (!q->isempty()) {
            q->first();
            TXField* id = q->findfield(idColumn);
            // The second try covers a dataset that reports the column with the table part in upper
            // case: for table orders, first "ordersid", then "ORDERSid".
            if (!id) id = q->findfield(UpperCase(table) + "id");
            if (!id) throw Exception("The record id column " + idColumn + " was not found");
            answer = "<root><recordid>" + id->AsString() + "</recordid></root>";
        }
        q->close();
        Trace("Get recordid called : " + answer);
        XMLDoc = LoadXMLDoc(answer);
        return answer;
    });
}
