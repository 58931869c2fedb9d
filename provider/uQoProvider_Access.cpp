// Access rights of roles: the rights tree and the access editing document, their saving, the merge of
// a user's roles for one structure, and the role-filtered lists of workflow forms.
#include "provider/uQoProvider.h"

#include <set>

#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "provider/uQoProvider_Internal.h"

using namespace platform;

namespace {

// The text of the child `name` of `node`; empty when there is none.
std::string ChildText(const TXMLNode& node, const std::string& name) {
    if (!node) return {};
    TXMLNode c = node.FindNode(name);
    return c ? c.InnerText() : std::string();
}

// A null node in gives a null node out, so lookups can be chained without a check between them.
// LoadViewControl relies on this when it looks an item up in a group that the editing document may
// not hold.
TXMLNode FindChild(const TXMLNode& node, const std::string& name) {
    return node ? node.FindNode(name) : TXMLNode();
}

// The starting state of an editing entry: visible and enabled. LoadViewControl only turns flags
// off, so an entry without a stored restriction keeps these values. The node comes back so that
// the caller can go on setting attributes on the same entry.
TXMLNode SetFlags(TXMLNode e) {
    e.SetAttribute("view", "true");
    e.SetAttribute("enable", "true");
    return e;
}

// The kind letter of a grant list item by its "parent".
std::string KindOfItem(const TXMLNode& item) {
    // The parent is compared without regard to case. Whatever is neither "tstructs" nor "iviews"
    // counts as a page, and so does an item without a parent attribute.
    const std::string parent = LowerCase(item.Attribute("parent"));
    if (parent == "tstructs") return "t";
    if (parent == "iviews") return "i";
    return "p";
}

// A marker is known by its text, not by its element name or parent. It stands for a whole group
// and has no grant row of its own, so both the delete pass and the write pass of AddRoles have to
// step over it.
bool IsGroupMarker(const TXMLNode& item) {
    const std::string t = LowerCase(item.InnerText());
    return t == "tstructs" || t == "iviews" || t == "pages";
}

struct OperatorWord {
    const char* word;
    const char* code;
};
// Entries are matched as whole strings, so "Contains" cannot be taken for "Not Contains" and the
// order of the table does not matter. Words and codes must stay distinct from each other, because
// ConvertOperator searches both columns at once.
const OperatorWord kOperators[] = {{"Less Than or Equal to", "le"},
                                   {"Greater Than or Equal to", "ge"},
                                   {"Not Equal to", "ne"},
                                   {"Equal to", "eq"},
                                   {"Less Than", "lt"},
                                   {"Greater Than", "gt"},
                                   {"Between", "btw"},
                                   {"Not Contains", "notin"},
                                   {"Contains", "in"},
                                   {"Is Empty", "isempty"}};

}  // namespace

// One function serves both directions: "Between" gives "btw" and "btw" gives "Between".
// LoadTransControl turns stored codes into words, and AddTransControlDetails turns the words back
// into codes. The match is case-sensitive, and an unknown operator gives an empty string.
std::string TQoProvider::ConvertOperator(const std::string& s) {
    for (const OperatorWord& o : kOperators) {
        if (s == o.word) return o.code;
        if (s == o.code) return o.word;
    }
    return {};
}

