/*
 * Builds the XML document of a list view or iview step by step and keeps stored list views in line
 * with their form. The public fields must be filled first; Init then takes the root of xml as
 * enode, and the ViewDefault methods add elements under that root. Template defaults go in first
 * and the given values overwrite them. Hyperlinks are rebuilt from the form definition in orgNode
 * when the document is saved or handed out by GetXML. Save, Remove and RemoveShared work on lviews
 * through Qop and then delete cached files, while SaveIntoTable passes the same root to the
 * relational writer.
 */
#include "definitions/uListView.h"

#include <cctype>
#include <memory>

#include "definitions/uAutoPageCreate.h"
#include "definitions/uIViewTables.h"
#include "models/ViewCodes.h"
#include "models/uiViewXML.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const char* const kButtonTlhw = "7,1,20,20";
const char* const kButtonFont = "Tahoma,8,clWindowText,ffff";
// The heading font of an iview, and the fallback for a list view whose form names no font in its
// x__headtext element.
const char* const kHeadFont = "Tahoma,12,clWindowText,tfff";

// Columns are told apart by their cat attribute, because a column's element is named after the
// column itself and sits beside row1, comps and hyperlinks under the same root.
bool IsQueryCol(const TXMLNode& n) {
    return n.Attribute("cat") == "querycol";
}

// The text of the child `code` of `node`, empty when there is none.
std::string PropText(const TXMLNode& node, const std::string& code) {
    const TXMLNode c = node.FindNode(code);
    return c ? c.InnerText() : std::string();
}

// Reuses a child of that name, so setting a property twice leaves one child holding the later
// value. The node is a handle: passing it by value still changes the document.
void SetProp(TXMLNode node, const std::string& code, const std::string& value) {
    node.GetOrAddChild(code).SetText(value);
}

// The cast matters for non-ASCII text: isalnum is undefined for the negative values such bytes
// take where char is signed.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

// With field "amt", the text "select a1.x, a1.amt_tax, a1.amt from t a1" first matches at
// a1.amt_tax, where the next character is "_", so the search goes on; the second match is followed
// by a space and is cut, giving "select a1.x, a1.amt_tax from t a1".
std::string RemoveColumnFromQuery(const std::string& query, const std::string& field) {
    // An empty field would leave the bare prefix ", a1." as the needle, which would cut into a
    // text such as ", a1.*".
    if (field.empty()) return query;
    const std::string needle = ", a1." + field;
    for (size_t at = query.find(needle); at != std::string::npos; at = query.find(needle, at + 1)) {
        const size_t end = at + needle.size();
        // The end of the text counts as a word boundary, so a column that closes the query is
        // found too.
        if (end < query.size() && IsWordChar(query[end])) continue;
        return query.substr(0, at) + query.substr(end);
    }
    return query;
}

// dnode points into dxml, so the template document is kept as a member for as long as its root is
// used.
TListView::TListView() {
    dxml = TiViewXML().ConstructXML();
    dnode = dxml.DocumentElement();
    ForListView = true;
}

TListView::~TListView() = default;

// Needs Qop and its database manager. The constructor leaves Qop null, so it has to be set before
// a definition is stored or removed.
TGeneralFunctions& TListView::G() const {
    return *Qop->dbm->gf;
}

// Appends one child per template property without looking for an existing one. Callers therefore
// use it just on an element they have newly created, and before their own SetProp calls, which
// then overwrite the defaults instead of doubling them.
void TListView::AddTemplateProps(const std::string& kind, TXMLNode element) {
    const TXMLNode t = dnode ? dnode.FindNode(kind) : TXMLNode();
    if (!t) return;
    for (const TXMLNode& prop : t.ChildElements())
        element.AddChild(prop.NodeName()).SetText(prop.InnerText());
}

// Reads xml, uname, orgNode, caption and ForListView, so these have to be set before the call.
// Buttons and tasks are added to the shared definition alone; for another user just enode is set.
void TListView::Init() {
    enode = xml.DocumentElement();
    if (uname == "all") {
        AddCompsNode();
        AddDtasksNode();
    }
}

