// The parameters of a run: every parameter of the iview gets a value (from the host, the definition, the
// values handed in, a saved parameter file, its default expression or its parameter SQL), is registered as
// a variable of the report evaluator and bound to the SQL of each query dataset. Dynamic markers "{name}"
// in the report SQL are filled from those variables; since the values come from requests and saved files,
// a value reaches SQL only in the shapes a marker is meant to carry (names, numbers, whole literals).
#include "iviews/uSorvoQuery.h"

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "models/ViewCodes.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// More replacements than this in one statement mean a value that leads back to its own marker.
constexpr int kMaxMarkerReplacements = 1000;

// Names a request or a saved file may not set: system variables and the variables that steer the run.
bool IsReservedParamName(const TGeneralFunctions& g, const std::string& name) {
    // ProcessParams and LoadParamsFile both ask this before they register a value from outside.
    // Names are compared without regard to case, so another spelling of a listed name is refused
    // too.
    static const char* const steering[] = {"Qop_primarysql", "qop_sqlpagination", "qop_sqltimeout",
                                           "ProceedStatus"};
    if (g.IsSysVar(name)) return true;
    for (const char* s : steering)
        if (SameText(name, s)) return true;
    return false;
}

// Reduces a type name to its first letter in lower case: "Numeric" gives "n". A value handed in
// without a type counts as "c".
char HandedInTypeLetter(const std::string& datatype) {
    return datatype.empty() ? 'c' : LowerCase(datatype.substr(0, 1))[0];
}

// Takes an optional sign, digits and at most one point, with at least one digit somewhere:
// "-12.5", ".5" and "5." pass, while "-", "1e3" and "1 2" do not.
bool IsNumberItem(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
    }
    // The second test makes sure the whole text was used up; without it "5 or 1" would pass on the
    // strength of its first digit.
    return digits > 0 && i == s.size();
}

// A whole single-quoted literal whose inner quotes are doubled.
bool IsQuotedLiteralItem(std::string_view s) {
    if (s.size() < 2 || s.front() != '\'' || s.back() != '\'') return false;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != '\'') continue;
        // An inner quote needs a partner that is not the closing quote. In 'a'' the quote at index
        // 2 could only pair with the last one, so the text is refused; 'O''Brien' passes.
        if (i + 2 >= s.size() || s[i + 1] != '\'') return false;
        ++i;
    }
    return true;
}

// True when `sql` is inside a single-quoted literal just before 0-based position `at`.
bool InsideLiteral(const std::string& sql, size_t at) {
    bool inside = false;
    // A doubled quote flips the state twice and so leaves it as it was, which means that escaped
    // quotes inside a literal need no case of their own.
    for (size_t i = 0; i < at && i < sql.size(); ++i)
        if (sql[i] == '\'') inside = !inside;
    return inside;
}

// The bind parameters of a dataset's statement, in order.
std::vector<std::string> BindParamNames(TXDS& ds) {
    // The place of a name in this list is the index its value is later assigned under, so the
    // names must be neither sorted nor freed of duplicates.
    std::vector<std::string> names;
    if (ds.buffered() && ds.CDS) {
        // For a buffered dataset the call is made for its effect, and the names are then read from
        // the parameters of the client dataset. Otherwise the returned list is itself the answer.
        ds.GetParamNames();
        TParams& ps = ds.CDS->Params();
        for (int i = 0; i < ps.Count(); ++i) names.push_back(ps[i].Name);
    } else {
        const TStringList& list = ds.GetParamNames();
        for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
    }
    return names;
}

}  // namespace

bool IsDynamicMarkerValue(const std::string& value) {
    // An empty value is allowed: the marker then simply disappears from the statement.
    if (value.empty()) return true;
    // Split at commas outside quoted literals; every item must stand on its own.
    std::vector<std::string> items(1);
    bool quoted = false;
    for (char ch : value) {
        // Commas count as separators only outside quotes, so a.b, 5, 'x,y' makes three items and
        // not four. A literal that is never closed swallows the rest of the text into one item,
        // which then fails the check below.
        if (ch == '\'') quoted = !quoted;
        if (ch == ',' && !quoted)
            items.emplace_back();
        else
            items.back() += ch;
    }
    for (const std::string& raw : items) {
        const std::string item = Trim(raw);
        // An empty item, as between the commas of "a,,b", refuses the whole value.
        if (item.empty()) return false;
        // An item has to be a name, which may hold dots, a number or a complete literal. "1 or 1"
        // is one item with spaces in it, fits none of the three and is refused.
        if (!IsValidIdent(item, true) && !IsNumberItem(item) && !IsQuotedLiteralItem(item)) return false;
    }
    return true;
}

