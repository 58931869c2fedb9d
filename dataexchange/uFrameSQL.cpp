/*
 * Builds a form's select statement from its field definitions. FrameSQL, FrameListSQL and
 * FrameSelectSQL each open a TBuild with the primary table as a1 and pass it to GetSQL, which adds
 * columns, joins, conditions and search pairs in that order. The order matters, because conditions
 * and searches refer to aliases that the joins have created. FrameSQL, and FrameListSQL when it
 * has a parser, then replace the {name} and (:name) markers with variable values.
 * GetConditionString stands apart and turns user-entered condition entries into text. The settings
 * are public fields, to be set before building.
 */
#include "dataexchange/uFrameSQL.h"

#include "data/uDBManager.h"
#include "dataexchange/SqlValues.h"
#include "foundation/DbKinds.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uEvaluatorSeam.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using dataexchange::AsSqlLiteral;
using dataexchange::IsSqlNumber;

namespace {

const char* const kNumericSearchError = "Incorrect numeric value has been entered for search value.";
const char* const kDateSearchError = "Incorrect date value has been entered for search value.";
const char* const kConditionFieldError = "Incorrect field name has been entered for search field.";

int IndexOfText(const std::vector<std::string>& list, const std::string& s) {
    for (size_t i = 0; i < list.size(); ++i)
        if (SameText(list[i], s)) return static_cast<int>(i);
    return -1;
}

// This is what a search with a blank value looks like: FrameSQL wraps an empty text as '%%'.
// GetSQL then lets null columns through too, which a plain like would leave out.
bool IsQuotedAnyText(const std::string& v) {
    const std::string t = Trim(v);
    return t == "'%%'" || t == "N'%%'";
}

// Items of a "~~"-separated text; an empty text gives no items.
std::vector<std::string> SplitPairs(const std::string& s) {
    if (s.empty()) return {};
    return SplitString(s, "~~");
}

// A missing item reads as empty, so a short value list or condition entry never runs past the end.
std::string Item(const std::vector<std::string>& items, size_t i) {
    return i < items.size() ? items[i] : "";
}

}  // namespace

TFrameSQL::TFrameSQL(TStructDef& structdef, TStringList* ViewFlds, const std::string& SearchFld,
                     const std::string& SearchVal)
    : SearchField(SearchFld),
      SearchValue(SearchVal),
      ViewFields(ViewFlds),
      sdef(&structdef),
      Qop(structdef.qoprovider) {
    TempSearchVal = SearchVal;
    // A value with a percent sign is taken to be wrapped as '%...%', so two characters go from
    // each end: "'%abc%'" leaves "abc", and the bare "'%%'" leaves nothing.
    if (ContainsStr(SearchVal, "%"))
        TempSearchVal = SearchVal.size() > 4 ? SearchVal.substr(2, SearchVal.size() - 4) : "";
    SchemaName = sdef->SchemaName;
    Trace("SchemaName : " + SchemaName);
    // From here on SchemaName is either empty or ends in a dot, so it can be put straight before a
    // table name.
    if (!SchemaName.empty()) SchemaName += ".";
}

// Nothing is checked on the way, so Qop, its dbm and gf must be set before a build. Trace and
// LogError test the chain first and stay silent when a part is absent.
TGeneralFunctions& TFrameSQL::G() const {
    return *Qop->dbm->gf;
}

void TFrameSQL::Trace(const std::string& s) const {
    if (Qop && Qop->dbm && Qop->dbm->gf && G().DoDebug && G().DoDebug->Msg) G().DoDebug->Msg(s);
}

void TFrameSQL::LogError(const std::string& routine, const std::string& message) const {
    if (Qop && Qop->dbm && Qop->dbm->gf && G().DoDebug)
        G().DoDebug->Log(G().Qop_logstr + "\\uFrameSQL\\" + routine + " - " + message);
}

std::string TFrameSQL::DbKind() const {
    return Qop && Qop->dbm && Qop->dbm->Connection ? Qop->dbm->Connection->DbType : "";
}

// MariaDB joins as MySQL does: the where-clause form has no outer-join marker for it, and records without
// a detail row would drop out of the list.
bool TFrameSQL::AnsiJoins() const {
    // Either the connection or the remote database type is enough to select the join form.
    for (const std::string& k : {DbKind(), G().remotedbType})
        if (k == "ms sql" || k == "postgre" || IsMySqlDialect(k)) return true;
    return false;
}

bool TFrameSQL::Oracle() const {
    return DbKind() == "oracle" || G().remotedbType == "oracle";
}