// A document that already has comps keeps it untouched, buttons and heading included; compnode is
// then not set either.
void TListView::AddCompsNode() {
    if (enode.FindNode("comps")) return;
    cnode = enode.AddChild("comps");
    cnode.SetAttribute("cat", "comps");
    cnode.SetAttribute("LocalNum", "9");
    compnode = orgNode ? orgNode.FindNode("comps") : TXMLNode();
    if (ForListView)
        AddListViewButtons();
    else
        AddIviewButtons();
    if (TXMLNode head = cnode.FindNode("x__head")) head.SetAttribute("caption", caption);
}

// A form button counts when its hint or its task equals the word, ignoring case: "Remove" is met
// by a button with the task "remove". Without a form definition or its comps the answer is false,
// so the buttons that depend on the form are left out.
bool TListView::HasFormButton(const std::string& word) const {
    const TXMLNode comps = orgNode ? orgNode.FindNode("comps") : TXMLNode();
    if (!comps) return false;
    const std::string w = LowerCase(word);
    for (const TXMLNode& b : comps.ChildElements())
        if (LowerCase(b.Attribute("hint")) == w || LowerCase(b.Attribute("task")) == w) return true;
    return false;
}

// The position becomes part of the element name, as in btn3. listViewOrder changes just the place
// of the flat attribute, before hint or after position; the attribute values are the same in both
// orders.
void TListView::AddButton(int position, const std::string& hint, const std::string& img,
                          const std::string& task, bool listViewOrder) {
    TXMLNode b = cnode.AddChild("btn" + std::to_string(position));
    b.SetAttribute("caption", "");
    if (listViewOrder) b.SetAttribute("flat", "True");
    b.SetAttribute("hint", hint);
    b.SetAttribute("img", img);
    b.SetAttribute("position", "Left");
    if (!listViewOrder) b.SetAttribute("flat", "True");
    b.SetAttribute("sname", "");
    b.SetAttribute("container", "");
    b.SetAttribute("action", "");
    b.SetAttribute("task", task);
    b.SetAttribute("def", "right");
    b.SetAttribute("cat", "btn");
    b.SetAttribute("parent", "btnPanel");
    b.SetAttribute("tlhw", kButtonTlhw);
    b.SetAttribute("font", kButtonFont);
}

void TListView::AddHeadNode(const std::string& parent, const std::string& font) {
    TXMLNode h = cnode.AddChild("x__head");
    h.SetAttribute("caption", caption);
    h.SetAttribute("cat", "txt");
    h.SetAttribute("parent", parent);
    h.SetAttribute("align", "none");
    h.SetAttribute("def", "left");
    h.SetAttribute("tlhw", "7,5,24,75");
    h.SetAttribute("font", font);
}

void TListView::AddListViewButtons() {
    cnode.SetAttribute("btn", "8");
    struct Button {
        const char *hint, *img, *task, *formButton;  // formButton: the form must have it; null: always
    };
    // The word looked for on the form can differ from the button's own task: the delete button
    // depends on the form's "Remove".
    static const Button kButtons[] = {
        {"Tasks", "tasks.bmp", "tasks", "Tasks"},
        {"Find", "find.bmp", "find", nullptr},
        {"Print", "print.bmp", "print", "Print"},
        {"Page Setup / Printer Setting", "printersetting.bmp", "printersetting", nullptr},
        {"Preview", "preveiw.bmp", "preview", "Preview"},
        {"View", "view.bmp", "view", nullptr},
        {"Delete", "delete.bmp", "delete", "Remove"},
        {"New", "new.bmp", "new", "New"},
    };
    int position = 0;
    for (const Button& b : kButtons) {
        // Counted before the test, so a left-out button leaves a gap and the others keep their
        // names: without "Print" on the form, Find is btn2 and Page Setup is still btn4.
        ++position;
        if (b.formButton && !HasFormButton(b.formButton)) continue;
        AddButton(position, b.hint, b.img, b.task, true);
    }
    // The form's own heading font wins; a missing comps, a missing x__headtext or an empty font
    // attribute falls back to kHeadFont.
    std::string font;
    if (compnode)
        if (const TXMLNode headtext = compnode.FindNode("x__headtext")) font = headtext.Attribute("font");
    AddHeadNode("PnlButton", font.empty() ? kHeadFont : font);
}

