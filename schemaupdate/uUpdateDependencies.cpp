/*
 * Rebuilds, form by form, the relations between a form's fields: rows in qorelations and the
 * dependency lists kept inside the stored definition. For each form UpdateDependencies creates a
 * new expression parser and calls UpdateFormRelations, which deletes the old rows, walks the
 * form's children in order and stores the changed definition at the end. Relations come from query
 * parameters (sp), expressions (ex), validation expressions (vx) and link fields (fl). The walk
 * shares R, the root of the current form, and ExpParser with the helper methods, so these work
 * only while a form is being processed.
 */
#include "schemaupdate/uUpdateDependencies.h"

#include <algorithm>

#include "data/drivers/DbDriver.h"
#include "data/drivers/SqlParams.h"
#include "formula/USorvoEVAL.h"
#include "models/FormCodes.h"
#include "platform/Concat.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using platform::TXMLDocument;
using platform::TXMLNode;

namespace {

// An SQL text kept as a value or as one child element per line.
std::string SqlOf(const TXMLNode& n) {
    // A missing node gives an empty text. With child elements, each line's text is followed by a
    // line break, the last one included.
    if (!n) return {};
    const std::vector<TXMLNode> lines = n.ChildElements();
    if (lines.empty()) return n.InnerText();
    std::string out;
    for (const TXMLNode& l : lines) out += l.InnerText() + "\n";
    return out;
}

std::string ValueOf(const TXMLNode& n) {
    return n ? n.InnerText() : std::string();
}

// Items are trimmed but compared with their case, so "a, b" holds b and not B.
bool ListHas(const std::string& list, const std::string& name) {
    for (const std::string& item : platform::SplitString(list, ","))
        if (platform::Trim(item) == name) return true;
    return false;
}

// Appends `name` to the comma-separated value of `node` unless it is listed there.
void AppendName(TXMLNode node, const std::string& name) {
    // Adding c to "a,b" gives "a,b,c", adding b leaves it unchanged, and an empty value becomes
    // the bare name without a leading comma.
    const std::string list = platform::Trim(node.InnerText());
    if (ListHas(list, name)) return;
    node.SetText(list.empty() ? name : list + "," + name);
}

bool IsField(const TXMLNode& n) {
    return n.Attribute("cat") == "field";
}

}  // namespace

TUDependencies::TUDependencies() = default;
TUDependencies::~TUDependencies() = default;

void TUDependencies::Log(const std::string& routine, const std::string& message) const {
    const TGeneralFunctions& gf = *Qoprovider->dbm->gf;
    gf.DoDebug->Log(gf.Qop_logstr + "\\uUpdateDependencies\\" + routine + " - " + message);
}

// Binds values[0] as p0, values[1] as p1 and so on, matching the :p0, :p1 markers in the
// statements. A failure is logged and returned as false instead of thrown, so a caller that
// ignores the result goes on. Inside a transaction the statement has its own guard, because
// PostgreSQL, for one, refuses further statements after an error until a rollback.
bool TUDependencies::Run(const std::string& routine, const std::string& sql,
                         const std::vector<std::string>& values) {
    db::IDbConnection* c =
        Qoprovider->dbm->Connection ? Qoprovider->dbm->Connection->DriverConnection() : nullptr;
    const bool guarded = c && c->InTransaction();
    try {
        // Thrown inside the try so that a missing connection is logged and returned like a failed
        // statement.
        if (!c) throw platform::Exception("Database connection not established.");
        db::Params params;
        for (size_t i = 0; i < values.size(); ++i)
            params.push_back(db::Param::Text(platform::Concat("p", std::to_string(i)), values[i]));
        if (guarded) c->StatementSavepoint();
        c->Execute(sql, params);
        if (guarded) c->StatementSavepointDone(false);
        return true;
    } catch (const std::exception& e) {
        if (guarded) c->StatementSavepointDone(true);
        Log(routine, e.what());
        return false;
    }
}

void TUDependencies::UpdateDependencies() {
    if (!Qoprovider) return;  // "qoprovider not assigned.": nothing to rebuild, nowhere to trace it
    const TXMLDocument list = Qoprovider->GetAllStructures("tstructs");
    for (const TXMLNode& form : list.DocumentElement().ChildElements()) {
        // A new parser for each form keeps the variables registered for one form from being known
        // in the next.
        ExpParser = std::make_unique<TSorvoEVAL>(Qoprovider);
        ExpParser->SetFromDev(true);
        // Inside the run's transaction a form that fails is undone alone and the next one follows.
        db::IDbConnection* c =
            Qoprovider->dbm->Connection ? Qoprovider->dbm->Connection->DriverConnection() : nullptr;
        const bool guarded = c && c->InTransaction();
        try {
            // The savepoint covers the whole form, including the delete of its old relations, so
            // undoing it brings the earlier rows back.
            if (guarded) c->Savepoint("qo_relform");
            UpdateFormRelations(form.NodeName());
            if (guarded) c->ReleaseSavepoint("qo_relform");
        } catch (const std::exception& e) {
            try {
                if (guarded) c->RollbackToSavepoint("qo_relform");
            } catch (const std::exception&) {
                // the transaction is gone; the entry fails as a whole
            }
            Log("UpdateDependencies", e.what());
            Qoprovider->dbm->gf->DoDebug->Msg("error in " + form.NodeName());
        }
        ExpParser.reset();
    }
}