pFld TFrameSQL::GetFld(const std::string& f) const {
    // Matches the caption or the field name without regard to case, the first in definition order
    // winning. Fields without a table are passed over, as no column could be selected for them.
    for (const auto& p : sdef->flds)
        if ((SameText(p->Caption, f) || SameText(p->FieldName, f)) && !p->Tablename.empty()) return p.get();
    return nullptr;
}

TFrameSQL::TBuild TFrameSQL::StartBuild(const std::string& select) {
    TBuild b;
    b.select = select;
    const std::string& pt = sdef->PrimaryTable;
    // The filter on the form's transid goes in just when the primary table has such a column;
    // otherwise the where text starts empty, and later steps must write the " where " themselves.
    if (Qop->FieldFound("transid", pt)) b.where = " where a1.transid=" + QuotedStr(sdef->Transid);
    b.from = " from " + SchemaName + pt + " a1";
    b.tables.push_back(SchemaName + pt);
    b.aliases.emplace_back(SchemaName + pt + ".", "a1.");
    return b;
}

std::string TFrameSQL::FrameSQL() {
    const std::string& pt = sdef->PrimaryTable;
    std::string select = "select a1." + pt + "id";
    if (ForListView) {
        select = "select a1." + pt + "id recordid";
        const size_t eq = SearchCondition.find('=');
        std::string v = eq == std::string::npos ? "" : Trim(SearchCondition.substr(eq + 1));
        // The search text is what follows the first equals sign, less its enclosing quotes: "name
        // = 'abc'" gives "abc", and SearchValue becomes "'%abc%'". Without an equals sign the
        // result is the blank search "'%%'".
        TempSearchVal = v.size() >= 2 ? v.substr(1, v.size() - 2) : "";
        SearchValue = QuotedStr("%" + TempSearchVal + "%");
    }
    TBuild b = StartBuild(select);
    TStringList none;
    // Without a caller's list the changes below go to a local one, and GetSQL, which reads
    // ViewFields, adds no columns. With one, the caller's own list is altered.
    TStringList& vf = ViewFields ? *ViewFields : none;
    // Fields that the conditions name are shown as well.
    for (const std::string* cond : {&SearchCondition, &TransCondition}) {
        if (Trim(*cond).empty()) continue;
        for (const auto& p : sdef->flds) {
            const TFld& f = *p;
            if (f.hidden || f.Tablename.empty()) continue;
            // At this point b.tables holds just the primary table, so this finds fields whose
            // table still has to be joined. Showing such a field brings in the join, without which
            // the condition would name a table absent from the from clause.
            const bool named =
                (IndexOfText(b.tables, SchemaName + f.Tablename) < 0 &&
                 ContainsStr(*cond, SchemaName + f.Tablename + "." + f.FieldName)) ||
                (f.SourceKey && !f.SourceField.empty() && IndexOfText(b.tables, f.Sourcetable) < 0 &&
                 ContainsStr(*cond, f.Sourcetable + "." + f.FieldName));
            if (named && vf.IndexOf(f.DispName) < 0) vf.Add(f.DispName);
        }
    }
    // The list again, in definition order.
    TStringList old;
    // Rebuilding from a copy also removes duplicates, password fields and names the form does not
    // define.
    old.Assign(vf);
    vf.Clear();
    for (const auto& p : sdef->flds) {
        const TFld& f = *p;
        if ((old.IndexOf(f.DispName) >= 0 || old.IndexOf(f.FieldName) >= 0) && !f.Tablename.empty() &&
            !f.pwchar && vf.IndexOf(f.DispName) < 0)
            vf.Add(f.DispName);
    }
    // Cancel and CancelRemarks may be columns of the primary table without a field definition, so
    // the loop above can lose them; they are put back at the end.
    if (old.IndexOf("Cancel") >= 0) vf.Add("Cancel");
    if (old.IndexOf("CancelRemarks") >= 0) vf.Add("CancelRemarks");
    return FillCompanyParams(GetSQL(b, "", "framesql"));
}

std::string TFrameSQL::FrameListSQL() {
    if (!ViewFields) return "";
    ListSQL = true;
    const std::string& pt = sdef->PrimaryTable;
    std::string select = "select a1." + pt + "id recordid,a1.wkid,a1.app_desc";
    // The two cancel columns are always part of the list result; they are added here unless the
    // view fields already bring them.
    if (ViewFields->IndexOf("cancel") < 0) select += ",a1.cancel ";
    if (ViewFields->IndexOf("cancelremarks") < 0) select += ",a1.cancelremarks ";
    TBuild b = StartBuild(select);
    std::string sql = GetSQL(b, "", "framelistsql");
    ListSQL = false;
    // Without a parser the markers stay in the text, {viewfilter} among them, for the caller to
    // fill.
    return Parser ? FillCompanyParams(sql) : sql;
}