// Registers a first value for each parameter of the definition: the host's callback is asked
// first, then the value stored in the definition. When ParamsGiven is set nothing is touched, so
// values already handed over are not overwritten.
void TSorvoQuery::RegisterParamVars() {
    if (ParamsGiven) return;
    TGeneralFunctions& g = gf();
    for (const TNodeRecord& rec : XParams) {
        const std::string name = Code(rec.TNode, viewcode::kParamName);
        std::string type = Code(rec.TNode, viewcode::kParamDataType);
        if (type.empty()) type = 'C';
        // A system variable keeps its own value even when the definition has a parameter of the
        // same name.
        if (g.IsSysVar(name)) continue;
        std::string value = GetParamValue ? GetParamValue(name, type) : std::string();
        if (value.empty()) value = GetParamValues(name);
        parser->RegisterVar(name, type[0], value);
    }
}

void TSorvoQuery::ProcessParams() {
    std::string message;
    ProcessParams(message);
}

// Either hands over to the host's EnterParams and returns, or works out the value of each
// parameter itself. The message receives the text of a validation that did not answer "t"; the two
// early ways out leave it as the caller passed it.
void TSorvoQuery::ProcessParams(std::string& message) {
    TGeneralFunctions& g = gf();
    const bool hasParams = !XParams.empty();
    if (displayParamWin && hasParams && !build) {
        if (EnterParams) EnterParams();
        return;
    }
    if (!displayParamWin && !ParamsGiven && hasParams && !build && !ParamsAccepted) {
        // The flag tells the host's handler that it runs for a window that is not shown. The guard
        // lowers it again on the way out, even when EnterParams throws.
        ProcessParamForHiddenWin = true;
        ScopeExit done([this] { ProcessParamForHiddenWin = false; });
        if (EnterParams) EnterParams();
        return;
    }
    // For a further page the values saved earlier are loaded and the rest is skipped. When no file
    // is found, the values are worked out in the normal way.
    if (PaginationParamsGiven && LoadParamsFile()) return;

    Trace("Processing Params");
    message.clear();
    // Values handed in are registered before the loop over the definition, so that default
    // expressions and parameter SQL can already refer to them.
    if (paramvalues) {
        for (const TXMLNode& p : paramvalues.ChildElements()) {
            const std::string name = p.Attribute("param");
            if (IsReservedParamName(g, name)) {
                Trace("Parameter " + name + " ignored");
                continue;
            }
            parser->RegisterVar(name, HandedInTypeLetter(p.Attribute("datatype")), p.Attribute("value"));
        }
    }
    std::unique_ptr<TXDS> scratch;
    // The order of the parameters matters: each value is registered at the end of its round, so
    // the expression or SQL of a later parameter can use an earlier one, but not the other way
    // round.
    for (const TNodeRecord& rec : XParams) {
        XParam = rec.TNode;
        const std::string name = Code(XParam, viewcode::kParamName);
        std::string value = ParentParser ? ParentParser->GetVarValue(name) : parser->GetVarValue(name);
        if (value == "null") value.clear();
        const std::string expr = Code(XParam, viewcode::kParamExpression);
        // A default expression replaces whatever value the variable had, and a parameter SQL below
        // replaces the result of the expression in turn.
        if (!Trim(expr).empty()) {
            parser->Evaluate(expr);
            value = parser->Value();
        }
        const std::string paramSql = Trim(Code(XParam, viewcode::kParamSqlName));
        if (!paramSql.empty()) {
            // One scratch dataset is created when the first parameter SQL turns up and is shared
            // by the later ones, which is why it is closed before each new statement.
            if (!scratch) scratch = Dbm().GetXDS(nullptr);
            scratch->close();
            scratch->setbuffered(true);
            const std::string sql =
                ContainsText(paramSql, "{dynamicfilter") ? ReplaceDynamicFilter(paramSql) : paramSql;
            scratch->CDS->SetCommandText(sql);
            const std::vector<std::string> binds = BindParamNames(*scratch);
            for (size_t i = 0; i < binds.size(); ++i) {
                // LastVarType speaks of the variable read last, so the value has to be fetched
                // first and nothing else may be read from the parser in between.
                const std::string v = parser->GetVarValue(binds[i]);
                scratch->AssignParam(static_cast<int32_t>(i), v, parser->LastVarType());
            }
            scratch->open();
            // Only the "accept" mode takes a value from the result, namely the first field of the
            // first row. In other modes, or with no rows, the value ends up empty.
            if (!scratch->eof() && LowerCase(Code(XParam, viewcode::kParamModeOfEntry)) == "accept")
                value = scratch->CDS->Fields(0).AsString();
            else
                value.clear();
        }
        const std::string validate = Code(XParam, viewcode::kParamValidateExpression);
        if (!Trim(validate).empty()) {
            parser->Evaluate(validate);
            const std::string result = parser->Value();
            // A "t" in either case means the value is accepted. Any other result is itself the
            // text for the user.
            message = LowerCase(result) == "t" ? std::string() : result;
        }
        if (IsTrue(Code(XParam, viewcode::kParamSaveValue))) {
            TXMLNode root = xml.DocumentElement();
            if (root) {
                TXMLNode master = root.GetOrAddChild(QueryMasterName);
                // The value is stored in the definition document below an element named after the
                // view. The slot is looked up without regard to case, so a parameter spelled
                // differently fills the existing slot instead of adding a second one.
                TXMLNode slot = master.FindNodeIgnoringCase(name);
                if (!slot) slot = master.AddChild(name);
                slot.SetText(value);
            }
        }
        std::string type = Code(XParam, viewcode::kParamDataType);
        const char letter = type.empty() ? 'C' : type[0];
        Trace(name + "[" + std::string(1, letter) + "]=" + value);
        parser->RegisterVar(name, letter, value);
    }
}