// Removes only rows where the form is related to itself and only the four types this class
// inserts; relations between different structures and rows of other types stay.
void TUDependencies::DeleteRelationData(const std::string& name) {
    Run("DeleteRelationData",
        "delete from qorelations where mstruct = :p0 and dstruct = :p1 and (rtype = 'ex' or rtype = 'vx' or "
        "rtype = 'sp' or rtype = 'fl')",
        {name, name});
}

bool TUDependencies::CreateRelation(const std::string& mstruct, const std::string& dstruct,
                                    const std::string& mfield, const std::string& dfield,
                                    const std::string& rtype) {
    return Run("CreateRelation",
               "insert into qorelations(mstruct,dstruct,mfield,dfield,rtype) values(:p0,:p1,:p2,:p3,:p4)",
               {mstruct, dstruct, mfield, dfield, rtype});
}

std::vector<std::string> TUDependencies::ParamNames(const std::string& sql) const {
    return db::ParamNames(sql, Qoprovider->dbm->Connection ? Qoprovider->dbm->Connection->DbType : "");
}

// Every edit goes through nodes of doc, so the single SetStructure at the end stores them all. The
// old rows must go before the walk, which inserts the new ones.
void TUDependencies::UpdateFormRelations(const std::string& name) {
    TXMLDocument doc = Qoprovider->GetStructure("tstructs", name, "", "");
    R = doc.DocumentElement();
    DeleteRelationData(name);
    const std::vector<TXMLNode> children = R.ChildElements();
    for (size_t at = 0; at < children.size(); ++at) {
        TXMLNode x = children[at];
        // The position among all children of R, the same measure FieldIndex returns, so
        // IsEarlierField can compare the two.
        const int i = R.IndexOf(x);
        // Registered before the field's own expressions are evaluated, so the parser knows this
        // field and those ahead of it.
        if (IsField(x)) RegisterFieldVar(x);
        if (x.Attribute("cat") == "fillgrid") {
            FillGridParams(x);
        } else if (IsField(x)) {
            const std::string xname = x.NodeName();
            // The lists are rebuilt from nothing; names left by an earlier run would otherwise
            // stay after the reference is gone.
            x.GetOrAddChild(formcode::kFieldDependencies).ClearChildNodes();
            TXMLNode a22 =
                x.GetOrAddChild(formcode::kFieldDetails).GetOrAddChild(formcode::kDetailsSourceQuery);
            a22.SetAttribute("param", "n");
            a22.SetAttribute("pcount", "0");
            const std::string sql = SqlOf(a22);
            if (!platform::Trim(sql).empty()) {
                // A query without parameters keeps the firesql it already has; one with parameters
                // is set to "False" below.
                if (!a22.HasAttribute("firesql")) a22.SetAttribute("firesql", "True");
                const std::vector<std::string> params = ParamNames(sql);
                if (!params.empty()) {
                    a22.SetAttribute("param", "y");
                    a22.SetAttribute("firesql", "False");
                    std::vector<std::string> related;
                    for (const std::string& p : params) {
                        TXMLNode f = FindField(p);
                        if (!f) continue;
                        // A parameter may occur several times in the query. If ParamNames gives x,
                        // y, x and only x is in the form, one sp relation is made and pcount
                        // becomes "1", while param is "y" because parameters exist.
                        if (std::find(related.begin(), related.end(), p) == related.end()) {
                            CreateRelation(name, name, p, xname, "sp");
                            related.push_back(p);
                        }
                        AppendName(f.GetOrAddChild(formcode::kFieldDependencies).GetOrAddChild("s"), xname);
                    }
                    a22.SetAttribute("pcount", std::to_string(related.size()));
                }
            }
            AddExpressionRelations(x, i);
            AddFillRelation(x, i);
        }
    }
    Qoprovider->SetStructure("tstructs", name, R.Attribute("caption"), doc, false);
}

// Registers a field under the first letter of its data type with a fixed value for that type. The
// values only let Evaluate run: AddExpressionRelations ignores its result and reads the names
// used. An empty or other type registers nothing.
void TUDependencies::RegisterFieldVar(const TXMLNode& x) {
    const TXMLNode a3 = x.FindNode(formcode::kFieldDataType);
    if (!a3) return;
    const std::string type = platform::UpperCase(a3.InnerText().substr(0, 1));
    if (type == "C")
        ExpParser->RegisterVar(x.NodeName(), 'C', "1");
    else if (type == "N")
        ExpParser->RegisterVar(x.NodeName(), 'N', "197509");
    else if (type == "D")
        ExpParser->RegisterVar(x.NodeName(), 'D', "01/01/2002");
}