// An iview gets its six buttons whatever the form offers; the form definition is not consulted.
void TListView::AddIviewButtons() {
    cnode.SetAttribute("btn", "6");
    AddButton(1, "Print", "print.bmp", "print", false);
    AddButton(2, "Preview", "preveiw.bmp", "preview", false);
    AddButton(3, "Page Setup / Printer Setting", "printersetting.bmp", "printersetting", false);
    AddButton(4, "View", "view.bmp", "view", false);
    AddButton(5, "Find", "find.bmp", "find", false);
    AddButton(6, "Tasks", "tasks.bmp", "tasks", false);
    AddHeadNode("pnlButton", kHeadFont);
}

// A list view takes over the text of the form's tasks, replacing its own, and is left as it is
// when the form has none. An iview just gets an empty dtasks element if it lacks one.
void TListView::AddDtasksNode() {
    if (ForListView) {
        const TXMLNode formTasks = orgNode ? orgNode.FindNode("dtasks") : TXMLNode();
        if (!formTasks) return;
        TXMLNode d = enode.FindNode("dtasks");
        if (!d) {
            d = enode.AddChild("dtasks");
            d.SetAttribute("cat", "dtasks");
        }
        d.SetText(formTasks.InnerText());
        return;
    }
    if (!enode.FindNode("dtasks")) enode.AddChild("dtasks").SetAttribute("cat", "dtasks");
}

// Unlike columns, parameters and row1, the iview element is added without looking for an existing
// one, so this belongs once in the building of a document.
void TListView::ViewDefaultProperties(const std::string& tname) {
    pnode = enode.AddChild("iview");
    pnode.SetAttribute("cat", "iview");
    pnode.SetAttribute("block", block);
    AddTemplateProps("iview", pnode);
    SetProp(pnode, viewcode::kViewName, name);
    SetProp(pnode, viewcode::kViewCaption, caption);
    // The property's text is the view's name and the table goes into its ptable attribute. SetProp
    // has to come first, as it creates the element when the template did not.
    if (!tname.empty()) {
        SetProp(pnode, viewcode::kViewLoadTStruct, name);
        pnode.FindNode(viewcode::kViewLoadTStruct).SetAttribute("ptable", tname);
    }
    SetProp(pnode, viewcode::kViewDblClick, "select row");
    SetProp(pnode, viewcode::kViewOptionType, "IView");
    SetProp(pnode, viewcode::kViewGrandTotal, "false");
}

// Template defaults and width are given to a new column alone, so a column already in the document
// keeps its width. pnode is left on the column either way.
TXMLNode TListView::FindOrAddColumn(const std::string& colname, const std::string& width) {
    pnode = enode.FindNode(colname);
    if (!pnode) {
        pnode = enode.AddChild(colname);
        pnode.SetAttribute("cat", "querycol");
        AddTemplateProps("querycol", pnode);
        SetProp(pnode, viewcode::kColumnWidth, width);
    }
    return pnode;
}