std::string TSorvoQuery::ParamsFilePath() const {
    const TGeneralFunctions& g = gf();
    // The three names become folders and a file name, so each must be a bare name. Otherwise the
    // path is empty, which LoadParamsFile treats like a file that does not exist.
    if (!IsBareName(g.AppName) || !IsBareName(g.username) || !IsBareName(fQueryName)) return {};
    return g.StartPath + "Params\\" + g.AppName + "\\" + g.username + "\\" + fQueryName + ".xml";
}

// Answers true as soon as the file exists, even if it holds no root element, and ProcessParams
// then skips its own work. False means only that there was no path or no file.
bool TSorvoQuery::LoadParamsFile() {
    TGeneralFunctions& g = gf();
    const std::string path = ParamsFilePath();
    if (path.empty() || !FileExists(path)) return false;
    const TXMLDocument doc = TXMLDocument::FromFile(path);
    const TXMLNode root = doc.DocumentElement();
    if (!root) return true;
    for (const TXMLNode& child : root.ChildElements()) {
        if (child.HasAttribute("seltable")) {
            // Only this session's selection-table names are taken from the file.
            std::string tables;
            const std::string text = child.InnerText();
            for (int n = 1;; ++n) {
                // The names are read by position until an empty one comes back. A refused name is
                // logged and the loop goes on with the next, so one bad entry does not cost the
                // others.
                const std::string t = g.GetNthString(text, n);
                if (t.empty()) break;
                if (!IsSelectionTableName(t)) {
                    ErrorLog("LoadParamsFile", "Invalid selection table name " + t);
                    continue;
                }
                tables += (tables.empty() ? "" : ",") + t;
            }
            // The list from the file replaces the tables known so far, whereas the drill-down
            // method below adds to them.
            g.selectTable = tables;
        } else if (child.HasAttribute("param")) {
            const std::string name = child.Attribute("param");
            if (IsReservedParamName(g, name)) {
                Trace("Parameter " + name + " ignored");
                continue;
            }
            const char letter = HandedInTypeLetter(child.Attribute("datatype"));
            const std::string value = child.Attribute("value");
            parser->RegisterVar(name, letter, value);
            // The parent gets the value too, because FillDynamicParams and the parameter loop ask
            // the parent's evaluator first when there is one.
            if (ParentParser) ParentParser->RegisterVar(name, letter, value);
        }
    }
    return true;
}