std::string TFrameSQL::FrameSelectSQL() {
    TBuild b = StartBuild("");
    // Clearing the where text drops the transid filter. The select text starts empty as well,
    // because GetSQL puts the id column after the view columns here.
    b.where.clear();
    return GetSQL(b, "a1." + sdef->PrimaryTable + "id", "fromselectsql") + OrdBy;
}

std::string TFrameSQL::GetSQL(TBuild& b, const std::string& extraColumn, const std::string& kind) {
    TGeneralFunctions& gf = G();
    const bool ansi = AnsiJoins(), oracle = Oracle();
    const std::string kindName = DbKind();
    const std::string outer = oracle ? " (+)" : "";
    const std::string& pt = sdef->PrimaryTable;
    const bool castText = ansi && Qop->dbm->Connection && Qop->dbm->Connection->MsDBverno == "Above 2012";
    auto addCondition = [&](const std::string& condition) {
        // The first condition opens the where clause and later ones extend it, so callers need not
        // know whether one exists.
        b.where += (b.where.empty() ? " where " : " and ") + condition;
    };
    auto join = [&](const std::string& table, const std::string& alias, const std::string& on) {
        if (ansi) {
            b.from += " left outer join " + table + " " + alias + " on " + on;
        } else {
            b.from += ", " + table + " " + alias;
            // In the older form the join condition moves to the where clause. Oracle's marker
            // follows the joined table's side, as in "a1.orderid=a2.orderid (+)", and keeps
            // records that have no matching row.
            addCondition(on + outer);
        }
        // Each join records its table exactly once, because alias numbers are derived from
        // positions in this list.
        b.tables.push_back(table);
        b.aliases.emplace_back(table + ".", alias + ".");
    };
    // Must be called before the join that uses it: with one table listed the next alias is a2, and
    // that table then lands at index 1, which the lookups turn back into a2.
    auto nextAlias = [&] { return Concat("a", IntToStr(static_cast<int>(b.tables.size()) + 1)); };

    // 2. Columns and joins.
    if (ViewFields)
        for (int i = 0; i < ViewFields->Count(); ++i) {
            const std::string v = (*ViewFields)[i];
            const pFld f = GetFld(v);
            std::string table, column;
            if (f) {
                if (f->Tablename.empty() || f->pwchar) continue;
                table = f->Tablename;
                column = f->FieldName;
            } else if (v.size() > 2 && SameText(v.substr(v.size() - 2), "id")) {
                // A name that is no field but ends in "id" is read as a table's key: "customerid"
                // becomes column customerid of table customer.
                table = v.substr(0, v.size() - 2);
                column = v;
            } else if (ansi ? (v == "Cancel" || v == "CancelRemarks")
                            : (SameText(v, "cancel") || SameText(v, "cancelremarks"))) {
                table = pt;
                column = v;
            } else {
                continue;
            }
            // A table that is already joined is used again under its alias; a second join would
            // multiply the rows.
            int k = IndexOfText(b.tables, SchemaName + table);
            std::string alias;
            if (k >= 0) {
                alias = "a" + IntToStr(k + 1);
            } else {
                alias = nextAlias();
                // Other tables hang on the primary table through its id column: for orders,
                // "a1.ordersid=a2.ordersid".
                join(SchemaName + table, alias, "a1." + pt + "id=" + alias + "." + pt + "id");
            }
            if (f && f->SourceKey && !f->SourceField.empty()) {
                // The stored field holds the id of a source record, so the source table is joined
                // and its readable field is shown under the stored field's name. Each such field
                // gets a join of its own, since two fields may point to different records of one
                // table.
                const std::string src = nextAlias();
                const size_t dot = f->Sourcetable.find('.');
                // The schema is cut off before the key name is formed: "main.customer" gives
                // "customerid".
                const std::string idColumn =
                    (dot == std::string::npos ? f->Sourcetable : f->Sourcetable.substr(dot + 1)) + "id";
                join(f->Sourcetable, src, alias + "." + f->FieldName + "=" + src + "." + idColumn);
                b.select += ", " + src + "." + f->SourceField + " as " + f->FieldName;
                continue;
            }
            const std::string qualified = alias + "." + column;
            // Two view names can lead to the same column, which is then selected once.
            if (IndexOfText(b.columns, qualified) >= 0) continue;
            b.columns.push_back(qualified);
            if (castText && f && f->DataType == "t")
                b.select += ", cast(" + qualified + " as text) as " + column;
            else
                b.select += ", " + qualified;
        }

    // 3. Conditions, with the aliases for the table names.
    for (const std::string* cond : {&SearchCondition, &TransCondition}) {
        if (Trim(*cond).empty()) continue;
        std::string c = *cond;
        // Conditions are written with table names, but the statement knows the tables by alias, so
        // "items.qty" has to become "a2.qty".
        for (const auto& [name, alias] : b.aliases) c = gf.FindAndReplace(c, name, alias);
        addCondition(c);
    }

    // 4. The view-filter marker.
    if (kind != "fromselectsql" && (!Parser || !Parser->GetVarValue("viewfilter").empty())) {
        if (b.where.empty()) b.where = " where 1 = 1 ";
        b.where += " {viewfilter} ";
    }
    Trace("Where condition " + b.where);
    if (ForListView && !block.empty()) AddDateWindow(b.where);

    // 7. Search pairs.
    const std::vector<std::string> names = SplitPairs(SearchField.empty() ? "***" : SearchField);
    const std::vector<std::string> values = SplitPairs(SearchValue);
    const std::string lower = gf.SQLLower;
    std::string order;
    bool ranOut = false;
    for (size_t j = 0;; ++j) {
        const std::string name = Item(names, j);
        if (name.empty()) {
            // Records that the names came to a regular end, which decides between the two endings
            // at the bottom. The "***" mark and an unknown field stop the loop without it.
            ranOut = true;
            break;
        }
        if (name == "***") break;
        const pFld f = GetFld(name);
        if (!f) break;
        fld = f;
        const std::string value = Item(values, j);
        std::string alias, column;
        std::string cond;
        if (f->SourceKey && !f->SourceField.empty()) {
            // The alias is looked up among the joined tables, so the table of a searched field
            // must already have come in through the view fields.
            alias = "a" + IntToStr(IndexOfText(b.tables, f->Sourcetable) + 1);
            column = f->SourceField;
            const std::string col = alias + "." + column;
            const std::string literal = AsSqlLiteral(value);
            if (IsQuotedAnyText(value))
                cond = " (" + lower + "(" + col + ") like " + lower + "(" + literal + ") or " + col +
                       " is null) ";
            else
                cond = lower + "(" + col + ") like " + lower + "(" + literal + ") ";
        } else {
            alias = "a" + IntToStr(IndexOfText(b.tables, SchemaName + f->Tablename) + 1);
            column = f->FieldName;
            const std::string col = alias + "." + column;
            // Numbers and dates are compared by equality, so the wrapping has to go first:
            // "'%12%'" becomes "12".
            TempSearchVal = StringReplace(StringReplace(value, "%", "", rfReplaceAll), "'", "", rfReplaceAll);
            if (IsQuotedAnyText(value)) {
                cond = " (" + lower + "(" + col + ") like " + lower + "(" + AsSqlLiteral(value) + ") or " +
                       lower + "(" + col + ") is null) ";
            } else if (f->DataType == "n") {
                // The number enters the statement without quotes, so text that is not a number
                // must stop the build here.
                if (!IsSqlNumber(Trim(TempSearchVal))) {
                    LogError("GetSQL", kNumericSearchError);
                    throw EConvertError(kNumericSearchError);
                }
                cond = " " + col + " = " + Trim(TempSearchVal) + " ";
            } else if (f->DataType == "d") {
                TDateTime dt;
                // The text is read by the default format settings and then written in the form of
                // the connected database, so the user's date format does not reach the statement.
                if (!TryStrToDateTime(TempSearchVal, dt, DefaultFormatSettings())) {
                    LogError("GetSQL", kDateSearchError);
                    throw EConvertError(kDateSearchError);
                }
                const std::string dbDate = gf.ConvertToDBDateTime(kindName, dt);
                cond = " " + col + " = " + gf.FindAndReplace(gf.DbDateString, ":value", dbDate) + " ";
            } else {
                cond = lower + "(" + col + ") like " + lower + "(" + AsSqlLiteral(value) + ") ";
            }
        }
        addCondition(cond);
        // The first search field sets the sort order, unless its type is "t". For a source field
        // on SQL Server the sort uses the name given in the select list instead of the table
        // column.
        if (j == 0 && f->DataType != "t") {
            if (f->SourceKey && !f->SourceField.empty() && kindName == "ms sql")
                order = " order by " + f->FieldName;
            else
                order = " order by " + alias + "." + column;
        }
    }

    // 8. Assembly.
    std::string select = b.select;
    if (!extraColumn.empty()) {
        // Columns were appended with a leading comma, which is cut off here: ", a1.name" gives
        // "select  a1.name", and the id column follows unless it is already listed.
        const std::string rest = select.empty() ? "" : select.substr(1);
        const size_t dot = extraColumn.find('.');
        const bool listed =
            IndexOfText(b.columns, extraColumn) >= 0 ||
            (dot != std::string::npos && IndexOfText(b.columns, extraColumn.substr(dot + 1)) >= 0);
        select = "select " + rest + (listed ? "" : ", " + extraColumn);
    }
    // A search sorts by its first field, while a list view without a completed search runs from
    // the highest listvieworderby value down.
    if (ranOut) return select + b.from + b.where + " {viewfilter} " + order;
    if (ForListView) b.where += " order by a1." + gf.listvieworderby + " desc";
    return select + b.from + b.where;
}