// Ignores case and accepts a child of any category; when several match, the last one is returned,
// and none gives an empty node.
TXMLNode TUDependencies::FindField(const std::string& p) const {
    TXMLNode found;
    const std::string lower = platform::LowerCase(p);
    for (const TXMLNode& c : R.ChildElements())
        if (platform::LowerCase(c.NodeName()) == lower) found = c;
    return found;
}

// Considers only children of category field and returns the first match, or -1.
int TUDependencies::FieldIndex(const std::string& v) const {
    const std::string lower = platform::LowerCase(v);
    for (const TXMLNode& c : R.ChildElements())
        if (IsField(c) && platform::LowerCase(c.NodeName()) == lower) return R.IndexOf(c);
    return -1;
}

// For i = 4 a field at 2 qualifies, while one at 4 or 6 does not; a negative i accepts any field.
// A name that is no field qualifies only as a system variable, which AddExpressionRelations has
// already excluded, so an unknown name makes no relation there.
bool TUDependencies::IsEarlierField(const std::string& v, int i) const {
    const int at = FieldIndex(v);
    if (at == -1) return Qoprovider->dbm->gf->IsSysVar(v);
    return i < 0 || at < i;
}

void TUDependencies::AddExpressionRelations(const TXMLNode& x, int i) {
    const std::string m = R.Attribute("name");
    const std::string xname = x.NodeName();
    const auto walk = [&](const std::string& expression, const std::string& rtype, bool dependants) {
        if (platform::Trim(expression).empty()) return;
        // Evaluate fills this list, so names from the previous expression must be cleared or they
        // would count as used by this one.
        ExpParser->Varsused().Clear();
        ExpParser->Evaluate(expression);
        std::vector<std::string> handled;
        for (const std::string& raw : platform::SplitString(ExpParser->Varsused().CommaText(), ",")) {
            const std::string item = platform::Trim(raw);
            if (item.empty()) break;
            if (std::find(handled.begin(), handled.end(), item) != handled.end()) continue;
            // The used field has to stand before this one. Its dependency node was then already
            // cleared when the walk passed it, so the name added here is not wiped later.
            if (!Qoprovider->dbm->gf->IsSysVar(item) &&
                platform::LowerCase(item) != platform::LowerCase(xname) && IsEarlierField(item, i)) {
                CreateRelation(m, m, item, xname, rtype);
                if (dependants)
                    if (TXMLNode f = FindField(item))
                        AppendName(f.GetOrAddChild(formcode::kFieldDependencies).GetOrAddChild("e"), xname);
            }
            // Refused names are remembered too, so a name is tested once per expression.
            handled.push_back(item);
        }
    };
    // Only this expression adds to the "e" lists of the fields it uses; the validation expression
    // gives relation rows alone.
    walk(ValueOf(x.FindNode(formcode::kFieldExpression)), "ex", true);
    walk(ValueOf(x.FindNode(formcode::kFieldValidateExpression)), "vx", false);
}

// The relation row is inserted for any non-empty link field, while the "f" list is extended only
// when the form has a child of that name.
void TUDependencies::AddFillRelation(const TXMLNode& x, int) {
    const TXMLNode a7 = x.FindNode(formcode::kFieldDetails);
    const std::string s = platform::Trim(ValueOf(a7 ? a7.FindNode(formcode::kDetailsLinkField) : TXMLNode()));
    if (s.empty()) return;
    const std::string m = R.Attribute("name");
    CreateRelation(m, m, s, x.NodeName(), "fl");
    if (TXMLNode f = FindField(s))
        AppendName(f.GetOrAddChild(formcode::kFieldDependencies).GetOrAddChild("f"), x.NodeName());
}

// Resets the attributes first, so a grid whose query is empty or has no parameters ends with "n",
// "0" and an empty plist.
void TUDependencies::FillGridParams(TXMLNode g) {
    TXMLNode a5 = g.GetOrAddChild(formcode::kFillGridSQL);
    a5.SetAttribute("param", "n");
    a5.SetAttribute("pcount", "0");
    a5.SetAttribute("plist", "");
    const std::string sql = SqlOf(a5);
    if (platform::Trim(sql).empty()) return;
    // Distinct names are counted whether or not the form has such a field, unlike for a field's
    // query: x and y give plist "x,y" and pcount "2".
    const std::vector<std::string> names =
        db::UniqueParamNames(sql, Qoprovider->dbm->Connection ? Qoprovider->dbm->Connection->DbType : "");
    if (names.empty()) return;
    a5.SetAttribute("param", "y");
    a5.SetAttribute("plist", platform::JoinStrings(names, ","));
    a5.SetAttribute("pcount", std::to_string(names.size()));
}