void TListView::ViewDefaultColProperties(const std::string& fname, const std::string& fcaption,
                                         const std::string& dType, const std::string& width,
                                         const std::string& deci, const std::string& tname,
                                         const std::string& acomma, const std::string& ahide) {
    TXMLNode col = FindOrAddColumn(fname, width);
    // Just the first letter of the type counts, in lower case: "Numeric" becomes "n", and an empty
    // type stays empty.
    const std::string kind = dType.empty() ? std::string() : LowerCase(dType.substr(0, 1));
    SetProp(col, viewcode::kColumnName, fname);
    SetProp(col, viewcode::kColumnHeading, fcaption);
    SetProp(col, viewcode::kColumnQueryName, "Task1");
    SetProp(col, viewcode::kColumnDataType, kind);
    SetProp(col, viewcode::kColumnDecimals, deci);
    SetProp(col, viewcode::kColumnTableName, tname);
    SetProp(col, viewcode::kColumnSearchName, fname);
    if (kind == "n") {
        SetProp(col, viewcode::kColumnApplyComma, acomma);
        SetProp(col, viewcode::kColumnAlignment, "Right");
    }
    // Written just for the exact text "True". Any other value leaves the property as the template
    // or an earlier call set it.
    if (ahide == "True") SetProp(col, viewcode::kColumnHidden, ahide);
}

// The document has one query element, row1. A later call replaces its text and keeps its other
// properties.
void TListView::ViewDefaultSqlProperties(const std::string& sqlText) {
    pnode = enode.FindNode("row1");
    if (!pnode) {
        pnode = enode.AddChild("row1");
        pnode.SetAttribute("cat", "sql");
        AddTemplateProps("sql", pnode);
        SetProp(pnode, viewcode::kSqlQueryName, "Task1");
        SetProp(pnode, viewcode::kSqlType, "reportsql");
    }
    SetProp(pnode, viewcode::kSqlText, sqlText);
}

// Drops columns in two passes: first those not named in flist (all of them when flist is null),
// then those whose name does not occur in the query ahead of its first "where". Cutting the text
// there keeps a field used just in a condition from counting as selected.
void TListView::ColumnsReset(const std::string& sqlText) {
    // The elements are collected into a vector first, so removing one from the document does not
    // disturb the walk.
    std::vector<TXMLNode> children = enode.ChildElements();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!IsQueryCol(*it)) continue;
        bool listed = false;
        if (flist)
            for (int i = 0; i < flist->Count() && !listed; ++i) listed = (*flist)[i] == it->NodeName();
        if (!listed) enode.RemoveChild(*it);
    }
    const size_t where = sqlText.find("where");
    const std::string head = where == std::string::npos ? sqlText : sqlText.substr(0, where);
    children = enode.ChildElements();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (IsQueryCol(*it) && head.find(it->NodeName()) == std::string::npos) enode.RemoveChild(*it);
}

// The hidden recordid column supplies the value that FillHyperlink passes on as ":recordid". The
// workflow status column is added along with it.
void TListView::RecordidCol() {
    TXMLNode rec = FindOrAddColumn("recordid", "120");
    SetProp(rec, viewcode::kColumnName, "recordid");
    SetProp(rec, viewcode::kColumnHeading, "recordid");
    SetProp(rec, viewcode::kColumnQueryName, "Task1");
    SetProp(rec, viewcode::kColumnDataType, "n");
    SetProp(rec, viewcode::kColumnApplyComma, "false");
    SetProp(rec, viewcode::kColumnHidden, "true");
    AddWorkflowStatusCol();
}

// The element is called wkstatus while its column name property is app_desc, so lookups in the
// document go by wkstatus. It is visible just when the form's wflow attribute is "T", and hidden
// when there is no form definition.
void TListView::AddWorkflowStatusCol() {
    TXMLNode wk = FindOrAddColumn("wkstatus", "120");
    SetProp(wk, viewcode::kColumnName, "app_desc");
    SetProp(wk, viewcode::kColumnHeading, "Workflow Status");
    SetProp(wk, viewcode::kColumnQueryName, "Task1");
    SetProp(wk, viewcode::kColumnDataType, "n");
    const bool workflow = orgNode && orgNode.Attribute("wflow") == "T";
    SetProp(wk, viewcode::kColumnHidden, workflow ? "false" : "true");
}

