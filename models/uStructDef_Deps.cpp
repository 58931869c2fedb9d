// The form model's dependency lists and derived field properties: dependants and parents from a58 and
// a66, modes of entry, detail forms, pop grids, pick-list fields, hyperlinks and the post-load passes.
#include "models/uStructDef.h"

#include <unordered_set>

#include "models/FormCodes.h"
#include "models/StructDefText.h"
#include "platform/Concat.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"

using namespace platform;
using namespace structdeftext;

namespace {

// Returns the text in front of the first c, or the whole of s when c is missing. After gives an
// empty string in that case, and the callers rely on the difference: a parameter without "="
// becomes a name with an empty value.
std::string Before(const std::string& s, char c) {
    const size_t p = s.find(c);
    return p == std::string::npos ? s : s.substr(0, p);
}

std::string After(const std::string& s, char c) {
    const size_t p = s.find(c);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Turns a bad DC index into an exception before a vector is indexed with it; vector's operator[]
// makes no such check.
[[noreturn]] void ListIndexError(int index) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

// Adds entry to f.deps unless it is there already, keeping the order of first appearance. During
// LoadDependents the set behind depsSeen_ answers the duplicate check, ignoring case, without
// searching the list. The marks "#", "~" and "$" that callers put in front count as part of the
// entry, so a field and a fill grid of the same name do not collide.
void TStructDef::AddDep(TFld& f, const std::string& entry) {
    if (!f.deps) f.deps = std::make_unique<TStringList>();
    const std::string l = LowerCase(entry);
    if (depsSeen_) {
        if (!depsSeen_->insert(l).second) return;
    } else if (f.deps->IndexOf(entry) >= 0) {
        return;
    }
    f.deps->Add(entry);
}

// Keeps one "name=v1,v2" entry per name, whatever its case: "qty" with "rate" and then "QTY" with
// "disc" gives "qty=rate,disc". The index holds positions in the list, so entries must not be
// sorted, deleted or inserted while it is in use. Repeated values are not filtered out.
void TStructDef::AppendToNamedList(TStringList& list, std::unordered_map<std::string, int>& index,
                                   const std::string& name, const std::string& value) {
    const std::string l = LowerCase(name);
    auto it = index.find(l);
    if (it == index.end()) {
        index.emplace(l, list.Add(name + "=" + value));
    } else {
        list.SetStrings(it->second, list[it->second] + "," + value);
    }
}

// ---------------------------------------------------------------------------------------------------
// Dependants

void TStructDef::LoadDependents(TFld& f, const TXMLNode& node) {
    // A field read on demand inside this one's walk keeps its own duplicate check.
    std::unordered_set<std::string> seen;
    // AddDependentList calls GetField, which may read another field and so enter this method
    // again. The previous pointer has to come back on every way out, because seen dies with this
    // call.
    Restore<std::unordered_set<std::string>*> ownCheck(depsSeen_, &seen);

    const TXMLNode a58 = node.FindNode(formcode::kFieldDependencies);
    // With GetDependants off, no dependants are read, but the parent part at the end of the method
    // still runs.
    if (GetDependants && a58) {
        if (a58.IsTextElement()) {
            // Text form: a comma list of tokens, a type character followed by a name.
            f.deps = std::make_unique<TStringList>();
            f.Dependents = std::make_unique<TStringList>();
            std::string dcList;
            const std::vector<std::string> tokens = CommaItems(a58.Text());
            for (size_t k = 0; k < tokens.size(); ++k) {
                const std::string& t = tokens[k];
                // Levels start at 1 here, so AddDependentList does not record parents for the text
                // form; it does that at level 0.
                const int level = static_cast<int>(k) + 1;
                char c = t[0];
                // DependentTypes and Dependents run in parallel: character i is the type of name
                // i. With ForDep a name is entered once. For "eqty,sqty" the second token finds
                // qty at 0 with type "e", changes it to "s" and is then treated as a "g" token, so
                // qty also goes into deps.
                if (ForDep) {
                    const std::string name = Trim(Copy(t, 2, 100));
                    const int i = f.Dependents->IndexOf(name);
                    if (i < 0) {
                        f.DependentTypes += c;
                        f.Dependents->Add(name);
                    } else if (static_cast<size_t>(i) < f.DependentTypes.size() &&
                               f.DependentTypes[i] == 'e' && c == 's') {
                        f.DependentTypes[static_cast<size_t>(i)] = 's';
                        c = 'g';
                    }
                    if (c == 'd') dcList += "," + name;
                    if (c == 'g') AddDependentList(f, Trim(Copy(t, 2)), level);
                } else {
                    // Without ForDep each token is entered, repeats included, which keeps the two
                    // lists the same length.
                    f.DependentTypes += c;
                    f.Dependents->Add(Copy(t, 2, 100));
                    if (c == 'd') dcList += "," + Trim(Copy(t, 2, 3));
                    if (c == 'g') AddDependentList(f, Trim(Copy(t, 2)), level);
                }
            }
            if (!dcList.empty()) {
                // The list was built with a comma before each number, so ",2,3" becomes "2,3".
                Delete(dcList, 1, 1);
                f.DepFrames = dcList;
                AddPopParents(dcList, f.FieldName);
            }
        } else if (!a58.ChildElements().empty()) {
            // Element form: the kinds of dependants as child elements, walked breadth-first through the
            // a58 of every dependant field.
            if (const TXMLNode sf = a58.FindNode("sf")) {
                f.DepFrames = sf.Text();
                AddPopParents(f.DepFrames, f.FieldName);
            }
            static const char* const kinds[] = {"e", "s", "f", "ag", "fg", "dc", "lbl"};
            bool any = false;
            for (const char* k : kinds) any = any || a58.FindNode(k);
            if (any) {
                // Entries already in deps are put into the duplicate check first, since AddDep
                // looks at the set instead of the list during this walk.
                if (!f.deps) f.deps = std::make_unique<TStringList>();
                for (const std::string& d : *f.deps) seen.insert(LowerCase(d));
                // The field itself is the starting point of the walk. Being in the set, it is also
                // kept from returning as its own dependant when the dependencies form a circle.
                AddDep(f, f.FieldName);
                // The list grows while it is walked, so Count is read again on each pass. If A
                // lists B and C, and B lists D, deps goes from A to A,B,C and then A,B,C,D. The
                // duplicate check is what makes a circular definition end.
                for (int i = 0; i < f.deps->Count(); ++i) {
                    // Entries marked "#", "~" or "$" cannot be XML element names, so they find no
                    // element here and stay in deps without being followed further.
                    const TXMLNode e = RootChild((*f.deps)[i]);
                    const TXMLNode d58 = e ? e.FindNode(formcode::kFieldDependencies) : TXMLNode();
                    if (!d58) continue;
                    for (const char* k : {"e", "s", "f", "ag"})
                        if (const TXMLNode c = d58.FindNode(k)) AddDependentList(f, c.Text(), i);
                    if (const TXMLNode c = d58.FindNode("fg")) AddFillGridDependents(f, c.Text());
                    if (const TXMLNode c = d58.FindNode("dc")) AddDCDependents(f, c.Text(), i);
                    if (const TXMLNode c = d58.FindNode("lbl")) AddLabelDependents(f, Trim(c.Text()));
                }
                // Takes the starting field out again; in the example above B,C,D remain.
                if (f.deps->Count() > 0) f.deps->Delete(0);
            }
        }
    }
    // Services also record the parents named by the field's own definition. The first item is
    // dropped, as is everything from "~" on: "x,a,b~c" gives "a,b". A text with neither "~" nor
    // "," records nothing.
    if (G().IsService) {
        const TXMLNode a66 = node.FindNode(formcode::kFieldParentFields);
        if (a66 && a66.IsTextElement()) {
            std::string s = a66.Text();
            if (ContainsStr(s, "~")) {
                s = Before(s, '~');
                s = After(s, ',');
                ParentList.Add(f.FieldName + "=" + s);
                // emplace leaves an existing key alone, so if AddDependentList has already made an
                // entry for this field, the index goes on pointing at that earlier one.
                parentIndex_.emplace(LowerCase(f.FieldName), ParentList.Count() - 1);
            } else if (ContainsStr(s, ",")) {
                s = After(s, ',');
                ParentList.Add(f.FieldName + "=" + s);
                parentIndex_.emplace(LowerCase(f.FieldName), ParentList.Count() - 1);
            }
        }
    }
}

// Adds each name to f.deps and has GetField look it up, which may load the field in quick-load
// mode. At level 0, the direct dependants, the reverse link is recorded too: the item's ParentList
// entry gains f's name. This happens even if AddDep skips a duplicate, so an item listed under
// both "e" and "s" names its parent twice.
void TStructDef::AddDependentList(TFld& f, const std::string& list, int level) {
    for (std::string item : CommaItems(list)) {
        // In deps a leading "#" marks a fill grid, so it is removed from field names; with it, the
        // walk would not find the field's element either.
        if (!item.empty() && item[0] == '#') item.erase(0, 1);
        AddDep(f, item);
        if (level == 0) AppendToNamedList(ParentList, parentIndex_, item, f.FieldName);
        GetField(item);
    }
}

// Records fieldname under "f" plus each DC number: "2,3" adds it to the entries f2 and f3. The
// first blank item ends the loop.
void TStructDef::AddPopParents(const std::string& list, const std::string& fieldname) {
    for (const std::string& raw : CommaItems(list)) {
        const std::string item = Trim(raw);
        if (item.empty()) break;
        AppendToNamedList(PopParentList, popParentIndex_, "f" + item, fieldname);
    }
}

// Fill grids go into deps with a "#" in front, which tells them apart from fields.
void TStructDef::AddFillGridDependents(TFld& f, const std::string& list) {
    for (const std::string& item : CommaItems(list)) AddDep(f, Concat("#", Trim(item)));
}

void TStructDef::AddLabelDependents(TFld& f, const std::string& list) {
    for (const std::string& item : CommaItems(list)) AddDep(f, Concat("~", Trim(item)));
}

// DCs go into deps with a "$" in front. For direct dependants the parent is also recorded, under
// "dc" plus the number, so "2" gives "$2" in deps and "dc2" in ParentList.
void TStructDef::AddDCDependents(TFld& f, const std::string& list, int level) {
    for (const std::string& item : CommaItems(list)) {
        AddDep(f, "$" + item);
        if (level == 0) AppendToNamedList(ParentList, parentIndex_, "dc" + item, f.FieldName);
    }
}

// ---------------------------------------------------------------------------------------------------
// Derived field properties

void TStructDef::SetModeOfEntry(TFld& f) {
    std::string& m = f.ModeofEntry;
    // The order of the tests matters. "from list" has to come before the general "from " test, or
    // it would become "fill". A source key field becomes "select" whatever its text, unless one of
    // the three fixed texts matched first. Other texts stay as they are.
    if (m == "to be entered")
        m = "accept";
    else if (m == "to be calculated")
        m = "calculate";
    else if (m == "from list")
        m = "select";
    else if (f.SourceKey)
        m = "select";
    else if (Copy(m, 1, 5) == "from ")
        m = "fill";
}

void TStructDef::SetDetailStructure(TFld& f, const TXMLNode& node) {
    const TXMLNode a60 = node.FindNode(formcode::kFieldDetailStructure);
    const TXMLNode a61 = a60 ? a60.FindNode(formcode::kDetailStructTransId) : TXMLNode();
    if (!a61) return;
    f.DetTransid = Trim(a61.Text());
    const std::string no = IntToStr(f.FrameNo);
    // The commas on both sides make whole numbers match, so DC 1 is not taken as present because
    // 12 is.
    if (!ContainsStr("," + MastFrameNos + ",", "," + no + ",")) MastFrameNos += "," + no;
    if (const TXMLNode a62 = a60.FindNode(formcode::kDetailStructMap)) {
        if (a62.HasAttribute("cond")) f.DetCondition = a62.Attribute("cond");
        const std::vector<TXMLNode> items = a62.ChildElements();
        if (!items.empty()) {
            f.detmap = std::make_unique<TStringList>();
            for (const TXMLNode& c : items) f.detmap->Add(c.NodeName() + "=" + Trim(c.Attribute("tfld")));
        }
    }
    if (!f.DetTransid.empty()) HasDetStruct = true;
}

// Reads the pop grid settings of a DC element and returns the record's position in popgrids, or -1
// when the DC is not a pop-up. It then marks the fields that take part, so GetField must be able
// to find them by now.
int TStructDef::xloadpopgrid(const TXMLNode& node) {
    const TXMLNode a9 = node.FindNode(formcode::kDcPopup);
    if (!a9 || a9.Attribute("pop") != "t") return -1;
    auto pg = std::make_unique<TPopgrid>();
    TPopgrid& p = *pg;
    popgrid = pg.get();
    p.popname = node.NodeName();
    p.FrameNo = StrToInt(Txt(node, formcode::kDcFrameNo));
    p.Heading = Txt(node, formcode::kDcPopHeading);
    p.Parent = Txt(node, formcode::kDcPopParent);
    // Takes up to three characters after the two-letter prefix: "dc12" gives 12.
    p.ParentFrameNo = StrToInt(Copy(p.Parent, 3, 3));
    p.ParentField = Txt(node, formcode::kDcPopParentField);
    const TXMLNode a23 = node.FindNode(formcode::kDcPopCondition);
    p.Popcond = a23 ? a23.Attribute("cond") : "";
    p.ShowButtons = Txt(node, formcode::kDcPopShowButtons);
    p.AutoShow = IsTrue(node, formcode::kDcPopAutoShow);
    if (const TXMLNode a24 = node.FindNode(formcode::kDcPopAutoFill)) {
        p.FirmBind = a24.Attribute("firm") == "t";
        p.AutoFillFld = a24.Attribute("auto") == "t";
        p.keyCols = a24.Attribute("kcol");
        const std::vector<TXMLNode> items = a24.ChildElements();
        if (!items.empty()) {
            p.AutoFill = std::make_unique<TStringList>();
            for (const TXMLNode& c : items) p.AutoFill->Add(c.Text());
        }
    }
    if (const TXMLNode a25 = node.FindNode(formcode::kDcPopDisplay)) {
        p.DispField = a25.Attribute("disp");
        p.SumFormat = a25.Attribute("sum");
        p.Delimiter = a25.Attribute("deli");
    }
    // The vector takes over ownership, but the record keeps its place on the heap, so p and the
    // popgrid member remain valid.
    popgrids.push_back(std::move(pg));
    const int X = static_cast<int>(popgrids.size()) - 1;
    // Parent, display and button fields all get this pop grid's position. A field named by several
    // pop grids keeps the position of the last one loaded.
    for (const std::string& raw : CommaItems(p.ParentField)) {
        const std::string item = Trim(raw);
        if (item.empty()) break;
        if (pFld f = GetField(item)) {
            f->PopIndex = X;
            f->IsParentField = true;
        }
    }
    if (pFld f = GetField(p.DispField)) {
        f->PopIndex = X;
        f->DispField = true;
    }
    if (pFld f = GetField(p.ShowButtons)) {
        f->PopIndex = X;
        f->IsBtnField = true;
        p.PopAt = f->orderno;
        // DC numbers start at 1 and frames at 0, so DC n is expected at position n - 1.
        const int i = p.ParentFrameNo - 1;
        if (i < 0 || i >= static_cast<int>(frames.size())) ListIndexError(i);
        frames[static_cast<size_t>(i)]->PopParent = X;
    }
    return X;
}

// Collects the pick fields of a query that holds {dynamicfilter fields~captions} groups;
// SetPickFields handles the other queries. Each group with a "~" adds its field list as one entry,
// while captions come from the first such group. "{dynamicfilter a,b~Code}" gives the pick field
// entry "a,b" and the captions "Code" and "b", since a missing caption falls back to the field
// name.
void TStructDef::SetDynamicFilterFlds(TFld& f) {
    std::string Q = f.SQL ? f.SQL->Text() : "";
    f.txtSelection = ContainsStr(LowerCase(Q), "dynamicfilter");
    if (!f.txtSelection) return;
    if (ContainsStr(LowerCase(Q), "dynamicfilterword")) f.WordSearch = true;
    f.pickfields = std::make_unique<TStringList>();
    f.pickcaptions = std::make_unique<TStringList>();
    std::string fieldList, captionList;
    bool first = true;
    for (;;) {
        // The position is found in the lower-cased text but used on Q itself, which works as long
        // as lower-casing keeps the length.
        const int start = Pos("{dynamicfilter", LowerCase(Q));
        if (start == 0) break;
        const int close = PosEx('}', Q, start);
        if (close == 0) break;
        const std::string group = Copy(Q, start, close - start);
        std::string rest = Trim(group);
        // Skips the opening mark: "{dynamicfilterword" has 18 characters and "{dynamicfilter" has
        // 14. The closing brace was already left out of group.
        rest = ContainsStr(LowerCase(group), "dynamicfilterword") ? Copy(rest, 19) : Copy(rest, 15);
        if (ContainsStr(rest, "~")) {
            const std::string fields = Trim(Before(rest, '~'));
            f.pickfields->Add(fields);
            if (first) {
                first = false;
                fieldList = fields;
                captionList = Trim(After(rest, '~'));
            }
        }
        // Cutting the text behind the group just read is what moves the loop on to the next one.
        Q = Copy(Q, close + 1);
    }
    const std::vector<std::string> caps = SplitString(captionList, ",");
    const std::vector<std::string> items = CommaItems(fieldList);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string cap = i < caps.size() ? caps[i] : "";
        f.pickcaptions->Add(cap.empty() ? items[i] : cap);
    }
}

// Takes the first selected column, in lower case, as the single pick field. "SELECT custname, city
// FROM cust" gives "custname". Without a query the entry is empty, and pickcaptions stays empty
// here.
void TStructDef::SetPickFields(TFld& f) {
    const std::string query = f.SQL ? f.SQL->Text() : "";
    if (ContainsStr(LowerCase(query), "dynamicfilter")) return;
    f.pickfields = std::make_unique<TStringList>();
    f.pickcaptions = std::make_unique<TStringList>();
    std::string q = LowerCase(Trim(query));
    while (ContainsStr(q, "  ")) q = G().FindAndReplace(q, "  ", " ");
    // Drops the seven characters of "select ", which is why the text was trimmed and its double
    // spaces reduced first.
    q = Copy(q, 8);
    const std::string col = Trim(Before(q, ',')) + " ";
    std::string taken = Before(col, ' ');
    // A keyword in front of the column is skipped. If IsKeyword accepts "distinct", then "distinct
    // name as n" leaves "name as n", and the alias is cut off below to give "name".
    if (G().IsKeyword(taken)) taken = Trim(After(col, ' '));
    const size_t as = taken.find(" as ");
    if (as != std::string::npos)
        taken = taken.substr(0, as);
    else
        taken = Before(taken, ' ');
    f.pickfields->Add(taken);
}

// Turns the text between <h> and </h> in the field's display detail into an element "dhl__" plus
// field name under the root's "hyperlinks" element, changing the model's document. displaydetail
// must be set. Without a closing tag the link is still made, from the default values.
void TStructDef::SetHyperLink(TFld& f) {
    const std::string D = f.displaydetail->Text();
    const std::string lower = LowerCase(D);
    const int h = Pos("<h>", lower);
    if (h == 0) return;
    const int end = Pos("</h>", lower);
    std::string inner = end > h ? Copy(D, h + 3, end - h - 3) : std::string();
    inner = StringReplace(StringReplace(inner, "\r", "", rfReplaceAll), "\n", "", rfReplaceAll);
    std::string type, name, param, pop = "True", refresh = "False", load = "False";
    for (const std::string& item : SplitString(inner, ",")) {
        // Splits at the first "=" so that a param value may contain further ones, as in
        // "param=a=:x~b=:y".
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = LowerCase(Trim(item.substr(0, eq)));
        const std::string value = item.substr(eq + 1);
        const auto flag = [&] {
            return !value.empty() && (value[0] == 't' || value[0] == 'T') ? "True" : "False";
        };
        if (key == "type")
            type = LowerCase(value.substr(0, 1));
        else if (key == "name")
            name = value;
        else if (key == "param")
            param = value;
        else if (key == "popup")
            pop = flag();
        else if (key == "refresh")
            refresh = flag();
        else if (key == "load")
            load = flag();
    }
    TXMLNode root = Root();
    TXMLNode links = root.FindNode("hyperlinks");
    if (!links) {
        links = root.AddChild("hyperlinks");
        links.SetAttribute("cat", "hyperlinks");
        root_.childCount = -1;  // the root's children changed
    }
    const std::string elem = "dhl__" + f.FieldName;
    // Removing an earlier element of this name makes a repeated call replace the link instead of
    // adding a second one.
    links.DeleteChild(elem);
    TXMLNode e = links.AddChild(elem);
    e.SetAttribute("sname", type + name);
    e.SetAttribute("source", f.FieldName);
    e.SetAttribute("pop", pop);
    e.SetAttribute("refresh", refresh);
    e.SetAttribute("load", load);
    int n = 0;
    // Parameters are numbered from 1: "a=:x~b" gives p1 with n "a" and v ":x", and p2 with n "b"
    // and an empty v.
    for (const std::string& item : SplitString(param, "~")) {
        ++n;
        TXMLNode p = e.AddChild(Concat("p", IntToStr(n)));
        p.SetAttribute("n", Trim(Before(item, '=')));
        p.SetAttribute("v", Trim(After(item, '=')));
    }
}

// ---------------------------------------------------------------------------------------------------
// Post-load passes

void TStructDef::CreateTableList() {
    std::vector<std::string> grids;
    for (const auto& fr : frames) {
        // DC number, first and last field position: StartIndex 3 with 5 fields ends at 7.
        // StartIndex and FieldCount must therefore be final before this pass. A DC without fields
        // gets a last position one below its first.
        const std::string range = IntToStr(fr->FrameNo) + "," + IntToStr(fr->StartIndex) + "," +
                                  IntToStr(fr->StartIndex + fr->FieldCount - 1);
        if (fr->AsGrid) {
            // Grid entries are held back so that they follow all the normal DCs in TableList.
            grids.push_back(fr->TableName + "=G," + range);
            continue;
        }
        const std::string entry = fr->TableName + "=N," + range;
        // Keeps DCs of one table together. A new entry goes right behind the table's first one, so
        // three DCs of the same table end up in the order 1, 3, 2.
        const int at = TableList.IndexOfName(fr->TableName);
        if (at < 0)
            TableList.Add(entry);
        else
            TableList.Insert(at + 1, entry);
    }
    for (const std::string& g : grids) TableList.Add(g);
}

// Marks a dependant as having grid parents when it sits in the same grid DC as the field it
// depends on, or when its own DC is a pop-up. It works from Dependents, which the text form of the
// dependencies fills.
void TStructDef::SetGridParents() {
    for (const auto& p : flds) {
        if (!p->Dependents) continue;
        for (const std::string& D : *p->Dependents) {
            pFld F = GetField(D);
            if (!F) {
                Trace("Field " + D + " dependent of " + p->FieldName + " is not found");
                continue;
            }
            if (p->AsGrid && p->FrameNo == F->FrameNo) {
                F->HasGridParents = true;
            } else {
                const int i = F->FrameNo - 1;
                if (i < 0 || i >= static_cast<int>(frames.size())) ListIndexError(i);
                if (frames[static_cast<size_t>(i)]->Popup) F->HasGridParents = true;
            }
        }
    }
}

void TStructDef::SetOldFields() {
    // The field name starts at the fourth character; the item is kept with its three-character
    // prefix, and items whose field is not found are dropped.
    for (const std::string& item : CommaItems(oldfieldslist))
        if (GetField(Copy(item, 4))) oldfields.Add(item);
    // Emptied so that a further call does not add the same items again.
    oldfieldslist.clear();
}

// Adds a label name once to the comma list. The added commas make whole names match, so "qty" is
// still added when "qty2" is present.
void TStructDef::AddToDynamicLabel(const std::string& lblName) {
    if (ContainsStr("," + DynamicLabels + ",", "," + lblName + ",")) return;
    DynamicLabels = DynamicLabels.empty() ? lblName : DynamicLabels + "," + lblName;
}