void TFrameSQL::AddDateWindow(std::string& where) const {
    if (where.empty()) where = " where 1 = 1 ";
    const std::string f = G().listvieworderby, t = sdef->PrimaryTable;
    // The window is measured back from the newest value in the table, not from today, so a form
    // with no recent entries still shows its last ones. "Day" subtracts nothing, and an unknown
    // block adds no limit.
    const std::string window = " and a1." + f + " >= (select max(" + f + ") from " + t + ")";
    if (block == "Month")
        where += window + " - 30  ";
    else if (block == "Week")
        where += window + " - 7  ";
    else if (block == "Day")
        where += window + "  ";
}

std::string TFrameSQL::SqlValueOf(const std::string& name) {
    // The value must be read before the type, because LastVarType refers to the last variable
    // looked up.
    std::string value = Parser ? Parser->GetVarValue(name) : "";
    const std::string type = Parser ? Parser->LastVarType() : "";
    if (SameText(type, "n")) {
        value = Trim(G().RemoveCommas(value));
        // Numeric variables stand unquoted, so "1,250" becomes "1250" and text that is no number,
        // or is empty, becomes "0".
        return IsSqlNumber(value) ? value : "0";
    }
    // The marker this builder writes takes the view's filter condition as statement text.
    if (SameText(name, "viewfilter")) return value;
    // Quotes are doubled but none are put around the value: the statement has to hold the marker
    // between quotes, where "O'Hara" arrives as "O''Hara".
    return StringReplace(value, "'", "''", rfReplaceAll);
}

