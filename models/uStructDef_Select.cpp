// Selective loading of the form model: only the DCs, fields and fill grids a web request or an action
// names, with further fields loaded on demand. The lists stay in document order while elements arrive in
// any order.
#include "models/uStructDef.h"

#include "models/FormCodes.h"
#include "models/StructDefText.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;
using namespace structdeftext;

namespace {

// An fglist item: the DC name before the first backquote, the fill-grid name after it.
void SplitFgItem(const std::string& item, std::string& dc, std::string& grid) {
    // Only the first backquote divides: "dc2`g1" gives "dc2" and "g1", while "dc2" alone gives an
    // empty grid name.
    const size_t p = item.find('`');
    dc = p == std::string::npos ? item : item.substr(0, p);
    grid = p == std::string::npos ? std::string() : item.substr(p + 1);
}

// Compares the whole DC name, so an item for dc10 does not count as one for dc1.
bool FgListHasDc(const std::string& fglist, const std::string& D) {
    std::string C, G;
    for (const std::string& item : CommaItems(fglist)) {
        SplitFgItem(item, C, G);
        if (C == D) return true;
    }
    return false;
}

}  // namespace

// Loads the header, then the DCs, then what the action asks for; fields need a loaded DC to belong
// to, so this order matters. An action that is not listed gets the DCs with one field each.
// GetDependants is on just for the duration of the load, whereas GetPList and ForDep stay set
// afterwards.
void TStructDef::CreateSelectedFlds(const std::string& act, const std::string& sname,
                                    const std::string& fldlist, const std::string& pvisibleDCs,
                                    const std::string& fglist, const std::string& fillgriddc) {
    GetDependants = false;
    TXMLNode header = RootChild(sname);
    if (!header) header = FirstChildElement(Root());
    xloadheader(header);
    if (act == "fload") {
        GetPList = true;
        ForDep = true;
        LoadAllDCs();
        LoadSelectedFields(fldlist, pvisibleDCs, fglist);
    } else if (act == "dep") {
        ForDep = true;
        GetDependants = true;
        LoadAllDCs();
        LoadSelectedFields(fldlist, pvisibleDCs, fglist);
    } else if (act == "dcload") {
        GetDependants = true;
        LoadAllDCs();
        // With a DC named, the visible list is passed empty so that this DC alone is matched.
        // Otherwise the grids of all visible DCs are loaded.
        if (!fillgriddc.empty())
            LoadFillGridDC(fldlist, "", fillgriddc, fglist);
        else if (!fglist.empty())
            LoadFillGridDC(fldlist, pvisibleDCs, "", fglist);
    } else if (act == "dcxlload") {
        Trace("DC XL Load");
        GetDependants = true;
        LoadAllDCs();
        // In this action fillgriddc is used as the bare number, such as "2", as both calls expect;
        // the "dcload" branch passes it on as a name like "dc2".
        GetFrameForWebLoad(fillgriddc);
        CreateSelectedDCFlds(fillgriddc, fldlist);
        Trace("DC XL Load over");
    } else {
        LoadAllDCs();
    }
    GetDependants = false;
    // Marks the model as selectively loaded, which also keeps TakePrototype from accepting it.
    quickload = true;
}

// Counts dc1, dc2 and so on up to the first missing number, so a gap ends the loading. For each DC
// just the first field element behind it is read; xload_selected_dc has made that DC current, and
// the field is attached to it.
void TStructDef::LoadAllDCs() {
    for (int N = 1;; ++N) {
        const TXMLNode dc = RootChild("dc" + IntToStr(N));
        if (!dc) return;
        xload_selected_dc(dc);
        const int pos = RootPosition(dc);
        for (size_t i = static_cast<size_t>(pos) + 1; i < root_.children.size(); ++i) {
            const TXMLNode c = root_.children[i];
            if (c.NodeType() == ntElement && c.Attribute("cat") == "field") {
                xload_selected_field(c);
                break;
            }
        }
    }
}

