// The form definition model: construction, the whole loading pass, field look-ups, the post-load passes
// and destruction. Dependency lists, look-ups, rules and selective loading are in uStructDef_*.cpp.
#include "models/uStructDef.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "models/FormCodes.h"
#include "models/StructDefText.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using namespace structdeftext;

TFld::TFld() : DataRows(std::make_unique<TStringList>()) {}
TFld::~TFld() = default;
TFg::TFg() = default;
TFg::~TFg() = default;

namespace {

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

}  // namespace

int CompareFldByFrameTable(const TFld* Item1, const TFld* Item2) {
    if (Item1->FrameNo != Item2->FrameNo) return Item1->FrameNo < Item2->FrameNo ? -1 : 1;
    if (int c = Sign(CompareStr(Item1->Tablename, Item2->Tablename))) return c;
    if (Item1->orderno != Item2->orderno) return Item1->orderno < Item2->orderno ? -1 : 1;
    return 0;
}

int CompareFldByFrameOrder(const TFld* Item1, const TFld* Item2) {
    if (Item1->FrameNo != Item2->FrameNo) return Item1->FrameNo < Item2->FrameNo ? -1 : 1;
    if (Item1->orderno != Item2->orderno) return Item1->orderno < Item2->orderno ? -1 : 1;
    return 0;
}