std::string TFrameSQL::FillCompanyParams(const std::string& sql) {
    std::string s = sql;
    size_t from = 0;
    while (true) {
        const size_t open = s.find('{', from);
        if (open == std::string::npos) break;
        const size_t close = s.find('}', open + 1);
        // An opening brace without its partner raises an error instead of sending a half-filled
        // statement to the database.
        if (close == std::string::npos) throw EDatabaseError("Invalid SQL");
        const std::string name = Trim(s.substr(open + 1, close - open - 1));
        const std::string value = SqlValueOf(name);
        Trace(name + " = " + value);
        s.replace(open, close - open + 1, value);
        // The search goes on behind the inserted text, so braces inside a value are not taken for
        // markers.
        from = open + value.size();
    }
    // Lists come last and are looked for in the filled text, so a (:name) that arrived within a
    // value is filled too.
    return FillListParams(s);
}

std::string TFrameSQL::FillListParams(const std::string& sql) {
    std::string s = sql;
    size_t from = 0;
    while (true) {
        const size_t open = s.find("(:", from);
        if (open == std::string::npos) break;
        const size_t close = s.find(')', open + 2);
        // Unlike an open brace, an unclosed list marker is no error; the rest of the text stays as
        // it is.
        if (close == std::string::npos) break;
        const std::string name = s.substr(open + 2, close - open - 2);
        std::string value = Parser ? Parser->GetVarValue(name) : "";
        if (SameText(Parser ? Parser->LastVarType() : "", "n")) value = Trim(G().RemoveCommas(value));
        // The list is inserted without further quoting, so text that does not pass as a list of
        // SQL values is refused.
        if (!value.empty() && !dataexchange::IsSqlValueList(value)) throw EDatabaseError("Invalid SQL");
        // An empty list would give "in ()", which many databases reject; a single blank keeps the
        // statement valid.
        const std::string replacement = value.empty() ? "(' ')" : "(" + value + ")";
        Trace(name + " = " + replacement);
        s.replace(open, close - open + 1, replacement);
        from = open + replacement.size();
    }
    return s;
}