// Removes the links other than selfhyp and copies the form's links in again, so repeated calls do
// not pile up duplicates. The links that AddColumnHyperlink made go as well.
void TListView::SetHyperlinks(TXMLNode root) {
    TXMLNode links = root.FindNode("hyperlinks");
    if (links) {
        std::vector<TXMLNode> children = links.ChildElements();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (it->NodeName() != "selfhyp") links.RemoveChild(*it);
    } else {
        links = root.AddChild("hyperlinks");
        links.SetAttribute("cat", "hyperlinks");
    }
    if (orgNode)
        if (const TXMLNode formLinks = orgNode.FindNode("hyperlinks")) {
            // Works on a clone because the source attribute is changed below. Changing orgNode
            // itself would shorten the source again on the next call, and UpdateUserListViews
            // makes one for each user.
            const TXMLNode copy = formLinks.CloneNode(true);
            for (TXMLNode link : copy.ChildElements()) {
                const std::string src = link.Attribute("source");
                if (src.empty()) continue;
                // Drops the first three characters: "xx-amount" becomes "amount", and a source of
                // three characters or fewer becomes empty.
                link.SetAttribute("source", src.size() > 3 ? src.substr(3) : std::string());
                links.AppendChild(link.CloneNode(true));
            }
        }
    // Without a source of its own the list view keeps whatever selfhyp it already had. Otherwise
    // the old children are cleared first, since FillHyperlink adds a new p1 each time.
    if (source.empty()) return;
    TXMLNode self = links.FindNode("selfhyp");
    if (self)
        self.ClearChildNodes();
    else
        self = links.AddChild("selfhyp");
    FillHyperlink(self, source);
}

// With name "sinv" and ptable "sales" the link gets the sname "tsinv" and a parameter "salesid"
// filled from ":recordid".
void TListView::FillHyperlink(TXMLNode link, const std::string& src) const {
    link.SetAttribute("sname", "t" + name);
    link.SetAttribute("source", src);
    link.SetAttribute("pop", "false");
    TXMLNode p1 = link.AddChild("p1");
    p1.SetAttribute("n", ptable + "id");
    p1.SetAttribute("v", ":recordid");
}

void TListView::Save() {
    if (uname == "all") {
        SetHyperlinks(enode);
        UpdateUserListViews();
        Qop->SetStructure("lviews", name, "", "all", name, xml, false);
        DeleteCachedFile("all");
        DeleteCachedFile(G().username);
        return;
    }
    SetHyperlinks(enode);
    Qop->SetStructure("lviews", name, caption, G().username, xml, false);
}

// The user names are read to the end and the dataset is closed before the loop loads and stores
// definitions through the same provider.
void TListView::UpdateUserListViews() {
    std::unique_ptr<TXDS> d(Qop->dbm->GetXDS(nullptr));
    d->SetSqlText("select username from lviews where name = " + QuotedStr(name) + " and username <> " +
                  QuotedStr("all"));
    d->open();
    std::vector<std::string> users;
    for (d->first(); !d->eof(); d->next()) users.push_back(d->fieldbyname("username").AsString());
    d->close();
    for (const std::string& user : users) {
        TXMLDocument doc = Qop->GetStructure("lviews", name, caption, "", user);
        // The serialized text before and after tells whether anything changed; an unchanged copy
        // is not stored again and keeps its cached file.
        const std::string before = doc.DocumentElement().Xml();
        RemoveMissingColumns(doc);
        SetHyperlinks(doc.DocumentElement());
        if (doc.DocumentElement().Xml() == before) continue;
        Qop->SetStructure("lviews", name, caption, user, doc, false);
        DeleteCachedFile(user);
    }
}

// A column whose field is gone from the form loses both its element and its entry in the query, so
// the two stay matched. The query is shortened column by column and written back once, if row1
// exists.
void TListView::RemoveMissingColumns(TXMLDocument& doc) {
    TXMLNode root = doc.DocumentElement();
    TXMLNode row1 = root.FindNode("row1");
    std::string query = row1 ? PropText(row1, viewcode::kSqlText) : std::string();
    std::vector<TXMLNode> children = root.ChildElements();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!IsQueryCol(*it)) continue;
        const std::string col = it->NodeName();
        if (orgNode && orgNode.FindNode(col)) continue;
        root.RemoveChild(*it);
        query = RemoveColumnFromQuery(query, col);
    }
    if (row1) SetProp(row1, viewcode::kSqlText, query);
}

