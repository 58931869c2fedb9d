// The search operations of the form service: a select field's pick list searched for a value (and its
// auto-complete twin), and a form's saved records searched with its stored search definition, page by
// page. None of them writes to the database; a user barred from the form reads nothing.
#include "services/uKMVTStructObj.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "dataexchange/uSearchVal.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "services/DatasetText.h"
#include "services/MaskSecrets.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uValidate.h"

using namespace platform;

// Answers searches by running each operation's body as a lambda inside RunFrame, with the parsed
// request taken from XMLDoc. The pick list path binds the form, looks up the requested field and
// hands its QSelect query to SearchPickListToJSON, so it returns JSON. The saved record path
// builds its own SQL through TSearchVal and returns the request XML with a response element added.
// Both paths set the shared dbCall member before using the form's structure, and both call
// ReadPaging before running their query, because the paging state lives in the shared dbm->gf
// object.
std::string TKMVTStructObj::SearchFieldPickList(TKMVTStructOp operation, const std::string& s,
                                                const std::string& sxml) {
    const bool autoComplete = operation == TKMVTStructOp::AutoGetSearchResult;
    // Set ahead of RunFrame, so the flag is already on when the frame starts, not just when the
    // body runs.
    if (autoComplete) FastDataFlag = true;
    return RunFrame(Operation(operation), s, [&]() -> std::string {
        TGeneralFunctions& g = *dbm->gf;
        if (autoComplete) g.DisplayTotRows = false;
        ReadPaging(false);
        const TXMLNode root = XMLDoc.DocumentElement();
        const std::string cond = LowerCase(Trim(root.Attribute("cond")));
        BindForFillGrid(s, sxml, true);
        dbCall->Validate->Loading = true;
        const std::string field = Trim(root.Attribute("field"));
        fld = dbCall->Struct->GetField(field);
        // The check must come before the return below, which dereferences fld to reach its query.
        if (!fld) throw Exception("Field " + field + " is not a field of the form");
        return SearchPickListToJSON(fld, "", root.Attribute("value"), cond, fld->QSelect.get());
    });
}

std::string TKMVTStructObj::GetSearchResult(const std::string& s, const std::string& sxml) {
    return SearchFieldPickList(TKMVTStructOp::GetSearchResult, s, sxml);
}

std::string TKMVTStructObj::AutoGetSearchResult(const std::string& s, const std::string& sxml) {
    return SearchFieldPickList(TKMVTStructOp::AutoGetSearchResult, s, sxml);
}

std::string TKMVTStructObj::GetSearchVal(const std::string& s, const std::string& sxml) {
    return RunFrame(Operation(TKMVTStructOp::GetSearchVal), s, [&]() -> std::string {
        Trace("Received XML : " + MaskSecrets(s));
        TXMLNode root = XMLDoc.DocumentElement();
        const std::string transid = root.Attribute("transid");
        KMVDataObj->CreateAndSetDbCall(transid, sxml, nullptr);
        dbCall = KMVDataObj->DbCall.get();
        // Access is settled before the search definition is read or any SQL is built; an answer of
        // "n" leaves through the exception.
        tcstr = KMVDataObj->CheckForAccess(transid);
        if (tcstr == "n") throw Exception("User does not have access to this structure...");
        KMVDataObj->CreateActionObj(transid, "tstructs");
        TStructDef& def = *dbCall->Struct;
        TSearchVal search;
        search.Qop = QoProvider;
        search.sdef = &def;
        search.sflds = root.GetOrAddChild("fields").Text();
        search.srchfld = root.GetOrAddChild("searchfor").Text();
        search.sval = root.GetOrAddChild("value").Text();
        // Forms that have a viewfilter field get it refreshed before GetSQL builds the statement.
        if (def.GetField("viewfilter")) dbCall->Validate->RefreshField(def.GetField("viewfilter"), 1, false);
        search.Parser = dbCall->Parser.get();
        search.TransCondition.clear();
        Trace("Fields " + search.sflds);
        Trace("Search Field " + search.srchfld);
        Trace("Search Value " + search.sval);
        Trace("Search transcondition ");
        std::string sql = search.GetSQL();
        Trace("SQL  :" + sql);
        ReadPaging(false);
        TGeneralFunctions& g = *dbm->gf;
        std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
        q->setbuffered(true);
        // The count runs for page 1 only. A recno of "42" gives a total of 42, while blank or
        // non-numeric text gives 0. The dataset is closed afterwards because the row query reuses
        // it.
        if (g.pagination_pageno == 1) {
            SetDatasetCommandText(*q, dbm->ChangeSqlForPagination(sql, true));
            AssignParams(*q);
            q->open();
            g.pagination_totalrows = StrToIntDef(Trim(q->fieldbyname("recno").AsString()), 0);
            q->close();
        }
        TXMLNode response;
        // Zero means no matches only on page 1, where the count has just run. On page 3 a total of
        // 0 merely means none is known, so the rows are still fetched.
        if (g.pagination_totalrows == 0 && g.pagination_pageno == 1) {
            response = root.AddChild("response");
            response.SetAttribute("totalrows", "0");
        } else {
            // The count above needs the unpaged statement, so sql is overwritten only here.
            sql = dbm->ChangeSqlForPagination(sql, false);
            Trace("Sql after pagination change  :" + sql);
            SetDatasetCommandText(*q, sql);
            AssignParams(*q);
            q->open();
            response = root.AddChild("response");
            // With no known total the attribute is left out, so a later page does not report 0
            // beside real rows.
            if (g.pagination_totalrows > 0)
                response.SetAttribute("totalrows", IntToStr(g.pagination_totalrows));
            SearchRowsToXML(*q, response);
            q->close();
        }
        Trace("Freeing search obj");
        Trace("Freeing xds obj");
        // The response hangs under the request's own root, so the returned text repeats the
        // request's content and is masked as a whole.
        return MaskSecrets(Trim(root.Xml()));
    });
}