// Entries are grouped in twos, each pair in its own brackets. The entries "$$qty$$>$$5",
// "and$$qty$$<$$9" and "or$$rate$$=$$3", with numeric fields, give "((qty > 5 and qty < 9) or
// (rate = 3))".
std::string TFrameSQL::GetConditionString(const TStringList& CondDetails) {
    if (CondDetails.Count() == 0) return "";
    std::string text;
    try {
        for (int i = 0; i < CondDetails.Count(); ++i) {
            const std::vector<std::string> items = SplitString(CondDetails[i], "$$");
            const std::string joinWord = Trim(Item(items, 0)), field = Item(items, 1);
            const pFld f = sdef->GetField(field);
            if (!f) throw EConvertError(kConditionFieldError);
            // The joining word goes into the statement as entered, so nothing but "and", "or" or
            // an empty word is let through.
            if (!joinWord.empty() && !SameText(joinWord, "and") && !SameText(joinWord, "or"))
                throw EConvertError("Incorrect joining word '" + joinWord +
                                    "' has been entered for search condition.");
            if (i % 2 == 0) {
                // An even index starts a new pair: the previous bracket is closed first, then the
                // joining word stands between the two groups.
                if (!text.empty()) text += ")";
                if (!joinWord.empty()) text += " " + joinWord + " ";
                text += "(";
            } else if (!joinWord.empty()) {
                text += " " + joinWord + " ";
            }
            // The name comes from the field definition, not from the entry, so the user's spelling
            // does not reach the statement.
            text += MakeCondition(f->FieldName, f->DataType, Item(items, 2), Item(items, 3), Item(items, 4));
        }
    } catch (const Exception& e) {
        LogError("CondDetails", e.what());
        // The message is kept, but callers see one exception type for the failures caught here.
        throw EConvertError(e.what());
    }
    // A lone entry with an unknown operator leaves just the opening bracket, which counts as no
    // condition.
    if (text == "(") return "";
    text += ")";
    return "(" + text + ")";
}

std::string TFrameSQL::MakeCondition(const std::string& field, const std::string& type, const std::string& op,
                                     const std::string& value, const std::string& value2) {
    const std::string o = LowerCase(op);
    std::string fieldText = field, first, second;
    if (type == "d") {
        // The quotes around :value are replaced together with it, because QuotedStr supplies its
        // own.
        first = G().FindAndReplace(G().DbDateString, "':value'", QuotedStr(value));
        second = G().FindAndReplace(G().DbDateString, "':value'", QuotedStr(value2));
    } else if (type == "n") {
        for (const std::string* v : {&value, &value2}) {
            // The second number is checked for "between" alone, as other operators leave it empty
            // and would fail the test.
            if (v == &value2 && o != "between") break;
            if (!IsSqlNumber(Trim(*v))) throw EConvertError(kNumericSearchError);
        }
        first = Trim(value);
        second = Trim(value2);
    } else {
        // Column and value are both put in lower case, so text compares without regard to case:
        // "starts with" and "Ab" look for 'ab%'.
        fieldText = G().SQLLower + "(" + field + ")";
        if (o == "starts with")
            first = QuotedStr(LowerCase(value) + "%");
        else if (o == "ends with")
            first = QuotedStr("%" + LowerCase(value));
        else
            first = QuotedStr(LowerCase(value));
        second = QuotedStr(LowerCase(value2));
    }
    if (o == "<=" || o == "lessthan equal") return fieldText + " <= " + first;
    if (o == ">=" || o == "greaterthan equal") return fieldText + " >= " + first;
    if (o == "<>" || o == "!=") return fieldText + " != " + first;
    if (o == "=") return fieldText + " = " + first;
    if (o == "<" || o == "lessthan") return fieldText + " < " + first;
    if (o == ">" || o == "greaterthan") return fieldText + " > " + first;
    if (o == "starts with" || o == "ends with") return fieldText + " like " + first;
    // With 5 and 9 this gives "(qty between 5 and 9)"; the brackets keep its inner "and" apart
    // from the joining words.
    if (o == "between") return "(" + fieldText + " between " + first + " and " + second + ")";
    // An unknown operator yields an empty condition, not an error.
    return "";
}