void TStructDef::LoadSelectedFields(const std::string& fldlist, const std::string& pvisibleDCs,
                                    const std::string& fglist) {
    // L collects the names of the DCs dealt with, each followed by a comma so that "dc1," is not
    // found in "dc10,". K never goes back: if the first field lies in DC 3, dc1 to dc3 are
    // handled, and a later field of DC 2 finds its DC in L.
    std::string L;
    int K = 1;
    bool V = false;
    for (const std::string& item : CommaItems(fldlist)) {
        const TXMLNode node = RootChild(item);
        if (!node) continue;
        const std::string n = node.Attribute("dcno");
        if (!ContainsStr(L, "dc" + n + ",")) {
            const int last = StrToInt(n);
            for (; K <= last; ++K) {
                const std::string D = "dc" + IntToStr(K);
                std::string R;
                // The visible list holds names in single quotes, and searching with the quotes
                // keeps 'dc1' from matching 'dc10'.
                if (!pvisibleDCs.empty() && !fglist.empty() && ContainsStr(pvisibleDCs, "'" + D + "'") &&
                    FgListHasDc(fglist, D)) {
                    R = LoadVisibleFillGrids(fldlist, "", D, fglist);
                    V = true;
                }
                if (R.empty()) {
                    xload_selected_dc(RootChild(D));
                    L += D + ",";
                } else {
                    L += R + ",";
                }
            }
        }
        // Handling the DCs may have left another one current, so the field's own DC is selected
        // again before the field is read.
        GetFrameForWebLoad(n);
        if (GetPList) LoadParentFields();
        xload_selected_field(node);
    }
    // Skipped when a visible grid DC was already tried in the loop above.
    if (!V) LoadVisibleFillGrids(fldlist, pvisibleDCs, "", fglist);
}

void TStructDef::LoadParentFields() {
    if (!fld) return;
    for (const std::string& item : CommaItems(GetParents(fld->FieldName))) GetField(item);
}

// Works in two ways: with D given it handles the first item of that DC and stops; with D empty it
// handles each item whose DC is visible. The DC's fields are read before the grid. The result
// lists the DCs handled, such as ",dc2,", and callers take an empty one to mean that nothing
// matched.
std::string TStructDef::LoadVisibleFillGrids(const std::string& fldlist, const std::string& pvisibleDCs,
                                             const std::string& D, const std::string& fglist) {
    std::string result, C, G;
    for (const std::string& item : CommaItems(fglist)) {
        SplitFgItem(item, C, G);
        const bool same = C == D;
        if (!same && !ContainsStr(pvisibleDCs, "'" + C + "'")) continue;
        const std::string number = Copy(C, 3);
        GetFrameForWebLoad(number);
        CreateSelectedDCFlds(number, fldlist);
        if (!same || C != G) {
            const TXMLNode g = RootChild(G);
            // Cleared first, so that if no grid is loaded LoadFillGridMapFields finds null instead
            // of reading the map of the previous grid.
            fg = nullptr;
            xloadfillgrid(g);
            LoadFillGridMapFields();
        }
        if (same) {
            result += "," + C + ",";
            break;
        }
        result += "," + C + ",,";
    }
    return result;
}

std::string TStructDef::LoadFillGridDC(const std::string& fldlist, const std::string& pvisibleDCs,
                                       const std::string& D, const std::string& fglist) {
    const std::string result = LoadVisibleFillGrids(fldlist, pvisibleDCs, D, fglist);
    // No grid item matched, so the fields of the DC are loaded without a fill grid.
    if (result.empty() && !fldlist.empty()) {
        const std::string number = Copy(D, 3);
        GetFrameForWebLoad(number);
        CreateSelectedDCFlds(number, fldlist);
    }
    return result;
}

