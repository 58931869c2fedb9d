// Master-data update maps: the map object, the definitions and their loading (coded map nodes and map
// text), the column-kind probes and the definition trace.
#include "transactions/uMDMap.h"

#include <array>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/FieldType.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The text of property `code` of a map node (empty when absent).
std::string Prop(const TXMLNode& node, const std::string& code) {
    // An absent node and a node with empty text both come back as empty, so callers cannot tell
    // the two apart.
    const TXMLNode p = node.FindNode(code);
    return p ? p.NodeValue() : std::string();
}

// The operator character of an a9 text; empty for a text outside the seven operator words.
std::string GetUpdateOperator(const std::string& a9) {
    // The words are matched with exact case. Each operator is a single character, because later
    // code takes the column name as everything after the first character. "^" and "!" last only
    // until SetIncDecSource rewrites them.
    if (a9 == "Add") return "+";
    if (a9 == "Less") return "-";
    if (a9 == "Highest") return ">";
    if (a9 == "Lowest") return "<";
    if (a9 == "Inc") return "^";
    if (a9 == "Dec") return "!";
    if (a9 == "Replace") return "*";
    return {};
}

// Inc and Dec pairs are Add pairs on the record store's pseudo fields.
void SetIncDecSource(TDef& d, size_t i) {
    // Both forms end up with "+", so the difference between them survives only in the source name:
    // "^orders" becomes "+orders" fed by "__autoinc", "!orders" becomes "+orders" fed by
    // "__autodec". Whatever source the pair had is overwritten.
    std::string& t = d.target[i];
    if (t.empty()) return;
    if (t[0] == '^') {
        t[0] = '+';
        d.source[i] = "__autoinc";
    } else if (t[0] == '!') {
        t[0] = '+';
        d.source[i] = "__autodec";
    }
}

// The kind letter of a result column: 32-bit integers and fractional numbers are "n", dates "d", the rest
// "c".
char ColumnKind(TFieldType t) {
    switch (t) {
        case TFieldType::ftInteger:
        case TFieldType::ftFloat:
        case TFieldType::ftBCD:
        case TFieldType::ftFMTBcd:
            return 'n';
        case TFieldType::ftDate:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            return 'd';
        default:
            return 'c';
    }
}

// A master table or column from a definition must be a plain (or schema-qualified) name.
void CheckName(const std::string& name, bool table) {
    // Names are concatenated into SQL text and cannot be bound as parameters, so this check has to
    // run before the statement is built. It raises, so a caller that continues has a usable name.
    if (!IsValidIdent(name, table))
        throw EDatabaseError("'" + name + "' is not a valid " + (table ? "table" : "column") + " name");
}

bool TrueText(const std::string& s) {
    return LowerCase(s) == "true";
}

// One block of map text being read.
class MapTextReader {
public:
    MapTextReader(bool onApprove, bool onReject, int currDecimal)
        : onApprove_(onApprove), onReject_(onReject), currDecimal_(currDecimal) {}

    // Comment and block markers are recognised only at the very start of the untrimmed line; blank
    // lines are skipped.
    void Line(const std::string& raw) {
        if (Trim(raw).empty() || StartsStr("//", raw)) return;
        if (StartsStr("{", raw)) {
            // Every "{" line ends the current block, but only one starting with "{mdmap" opens a
            // new one. Lines of other blocks therefore find no open map and are passed over.
            open_ = nullptr;
            if (StartsStr("{mdmap", raw)) {
                out.push_back(std::make_unique<TDef>());
                open_ = out.back().get();
                open_->PostOnApprove = onApprove_;
                open_->PostOnReject = onReject_;
            }
            return;
        }
        // This test comes before the search for "=", so text outside a map block may have any form
        // without raising.
        if (!open_) return;
        // The split is at the first "=", so the value itself may contain further ones. The value
        // is trimmed and then cut to 100 characters.
        const size_t eq = raw.find('=');
        if (eq == std::string::npos) throw EDatabaseError("Improper Map definition" + raw);
        const std::string key = Trim(raw.substr(0, eq));
        const std::string value = Trim(raw.substr(eq + 1)).substr(0, 100);
        Apply(*open_, key, value);
    }

