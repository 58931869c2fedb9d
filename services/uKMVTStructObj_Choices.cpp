// The field choices operation of the form service: the rows of a select field's choice query narrowed to
// the rows whose display column matches the client's search text, a page at a time, as XML; and the
// pick-list query of a field (its dynamic-filter markers replaced by conditions) that the searches share.
//
// The search text is always a bound parameter (qop_dynamicfilter, and qop_dynamicfilter2 for the upper
// bound of "between"); the table and column searched are checked to be identifiers.
#include "services/uKMVTStructObj.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "services/ChoiceSql.h"
#include "services/DatasetText.h"
#include "services/MaskSecrets.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uValidate.h"

using namespace platform;

// Answers a choice search in two stages: GetFieldChoices reads the paging, binds the form and
// marks the validator as loading, then FieldChoicesAnswer opens the field's QSelect dataset and
// writes the rows into the request document, which becomes the answer. A source with a checked
// column gets a condition added to its query text and is paged; a source of "dual" runs as it
// stands; anything else goes through GetPickListSQLResult and ApplyDynamicFilter. Search values
// travel as parser variables, so they must be registered before a query is opened. Page number,
// page size and total rows live in the shared TGeneralFunctions object, outside any one method.
void TKMVTStructObj::ReadPaging(bool emptyPageSizeKept) {
    TGeneralFunctions& g = *dbm->gf;
    const TXMLNode root = XMLDoc.DocumentElement();
    // Reset first, so a request without pageno does not inherit the number of an earlier call. The
    // page size has no such reset: without the attribute it keeps its former value.
    g.pagination_pageno = 0;
    if (root.HasAttribute("pageno")) g.pagination_pageno = StrToInt(root.Attribute("pageno"));
    if (root.HasAttribute("pagesize") && !(emptyPageSizeKept && root.Attribute("pagesize").empty()))
        g.pagination_pagesize = StrToInt(root.Attribute("pagesize"));
}

// Turns the markers of a pick-list query into conditions and registers the search text they refer
// to. column counts from 1 and picks one comma-separated part of a pick-field entry: with column 2
// and the entry "a.code,a.name", the marker searches a.name.
std::string TKMVTStructObj::ApplyDynamicFilter(const std::string& sql, const std::string& value,
                                               const TStringList& pickfields, int column,
                                               const std::string& cond, const std::string& value1) {
    // Text without a marker is returned before anything is registered, so the parser's variables
    // stay as they were.
    if (LowerCase(sql).find("dynamicfilter") == std::string::npos) return sql;
    TGeneralFunctions& g = *dbm->gf;
    const choicesql::TCondKind kind = choicesql::ClassifyCond(cond, true);
    std::string v = LowerCase(value);
    // Without a condition, and with FastDataFlag off, the pick-list mode shapes the pattern: "ab"
    // is bound as "ab%" in plmStartwith and as "%ab%" in the other modes.
    if (!FastDataFlag && cond.empty())
        v = g.PickListMode == plmStartwith ? choicesql::LikeEscaped(value) + "%"
                                           : "%" + choicesql::LikeEscaped(value) + "%";
    else if (kind == choicesql::TCondKind::Like)
        v = choicesql::LikePattern(cond, v);
    else if (cond == "like")
        v = choicesql::LikeEscaped(v);
    TSorvoEVAL& parser = *dbCall->Parser;
    parser.RegisterVar("qop_dynamicfilter", "c", v);
    // The second variable is registered for "between" alone; the other conditions refer to one
    // value.
    if (kind == choicesql::TCondKind::Between)
        parser.RegisterVar("qop_dynamicfilter2", "c", LowerCase(value1));
    const std::string L = g.SQLLower.empty() ? std::string("lower") : g.SQLLower;
    return choicesql::ReplaceDynamicFilterMarkers(sql, [&](int number, const std::string&) {
        // Markers are numbered from 1, so a number equal to the count is still valid: with two
        // pick fields, marker 2 reads entry 1 of the list and marker 3 throws.
        if (number > pickfields.Count())
            throw Exception("No pick fields for dynamic filter " + IntToStr(number));
        return choicesql::DynamicFilterCondition(L, Trim(g.GetNthString(pickfields[number - 1], column, ',')),
                                                 kind, cond);
    });
}