void TSorvoQuery::GetMultiSelectParamTableForDrillDownIviews() {
    TGeneralFunctions& g = gf();
    Trace("GetMultiSelectParamTableForDrillDownIviews");
    for (const TNodeRecord& rec : XParams) {
        // With a parameter window on show, the loop ends before it looks at the first parameter
        // and selectTable stays as it is.
        if (displayParamWin) break;
        if (LowerCase(Code(rec.TNode, viewcode::kParamModeOfEntry)) != "multi select") continue;
        const std::string name = Code(rec.TNode, viewcode::kParamName);
        // The name becomes part of a table name, so one that is not a plain identifier is passed
        // over.
        if (!IsValidIdent(name)) {
            Trace("Parameter " + name + " is not a name: no selection table");
            continue;
        }
        // A parameter "region" in session 12 gives the table "regionselection12". It is added to
        // the list only if the database has such a table.
        const std::string table = name + "selection" + IntToStr(g.SesCount);
        if (QoProvider->TableFound(table)) g.selectTable += (g.selectTable.empty() ? "" : ",") + table;
    }
    Trace("Multi Select Table Names : " + g.selectTable);
}

void TSorvoQuery::AssignParams() {
    Trace("Assigning values to IView parameters");
    for (const TNodeRecord& rec : XSQLs) {
        TXDS* ds = FindQueryDataset(Trim(rec.TNode.NodeName()));
        if (!ds) continue;
        // The markers must be filled before the bind names are read: the replacement changes the
        // statement, and the binds have to be those of the final text.
        FillDynamicParams(*ds);
        const std::vector<std::string> binds = BindParamNames(*ds);
        for (size_t i = 0; i < binds.size(); ++i) {
            const std::string value = parser->GetVarValue(binds[i]);
            const std::string type = parser->LastVarType();
            Trace(binds[i] + "(" + type + ")=" + value);
            ds->AssignParam(static_cast<int32_t>(i), value, type);
        }
    }
}