    std::vector<std::unique_ptr<TDef>> out;

private:
    // Setting names are matched with exact case, and any key that is not a known setting is taken
    // as an update pair. The empty "mastertransid" branch keeps that key from becoming a pair.
    void Apply(TDef& d, const std::string& key, const std::string& value) {
        if (key == "transid") {
            d.Transid = LowerCase(value);
        } else if (key == "sourceframe") {
            d.SourceFrame = StrToInt(value);
        } else if (key == "tablename") {
            d.Table = value;
        } else if (key == "mastertransid") {
        } else if (key == "controlfield") {
            d.ControlField = value;
        } else if (key == "append") {
            d.Append = TrueText(value);
        } else if (key == "treeupdate") {
            d.Tree = TrueText(value);
        } else if (key == "treetable") {
            d.TreeTable = value;
        } else if (key == "treelink") {
            d.TreeLink = value;
        } else if (key == "initondel") {
            d.InitOnDel = TrueText(value);
        } else {
            // A pair's value is "source,decimals", and items after a second comma are ignored.
            // "quantity, 2, x" gives source "quantity" and decimals "2"; "quantity" alone gives
            // decimals "0". Decimals that are not an integer raise in StrToInt.
            const size_t comma = value.find(',');
            std::string decs = "0";
            if (comma != std::string::npos) {
                const size_t next = value.find(',', comma + 1);
                const std::string item = Trim(value.substr(
                    comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1));
                if (SameText(item, "_currdecimal"))
                    decs = IntToStr(currDecimal_);
                else if (!item.empty())
                    decs = IntToStr(StrToInt(item));
            }
            // The three lists grow together so that one index describes one pair.
            d.target.push_back(key);
            d.source.push_back(Trim(value.substr(0, comma)));
            d.decs.push_back(decs);
            // This must follow the pushes, since it may replace the source just stored at that
            // index.
            SetIncDecSource(d, d.target.size() - 1);
        }
    }

    bool onApprove_, onReject_;
    int currDecimal_;
    // Points into a definition owned by out. It stays valid while out grows, because the vector
    // moves the owning pointers and not the definitions.
    TDef* open_ = nullptr;
};

}  // namespace

// Cuts at the first dot: "erp.stock" gives "stock". A name without a dot is returned unchanged.
std::string UnqualifiedName(const std::string& name) {
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : Trim(name.substr(dot + 1));
}

std::vector<std::unique_ptr<TDef>> ParseMapText(const TStringList& lines, bool onApprove, bool onReject,
                                                int currDecimal) {
    MapTextReader reader(onApprove, onReject, currDecimal);
    for (int i = 0; i < lines.Count(); ++i) reader.Line(lines[i]);
    // The definitions are uniquely owned and out is a member, so the list has to be moved
    // explicitly; it cannot be copied.
    return std::move(reader.out);
}

// ---- the object -----------------------------------------------------------------------------------

TMDMap::TMDMap() : FieldData(std::make_unique<TFieldData>()) {}

TMDMap::~TMDMap() {
    ClearDataList();
    // The queries are created on first use, so some may still be null here. Open ones are closed
    // before their owners are destroyed.
    for (auto* q : {&QUAL, &QUA, &w, &QTree, &QMaxMin, &QUS})
        if (*q) (*q)->close();
}

TGeneralFunctions& TMDMap::G() const {
    return *DBM().gf;
}

// G and NewXDS both go through this check, so using the maps without a session raises a clear
// message instead of following a null pointer.
TDBManager& TMDMap::DBM() const {
    if (!sdef || !sdef->qoprovider || !sdef->qoprovider->dbm)
        throw EDatabaseError("The master-data maps have no database session.");
    return *sdef->qoprovider->dbm;
}