// Leaves f->QSelect open for the caller to read. QueryOpen is given the pointer itself, so callers
// must take f->QSelect again afterwards instead of keeping an earlier reference.
void TKMVTStructObj::GetPickListSQLResult(TFld* f, const std::string& sqlfield, const std::string& value,
                                          const std::string& cond, const std::string& value1) {
    Trace("Geting PickList SQL result");
    // Column 1 is the fallback when sqlfield is blank or matches no caption; a match on the third
    // caption gives column 3.
    int column = 1;
    if (!Trim(sqlfield).empty() && f->pickcaptions)
        for (int i = 0; i < f->pickcaptions->Count(); ++i)
            if (LowerCase(Trim((*f->pickcaptions)[i])) == LowerCase(sqlfield)) {
                column = i + 1;
                break;
            }
    if (f->QSelect) f->QSelect->close();
    std::string sql = f->SQL ? f->SQL->Text() : std::string();
    // A query with markers but no pick fields keeps its text, since there is no column to build a
    // condition from.
    if (LowerCase(sql).find("dynamicfilter") != std::string::npos && f->pickfields &&
        f->pickfields->Count() > 0)
        sql = ApplyDynamicFilter(sql, value, *f->pickfields, column, cond, value1);
    SetDatasetCommandText(*f->QSelect, sql);
    TValidate& v = *dbCall->Validate;
    // Emptied for a field without dynamic parameters, so the text of a field opened earlier is not
    // left in the validator.
    v.DynamicSQL = f->DynamicParams ? sql : std::string();
    if (FastDataFlag) v.NonDynamicFilterSQL = false;
    v.QueryOpen(f->QSelect, 1, "0", value);
    Trace("Geting PickList SQL result over");
}

std::string TKMVTStructObj::GetFieldChoices(const std::string& s, const std::string& sxml) {
    return RunFrame(Operation(TKMVTStructOp::GetFieldChoices), s, [&]() -> std::string {
        ReadPaging(false);
        BindForFillGrid(s, sxml, false);
        dbCall->Validate->Loading = true;
        return FieldChoicesAnswer();
    });
}