int CompareDepOrder(const TFld* Item1, const TFld* Item2) {
    if (Item1->DepOrdNo < Item2->DepOrdNo) return -1;
    if (Item1->DepOrdNo > Item2->DepOrdNo) return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Construction and destruction

TStructDef::TStructDef(TQoProvider& qoprovide, const std::string& pName, const std::string& pCaption,
                       const std::string& Purpose) {
    InitStructDef(qoprovide, Purpose);
    ScopeExit release([this] { ReleaseRules(); });  // unless the definition is made
    LoadFromStore(pName, pCaption, Purpose);
    release.Release();
}

TStructDef::TStructDef(TQoProvider& qoprovide, const std::string& pName, const std::string& pCaption,
                       const std::string& Purpose, const TXMLDocument& x) {
    InitStructDef(qoprovide, Purpose);
    ScopeExit release([this] { ReleaseRules(); });  // unless the definition is made
    Transid = pName;
    Caption = pCaption;
    SetXML(x);
    const TXMLNode header = FirstChildElement(Root());
    if (header && !header.Attribute("wsflds").empty()) QuickDataFlag = true;
    release.Release();
}

TStructDef::TStructDef(TQoProvider& qoprovide, const std::string& pName, const TXMLDocument& x) {
    InitStructDef(qoprovide, "");
    Transid = pName;
    fXML = x;
    CeatedFlds = std::make_unique<TStringList>();
    CreatedDcs = std::make_unique<TStringList>();
    FldCreaedOrder = std::make_unique<TStringList>();
}

void TStructDef::InitStructDef(TQoProvider& qoprovide, const std::string& Purpose) {
    fcount = 0;
    rPurpose = Purpose;
    qoprovider = &qoprovide;
    if (!qoprovider->dbm || !qoprovider->dbm->gf) throw Exception("The form model needs a database session");
    CopyRuleNodes();
}

void TStructDef::CopyRuleNodes() {
    const TXMLNode rules = G().QoRuleNode;
    if (!rules) return;
    auto copy = [&](const char* name) {
        const TXMLNode n = rules.FindNode(name);
        return n ? n.CloneNode(true) : TXMLNode();
    };
    qoRule_Validate = copy("validate");
    qoRule_AllowEmpty = copy("allowempty");
    qoRule_AllowDuplicate = copy("allowduplicate");
    qoRule_ValidateOnSave = copy("validate_onsave");
}

void TStructDef::LoadFromStore(const std::string& pName, const std::string& pCaption,
                               const std::string& Purpose) {
    rPurpose = Purpose;
    fXML = qoprovider->GetStructure("tstructs", pName, pCaption, Purpose);
    SetXML(fXML);
}

void TStructDef::ReleaseRules() {
    if (released_) return;
    released_ = true;
    qoRule_Validate = qoRule_AllowEmpty = qoRule_AllowDuplicate = qoRule_ValidateOnSave = TXMLNode();
    G().QoRuleNode = TXMLNode();
}

TStructDef::~TStructDef() {
    ClearFields();
    frames.clear();
    for (auto& g : fgs) {
        try {
            if (g->q) g->q->close();
        } catch (const std::exception&) {
        }
    }
    fgs.clear();
    popgrids.clear();
    ReleaseRules();
}

void TStructDef::ClearFields() {
    for (auto& f : flds) {
        try {
            if (f->QSelect) f->QSelect->close();
        } catch (const std::exception& e) {
            LogError("ClearFields", e.what());
        }
        f->QSelect.reset();
    }
    flds.clear();
}

TGeneralFunctions& TStructDef::G() const {
    return *qoprovider->dbm->gf;
}

void TStructDef::Trace(const std::string& s) const {
    if (G().DoDebug && G().DoDebug->Msg) G().DoDebug->Msg(s);
}

void TStructDef::LogError(const std::string& routine, const std::string& message) const {
    if (G().DoDebug) G().DoDebug->Log(G().Qop_logstr + "\\uStructDef\\" + routine + " - " + message);
}

// ---------------------------------------------------------------------------------------------------
// Whole load

void TStructDef::SetXML(const TXMLDocument& Value) {
    fXML = Value;
    root_ = RootIndex();
    framenames.clear();
    gridstring.clear();
    tables.clear();
    MastFrameNos.clear();
    const TXMLNode root = Root();
    if (!root) throw EStructDefError("Invalid form definition: the document has no root element");
    tree = root.Attribute("tree");
    primaryfield = root.Attribute("primaryfield");
    const TXMLNode header = FirstChildElement(root);
    if (!header || header.Attribute("cat") != "tstruct")
        throw EStructDefError(
            "Invalid form definition: the first child of the root must be the header element (cat "
            "\"tstruct\")");
    xloadheader(header);
    IndexRoot();
    // A copy: reading a field may add an element to the root (hyperlinks), which re-indexes it.
    const std::vector<TXMLNode> children = root_.children;
    bool first = true;
    for (const TXMLNode& child : children) {
        if (child.NodeType() != ntElement) continue;
        if (first) {
            first = false;
            continue;
        }
        if (child.NodeName() == "iframes") continue;
        const std::string cat = child.Attribute("cat");
        if (cat == "dc")
            xloaddc(child);
        else if (cat == "field")
            xloadfield(child);
        else if (cat == "fillgrid")
            xloadfillgrid(child);
    }
    if (!PrimaryFields.empty()) Delete(PrimaryFields, 1, 1);
    CreateTableList();
    SetGridParents();
    if (!oldfieldslist.empty()) SetOldFields();
    if (!framenames.empty()) Delete(framenames, 1, 1);
    if (!tables.empty()) Delete(tables, 1, 1);
    if (!MastFrameNos.empty()) Delete(MastFrameNos, 1, 1);
}

void TStructDef::xloadheader(const TXMLNode& x) {
    if (!x) throw EStructDefError("Invalid form definition: the document has no header element");
    DocDateField = Txt(x, formcode::kStructDateField);
    attach = IsTrue(x, formcode::kStructAttachment);
    HasWorkFlow = IsTrue(x, formcode::kStructWorkFlow);
    sdraft = IsTrue(x, formcode::kStructSaveDraft);
    if (const TXMLNode a6 = x.FindNode(formcode::kStructTrackChanges))
        track_chng = LowerCase(a6.Attribute("tchng")) == "y";
    ReadTrackSettings(x);
    delcontrol = Txt(x, formcode::kStructDeleteControlField);
    savecontrol = Txt(x, formcode::kStructSaveControlField);
    Transid = Txt(x, formcode::kStructTransId);
    Caption = Txt(x, formcode::kStructCaption);
    treeparents = Txt(x, formcode::kStructTreeParents);
    treetables = Transid + treeparents;
    SchemaName = Trim(Txt(x, formcode::kStructSchema));
    const TXMLNode a19 = x.FindNode(formcode::kStructSearchCondition);
    const TXMLNode l = a19 ? a19.FindNode("l") : TXMLNode();
    SearchCond = l ? Trim(l.Text()) : "";
    ListView = IsTrue(x, formcode::kStructListView);
    WorkFlow = IsTrue(x, formcode::kStructWorkFlow);
    Traceability = IsTrue(x, formcode::kStructTraceability);
    const TXMLNode root = Root();
    isPegAttached = root.Attribute("peg") == "true";
    IsAmendmentEnabled = root.Attribute("amendment") == "true";
}

void TStructDef::ReadTrackSettings(const TXMLNode& x) {
    track = false;
    TrackAllFields = false;
    TrackFieldsList.Clear();
    const TXMLNode a6 = x.FindNode(formcode::kStructTrackChanges);
    if (!a6 || !a6.HasAttribute("track") || a6.Attribute("track") != "t") return;
    if (a6.Attribute("ausers") == "t") {
        track = true;
    } else {
        const std::string user = LowerCase(G().username), group = LowerCase(G().usergroup);
        for (const std::string& item : ListItems(a6.FindNode(formcode::kTrackUsers))) {
            if (SameText(item, user) || SameText(item, group)) {
                track = true;
                break;
            }
        }
    }
    if (!track) return;
    if (a6.Attribute("aflds") == "t") {
        TrackAllFields = true;
    } else {
        for (const std::string& item : ListItems(a6.FindNode(formcode::kTrackFields)))
            TrackFieldsList.Add(item);
    }
}

void TStructDef::ReadDcInto(TFrm& dc, const TXMLNode& x) {
    const std::string name = x.NodeName();
    dc.FrameNo = RequiredInt(x, formcode::kDcFrameNo, "FrameNo", "DC");
    dc.Parent = 0;
    dc.PageNo = -1;
    dc.PopParent = -1;
    dc.TableName = Txt(x, formcode::kDcTableName);
    const std::string a6 = Txt(x, formcode::kDcAsGrid);
    if (a6.empty())
        throw EStructDefError("Invalid form definition: DC \"" + name + "\": a6 (AsGrid) must not be empty");
    gridstring += LowerCase(a6.substr(0, 1));
    dc.AsGrid = a6 == "True";
    const TXMLNode a9 = x.FindNode(formcode::kDcPopup);
    dc.Popup = a9 && a9.Attribute("pop") == "t";
    dc.AllowEmpty = IsTrue(x, formcode::kDcAllowEmpty);
    dc.AllowChange = IsTrue(x, formcode::kDcAllowChange);
    dc.AllowAddRow = Trim(Txt(x, formcode::kDcAddDcRows)).empty() || IsTrue(x, formcode::kDcAddDcRows);
    dc.AllowDeleteRow =
        Trim(Txt(x, formcode::kDcDeleteDcRows)).empty() || IsTrue(x, formcode::kDcDeleteDcRows);
    dc.ReadOnly = true;
    ++framecount;
    framenames += "," + name;
    tables += "," + (SchemaName.empty() ? "" : SchemaName + ".") + dc.TableName;
    if (dc.FrameNo == 1) PrimaryTable = dc.TableName;
    dc.caption = Txt(x, formcode::kDcCaption);
    dc.Comp = nullptr;
    dc.ActRowDeps = x.Attribute("rdf");
    dc.PopIndex = -1;
    if (dc.Popup) dc.PopIndex = xloadpopgrid(x);
    dc.StartIndex = -1;
    dc.FieldCount = 0;
    dc.Rowcount = 0;
    dc.HasDataRows = false;
    dc.LastFieldNo = 0;
}

void TStructDef::xloaddc(const TXMLNode& x) {
    auto dc = std::make_unique<TFrm>();
    ReadDcInto(*dc, x);
    frm = dc.get();
    frames.push_back(std::move(dc));
    fieldno = 1;
}

void TStructDef::xloadfield(const TXMLNode& x) {
    if (!frm)
        throw EStructDefError("Invalid form definition: field \"" + x.NodeName() +
                              "\" comes before any DC element");
    TFrm& dc = *frm;
    std::unique_ptr<TFld> f = ReadField(x, dc, true);
    if (dc.StartIndex == -1) dc.StartIndex = fcount;
    ++dc.FieldCount;
    if (StartsText("old", f->FieldName)) oldfieldslist += f->FieldName + ",";
    pFld p = f.get();
    AddField(std::move(f), static_cast<int>(flds.size()));
    if (!p->readonly && !p->hidden && p->DataType != "i") {
        LastFieldNo = static_cast<int>(flds.size());
        dc.LastFieldNo = LastFieldNo;
    }
    ++fcount;
    fld = p;
}

namespace {

std::atomic<unsigned> cacheWrites{0};

// A select list's dataset: a client dataset of one row per item.
void FillList(TXDS& list, const std::string& nullcds, const std::vector<std::string>& items) {
    list.CDS->SetCommandText(nullcds);
    list.open();
    TClientDataSet& cds = *list.CDS;
    cds.First();
    if (!cds.Eof()) cds.Delete();
    for (const std::string& item : items) {
        cds.Append();
        cds.Fields(0).SetAsString(item);
        cds.Post();
    }
    cds.MergeChangeLog();
}

}  // namespace

void TStructDef::NoteRecipe(const void* record, TQueryRecipe recipe) {
    if (recipes_) (*recipes_)[record] = std::move(recipe);
}

std::unique_ptr<TXDS> TStructDef::MakeDataset(const TQueryRecipe& recipe) const {
    std::unique_ptr<TXDS> d(qoprovider->dbm->GetXDS(nullptr));
    d->setbuffered(true);
    if (recipe.list)
        FillList(*d, G().nullcds, recipe.items);
    else
        d->CDS->SetCommandText(recipe.text);
    return d;
}

void TStructDef::ReadSelectList(TFld& f, const TXMLNode& a7, const TXMLNode& a25, bool full) {
    stype = "l";
    if (full) {
        TGeneralFunctions& gf = G();
        const std::string fileName = Transid + "_" + f.FieldName + ".cds";
        // Names from the definition become a file name: only bare names reach the file system.
        const bool useCache = !gf.IsService && IsBareName(gf.AppName) && IsBareName(fileName);
        const std::string dir = NativePath(gf.StartPath + "Structures\\" + gf.AppName + "\\");
        const std::string path = NativePath(dir + "/" + fileName);
        std::unique_ptr<TXDS> list(qoprovider->dbm->GetXDS(nullptr));
        list->setbuffered(true);
        bool loaded = false;
        if (useCache && FileExists(path)) {
            try {
                list->CDS->LoadFromFile(path);
                loaded = true;
            } catch (const EDatabaseError& e) {
                Trace("Select list cache " + path + " is replaced: " + e.what());
            }
        }
        if (!loaded) {
            TQueryRecipe recipe{true, ListItems(a25), {}};
            FillList(*list, gf.nullcds, recipe.items);
            TClientDataSet& cds = *list->CDS;
            NoteRecipe(&f, std::move(recipe));
            if (useCache) {
                // Written whole under a temporary name and renamed, so readers never see half a file.
                ForceDirectories(dir);
                const std::string tmp = path + "." + std::to_string(::getpid()) + "." +
                                        std::to_string(cacheWrites.fetch_add(1)) + ".tmp";
                cds.SaveToFile(tmp);
                const TMoveResult moved = MoveFileReplace(tmp, path);
                if (!moved) {
                    DeleteFile(tmp);
                    throw EInOutError("Cannot write file \"" + path + "\". " + moved.Message);
                }
            }
        }
        f.QSelect = std::move(list);
    }
    f.searchcol = 0;
    f.FromList = true;
    f.Autoselect = IsTrue(a7, formcode::kDetailsAutoSelect);
}

std::unique_ptr<TFld> TStructDef::ReadField(const TXMLNode& x, TFrm& dc, bool full) {
    TGeneralFunctions& gf = G();
    const std::string elem = x.NodeName();
    auto fail = [&](const std::string& rule) {
        throw EStructDefError("Invalid form definition: field \"" + elem + "\": " + rule);
    };
    if (full && gf.IsService) TXMLNode(x).SetAttribute("dcno", IntToStr(dc.FrameNo));
    auto p = std::make_unique<TFld>();
    TFld& f = *p;
    f.FieldName = Txt(x, formcode::kFieldName);
    f.SaveValue = IsTrue(x, formcode::kFieldSaveValue);
    f.Tablename = f.SaveValue ? dc.TableName : "";
    f.EncryptValue = f.SaveValue && x.Attribute("encrypted") == "T";
    const std::string a3 = Txt(x, formcode::kFieldDataType);
    if (a3.empty()) fail("a3 (DataType) must not be empty");
    f.DataType = LowerCase(a3.substr(0, 1));
    f.CustomDecimal = f.DataType == "n" && x.Attribute("customdecimal") == "T";
    f.Width = RequiredInt(x, formcode::kFieldDataWidth, "DataWidth", "field");
    f.Dec = RequiredInt(x, formcode::kFieldDecimal, "Decimal", "field");
    f.CurDec = f.Dec;
    if (f.DataType == "n" && f.CustomDecimal && gf.qodecimal != -1) f.Dec = gf.qodecimal;
    f.DBDec = 0;
    if (x.HasAttribute("dbdecimal")) {
        int v = 0;
        if (!TryStrToInt(x.Attribute("dbdecimal"), v)) fail("attribute dbdecimal must hold an integer");
        f.DBDec = v < f.Dec ? f.Dec : v;
    }
    f.Caption = Txt(x, formcode::kFieldCaption);
    if (full && ContainsStr(f.Caption, "{")) AddToDynamicLabel("lbl" + f.FieldName);
    f.FrameNo = dc.FrameNo;
    f.FldUX = std::make_unique<TStringList>();
    if (x.HasAttribute("fieldtype")) f.CustType = x.Attribute("fieldtype");
    f.Empty = IsTrue(x, formcode::kFieldAllowEmpty);
    if (!f.Empty && !f.Caption.empty()) f.Caption += "*";
    // Images
    const std::string lname = LowerCase(f.FieldName);
    const std::string dcPrefix = "dc" + IntToStr(f.FrameNo);
    if (f.DataType == "i") {
        ImgFldList.Add(f.FieldName + "=i");
        if (!f.Empty) NoEmptyImgFlds += (NoEmptyImgFlds.empty() ? "" : ",") + f.FieldName;
        HasImage = true;
    } else if (lname == dcPrefix + "_image") {
        ImgFldList.Add(f.FieldName + "=c");
        HasViewImgFlds = true;
    }
    if (lname == dcPrefix + "_imagepath") HasImgPath = true;
    f.NoDuplicate = !IsTrue(x, formcode::kFieldAllowDuplicate);
    if (f.NoDuplicate) PrimaryFields += "," + f.FieldName;
    f.AsGrid = dc.AsGrid;
    f.ValExprn = -1;
    if (const TXMLNode a14 = x.FindNode(formcode::kFieldValidateExpression)) {
        try {
            f.cvalexp = a14.Text();
        } catch (const std::exception& e) {
            LogError("xloadfield", e.what());
            f.cvalexp = a14.Attribute("expr");
        }
    }
    if (full) f.orderno = fieldno++;
    f.hidden = IsTrue(x, formcode::kFieldHidden);
    f.readonly = IsTrue(x, formcode::kFieldReadOnly);
    if (dc.ReadOnly) dc.ReadOnly = f.readonly;
    if (full) {
        const std::string a67 = Txt(x, formcode::kFieldTabStop);
        const std::string l67 = LowerCase(a67);
        // Values other than true or false (any case) behave as an empty a67.
        if (l67 == "true")
            f.Tabstop = true;
        else if (l67 == "false")
            f.Tabstop = false;
        else
            f.Tabstop = !f.readonly;
    }
    f.AllowChange = dc.AllowChange;
    f.SetCarry = IsTrue(x, formcode::kFieldSetCarry);
    f.ApplyComma = IsTrue(x, formcode::kFieldApplyComma);
    f.OnlyPositive = IsTrue(x, formcode::kFieldOnlyPositive);
    f.searchcol = 1;
    f.DispName = f.Caption.empty() ? f.FieldName : f.Caption;
    f.DisplayTotal = IsTrue(x, "disptot");
    f.ClientValidation = IsTrue(x, formcode::kFieldClientValidation);
    f.PopIndex = -1;
    f.Mask = Txt(x, formcode::kFieldMask);
    LoadDependents(f, x);
    if (full) SetDetailStructure(f, x);
    const std::string a49 = Txt(x, formcode::kFieldPattern);
    const std::string l49 = LowerCase(a49);
    f.Pattern = (l49 == "isalpha" || l49 == "isnumeric" || l49 == "isemail" || l49 == "isalphanumeric" ||
                 l49 == "isphone" || l49 == "isurl")
                    ? a49
                    : "";
    f.Hint = Txt(x, formcode::kFieldHint);
    const std::string a50 = Txt(x, formcode::kFieldPasswordCharacter);
    f.pwchar = a50.empty() ? '\0' : a50[0];
    f.ModeofEntry = LowerCase(Txt(x, formcode::kFieldModeOfEntry));
    f.SourceKey = IsTrue(x, formcode::kFieldSourceKey);
    SetModeOfEntry(f);
    f.Exprn = -1;
    f.cexp = Txt(x, formcode::kFieldExpression);
    const TXMLNode a7 = x.FindNode(formcode::kFieldDetails);
    if (!a7) fail("the a7 (Details) element is required");
    f.SequenceNode = TXMLNode();
    f.prefixflds.reset();
    if (f.ModeofEntry == "autogenerate") {
        HasAutoGenFields = true;
        f.SequenceNode = a7.FindNode(formcode::kDetailsSequence);
        f.prefixflds = std::make_unique<TStringList>();
        if (f.SequenceNode)
            for (const TXMLNode& seg : f.SequenceNode.ChildElements()) {
                const std::string pf = Trim(Txt(seg, formcode::kSequencePrefixField));
                if (!pf.empty()) f.prefixflds->Add(pf);
            }
    }
    if (const TXMLNode a20 = a7.FindNode(formcode::kDetailsGridWidth)) f.sgwidth = a20.Text();
    const std::string a21 = Txt(a7, formcode::kDetailsGridHeight);
    if (!a21.empty()) {
        if (!TryStrToInt(a21, f.sgheight)) fail("a7/a21 must hold an integer");
    } else {
        f.sgheight = 0;
    }
    f.CField = Txt(a7, formcode::kDetailsControlField);
    f.QSelect.reset();
    stype.clear();
    if (f.ModeofEntry == "select") {
        const TXMLNode a26 = a7.FindNode(formcode::kDetailsSource);
        f.SourceField = a26 ? a26.Text() : "";
        f.SourceTransid = a26 ? a26.Attribute("cap") : "";
        f.HasHyperLink = f.AsGrid && !f.SourceField.empty() && !f.SourceTransid.empty();
        stype = a26 ? LowerCase(a26.Attribute("stype")) : "";
        if (!stype.empty()) stype = stype == "sql" ? "s" : "t";
        if (f.SourceKey) {
            f.Sourcetable = a26 ? a26.Attribute("table") : "";
        } else if (a26 && !a26.Attribute("scol").empty()) {
            if (!TryStrToInt(a26.Attribute("scol"), f.searchcol))
                throw EConvertError("'" + a26.Attribute("scol") + "' is not a valid integer value");
        }
        const TXMLNode a25 = a7.FindNode(formcode::kDetailsList);
        if (a25 && !a25.ChildElements().empty()) ReadSelectList(f, a7, a25, full);
    } else if (f.ModeofEntry == "fill") {
        f.LinkField = Txt(a7, formcode::kDetailsLinkField);
        f.Sourcetable = Txt(a7, formcode::kDetailsFillSourceTable);
        f.SourceField = Txt(a7, formcode::kDetailsFillSourceField);
        f.Suggestive = IsTrue(a7, formcode::kDetailsSuggestive);
    } else if (f.ModeofEntry == "accept") {
        f.Suggestive = IsTrue(a7, formcode::kDetailsSuggestive);
    }
    // Presentation
    f.Kind.clear();
    const TXMLNode a31 = x.FindNode(formcode::kFieldGui);
    if (!a31) {
        f.CommaSelection = false;
        f.FontStr.clear();
        f.ColorStr.clear();
    } else {
        if (a31.HasAttribute("ctype")) {
            const std::string ctype = a31.Attribute("ctype");
            if (ctype == "Check list") {
                f.ComponentType = "cl";
                f.cl_multiselect = true;
            } else if (ctype == "Check box") {
                f.ComponentType = "cb";
            } else if (ctype == "Radio group") {
                f.ComponentType = "rg";
                f.Kind = a31.Attribute("type");
            } else if (ctype == "Radio button") {
                f.ComponentType = "rb";
            } else {
                f.ComponentType.clear();
            }
            f.Separator = ",";
            if (ctype == "Check list" && !a31.Attribute("sep").empty()) {
                f.Separator = a31.Attribute("sep");
                f.CommaSelection = true;
            } else {
                f.CommaSelection = false;
            }
        } else {
            f.CommaSelection = false;
        }
        const std::string font = a31.Attribute("font");
        f.FontStr = font == ",,," ? "" : font;
        f.ColorStr = a31.Attribute("color");
    }
    // Source query
    f.txtSelection = false;
    f.SQL.reset();
    const TXMLNode a22 = a7.FindNode(formcode::kDetailsSourceQuery);
    if (a22) {
        if (a22.Attribute("mulselect") == "true") f.cl_multiselect = true;
        f.Separator = a22.Attribute("mulsel").empty() ? "," : a22.Attribute("mulsel");
        f.SQL = ChildLines(a22);
    }
    if (f.SQL && !Trim(f.SQL->Text()).empty()) {
        const std::string q = f.SQL->Text();
        auto qs = qoprovider->dbm->GetXDS(nullptr);
        qs->setbuffered(true);
        qs->CDS->SetCommandText(q);
        NoteRecipe(&f, {false, {}, q});
        if (ContainsStr(q, "{") || ContainsStr(q, "(:")) {
            f.HasParams = f.DynamicParams = true;
        } else {
            f.HasParams = qs->CDS->Params().Count() > 0;
            f.DynamicParams = false;
        }
        f.QSelect = std::move(qs);
        f.Autoselect = IsTrue(a7, formcode::kDetailsAutoSelect);
        f.Refresh = IsTrue(a7, formcode::kDetailsRefresh);
        if (gf.IsService && !f.ComponentType.empty()) f.FromList = false;
        f.txtSelection = a22.Attribute("txt") == "t" || (full && ContainsStr(LowerCase(q), "{dynamicfilter"));
        if (f.txtSelection) {
            HasPickListFlds = true;
            stype = "p";
            SetDynamicFilterFlds(f);
        } else if (gf.FastDataFlag && f.ModeofEntry == "select") {
            SetPickFields(f);
        }
    }
    f.SelType = stype;
    f.SearchSQL = ChildLines(x.FindNode(formcode::kFieldSearchSQL));
    f.displaydetail = ChildLines(x.FindNode(formcode::kFieldDisplayDetail));
    if (f.displaydetail) SetHyperLink(f);
    f.qoRule_ValExprn = -1;
    f.qoRule_ValOnSave_ValExprn = -1;
    if (gf.QoRuleNode) SetQoRulesProps(f, f.FieldName);
    return p;
}

void TStructDef::xloadfillgrid(const TXMLNode& x) {
    if (!x) return;
    auto g = std::make_unique<TFg>();
    g->fname = x.NodeName();
    g->name = Txt(x, formcode::kFillGridCaption);
    const std::unique_ptr<TStringList> lines = ChildLines(x.FindNode(formcode::kFillGridSQL));
    const std::string q = lines ? lines->Text() : "";
    if (!Trim(q).empty()) {
        g->q = qoprovider->dbm->GetXDS(nullptr);
        g->q->setbuffered(true);
        g->q->CDS->SetCommandText(q);
        NoteRecipe(g.get(), {false, {}, q});
        if (ContainsStr(q, "{") || ContainsStr(q, "(:")) {
            g->SQLText = g->q->CDS->CommandText();
            g->HasParams = g->DynamicParams = true;
        } else {
            g->SQLText.clear();
            g->HasParams = g->q->CDS->Params().Count() > 0;
            g->DynamicParams = false;
        }
        const TXMLNode a5 = x.FindNode(formcode::kFillGridSQL);
        g->ParamNames = a5 ? a5.Attribute("plist") : "";
    }
    g->FromIView = IsTrue(x, formcode::kFillGridFromIview);
    g->MultiSelect = IsTrue(x, formcode::kFillGridMultiSelect);
    g->AutoShow = IsTrue(x, formcode::kFillGridAutoShow);
    g->ValidateRow = IsTrue(x, formcode::kFillGridValidate);
    g->ExecuteOnSave = IsTrue(x, formcode::kFillGridExecuteOnSave);
    g->firmbind = IsTrue(x, formcode::kFillGridFirmBind);
    g->SelectAllRows = IsTrue(x, formcode::kFillGridAutoSelectAllRows);
    g->TargetFrame = G().strtointz(Copy(Txt(x, formcode::kFillGridTargetDC), 3));
    g->SourceFrame = G().strtointz(Copy(Txt(x, formcode::kFillGridSourceDC), 3));
    g->SelectOn = Txt(x, formcode::kFillGridSelectOn);
    const std::string a18 = Trim(Txt(x, formcode::kFillGridAddRows));
    if (a18 == "Initialize grid and add")
        g->AddRows = 2;
    else if (a18 == "Append rows to grid" || a18 == "Append selected rows to grid")
        g->AddRows = 3;
    else
        g->AddRows = 1;
    const std::string a16 = Txt(x, formcode::kFillGridFooterString);
    if (!Trim(a16).empty()) g->FooterStr = a16;
    g->VExp = Trim(Txt(x, formcode::kFillGridValidateExpression));
    g->colwidths.clear();
    g->Map = std::make_unique<TStringList>();
    g->Caps = std::make_unique<TStringList>();
    if (const TXMLNode a7 = x.FindNode(formcode::kFillGridMapDetails)) {
        for (const TXMLNode& c : a7.ChildElements()) {
            const std::string text = c.Text();
            g->Map->Add(c.NodeName() + "=" + text);
            if (c.HasAttribute("width")) g->colwidths += c.Attribute("width") + ",";
            if (c.HasAttribute("cap")) g->Caps->Add(text + "=" + c.Attribute("cap"));
        }
        g->Groupfield = a7.HasAttribute("gfld") ? a7.Attribute("gfld") : "";
    }
    fg = g.get();
    fgs.push_back(std::move(g));
}

// ---------------------------------------------------------------------------------------------------
// Indexes

TXMLNode TStructDef::Root() const {
    return fXML.DocumentElement();
}

void TStructDef::IndexRoot() {
    root_ = RootIndex();
    const TXMLNode root = Root();
    if (!root) {
        root_.childCount = 0;
        return;
    }
    root_.children = root.ChildNodes();
    root_.childCount = static_cast<int>(root_.children.size());
    for (int i = 0; i < root_.childCount; ++i) {
        const TXMLNode& c = root_.children[static_cast<size_t>(i)];
        if (c.NodeType() != ntElement) continue;
        const std::string name = c.NodeName();
        root_.byName.emplace(name, i);
        root_.byLowerName.emplace(LowerCase(name), i);
    }
}

TXMLNode TStructDef::RootChild(const std::string& name) {
    if (root_.childCount < 0) IndexRoot();
    auto it = root_.byName.find(name);
    return it == root_.byName.end() ? TXMLNode() : root_.children[static_cast<size_t>(it->second)];
}

TXMLNode TStructDef::RootChildIgnoringCase(const std::string& name) {
    if (root_.childCount < 0) IndexRoot();
    auto it = root_.byLowerName.find(LowerCase(name));
    return it == root_.byLowerName.end() ? TXMLNode() : root_.children[static_cast<size_t>(it->second)];
}

int TStructDef::RootPosition(const TXMLNode& child) {
    if (root_.childCount < 0) IndexRoot();
    auto it = root_.byName.find(child.NodeName());
    if (it != root_.byName.end() && root_.children[static_cast<size_t>(it->second)] == child)
        return it->second;
    for (size_t i = 0; i < root_.children.size(); ++i)
        if (root_.children[i] == child) return static_cast<int>(i);
    return -1;
}

void TStructDef::AddField(std::unique_ptr<TFld> f, int at) {
    const std::string lower = LowerCase(f->FieldName);
    if (at >= static_cast<int>(flds.size())) {
        if (!fldIndexDirty_) fldIndex_.emplace(lower, static_cast<int>(flds.size()));
        flds.push_back(std::move(f));
    } else {
        flds.insert(flds.begin() + at, std::move(f));
        fldIndexDirty_ = true;
    }
}

int TStructDef::FieldPos(const std::string& lowerName) {
    if (fldIndexDirty_) {
        fldIndex_.clear();
        for (size_t i = 0; i < flds.size(); ++i)
            fldIndex_.emplace(LowerCase(flds[i]->FieldName), static_cast<int>(i));
        fldIndexDirty_ = false;
    }
    auto it = fldIndex_.find(lowerName);
    return it == fldIndex_.end() ? -1 : it->second;
}

// ---------------------------------------------------------------------------------------------------
// Field look-ups

pFld TStructDef::GetField(const std::string& fieldname) {
    const int pos = FieldPos(LowerCase(fieldname));
    if (pos >= 0) return flds[static_cast<size_t>(pos)].get();
    if (!quickload) return nullptr;
    TXMLNode node = RootChild(fieldname);
    if (!node) node = RootChild(LowerCase(fieldname));
    if (!node) node = RootChildIgnoringCase(fieldname);
    if (!node) return nullptr;
    GetFrameForWebLoad(node.Attribute("dcno"));
    xload_selected_field(node);
    return fld;
}

int TStructDef::GetFieldIndex(const std::string& fieldname) {
    return FieldPos(LowerCase(fieldname));
}

void TStructDef::SortFldsByDepOrder() {
    std::stable_sort(flds.begin(), flds.end(),
                     [](const std::unique_ptr<TFld>& left, const std::unique_ptr<TFld>& right) {
                         return CompareDepOrder(left.get(), right.get()) < 0;
                     });
    fldIndexDirty_ = true;
}

void TStructDef::SortFldsByFrameOrder() {
    std::stable_sort(flds.begin(), flds.end(),
                     [](const std::unique_ptr<TFld>& left, const std::unique_ptr<TFld>& right) {
                         return CompareFldByFrameOrder(left.get(), right.get()) < 0;
                     });
    fldIndexDirty_ = true;
}

pFld TStructDef::SearchDisplayName(const std::string& s) const {
    const std::string l = LowerCase(s);
    for (const auto& f : flds)
        if (LowerCase(f->DispName) == l) return f.get();
    return nullptr;
}