void TMDMap::Trace(const std::string& s) const {
    // The links are tested here first because G would raise without a session; tracing then just
    // does nothing.
    if (!sdef || !sdef->qoprovider || !sdef->qoprovider->dbm) return;
    const TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

std::unique_ptr<TXDS> TMDMap::NewXDS() const {
    return DBM().GetXDS(nullptr);
}

TXDS& TMDMap::Reused(std::unique_ptr<TXDS>& q) {
    // The slot's query is created once and closed before each reuse, which ends any result still
    // being read from it. GetColumnType and SetTargetTypes share w, so neither may run while the
    // other is reading.
    if (!q) q = NewXDS();
    q->close();
    return *q;
}

std::string TMDMap::Kind() const {
    return SqlDialect(G().dbase);
}

// ---- loading --------------------------------------------------------------------------------------

void TMDMap::LoadDef(TStructDef* pStruct) {
    // Form nodes are read first, in document order, then the form's expression set. A failing node
    // is traced and skipped, while an error in the expression set reaches the caller.
    sdef = pStruct;
    if (!sdef) return;
    const TXMLNode root = sdef->XML().DocumentElement();
    if (root) {
        for (const TXMLNode& child : root.ChildElements()) {
            const size_t before = defs.size();
            // A merged coded node adds pairs to an earlier map: remember the list lengths to undo them.
            std::vector<std::array<size_t, 4>> lengths;
            for (const auto& d : defs)
                lengths.push_back(
                    {d->target.size(), d->source.size(), d->decs.size(), d->TargetTypes.size()});
            try {
                ReadMapNode(child);
            } catch (const std::exception& e) {
                Trace(std::string("LoadDef - ") + e.what());
                // Dropping the new maps is not enough: a coded node may already have added its key
                // pair or part of a value pair to an earlier map before raising. Cutting the lists
                // back to their remembered lengths keeps pairs and kinds aligned.
                defs.resize(before);
                for (size_t i = 0; i < before; ++i) {
                    defs[i]->target.resize(lengths[i][0]);
                    defs[i]->source.resize(lengths[i][1]);
                    defs[i]->decs.resize(lengths[i][2]);
                    defs[i]->TargetTypes.resize(lengths[i][3]);
                }
            }
        }
    }
    // The map member still holds the last mdmap node met above, so the approve and reject settings
    // for this text are taken from that node.
    LoadMapText(sdef->ExprSetList);
}

void TMDMap::ReadMapNode(const TXMLNode& node) {
    if (node.Attribute("cat") != "mdmap") return;
    map = node;
    // Only the exact text "False" selects the coded form; an absent property or any other text
    // means the node carries map text.
    if (Prop(node, formcode::kMdMapExtended) == "False") {
        ReadCodedNode(node);
        return;
    }
    const TXMLNode text = node.FindNode(formcode::kMdMapMapText);
    if (!text) return;
    TStringList lines;
    for (const TXMLNode& line : text.ChildElements()) lines.Add(line.NodeValue());
    if (Trim(lines.Text()).empty()) return;
    // The text stored in a node has no block header, and the reader ignores lines outside a block,
    // so one is put in front.
    lines.Insert(0, "{mdmap}");
    LoadMapText(lines);
}

void TMDMap::LoadMapText(const TStringList& lines) {
    const bool onApprove = map && TrueText(Prop(map, formcode::kMdMapOnApprove));
    const bool onReject = map && TrueText(Prop(map, formcode::kMdMapOnReject));
    const int currDecimal = sdef && sdef->qoprovider && sdef->qoprovider->dbm ? G()._CurrDecimal : 0;
    std::vector<std::unique_ptr<TDef>> read = ParseMapText(lines, onApprove, onReject, currDecimal);
    // All definitions are probed before the first is appended. Merging the two loops would leave
    // some of them in defs when a later probe raises.
    for (auto& d : read) SetTargetTypes(*d);
    for (auto& d : read) defs.push_back(std::move(d));
}

void TMDMap::GetSourceFrame(const TXMLNode& node, int& frame) {
    // The frame comes from the detail field unless that field is outside a grid; then a search
    // field in a grid takes over, and after it a control field in a grid. For example, a header
    // detail field in frame 1 with a grid search field in frame 3 gives 3, and the control field
    // no longer matters. Inc and Dec have no detail field to consult and start from frame 1.
    const std::string updateType = Prop(node, formcode::kMdMapUpdateType);
    bool grid = false;
    if (updateType != "Inc" && updateType != "Dec") {
        const pFld f = sdef->GetField(LowerCase(Prop(node, formcode::kMdMapDetailField)));
        if (!f) throw EDatabaseError("DetailField of MdMap does not exist");
        frame = f->FrameNo;
        grid = f->AsGrid;
    } else {
        frame = 1;
    }
    const pFld search = sdef->GetField(LowerCase(Prop(node, formcode::kMdMapDetailSearchField)));
    if (!search) throw EDatabaseError("DetailSearchField of MdMap does not exist");
    if (search->AsGrid && !grid) {
        frame = search->FrameNo;
        grid = true;
    }
    const std::string control = Prop(node, formcode::kMdMapControlField);
    if (!control.empty()) {
        const pFld c = sdef->GetField(LowerCase(control));
        if (!c) throw EDatabaseError("ControlField of MdMap does not exist");
        if (c->AsGrid && !grid) frame = c->FrameNo;
    }
}

void TMDMap::ReadCodedNode(const TXMLNode& node) {
    int frame = 1;
    GetSourceFrame(node, frame);
    std::string table = LowerCase(Prop(node, formcode::kMdMapMasterTable));
    CompanyName = GetSchemaPrefix(LowerCase(Prop(node, formcode::kMdMapMasterTransaction)));
    // A schema found for the master transaction replaces one written in the table name:
    // "erp.stock" with prefix "hq." is kept as "stock" and later addressed as "hq.stock".
    if (!CompanyName.empty() && table.find('.') != std::string::npos) table = UnqualifiedName(table);
    CheckName(table, true);
    std::string key = LowerCase(Prop(node, formcode::kMdMapMasterSearchField));
    // With table "erp.stock" the word "default" gives the key column "stockid".
    if (key == "default") key = UnqualifiedName(table) + "id";
    CheckName(key, false);
    key = "@" + key;
    const std::string search = LowerCase(Prop(node, formcode::kMdMapDetailSearchField));
    const std::string control = LowerCase(Prop(node, formcode::kMdMapControlField));
    const std::string masterDecimals = Trim(Prop(node, formcode::kMdMapMasterFieldDec));
    const std::string decs = IntToStr(masterDecimals.empty() ? 0 : StrToInt(masterDecimals));
    const std::string transid = LowerCase(sdef->Transid);

    TDef* d = nullptr;
    for (const auto& e : defs) {
        // A node joins an existing map when table, transaction, control field and key pair all
        // match. It then contributes only its pairs: the source frame, tree, delete and approval
        // settings remain those of the map it joins.
        if (e->Table != table || e->Transid != transid || e->ControlField != control) continue;
        for (size_t i = 0; i < e->target.size() && !d; ++i)
            if (e->target[i] == key && e->source[i] == search) d = e.get();
        if (d) break;
    }
    if (!d) {
        defs.push_back(std::make_unique<TDef>());
        d = defs.back().get();
        d->Transid = transid;
        d->Table = table;
        d->CompanyName = CompanyName;
        d->ControlField = control;
        d->Tree = Prop(node, formcode::kMdMapTree) == "True";
        d->InitOnDel = Prop(node, formcode::kMdMapInitOnDel) == "True";
        d->SourceFrame = frame;
        d->PostOnApprove = TrueText(Prop(node, formcode::kMdMapOnApprove));
        d->PostOnReject = TrueText(Prop(node, formcode::kMdMapOnReject));
    }
    bool hasSearch = false;
    for (const std::string& s : d->source) hasSearch = hasSearch || SameText(s, search);
    // A new map gets its key pair first, so target[0] names the key column. A map joined through a
    // leading key pair already has it and receives just the value pair below.
    if (!hasSearch || d->target.empty() || d->target[0] != key) {
        d->TargetTypes += GetColumnType(d->CompanyName + d->Table, key.substr(1));
        d->target.push_back(key);
        d->source.push_back(search);
        d->decs.push_back(decs);
    }
    const std::string column = LowerCase(Prop(node, formcode::kMdMapMasterField));
    CheckName(column, false);
    d->source.push_back(LowerCase(Prop(node, formcode::kMdMapDetailField)));
    d->target.push_back(GetUpdateOperator(Prop(node, formcode::kMdMapUpdateType)) + column);
    d->decs.push_back(decs);
    // One kind letter is appended for each pair pushed, so character i of TargetTypes keeps
    // describing target i.
    d->TargetTypes += GetColumnType(d->CompanyName + d->Table, column);
    SetIncDecSource(*d, d->target.size() - 1);
}

std::string TMDMap::GetSchemaPrefix(const std::string& transid) {
    std::unique_ptr<TXDS> q = NewXDS();
    q->SetSqlText("select distinct(schemaname) from qoschema where " + G().SQLLower +
                  "(transid)=" + QuotedStr(LowerCase(transid)));
    q->open();
    std::string prefix;
    // The prefix carries its dot, so it can be put directly before a table name; without a schema
    // row it stays empty. If several rows match, the first one is used.
    if (!q->isempty()) prefix = Trim(q->fieldbyname("schemaname").AsString()) + ".";
    q->close();
    return prefix;
}

std::string TMDMap::GetColumnType(const std::string& tableWithSchema, const std::string& column) {
    CheckName(tableWithSchema, true);
    CheckName(column, false);
    TXDS& q = Reused(w);
    // Only the column's metadata is needed, so an empty result serves as well. For "hq.stock" and
    // "qty" the statement is "select qty from hq.stock where stockid=0", which relies on the table
    // having an id column named after it.
    q.SetSqlText("select " + column + " from " + tableWithSchema + " where " +
                 UnqualifiedName(tableWithSchema) + "id=0");
    q.open();
    const TXQuery* r = q.Query();
    const char kind = r && r->FieldCount() > 0 ? ColumnKind(r->FieldColumn(0).type) : 'c';
    q.close();
    return std::string(1, kind);
}

void TMDMap::SetTargetTypes(TDef& d) {
    if (d.target.empty()) return;
    CheckName(d.CompanyName + d.Table, true);
    // The first character of a target is its operator, so the column name starts at position 1.
    for (const std::string& t : d.target) CheckName(t.substr(1), false);
    if (!d.TreeTable.empty()) CheckName(d.TreeTable, true);
    if (!d.TreeLink.empty()) CheckName(d.TreeLink, false);
    const std::string column = d.target[0].substr(1);
    TXDS& q = Reused(w);
    const std::string sql = "select * from " + d.CompanyName + d.Table + " where " + column + "=:v";
    // The key column's kind is not yet known, so the parameter is bound as text, then as a number,
    // then as a date, until the database accepts one. Earlier failures are logged; the third is
    // rethrown, which also ends the loop.
    const std::pair<const char*, std::string> tries[] = {{"c", ""}, {"n", "0"}, {"d", G().DummyDate}};
    for (size_t i = 0;; ++i) {
        try {
            q.close();
            q.SetSqlText(sql);
            q.AssignParam(0, tries[i].second, tries[i].first);
            q.open();
            break;
        } catch (const std::exception& e) {
            if (i + 1 == std::size(tries)) throw;
            TGeneralFunctions& g = G();
            if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uMDMap\\SetTargetTypes - " + e.what());
        }
    }
    const TXQuery* r = q.Query();
    d.TargetTypes.clear();
    for (const std::string& t : d.target) {
        // Columns are looked up by name because "select *" returns them in table order, not in
        // pair order.
        const int c = r ? r->FieldIndex(t.substr(1)) : -1;
        if (c < 0) {
            // w is shared with other probes, so it is closed before raising.
            q.close();
            throw EDatabaseError("Field '" + t.substr(1) + "' not found");
        }
        d.TargetTypes += ColumnKind(r->FieldColumn(c).type);
    }
    q.close();
}

void TMDMap::ShowDefList() {
    for (const auto& d : defs) {
        std::string line = "Source Transid = " + d->Transid + ", SourceFrame=" + IntToStr(d->SourceFrame) +
                           ", Table=" + d->CompanyName + d->Table + ", Control=" + d->ControlField;
        if (d->Append) line += ", Append";
        if (d->Tree) line += ", TreeUpdate";
        Trace(line);
        // A pair reads like "+qty=quantity Datatype = n dec = 2"; the kind is left blank when no
        // letter is stored for that position.
        for (size_t i = 0; i < d->target.size(); ++i)
            Trace(d->target[i] + "=" + d->source[i] + " Datatype = " +
                  (i < d->TargetTypes.size() ? std::string(1, d->TargetTypes[i]) : std::string()) +
                  " dec = " + d->decs[i]);
    }
}