// The request root receives the response node and the attributes idcol and map. A field without a
// QSelect dataset gets no response node and an empty map.
std::string TKMVTStructObj::FieldChoicesAnswer() {
    TGeneralFunctions& g = *dbm->gf;
    TXMLNode root = XMLDoc.DocumentElement();
    const std::string field = Trim(root.Attribute("field"));
    const std::string sqlfield = Trim(root.Attribute("sqlfield"));
    const std::string value = root.Attribute("value");
    const std::string cond = LowerCase(Trim(root.Attribute("cond")));
    const std::string value1 = root.Attribute("value1");
    const choicesql::TCondKind kind = choicesql::ClassifyCond(cond, true);
    TStructDef& def = *dbCall->Struct;
    fld = def.GetField(field);
    if (!fld) throw Exception("Field " + field + " is not a field of the form");
    const TXMLNode definitionRoot = def.XML().DocumentElement();
    // The field's definition node may be absent; both later uses, the column map and the
    // dependency list, then work from an empty node.
    const TXMLNode own = definitionRoot ? definitionRoot.FindNode(fld->FieldName) : TXMLNode();

    TXMLNode response;
    if (fld->QSelect) {
        TXDS& q = *fld->QSelect;
        std::string sql = DatasetCommandText(q);
        // Kept from before any rewriting, because the unfiltered fallback below runs this text as
        // well.
        const std::string original = sql;
        Trace("Sql Text : " + sql);
        const choicesql::TSource src = choicesql::AnalyseSource(
            sql, fld->SourceField, fld->Sourcetable, [this](const std::string& line) { Trace(line); });
        Trace("Source Table : " + src.table);
        // Closes before the text changes and assigns parameters before opening; a parameter that
        // cannot be assigned ends the call instead of running the query.
        auto run = [&](const std::string& text) {
            q.close();
            SetDatasetCommandText(q, text);
            if (!AssignParams(q)) throw Exception("Please provide all required information");
            q.open();
        };
        // Stays empty unless table and field are both known, the table is not dual and
        // CheckedColumn accepts the name. An empty column is what selects the later branches.
        std::string column;
        if (!src.table.empty() && !src.field.empty() && src.table != "dual") {
            try {
                column = choicesql::CheckedColumn(src.table + "." + src.field);
            } catch (const Exception& e) {
                // A source that the query text does not give as names is searched as a pick list.
                Trace(e.what());
            }
        }
        bool rows = true;
        if (!column.empty()) {
            TSorvoEVAL& parser = *dbCall->Parser;
            const std::string lowered = "lower(" + column + ")";
            std::string C;
            if (kind == choicesql::TCondKind::Like) {
                parser.RegisterVar("qop_dynamicfilter", "c", choicesql::LikePattern(cond, LowerCase(value)));
                C = lowered + " like :qop_dynamicfilter" + choicesql::kLikeEscape + " and ";
            } else if (kind == choicesql::TCondKind::Between) {
                parser.RegisterVar("qop_dynamicfilter", "c", LowerCase(value));
                parser.RegisterVar("qop_dynamicfilter2", "c", LowerCase(value1));
                C = lowered + " between :qop_dynamicfilter and :qop_dynamicfilter2 and ";
            } else {
                // Here the condition itself is the operator: with "=" on t.name, C becomes
                // "lower(t.name) = :qop_dynamicfilter and ". The trailing "and" lets it stand in
                // front of further conditions.
                const std::string v = LowerCase(value);
                parser.RegisterVar("qop_dynamicfilter", "c", cond == "like" ? choicesql::LikeEscaped(v) : v);
                C = lowered + " " + cond + " :qop_dynamicfilter" +
                    (cond == "like" ? choicesql::kLikeEscape : "") + " and ";
            }
            Trace("Changing SQL Text");
            sql = ChangeWhereCondition(sql, C);
            Trace("Changed Sql Text : " + sql);
            bool countFailed = false;
            // Rows are counted for page 1 only; other pages rely on the total as it stands.
            if (g.pagination_pageno == 1) {
                q.close();
                SetDatasetCommandText(q, dbm->ChangeSqlForPagination(sql, true));
                if (!AssignParams(q)) throw Exception("Please provide all required information");
                try {
                    q.open();
                    // A count that is not a number is read as 0, which leads to the unfiltered
                    // fallback.
                    g.pagination_totalrows = StrToIntDef(Trim(q.fieldbyname("recno").AsString()), 0);
                    q.close();
                } catch (const std::exception& e) {
                    // Remembered instead of rethrown: if the total is 0 as well, the answer is an
                    // empty response, not the unfiltered list.
                    countFailed = true;
                    Trace(std::string("Count failed : ") + e.what());
                    q.close();
                }
            }
            // False only when page 1 has a total of 0. For page 3 the page number alone is enough.
            if (g.pagination_totalrows != 0 || g.pagination_pageno != 1) {
                sql = dbm->ChangeSqlForPagination(sql, false);
                Trace("Sql after pagination change  :" + sql);
                run(sql);
                response = root.AddChild("response");
                if (g.pagination_totalrows >= 0)
                    response.SetAttribute("totalrows", IntToStr(g.pagination_totalrows));
            } else if (countFailed) {
                response = root.AddChild("response");
                response.SetAttribute("totalrows", "0");
                rows = false;
            } else {
                // Nothing matched on page 1, so the whole unfiltered list is offered; it runs
                // without paging, hence a pagesize of "0" and the dataset's own record count.
                run(original);
                root.SetAttribute("pagesize", "0");
                response = root.AddChild("response");
                response.SetAttribute("totalrows", IntToStr(DatasetRecordCount(q)));
            }
        } else if (src.table == "dual") {
            // A query on dual has no table column to narrow, so it runs unchanged and unpaged.
            run(sql);
            root.SetAttribute("pagesize", "0");
            response = root.AddChild("response");
            response.SetAttribute("totalrows", IntToStr(DatasetRecordCount(q)));
        } else {
            GetPickListSQLResult(fld, sqlfield, value, cond, value1);
            response = root.AddChild("response");
            if (g.pagination_totalrows >= 0)
                response.SetAttribute("totalrows", IntToStr(g.pagination_totalrows));
        }
        std::string colMap;
        const TXMLNode a7 = own ? own.FindNode(formcode::kFieldDetails) : TXMLNode();
        if (a7 && !a7.ChildElements().empty()) {
            const TXMLNode a26 = a7.FindNode(formcode::kDetailsSource);
            const std::string stype = a26 ? LowerCase(a26.Attribute("stype")) : std::string();
            if (stype == "tstruct" || stype == "sql") {
                colMap = a26.Text();
                response.SetAttribute("colmap", colMap);
            }
        }
        TXDS& shown = *fld->QSelect;  // the pick-list open may have made a new dataset
        // After a failed count the dataset is closed, so there is nothing for the writers to read.
        if (rows) {
            if (LowerCase(root.Attribute("sqlcolumn")) == "true")
                ChoicesToXML(shown, response, colMap);
            else
                ChoicesWithSqlColumnsToXML(shown, response, src.dynamicFilter, colMap);
        }
        shown.close();
        // The field's query keeps its own text for whatever else the call does with it.
        SetDatasetCommandText(shown, original);
        root.SetAttribute("idcol", fld->SourceKey ? "yes" : "");
    }
    // Pairs of source and field name for the dependants; names that are not fields of the form are
    // skipped. Fields code and city with sources ccode and cname give "ccode=code,cname=city".
    std::string map;
    if (fld->QSelect)
        for (const std::string& name :
             choicesql::DependentFieldNames(own ? own.FindNode(formcode::kFieldDependencies) : TXMLNode())) {
            const pFld d = def.GetField(name);
            if (!d) continue;
            map += (map.empty() ? "" : ",") + d->SourceField + "=" + d->FieldName;
        }
    root.SetAttribute("map", map);
    // Drops the request's own children and stops at the new response node, so that it survives.
    for (const TXMLNode& child : root.ChildElements()) {
        if (child.NodeName() == "response") break;
        root.RemoveChild(child);
    }
    // The root still carries the attributes the client sent, so the text is masked before it
    // leaves.
    return MaskSecrets(Trim(root.Xml()));
}