void TStructDef::CreateSelectedDCFlds(const std::string& dcno, const std::string& fldlist) {
    Trace("CreateSelectedDCFlds DC : dc" + dcno);
    const TXMLNode dc = RootChild("dc" + dcno);
    if (dc) {
        const int pos = RootPosition(dc);
        // Read by index: a field read on demand may add children to the root.
        for (size_t i = static_cast<size_t>(pos) + 1;; ++i) {
            // A negative count marks the child index as out of date. It is rebuilt before each
            // access, because the read in the previous pass may have changed the root.
            if (root_.childCount < 0) IndexRoot();
            if (i >= root_.children.size()) break;
            const TXMLNode c = root_.children[i];
            // The fields of a DC follow it as one unbroken run, and the first child with another
            // dcno ends it.
            if (c.Attribute("dcno") != dcno) break;
            xload_selected_field(c);
        }
    }
    // With ForDep set, LoadSelectedFields goes through fldlist itself, so the list is not read
    // here a second time.
    if (!ForDep) {
        for (const std::string& item : CommaItems(fldlist)) {
            const TXMLNode node = RootChild(item);
            if (!node) continue;
            GetFrameForWebLoad(node.Attribute("dcno"));
            xload_selected_field(node);
        }
    }
}

// The DC names in fgdc carry single quotes, while those in fglist do not. P is not reset between
// names, so both lists must have their DCs in the same order: "'dc2','dc3'" goes with
// "dc2`g1,dc3`g2". For each name the first matching grid is loaded.
void TStructDef::CreateSelectedFillGridDCOnDemand(const std::string& fgdc, const std::string& fglist) {
    const std::string dcs = fgdc + ",", grids = fglist + ",";
    const std::vector<std::string> gridItems = CommaItems(grids);
    size_t P = 0;
    std::string C, G;
    for (const std::string& want : CommaItems(dcs)) {
        for (; P < gridItems.size(); ++P) {
            SplitFgItem(gridItems[P], C, G);
            if ("'" + C + "'" != want) continue;
            const std::string number = Copy(C, 3);
            GetFrameForWebLoad(number);
            CreateSelectedDCFlds(number, "");
            fg = nullptr;
            xloadfillgrid(RootChild(G));
            LoadFillGridMapFields();
            break;
        }
    }
}

// Loads the fields named on the left side of the grid's map. They are attached to the current DC
// when new, so callers that need a certain DC select it first.
void TStructDef::LoadFillGridMapFields() {
    if (!fg) return;
    for (int i = 0; i < fg->Map->Count(); ++i) {
        const std::string name = fg->Map->Names(i);
        xload_selected_field(RootChild(name));
        FgAutoShowMapFlds += name + ",";
    }
}

// Null is returned both for an unknown name and for a load that failed, the latter being traced.
// Otherwise the result is the model's current grid, which the caller does not own.
pfg TStructDef::CreateFgsInActions(const std::string& fgname) {
    const TXMLNode node = RootChild(fgname);
    if (!node) return nullptr;
    try {
        fg = nullptr;
        xloadfillgrid(node);
        LoadFillGridMapFields();
        return fg;
    } catch (const std::exception& e) {
        Trace("CreateFgsInActions " + fgname + " - " + e.what());
        return nullptr;
    }
}

// Position i in CreatedDcs belongs to frames[i]. An unknown number leaves the current DC as it
// was.
void TStructDef::GetFrameForWebLoad(const std::string& fno) {
    if (!CreatedDcs) return;
    const int i = CreatedDcs->IndexOf(fno);
    if (i >= 0) frm = frames[static_cast<size_t>(i)].get();
}

void TStructDef::xload_selected_dc(const TXMLNode& node) {
    if (!node) return;
    if (!CreatedDcs) CreatedDcs = std::make_unique<TStringList>();
    const std::string a3 = Txt(node, formcode::kDcFrameNo);
    const int i = CreatedDcs->IndexOf(a3);
    // A DC that is already loaded is just made current, so repeated calls add no duplicate.
    if (i >= 0) {
        frm = frames[static_cast<size_t>(i)].get();
        return;
    }
    auto dc = std::make_unique<TFrm>();
    ReadDcInto(*dc, node);
    frm = dc.get();
    frames.push_back(std::move(dc));
    fieldno = 1;
    // Added together with the frame, and after the read has succeeded, so that both lists keep
    // matching positions even if ReadDcInto throws.
    CreatedDcs->Add(a3);
}