// Replaces the markers in the statement one at a time and, outside a build, renames the columns
// that carry a marker's name. The statement is written back once at the end, so a refused value
// leaves the dataset's SQL as it was.
void TSorvoQuery::FillDynamicParams(TXDS& ds) {
    std::string sql = DatasetSql(ds);
    // The lower-case copy is used for finding markers and their names, the original for the
    // result. Each replacement is made in both, so that a position found in one also fits the
    // other.
    std::string lower = LowerCase(sql);
    if (lower.find('{') == std::string::npos) return;
    Trace("Filling dynamic params");
    Trace(sql);
    bool renamed = false;
    for (int replacements = 0;; ++replacements) {
        const int i = Pos('{', lower);
        if (i < 1) break;
        const int j = Pos('}', lower);
        if (j < 1) throw EDatabaseError("Invalid SQL");
        const std::string name = Trim(Copy(lower, i + 1, j - i - 1));
        if (name.empty()) break;
        // The search starts again at the beginning after each replacement, so text brought in by a
        // value is scanned for markers as well. The limit ends a run that would otherwise not
        // stop.
        if (replacements >= kMaxMarkerReplacements) throw EDatabaseError("Invalid SQL");
        std::string value;
        if (ParentParser) {
            value = ParentParser->GetVarValue(name);
            if (value.empty()) {
                value = parser->GetVarValue(name);
                const std::string t = parser->LastVarType();
                // A value found only in this report's own evaluator is copied to the parent with
                // its type, so the next look-up there succeeds.
                if (!value.empty()) ParentParser->RegisterVar(name, t.empty() ? 'c' : t[0], value);
            }
        } else {
            value = parser->GetVarValue(name);
        }
        const std::string type = parser->LastVarType();
        // Inside a quoted literal of the statement a value may not bring quotes of its own.
        if (!IsDynamicMarkerValue(value) ||
            (InsideLiteral(sql, static_cast<size_t>(i - 1)) && value.find('\'') != std::string::npos))
            throw EDatabaseError("Invalid value for dynamic parameter " + name);
        // Positions count from 1. In "select {fld} from t" the marker runs from 8 to 12; with the
        // value "a.amount" the first 7 characters, the value and everything from 13 on are joined
        // to "select a.amount from t".
        sql = Copy(sql, 1, i - 1) + value + Copy(sql, j + 1);
        lower = Copy(lower, 1, i - 1) + LowerCase(value) + Copy(lower, j + 1);
        // During a build the columns keep the names from the definition and only the SQL text is
        // filled.
        if (build) continue;
        const int dot = Pos('.', value);
        // A table prefix is right in the SQL but not in a column name, so only the part after the
        // first dot is used there: "a.amount" names the column "amount".
        const std::string shortValue = dot > 0 ? Copy(value, dot + 1) : value;
        const int at = ColNames.IndexOf(name);
        if (at >= 0) {
            ColNames.SetStrings(at, shortValue);
            renamed = true;
        }
        for (auto& col : Cols) {
            if (col->columnname != name) continue;
            Trace("Param Name1 : " + name);
            Trace("Param Type1 : " + type);
            Trace("Param Value1 : " + shortValue);
            col->columnname = shortValue;
            parser->RegisterVar(name, 'c', shortValue);
            // A heading written by hand is kept; only an empty one, or one that merely repeats the
            // marker name, follows the new name.
            if (col->ColumnHeading.empty() || col->ColumnHeading == name) col->ColumnHeading = shortValue;
            renamed = true;
        }
    }
    // The lookup by name still knows the old names, so it is built again when at least one column
    // was renamed.
    if (renamed) IndexColumns();
    SetDatasetSql(ds, sql);
}

TXDS* TSorvoQuery::FindQueryDataset(const std::string& name) const {
    for (const auto& list : {&QueryList, &PQueryList})
        for (const auto& q : *list) {
            const auto it = datasetNames_.find(q.get());
            if (it != datasetNames_.end() && it->second == name) return q.get();
        }
    return nullptr;
}

// Finds the value stored for a parameter in the definition, ignoring case in its name; no match
// gives an empty string. It also points pnode and xNode at the root, so a caller must not count on
// their earlier values.
std::string TSorvoQuery::GetParamValues(const std::string& paramname) {
    pnode = xml.DocumentElement();
    xNode = pnode;
    if (!pnode) return {};
    for (const TXMLNode& child : pnode.ChildElements())
        if (child.Attribute("cat") == "params" && SameText(child.NodeName(), paramname))
            return Code(child, viewcode::kParamValue);
    return {};
}

std::string TSorvoQuery::GetQryParamValue(const std::string& ParamName) const {
    return PList.IndexOfName(ParamName) >= 0 ? PList.Values(ParamName) : std::string();
}

void TSorvoQuery::SetChangedParamValue() {
    // The total variables are registered again before the query runs, so that the new run does not
    // start from totals of the previous one.
    RegisterTotalVars();
    ExecuteQuery();
}

// Takes every such marker out of a parameter's SQL, up to and including its closing brace, and
// puts nothing in its place.
std::string TSorvoQuery::ReplaceDynamicFilter(const std::string& sql) {
    std::string s = sql;
    for (;;) {
        const int at = Pos("{dynamicfilter", LowerCase(s));
        if (at < 1) break;
        const size_t close = s.find('}', static_cast<size_t>(at - 1));
        if (close == std::string::npos) throw EDatabaseError("Invalid SQL");
        // Pos counts from 1 and erase from 0. In "where a=1 {dynamicfilter~b} order by a" the
        // marker is found at 11 and closes at index 26, so 17 characters go from index 10 on.
        s.erase(static_cast<size_t>(at - 1), close - static_cast<size_t>(at - 1) + 1);
    }
    return s;
}