void TListView::DeleteCachedFile(const std::string& user) {
    const TGeneralFunctions& g = G();
    const std::string file = name + ".lviews." + user;
    // Cached files live only in the application's own folder under Structures.
    if (g.StartPath.empty() || !IsBareName(g.AppName) || !IsBareName(file)) return;
    // A failure here is passed over: callers have already stored or deleted the rows, and a file
    // that cannot be removed must not turn that into an error.
    try {
        const std::string path =
            ConfinedPath(IncludeTrailingPathDelimiter(g.StartPath) + "Structures", g.AppName + "/" + file);
        if (FileExists(path)) DeleteFile(path);
    } catch (const std::exception&) {
    }
}

// The condition is appended to the statement as it stands, so it has to begin with " and " and
// bring its values quoted. An empty one deletes the rows of all users.
void TListView::DeleteRows(const std::string& where) {
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*Qop);
    defsql::Run(*Qop, *d, "delete from lviews where name = " + QuotedStr(name) + where);
    d->close();
}

void TListView::Remove() {
    DeleteRows("");
    DeleteCachedFile(G().username);
    DeleteCachedFile("all");
}

void TListView::RemoveShared() {
    DeleteRows(" and username = " + QuotedStr("all"));
    DeleteCachedFile("all");
}

// The ord attribute is given just to a new parameter, so an existing one keeps its place while its
// caption and type are refreshed.
void TListView::ViewDefaultParamProperties(const std::string& pname, const std::string& pcaption,
                                           const std::string& pType, int ordno) {
    pnode = enode.FindNode(pname);
    if (!pnode) {
        pnode = enode.AddChild(pname);
        pnode.SetAttribute("cat", "params");
        pnode.SetAttribute("ord", std::to_string(ordno));
        AddTemplateProps("params", pnode);
    }
    SetProp(pnode, viewcode::kParamCaption, pcaption);
    SetProp(pnode, viewcode::kParamName, pname);
    SetProp(pnode, viewcode::kParamQueryName, "Task1");
    SetProp(pnode, viewcode::kParamDataType, pType);
}

// SetHyperlinks must come first: it removes the links other than selfhyp, and would take the
// column links with it if the order were reversed.
TXMLDocument TListView::GetXML() {
    SetHyperlinks(enode);
    AddColumnHyperlinks();
    return xml;
}

// Gives a link to each column that is not yet the source of one, leaving out recordid and numeric
// columns. The workflow status column has type "n" and so gets none.
void TListView::AddColumnHyperlinks() {
    std::vector<std::string> sources;
    if (const TXMLNode links = enode.FindNode("hyperlinks"))
        for (const TXMLNode& l : links.ChildElements()) sources.push_back(l.Attribute("source"));
    for (const TXMLNode& col : enode.ChildElements()) {
        if (!IsQueryCol(col) || col.NodeName() == "recordid") continue;
        if (PropText(col, viewcode::kColumnDataType) == "n") continue;
        bool linked = false;
        for (const std::string& s : sources) linked = linked || s == col.NodeName();
        if (!linked) AddColumnHyperlink(col.NodeName());
    }
}

void TListView::AddColumnHyperlink(const std::string& colname) {
    TXMLNode links = enode.FindNode("hyperlinks");
    if (!links) {
        links = enode.AddChild("hyperlinks");
        links.SetAttribute("cat", "hyperlinks");
    }
    FillHyperlink(links.AddChild("hl__" + colname), colname);
}

// The writer opens its log file on construction, which can raise EInOutError before anything is
// written. xml belongs to this object and so outlives the writer that uses its root.
void TListView::SaveIntoTable() {
    TIViewTables tables(Qop);
    tables.enode = enode;
    tables.InsertIntoIViewTables();
}