// Leaves the result in fld: the new field, the existing one if the name was loaded before, or null
// when the node is empty, is no field, or loading is switched off. Names are compared in lower
// case.
void TStructDef::xload_selected_field(const TXMLNode& x) {
    fld = nullptr;
    if (!FldLoadedDuringStructLoad || !x || x.Attribute("cat") != "field") return;
    const std::string name = Txt(x, formcode::kFieldName);
    const int have = FieldPos(LowerCase(name));
    if (have >= 0) {
        fld = flds[static_cast<size_t>(have)].get();
        return;
    }
    if (!frm)
        throw EStructDefError("Invalid form definition: field \"" + x.NodeName() + "\" has no loaded DC");
    if (!CeatedFlds) CeatedFlds = std::make_unique<TStringList>();
    if (!FldCreaedOrder) FldCreaedOrder = std::make_unique<TStringList>();
    TFrm& dc = *frm;
    const int pos = RootPosition(x);
    std::unique_ptr<TFld> f = ReadField(x, dc, false);
    if (!f->readonly && !f->hidden) LastFieldNo = static_cast<int>(flds.size());
    if (StartsText("old", f->FieldName)) oldfieldslist += f->FieldName + ",";
    if (Parser) {
        Parser->RegisterVar(f->FieldName, f->DataType.substr(0, 1), "");
        if (!f->cexp.empty()) f->Exprn = Parser->Prepare(f->cexp);
        if (!f->cvalexp.empty()) f->ValExprn = Parser->Prepare(f->cvalexp);
    }
    // -1 means that the DC has no field yet.
    if (dc.StartIndex == -1) dc.StartIndex = fcount;
    f->orderno = pos;
    if (priorfrmno != dc.FrameNo) {
        priorfrmno = dc.FrameNo;
        MakeProperStartIndex();
    }
    // Insertion in document order.
    int at = FldCreaedOrder->IndexOf(IntToStr(pos - 1));
    // If the element directly before this one is loaded, the field goes right behind it; otherwise
    // it goes before the first loaded position that is not smaller, or at the end. With 4, 5 and 9
    // loaded, position 6 goes to index 2 behind 5, position 7 also to index 2 before 9, and
    // position 12 to index 3.
    if (at >= 0) {
        ++at;
    } else {
        at = FldCreaedOrder->Count();
        for (int j = 0; j < FldCreaedOrder->Count(); ++j)
            if (StrToInt((*FldCreaedOrder)[j]) >= pos) {
                at = j;
                break;
            }
    }
    // The name and the raw pointer are taken now, because f is empty once it has been moved into
    // the list.
    const std::string lower = LowerCase(f->FieldName);
    pFld p = f.get();
    // The field, its name and its document position are inserted at the same index. These three
    // lists must stay in step, as the search above uses an index of FldCreaedOrder as the place in
    // flds.
    AddField(std::move(f), at);
    CeatedFlds->Insert(at, lower);
    FldCreaedOrder->Insert(at, IntToStr(pos));
    // Raised before MakeProperStartIndex, which adds up these counts.
    ++dc.FieldCount;
    ++fcount;
    // The later DCs start one field further on.
    MakeProperStartIndex();
    fld = p;
}

// Each DC starts where the fields of those before it end: counts of 3, 2 and 4 give frames[1] the
// start 3 and frames[2] the start 5. The first DC is not touched here.
void TStructDef::MakeProperStartIndex() {
    int S = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        S += frames[i - 1]->FieldCount;
        frames[i]->StartIndex = S;
    }
}