// Searches depth first through `start`, its later siblings and everything below them, and returns
// the first match in document order. Callers pass a FirstChild() so that the containing node
// itself cannot match. A null start skips the loop, which is also what ends the recursion at a
// leaf.
platform::TXMLNode TQoProvider::FindNodeByName(platform::TXMLNode start, const std::string& name) {
    for (TXMLNode n = start; n; n = n.NextSibling()) {
        if (n.NodeType() != TNodeType::ntElement) continue;
        if (n.NodeName() == name) return n;
        if (TXMLNode found = FindNodeByName(n.FirstChild(), name)) return found;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Loading

void TQoProvider::LoadItems(platform::TXMLNode mNode, const std::string& sName, const std::string& sRole) {
    // The role "default" has full access, so its whole tree is checked here. For other roles the
    // entries start unchecked, and LoadAccess checks the granted ones.
    const bool all = sRole == "default";
    if (sName == "pages") {
        if (all) mNode.SetAttribute("checked", "true");
        LoadPageTree(mNode, sRole);
        return;
    }
    TXMLDocument list = GetAllStructures(sName);
    if (all) mNode.SetAttribute("checked", "true");
    // Each element of the list becomes a flat entry: the element's name is the structure's name
    // and its text is the caption.
    for (const TXMLNode& d : list.DocumentElement().ChildElements()) {
        TXMLNode e = mNode.AddChild(d.NodeName());
        e.SetAttribute("checked", all ? "true" : "false");
        e.SetAttribute("cap", d.InnerText());
    }
}

void TQoProvider::LoadPageTree(platform::TXMLNode mNode, const std::string& sRole) {
    x->close();
    SetStatement(*x,
                 "select name,caption,type,visible,img,parent,levelno,pagetype from qopages where blobno=1 "
                 "and name <> 'inbox' order by ordno ,levelno ");
    x->open();
    struct Row {
        std::string name, caption, type, parent, levelno, pagetype;
    };
    // The rows are copied out first so that the shared dataset x is closed again before the tree
    // is built.
    std::vector<Row> rows;
    for (x->first(); !x->eof(); x->next()) {
        Row r;
        r.name = x->fieldbyname("name").AsString();
        r.caption = x->fieldbyname("caption").AsString();
        r.type = x->fieldbyname("type").AsString();
        r.parent = x->fieldbyname("parent").AsString();
        r.levelno = x->fieldbyname("levelno").AsString();
        r.pagetype = x->fieldbyname("pagetype").AsString();
        rows.push_back(std::move(r));
    }
    x->close();
    for (const Row& r : rows) {
        TXMLNode under = mNode;
        // The parent is looked up among the nodes added so far, so it must come earlier in the
        // ordno order than its children. A page of level 0, one whose level is not a number, or
        // one whose parent is not found goes directly under mNode.
        if (StrToIntDef(r.levelno, 0) != 0)
            if (TXMLNode p = FindNodeByName(mNode.FirstChild(), r.parent)) under = p;
        TXMLNode e = under.AddChild(r.name);
        if (r.type == "h") e.SetAttribute("type", "parent");
        e.SetAttribute("parent", r.parent);
        e.SetAttribute("checked", sRole == "default" ? "true" : "false");
        e.SetAttribute("cap", r.caption);
        e.SetAttribute("sname", r.pagetype);
    }
}

// Checks entries in a tree that is already filled; it adds none. A grant whose page or structure
// is not in the tree is passed over.
void TQoProvider::LoadAccess(platform::TXMLNode mNode, const std::string& sRole) {
    Trace("Executing LoadAccess");
    x->close();
    // Ordering by stype puts the grants of one kind next to each other, which lets the loop below
    // look up a group once for a whole run of rows.
    SetStatement(
        *x, "select sname,stype from qouseraccess where rname = " + QuotedStr(sRole) + " order by stype");
    x->open();
    const std::vector<std::pair<std::string, std::string>> rows = qoprov::Pairs(*x, "sname", "stype");
    x->close();
    // A role without any grant has its group headings set to unchecked explicitly.
    if (rows.empty()) {
        for (const char* g : {"Tstructs", "Iviews", "Pages"})
            if (TXMLNode n = FindChild(mNode, g)) n.SetAttribute("checked", "false");
        return;
    }
    TXMLNode group;
    std::string previous;
    bool first = true;
    for (const auto& [sname, stype] : rows) {
        // An "l" row holds the list view restrictions of a tstruct and has no entry in the tree,
        // so it neither checks anything nor switches the group.
        if (stype == "l") continue;
        // The group changes only where the kind changes. With the rows t, t, p the Tstructs group
        // is looked up at the first row, reused for the second, and replaced by Pages at the
        // third. A group with at least one grant is checked itself.
        if (first || stype != previous) {
            if (stype == "t")
                group = FindChild(mNode, "Tstructs");
            else if (stype == "p")
                group = FindChild(mNode, "Pages");
            else if (stype == "i")
                group = FindChild(mNode, "Iviews");
            if (group) group.SetAttribute("checked", "true");
            previous = stype;
            first = false;
        }
        if (!group) continue;
        // Pages nest under their parents, so they are searched at every depth. LoadItems adds the
        // other kinds flat, so a lookup among the group's own children is enough.
        TXMLNode e = stype == "p" ? FindNodeByName(group.FirstChild(), sname) : group.FindNode(sname);
        if (e) e.SetAttribute("checked", "true");
    }
}

// Fills the groups that the caller has already placed in enode. A group that is absent is skipped,
// so the caller chooses what gets loaded by the groups it creates.
void TQoProvider::LoadTstructDetails(platform::TXMLNode enode, const std::string& transid) {
    Trace("Loading Tstruct Details");
    TXMLDocument def = GetStructure("tstructs", transid, "", "");
    TXMLNode root = def.DocumentElement();
    if (!root) return;
    TXMLNode dcs = FindChild(enode, "dcs"), fields = FindChild(enode, "fields"),
             tcfld = FindChild(enode, "tcfld");
    // `grid` carries over from one element to the next: a DC sets it, and it applies to the fields
    // after it until the next DC. This depends on a definition listing each DC before its fields.
    // With a grid DC followed by two fields, both appear under fields and neither under tcfld.
    bool listView = false, grid = false;
    // Property codes (their named table is in models/, above this folder): a tstruct's a20 is its list
    // view, a DC's a6 its grid, a DC's or a field's a2 its caption.
    for (const TXMLNode& c : root.ChildElements()) {
        const std::string cat = c.Attribute("cat");
        if (cat == "tstruct") {
            listView = LowerCase(ChildText(c, "a20")) == "true";
        } else if (cat == "dc") {
            grid = ChildText(c, "a6") == "True";
            if (dcs) SetFlags(dcs.AddChild(c.NodeName())).SetAttribute("cap", ChildText(c, "a2"));
        } else if (cat == "field") {
            if (fields) SetFlags(fields.AddChild(c.NodeName())).SetAttribute("cap", ChildText(c, "a2"));
            // tcfld receives bare names without caption or flags, and just for fields outside a
            // grid.
            if (!grid && tcfld) tcfld.AddChild(c.NodeName());
        }
    }
    if (TXMLNode comps = root.FindNode("comps")) LoadButtons(comps, FindChild(enode, "buttons"));
    // The list view's buttons are in a structure of their own, so this second read is made only
    // when the tstruct has its list view switched on.
    if (listView) LoadListViewButtons(enode, transid);
}

void TQoProvider::LoadListViewButtons(platform::TXMLNode enode, const std::string& transid) {
    Trace("Loading ListView buttons");
    TXMLDocument lv = GetStructure("lviews", transid, "", "", G().username);
    TXMLNode root = lv.DocumentElement();
    if (!root) return;
    if (TXMLNode comps = root.FindNode("comps")) LoadButtons(comps, FindChild(enode, "listviewbuttons"));
}

void TQoProvider::LoadIviewDetails(platform::TXMLNode enode, const std::string& ivname) {
    Trace("Loading Iview Details");
    TXMLDocument def = GetStructure("iviews", ivname, "", "");
    TXMLNode root = def.DocumentElement();
    if (!root) return;
    if (TXMLNode comps = root.FindNode("comps")) LoadButtons(comps, FindChild(enode, "buttons"));
}

// Shared by the forms, list views and iviews; `target` decides where the buttons land, and a null
// target means the caller did not ask for them. Components of another category than "btn" are
// ignored.
void TQoProvider::LoadButtons(platform::TXMLNode comps, platform::TXMLNode target) {
    Trace("Loading buttons");
    if (!target) return;
    for (const TXMLNode& c : comps.ChildElements()) {
        if (c.Attribute("cat") != "btn") continue;
        TXMLNode e = target.AddChild(c.NodeName());
        const std::string caption = c.Attribute("caption"), hint = c.Attribute("hint");
        // The caption is preferred and the hint stands in for it. A button with neither gets no
        // cap attribute at all, though it is still listed with its flags.
        if (!caption.empty())
            e.SetAttribute("cap", caption);
        else if (!hint.empty())
            e.SetAttribute("cap", hint);
        SetFlags(e);
    }
}

std::string TQoProvider::ReadAccessProps(const std::string& role, const std::string& sname,
                                         const std::string& stype) {
    // The dataset is a temporary that lives to the end of this statement, so it still exists while
    // PropsOf reads from it. PropsOf must therefore stay inside the same expression.
    return Trim(PropsOf(*AccessPropsRead(role, sname, stype)));
}

std::unique_ptr<TXDS> TQoProvider::AccessPropsRead(const std::string& role, const std::string& sname,
                                                   const std::string& stype) {
    // The values as quoted literals: a read without parameters goes ahead with others on every driver.
    const std::string L = Lower();
    return PropsRead("qouseraccess",
                     L + "(rname)= " + QuotedStr(LowerCase(role)) + " and " + L +
                         "(sname)= " + QuotedStr(LowerCase(sname)) + " and stype = " + QuotedStr(stype),
                     {});
}

// Lays the stored restrictions of a role over an editing document whose entries exist already, so
// the detail loaders have to run first. Restrictions for a tstruct come from two rows: stype "t"
// holds the form's part and stype "l" the list view's.
void TQoProvider::LoadAccControl(platform::TXMLNode enode, const std::string& sName, const std::string& sRole,
                                 const std::string& sType, bool lview) {
    // The default role has no restrictions applied: the entries keep the true flags they were
    // created with.
    if (LowerCase(sRole) == "default") return;
    Trace("Loading Access Control");
    const std::string text = ReadAccessProps(sRole, sName, sType);
    Trace(text);
    if (!text.empty()) {
        TXMLDocument d = TXMLDocument::FromXML(text);
        if (TXMLNode root = d.DocumentElement()) {
            if (TXMLNode vc = root.FindNode("vc")) LoadViewControl(vc, enode, "t");
            // Transaction conditions exist for tstructs only; the view control part is read for
            // the other kinds as well.
            if (sType == "t")
                if (TXMLNode tc = root.FindNode("tc")) LoadTransControl(tc, enode);
        }
    }
    if (sType == "t" && lview) {
        const std::string lv = ReadAccessProps(sRole, sName, "l");
        if (lv.empty()) return;
        TXMLDocument d = TXMLDocument::FromXML(lv);
        if (TXMLNode root = d.DocumentElement())
            if (TXMLNode vc = root.FindNode("vc")) LoadViewControl(vc, enode, "l");
    }
}

// The counterpart of AddViewControlDetails and AddListViewControlDetails. For kind "l" every item
// belongs to the list view buttons whatever its "c" says; otherwise "c" picks the group.
void TQoProvider::LoadViewControl(platform::TXMLNode vc, platform::TXMLNode enode, const std::string& kind) {
    Trace("Loading ViewControl");
    for (const TXMLNode& item : vc.ChildElements()) {
        const std::string c = item.Attribute("c"), a = item.Attribute("a");
        TXMLNode group;
        if (kind == "l") {
            group = FindChild(enode, "listviewbuttons");
        } else {
            Trace("name " + item.NodeName() + " c=" + c + " a=" + a);
            if (c == "d")
                group = FindChild(enode, "dcs");
            else if (c == "f")
                group = FindChild(enode, "fields");
            else if (c == "b")
                group = FindChild(enode, "buttons");
        }
        TXMLNode found = FindChild(group, item.NodeName());
        // A restriction may name something that the current definition does not hold. It is
        // dropped here, and since saving walks the entries of the document, it is not written back
        // either.
        if (!found) continue;
        // "d" leaves the entry visible but disabled, "h" hides it. Just one flag is cleared in
        // each case, so a hidden entry still shows enable as true.
        if (a == "d") found.SetAttribute("enable", "false");
        if (a == "h") found.SetAttribute("view", "false");
    }
}

// Turns each stored condition into a "row" for editing; AddTransControlDetails does the reverse.
// With f "amount", op "btw" and text "10,20" the row reads "if amount Between 10 and 20", with 10
// in val and 20 in bval.
void TQoProvider::LoadTransControl(platform::TXMLNode tc, platform::TXMLNode enode) {
    Trace("Loading TransControl");
    TXMLNode tcexpr = FindChild(enode, "tcexpr");
    if (!tcexpr) return;
    for (const TXMLNode& cond : tc.ChildElements()) {
        const std::string value = cond.InnerText(), op = cond.Attribute("op"), a = cond.Attribute("a"),
                          f = cond.Attribute("f");
        const std::string word = ConvertOperator(op);
        const std::string lower = G().GetNthString(value, 1), upper = G().GetNthString(value, 2);
        TXMLNode row = tcexpr.AddChild("row");
        row.AddChild("expr").SetText(op == "btw" ? "if " + f + " " + word + " " + lower + " and " + upper
                                                 : "if " + f + " " + word + " " + value);
        // The letters are steps of growing rights, spelled in the order view, edit, delete: "n"
        // allows nothing, "v" viewing, "e" editing too, and "d" everything. "e" gives "ttf", so
        // view and edit are true and delete is false. For another letter the three elements are
        // left out.
        const char* flags = nullptr;
        if (a == "n") flags = "fff";
        if (a == "v") flags = "tff";
        if (a == "e") flags = "ttf";
        if (a == "d") flags = "ttt";
        if (flags) {
            const char* names[] = {"view", "edit", "delete"};
            for (int i = 0; i < 3; ++i) row.AddChild(names[i]).SetText(flags[i] == 't' ? "true" : "false");
        }
        row.AddChild("selfld").SetText(f);
        row.AddChild("opr").SetText(word);
        row.AddChild("val").SetText(lower);
        row.AddChild("bval").SetText(upper);
    }
}

// ---------------------------------------------------------------------------------------------------
// Saving

bool TQoProvider::ItemInAccessList(platform::TXMLNode enode, const std::string& name,
                                   const std::string& kind) {
    // `name` and `kind` must arrive in lower case, because only the item's side is lowered here.
    // Both have to match, since a page and a tstruct may share a name.
    for (const TXMLNode& item : enode.ChildElements()) {
        if (IsGroupMarker(item)) continue;
        if (LowerCase(item.NodeName()) == name && KindOfItem(item) == kind) return true;
    }
    return false;
}

// Brings the stored grants of each listed role in line with the submitted items: rows that are no
// longer listed are deleted, then each listed item is written. Returns "success", or the message
// of the first role that failed. An empty role list gives an empty answer.
std::string TQoProvider::AddRoles(platform::TXMLNode enode) {
    // Lives until the method returns, so it spans the deletes and posts of all the roles.
    const TDefinitionWrite definitionWrite(dbm);
    const std::string roles = enode.Attribute("role"), act = enode.Attribute("act");
    const std::string L = Lower();
    std::string answer, firstError;
    for (int n = 1;; ++n) {
        // The added comma closes the last item, and the first empty item ends the loop: "a,b"
        // becomes "a,b," and stops at n = 3.
        const std::string r = G().GetNthString(roles + ",", n);
        if (r.empty()) break;
        // Each role is handled in its own try block, so an error in one does not keep the roles
        // after it from being processed.
        try {
            Trace("Deleting Roles");
            x->close();
            SetStatement(*x, "select rname,sname,stype from qouseraccess where " + L +
                                 "(rname) = " + QuotedStr(LowerCase(r)));
            x->open();
            // The rows are collected and x is closed before anything is deleted; the deletes then
            // run on q.
            const std::vector<std::pair<std::string, std::string>> rows = qoprov::Pairs(*x, "sname", "stype");
            x->close();
            for (const auto& [sname, stype] : rows) {
                // An "l" row is not judged on its own, because no item of the list has that kind.
                // Without this test every save would delete the list view restrictions of tstructs
                // that are still granted.
                if (stype == "l" || ItemInAccessList(enode, LowerCase(sname), LowerCase(stype))) continue;
                Trace("deleting record sname = " + sname + " stype=" + stype);
                // Removing a tstruct's grant takes its "l" row along, so no list view restrictions
                // stay behind. A page or an iview has just its own row.
                for (const std::string& k :
                     stype == "t" ? std::vector<std::string>{stype, "l"} : std::vector<std::string>{stype}) {
                    const std::string where = "rname =" + QuotedStr(r) + " and " + "sname " + "=" +
                                              QuotedStr(sname) + " and stype = " + QuotedStr(k);
                    Trace("Where contition : " + where);
                    q->close();
                    SetStatement(*q, "delete from qouseraccess where " + where);
                    q->execsql();
                }
            }
            Trace("Adding Roles");
            // Taken from the database server once per role, so all the rows written for that role
            // carry the same time.
            const std::string now = G().ConvertToDBDateTime(Kind(), dbm->GetServerDateTime());
            for (const TXMLNode& item : enode.ChildElements()) {
                if (IsGroupMarker(item)) continue;
                const std::string letter = KindOfItem(item);
                const std::string where = L + "(rname) =" + QuotedStr(LowerCase(r)) +
                                          " and sname =" + QuotedStr(item.NodeName()) +
                                          " and stype = " + QuotedStr(letter);
                x->close();
                // Clears the values submitted for the previous item. The props column is not
                // submitted in this pass; the access document is written by SaveAccessDetails.
                x->ClearEdit();
                x->Submit("rname", r, "c");
                x->Submit("sname", item.NodeName(), "c");
                x->Submit("stype", letter, "c");
                x->Submit("actflag", act, "c");
                x->Submit("updatedon", now, "c");
                x->AddOrEdit("qouseraccess", where);
                x->Post();
                x->close();
                Trace("Where contition : " + where);
            }
            answer = "success";
        } catch (const std::exception& e) {
            // Leaves x closed for the next role, whichever statement raised the error.
            x->close();
            answer = e.what();
            // Later roles may still set `answer` to "success", so the first message is kept apart
            // and wins at the end.
            if (firstError.empty()) firstError = answer;
            Trace("Error Message : " + answer);
        }
    }
    return firstError.empty() ? answer : firstError;
}

// A role is known only by its rows in qouseraccess, so one without a single grant counts as not
// existing. The case of the name does not matter.
bool TQoProvider::RoleExists(const std::string& rName) {
    x->close();
    SetStatement(*x, "select distinct rname from qouseraccess where " + Lower() +
                         "(rname) = " + QuotedStr(LowerCase(rName)));
    x->open();
    const bool found = !x->isempty();
    x->close();
    return found;
}

namespace {

// The view-control item of an editing entry, or nothing when it is visible and enabled.
void AddRestricted(const TXMLNode& item, const std::string& category, TXMLNode vnode) {
    const std::string view = item.Attribute("view"), enable = item.Attribute("enable");
    // Only the exact text "false" restricts. A missing attribute counts as allowed, so an item
    // without flags is not stored.
    if (view != "false" && enable != "false") return;
    TXMLNode e = vnode.AddChild(item.NodeName());
    e.SetAttribute("c", category);
    // Hiding outranks disabling: an entry with both flags false is stored as "h", and loading it
    // again gives view false and enable true.
    e.SetAttribute("a", view == "false" ? "h" : "d");
}

}  // namespace

// Collects the restricted entries of the three form groups into vnode. An empty answer means
// success and anything else is the error text; after an error vnode may already hold some of the
// items.
std::string TQoProvider::AddViewControlDetails(platform::TXMLNode enode, platform::TXMLNode vnode) {
    Trace("Adding ViewControlDetails");
    try {
        for (const TXMLNode& g : enode.ChildElements()) {
            const std::string name = g.NodeName();
            const std::string category = name == "dcs"       ? "d"
                                         : name == "fields"  ? "f"
                                         : name == "buttons" ? "b"
                                                             : "";
            // Other groups of the editing document, such as listviewbuttons and tcexpr, are left
            // to the methods that store them.
            if (category.empty()) continue;
            for (const TXMLNode& item : g.ChildElements()) AddRestricted(item, category, vnode);
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Here enode is the button group itself, not the node above it, so its children are the items.
// Each is stored with category "b", which LoadViewControl does not look at for a list view.
std::string TQoProvider::AddListViewControlDetails(platform::TXMLNode enode, platform::TXMLNode vnode) {
    Trace("Adding ListViewControlDetails");
    try {
        for (const TXMLNode& item : enode.ChildElements()) AddRestricted(item, "b", vnode);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Writes the rows under tcexpr as conditions into vnode, in the form LoadTransControl reads.
// Returns an empty string on success, also when there is no tcexpr, and the error text otherwise.
std::string TQoProvider::AddTransControlDetails(platform::TXMLNode enode, platform::TXMLNode vnode,
                                                const std::string& transid) {
    const TDefinitionWrite definitionWrite(dbm);
    Trace("Adding TransControlDetails");
    try {
        TXMLNode tcexpr = enode.FindNode("tcexpr");
        if (!tcexpr) return {};
        // The definition is needed just for the data types of the fields, so it is read after it
        // is certain that there is a tcexpr.
        TXMLDocument def = GetStructure("tstructs", transid, "", "");
        TXMLNode root = def.DocumentElement();
        int k = 1;
        for (const TXMLNode& row : tcexpr.ChildElements()) {
            // Rows without an expression are skipped and use up no number: if the first and third
            // of three rows are filled, they become l1 and l2.
            if (row.NodeName() != "row" || ChildText(row, "expr").empty()) continue;
            const std::string view = LowerCase(ChildText(row, "view")),
                              edit = LowerCase(ChildText(row, "edit")),
                              del = LowerCase(ChildText(row, "delete"));
            TXMLNode e = vnode.AddChild("l" + IntToStr(k));
            // The first flag that is "false" decides, in the order view, edit, delete. View true,
            // edit false and delete true gives "v", which loads back with delete false as well. If
            // none is "false" the letter is "d", for full rights.
            e.SetAttribute("a", view == "false" ? "n" : edit == "false" ? "v" : del == "false" ? "e" : "d");
            const std::string field = ChildText(row, "selfld");
            Trace("transntrol nodename " + field);
            e.SetAttribute("f", field);
            const std::string op = ConvertOperator(ChildText(row, "opr"));
            e.SetAttribute("op", op);
            // A field the form does not hold gets no type letter.
            TXMLNode fieldDef = FindChild(root, field);
            std::string type;
            if (fieldDef) {
                Trace("transntrol nodename " + fieldDef.NodeName());
                type = LowerCase(Copy(ChildText(fieldDef, "xml_datatype"), 1, 1));
            }
            e.SetAttribute("d", type);
            // A range is stored as its two bounds joined by a comma, "10,20", which
            // LoadTransControl splits again. The other operators store val alone.
            e.SetText(op == "btw" ? ChildText(row, "val") + "," + ChildText(row, "bval")
                                  : ChildText(row, "val"));
            ++k;
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Stores one access document in two steps: first the row with its key and time, then the document
// itself as a stream into props. Returns "done", or the error text.
std::string TQoProvider::SaveAccessDetails(platform::TXMLNode pxml, const std::string& rName,
                                           const std::string& sName, const std::string& sType) {
    Trace("Saving AccessTstruct Details");
    try {
        const std::string where = "rname =" + QuotedStr(rName) + " and sname " + "=" + QuotedStr(sName) +
                                  " and stype = " + QuotedStr(sType);
        x->close();
        x->ClearEdit();
        x->Submit("rname", rName, "c");
        x->Submit("sname", sName, "c");
        x->Submit("stype", sType, "c");
        x->Submit("updatedon", G().ConvertToDBDateTime(Kind(), dbm->GetServerDateTime()), "c");
        x->AddOrEdit("qouseraccess", where);
        x->Post();
        // The edit has to be posted and closed before x can be used for the query that looks for
        // the row.
        x->close();
        // The stream goes into an existing row, so the row is looked up by the same condition
        // before it is written.
        SetStatement(*x, "select props from qouseraccess where " + where);
        x->open();
        const bool found = !x->isempty();
        x->close();
        if (found) {
            Trace("before creating tstringstream");
            // The whole node is stored as its XML text, which LoadAccControl and AccessOf parse
            // again.
            TStringStream stm(pxml.Xml());
            Trace("after creating tstringstream");
            x->WriteStream("props", "qouseraccess", where, stm, false);
            Trace("after writememo");
        }
        x->close();
        return "done";
    } catch (const std::exception& e) {
        x->close();
        return e.what();
    }
}

// ---------------------------------------------------------------------------------------------------
// The merged access of a user's roles, and the workflow form lists

platform::TXMLDocument TQoProvider::MergeRoleSections(const platform::TXMLDocument& doc) {
    // The input has one child per role, t1, t2 and so on, each holding that role's access document
    // with its sections below. The result drops the two upper levels and has the sections directly
    // under its root.
    TXMLDocument R = TXMLDocument::FromXML("<root></root>");
    TXMLNode out = R.DocumentElement();
    TXMLNode root = doc.DocumentElement();
    if (!root) return R;
    bool first = true;
    for (const TXMLNode& t : root.ChildElements()) {
        // Steps over text and other non-element nodes to the access document; a role entry without
        // one contributes nothing.
        TXMLNode C = t.FirstChild();
        while (C && C.NodeType() != TNodeType::ntElement) C = C.NextSibling();
        if (!C) continue;
        if (first) {
            // The first role with a document supplies the base: its sections are taken over whole.
            // They are cloned because the originals belong to the input document.
            for (const TXMLNode& section : C.ChildElements()) out.AppendChild(section.CloneNode(true));
            first = false;
            continue;
        }
        for (const TXMLNode& section : C.ChildElements()) {
            std::vector<TXMLNode> items = section.ChildElements();
            if (items.empty()) continue;
            const TXMLNode& I = items.front();
            std::vector<TXMLNode> sections = out.ChildElements();
            if (sections.empty()) continue;
            if (TXMLNode found = sections.front().FindNode(I.NodeName())) {
                // An item that is already present takes over a hide from the later role; any other
                // letter leaves it as it is.
                if (I.Attribute("a") == "h") found.SetAttribute("a", "h");
            } else {
                sections.front().AppendChild(I.CloneNode(true));
            }
        }
    }
    return R;
}

TQoProvider::TAccessReads TQoProvider::AccessReads(const std::string& sname, const std::string& name) {
    // Builds the queries without opening them, so that the caller can send them together with
    // others. For an sname that has no access rows the result comes back with `granted` null,
    // which AddTo and AccessOf test for.
    TAccessReads r;
    if (sname == "tstructs")
        r.kind = "t";
    else if (sname == "iviews")
        r.kind = "i";
    else if (sname == "lviews")
        r.kind = "l";
    else if (sname == "qopages")
        r.kind = "p";
    else
        return r;
    TGeneralFunctions& g = G();
    std::vector<std::string> roles;  // up to the first empty item
    for (int n = 1;; ++n) {
        std::string role = g.GetNthString(g.userroles + ",", n);
        if (role.empty()) break;
        roles.push_back(std::move(role));
    }
    // The quoted list for the IN clauses, such as 'a','b' for the roles a and b. It is kept in G()
    // and rebuilt here only when empty, so a change of userroles needs inuserroles emptied as
    // well.
    if (g.inuserroles.empty()) {
        std::string list;
        for (const std::string& role : roles) list += Concat(list.empty() ? "" : ",", QuotedStr(role));
        g.inuserroles = list;
    }
    const std::string L = Lower();
    // These reads have datasets of their own, because x can hold just one query at a time and they
    // are all pending together.
    r.granted = NewXDS(false);
    r.granted->setdefinitionread(true);
    // sname goes in as the table name; only the four names matched above get this far. The query
    // returns a row if the structure exists and at least one of the roles is granted it.
    SetStatement(*r.granted, "select name from " + sname +
                                 " where blobno=1 and name in (SELECT SNAME FROM QOUSERACCESS "
                                 "WHERE RNAME IN (" +
                                 g.inuserroles + ") and " + L + "(sname)=" + QuotedStr(LowerCase(name)) +
                                 " and stype = " + QuotedStr(r.kind) + " )");
    // The reads follow the order of the role list, which AccessOf uses to number the roles.
    for (const std::string& role : roles) r.roles.push_back(AccessPropsRead(role, name, r.kind));
    return r;
}

// Adds bare pointers that stay owned by this object, so it has to outlive the sending and the
// reading of the results. Adds nothing for a kind without access rows.
void TQoProvider::TAccessReads::AddTo(std::vector<TXDS::TAhead>& ahead) const {
    if (!granted) return;
    ahead.push_back({granted.get(), false});
    for (const std::unique_ptr<TXDS>& role : roles) ahead.push_back({role.get(), false});
}

std::optional<platform::TXMLDocument> TQoProvider::CheckStructureAccess(const std::string& sname,
                                                                        const std::string& name) {
    // The grant check and the props of every role go out in one batch before AccessOf reads the
    // results. No value means no grant, or a kind without access rows; a document without children
    // means granted, with no restrictions recorded.
    TAccessReads reads = AccessReads(sname, name);
    std::vector<TXDS::TAhead> ahead;
    reads.AddTo(ahead);
    TXDS::SendAhead(ahead);
    return AccessOf(reads);
}

// Reads a definition and the user's access to it in one batch and keeps the definition. False
// means that nothing was stored and `access` is unchanged, so the caller has to read both itself.
// True with an empty `access` means that the definition was read but the user has no grant.
bool TQoProvider::KeepStructureWithAccess(const std::string& sname, const std::string& name,
                                          std::optional<platform::TXMLDocument>& access) {
    if (keepStructures_ == 0) return false;
    const TStructureRead r = StructureRead(sname, name, "");
    // A definition that is already kept leaves nothing to combine; the access alone is then a
    // matter for the caller.
    if (keptStructures_.count(r.kept) > 0) return false;
    try {
        const std::unique_ptr<TXDS> definition = PropsRead(sname, r.quoted, {});
        TAccessReads reads = AccessReads(sname, name);
        std::vector<TXDS::TAhead> ahead{{definition.get(), false}};
        reads.AddTo(ahead);
        TXDS::SendAhead(ahead);
        // Both results are taken before anything is stored, so an error in either read leaves the
        // kept structures and `access` as they were.
        const std::string bytes = PropsOf(*definition);
        std::optional<TXMLDocument> found = AccessOf(reads);
        keptStructures_[r.kept] = StructureText(sname, bytes);
        access = std::move(found);
        return true;
    } catch (const std::exception& e) {
        Trace("Definition and access read together failed, each is read again: " + std::string(e.what()));
        return false;
    }
}

std::optional<platform::TXMLDocument> TQoProvider::AccessOf(TAccessReads& reads) {
    // No value is returned both for a kind without access rows and, below, for a user whose roles
    // hold no grant. Otherwise there is a document, possibly an empty one.
    if (!reads.granted) return std::nullopt;
    const std::string& k = reads.kind;
    reads.granted->open();
    const bool any = !reads.granted->isempty();
    reads.granted->close();
    if (!any) return std::nullopt;

    TXMLDocument answer = TXMLDocument::FromXML("<root></root>");
    TXMLNode root = answer.DocumentElement();
    for (size_t i = 0; i < reads.roles.size(); ++i) {
        // The number is the role's place in the list, and skipped roles leave gaps: if the first
        // role has no text, the second is stored as t2.
        const int n = static_cast<int>(i) + 1;
        // One read per role: the props read of a role without rows for the name is empty, which is all
        // an existence check before it would tell, so a role without rows goes to the next one here.
        const std::string text = Trim(PropsOf(*reads.roles[i]));
        if (k != "p" && text.empty()) continue;
        Trace("Reading data from stream");
        Trace(text);
        if (text.empty() || text == "<root></root>") continue;
        TXMLDocument D = TXMLDocument::FromXML(text);
        TXMLNode droot = D.DocumentElement();
        if (Tracing()) Trace("Result XML :" + root.Xml());
        // For iviews and list views each role's document is stored and MergeRoleSections joins
        // them at the end. For tstructs and pages the first document found is stored, and later
        // ones are merged into it below.
        if (root.ChildElements().empty() || k == "i" || k == "l") {
            if (Tracing()) Trace("accxml :" + droot.Xml());
            root.AddChild("t" + IntToStr(n)).AppendChild(droot.CloneNode(true));
            continue;
        }
        // C is the access document of the first stored role, one level below its t-node. The
        // changes below are made in place, so they go straight into the answer.
        TXMLNode C = root.ChildElements().front().ChildElements().front();
        if (droot.Attribute("r") == "n") C.SetAttribute("r", "n");
        std::vector<TXMLNode> cs = C.ChildElements(), ds = droot.ChildElements();
        if (cs.empty() || ds.empty()) continue;
        TXMLNode S1 = cs.front(), S2 = ds.front();
        std::vector<TXMLNode> items = S1.ChildElements();
        // An item stays restricted only if the later role's section names it too, and disabling is
        // milder than hiding. If the first role hides A and disables B while the second disables
        // A, then A becomes disabled and B is freed. The loop runs over a copy of the child list,
        // so removing nodes does not disturb it.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            TXMLNode other = S2.FindNode(it->NodeName());
            if (!other)
                S1.RemoveChild(*it);
            else if (other.Attribute("a") == "d")
                it->SetAttribute("a", "d");
        }
    }
    if (k == "i" || k == "l") answer = MergeRoleSections(answer);
    Trace("CheckStructureAccess completed2");
    return answer;
}

platform::TXMLDocument TQoProvider::GetAllWorkFlowTStructs() {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    const std::string L = Lower();
    x->close();
    // A user with the default role gets every workflow form. Otherwise the list is cut to the
    // forms granted to one of the roles, which needs G().inuserroles to be filled already.
    if (HasDefaultRole(G().userroles))
        SetStatement(*x, "select name,caption,workflow from tstructs where blobno=1 and " + L +
                             "(workflow) = 't' order by " + L + "(caption)");
    else
        SetStatement(*x, "select name,caption from tstructs where blobno=1 and " + L +
                             "(workflow)='t' and name in (SELECT SNAME FROM QOUSERACCESS WHERE STYPE = " +
                             QuotedStr("t") + " AND RNAME IN (" + G().inuserroles + ")) order by " + L +
                             "(caption)");
    x->open();
    TXMLNode root = doc.DocumentElement();
    for (x->first(); !x->eof(); x->next()) {
        std::string name = x->fieldbyname("name").AsString();
        root.AddChild(name).SetText(x->fieldbyname("caption").AsString());
    }
    x->close();
    return doc;
}

// Lists the workflow forms reachable from the pages below the module page `head`. It goes in
// steps: the module's pages, those of them that exist, the forms they open, and lastly the
// captions of the forms that are workflow forms. Without the default role, both the pages and the
// forms are limited to the user's grants.
platform::TXMLDocument TQoProvider::GetModuleWiseTStruct(const std::string& head) {
    const bool restricted = !HasDefaultRole(G().userroles);
    const std::string L = Lower();
    // Selects every page after the head in menu order, not just the module's own; the end of the
    // module is found while reading the rows.
    const std::string after =
        "select name,parent,levelno from qopages where ordno > (select ordno from qopages where name = " +
        QuotedStr(head) + ") and blobno=1 ";
    x->close();
    SetStatement(*x, restricted ? after + "and name in (SELECT SNAME FROM QOUSERACCESS WHERE RNAME IN (" +
                                      G().inuserroles + ") and stype = " + QuotedStr("p") +
                                      " ) order by ordno ,levelno "
                                : after + "order by ordno ,levelno ");
    x->open();
    if (x->isempty()) {
        x->close();
        throw Exception("User Roles not defined for this user");
    }
    std::vector<std::string> pages;
    std::set<std::string> seen;
    // The names are stored as quoted literals, ready for the IN clauses. With `checked` false a
    // name is added even if it is in the list already, so `pages` can hold duplicates, which the
    // `kept` set removes later.
    auto add = [&](const std::string& name, bool checked) {
        const std::string item = QuotedStr(name);
        if (checked && seen.count(item)) return;
        seen.insert(item);
        pages.push_back(item);
    };
    bool firstRow = true;
    for (x->first(); !x->eof(); x->next()) {
        // A page of level 0 starts the next module, so reading stops there. The first row is
        // exempt from this test.
        if (!firstRow && x->fieldbyname("levelno").AsString() == "0") break;
        firstRow = false;
        const std::string name = x->fieldbyname("name").AsString();
        const std::string parent = x->fieldbyname("parent").AsString();
        if (parent == head) {
            add(name, false);
        } else {
            // A deeper page brings its parent along, so the parent is included even where the role
            // filter left out its own row.
            add(name, true);
            add(parent, true);
        }
    }
    x->close();
    if (pages.empty()) throw Exception("User Roles not defined for this user");
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");

    // The pages that exist, then the forms they open.
    std::vector<std::string> existing;
    std::set<std::string> kept;
    // The names are queried in chunks, so the sort order holds within one chunk only. The `kept`
    // set spans the chunks, because a name listed twice may turn up in two of them.
    for (const std::string& chunk : qosql::NameChunks(pages)) {
        x->close();
        SetStatement(*x, "select name from qopages where blobno=1 and name in ( " + chunk +
                             " ) order by ordno ,levelno ");
        x->open();
        for (x->first(); !x->eof(); x->next()) {
            const std::string item = QuotedStr(x->fieldbyname("name").AsString());
            if (kept.insert(item).second) existing.push_back(item);
        }
        x->close();
    }
    // An IN clause with an empty list is not valid SQL, so the method ends here with an empty
    // document; the test on `forms` below does the same.
    if (existing.empty()) return doc;
    // MS SQL names this function substring, the other databases substr.
    const std::string substr = LowerCase(Kind()) == "ms sql" ? "substring" : "substr";
    std::vector<std::string> forms;
    std::set<std::string> formSeen;
    for (const std::string& chunk : qosql::NameChunks(existing)) {
        x->close();
        SetStatement(*x, "select pagetype from qopages where " + substr +
                             "(pagetype,1,1) = 't'  and name in (" + chunk + ")");
        x->open();
        for (x->first(); !x->eof(); x->next()) {
            // The leading "t" marks a page that opens a form, and the rest is the form's name:
            // "tabc" gives "abc". Several pages may open the same form, which is listed once.
            const std::string item = QuotedStr(Copy(x->fieldbyname("pagetype").AsString(), 2));
            if (formSeen.insert(item).second) forms.push_back(item);
        }
        x->close();
    }
    if (forms.empty()) return doc;
    x->close();
    // The grant on a page does not cover the form it opens, so a restricted user's forms are
    // checked against the "t" grants as well.
    SetStatement(*x, restricted
                         ? "select name,caption from tstructs where blobno=1 and " + L +
                               "(workflow)='t' and name in (SELECT SNAME FROM QOUSERACCESS WHERE STYPE = " +
                               QuotedStr("t") + " AND RNAME IN (" + G().inuserroles + ")) and name in (" +
                               JoinStrings(forms, ",") + ")order by " + L + "(caption)"
                         : "select name,caption from tstructs where blobno=1 and " + L +
                               "(workflow) = 't' and name in ( " + JoinStrings(forms, ",") + ") order by " +
                               L + "(caption)");
    x->open();
    TXMLNode root = doc.DocumentElement();
    for (x->first(); !x->eof(); x->next()) {
        const std::string name = x->fieldbyname("name").AsString();
        // The name follows the caption in brackets, as in "Order(ord)", which keeps forms with the
        // same caption apart.
        root.AddChild(name).SetText(x->fieldbyname("caption").AsString() + "(" + name + ")");
    }
    x->close();
    return doc;
}
