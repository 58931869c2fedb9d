#pragma once
// The form definition model: a structure definition XML read into its DCs, fields, fill grids and pop
// grids, with the form-wide lists the engine asks for, the dependency lists of the fields, selective
// loading for web requests and actions, and the field rules of a service session.
//
// The model owns every record and everything a record points to; callers borrow the record pointers for
// the model's lifetime. A model is used by one thread at a time (GetField may load fields in quick-load
// mode).
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/uGeneralFunctions.h"
#include "models/uEvaluatorSeam.h"
#include "platform/Exception.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TXDS;

// A definition that breaks a rule of the document's vocabulary; the message names the element and the
// rule.
class EStructDefError : public platform::Exception {
    using Exception::Exception;
};

// One DC (data container, frame).
struct TFrm {
    int FrameNo = 0;
    int Parent = 0;
    int PageNo = -1;
    int PopParent = -1;
    int PopIndex = -1;
    int StartIndex = -1;
    int FieldCount = 0;
    int Rowcount = 0;
    int LastFieldNo = 0;
    std::string TableName;
    std::string caption;
    bool AsGrid = false;
    bool Popup = false;
    bool AllowChange = false;
    bool ReadOnly = true;
    bool AllowEmpty = false;
    bool HasDataRows = false;
    bool AllowAddRow = true;
    bool AllowDeleteRow = true;
    void* Comp = nullptr;  // visual control of a desktop client; never set here
    std::string ActRowDeps;
    std::string jsonstr;
    std::string mustloadsql;
};
using pfrm = TFrm*;

// The values of a field that a copy of the field takes as they are.
struct TFldValues {
    std::string FieldName, Tablename, DataType, ModeofEntry, Caption, LinkField, SourceField, Sourcetable,
        SourceTransid, CField, sgwidth, ComponentType, SelType;
    std::string DispName, Mask, Pattern, Hint, DetTransid, DetCondition, DepFrames, DependentTypes,
        RefOnChngFlds;
    int FrameNo = 0, Width = 0, Dec = 0, CurDec = 0, DBDec = 0, Exprn = -1, ValExprn = -1, orderno = 0,
        searchcol = 1, sgheight = 0, PopIndex = -1, qoRule_ValExprn = -1, qoRule_ValOnSave_ValExprn = -1;
    bool SourceKey = false, AsGrid = false, NoDuplicate = false, Empty = false, Suggestive = false,
         hidden = false, Autoselect = false, readonly = false, multiline = false, ClientValidation = false,
         HasGridParents = false, HasHyperLink = false, AllowChange = false, DisplayTotal = false,
         HasParams = false, SetCarry = false, Refresh = false, FromList = false, ApplyComma = false,
         OnlyPositive = false, DynamicParams = false, DispField = false, IsBtnField = false,
         IsParentField = false, RefreshOnChange = false, cl_multiselect = false;
    std::string cexp, cvalexp, QoRule_cvalexp, QoRule_ValOnSave_cvalexp;
    char pwchar = 0;
    bool CommaSelection = false, txtSelection = false, SaveValue = false, EncryptValue = false,
         CustomDecimal = false;
    platform::TXMLNode SequenceNode;  // in the model's document
    bool Tabstop = false;
    std::string FontStr, ColorStr, CustType, Separator, Kind;
    bool UsedQuotedStr = false;
    long double DepOrdNo = 0;
    TPickListMode PickListMode = plmNone;
    std::string PickListDef;
    bool PickRecFound = false;
    int PickListLevel = 0;
    bool WordSearch = false;
};

// One field: its values and what it owns.
struct TFld : TFldValues {
    TFld();
    ~TFld();
    TFld(const TFld&) = delete;
    TFld& operator=(const TFld&) = delete;

    std::unique_ptr<platform::TStringList> SQL, SearchSQL, displaydetail, prefixflds, Dependents;
    std::unique_ptr<TXDS> QSelect;
    std::unique_ptr<platform::TStringList> listvals, deps, detmap, pickfields, pickcaptions, DataRows;
    std::unique_ptr<platform::TStringList> FldUX;
};
using pFld = TFld*;

// The values of a fill grid that a copy takes as they are.
struct TFgValues {
    std::string fname, name, SQLText, colwidths, Groupfield, SelectOn, FooterStr, VExp, ParamNames;
    bool FromIView = false, MultiSelect = false, AutoShow = false, ValidateRow = false, HasParams = false,
         DynamicParams = false, ExecuteOnSave = false, firmbind = false, SelectAllRows = false;
    int TargetFrame = 0, SourceFrame = 0, AddRows = 1;
};

// One fill grid.
struct TFg : TFgValues {
    TFg();
    ~TFg();
    TFg(const TFg&) = delete;
    TFg& operator=(const TFg&) = delete;

    std::unique_ptr<platform::TStringList> Map, Caps;
    std::unique_ptr<TXDS> q;
};
using pfg = TFg*;

// The values of a pop grid that a copy takes as they are.
struct TPopgridValues {
    int FrameNo = 0, ParentFrameNo = 0, PopAt = 0;
    std::string popname, Heading, Parent, ParentField, Popcond, ShowButtons, inode, keyCols, DispField,
        SumFormat, Delimiter;
    bool AutoShow = false, FirmBind = false, AutoFillFld = false;
};

// One pop grid: a grid DC opened from a row of its parent DC.
struct TPopgrid : TPopgridValues {
    std::unique_ptr<platform::TStringList> AutoFill;
};
using pPopgrid = TPopgrid*;

// Orders by FrameNo, then Tablename (ordinal), then orderno; -1, 0 or 1.
int CompareFldByFrameTable(const TFld* Item1, const TFld* Item2);
// Orders by FrameNo, then orderno.
int CompareFldByFrameOrder(const TFld* Item1, const TFld* Item2);
// Orders by DepOrdNo.
int CompareDepOrder(const TFld* Item1, const TFld* Item2);

class TStructDef {
public:
    // Loads the stored definition of form pName (or, with pName empty, the one captioned pCaption).
    TStructDef(TQoProvider& qoprovide, const std::string& pName, const std::string& pCaption,
               const std::string& Purpose);
    // Loads document x, with pName and pCaption as transid and caption until the header sets them.
    TStructDef(TQoProvider& qoprovide, const std::string& pName, const std::string& pCaption,
               const std::string& Purpose, const platform::TXMLDocument& x);
    // Binds document x without loading anything; DCs and fields are then loaded on demand.
    TStructDef(TQoProvider& qoprovide, const std::string& pName, const platform::TXMLDocument& x);
    ~TStructDef();
    TStructDef(const TStructDef&) = delete;
    TStructDef& operator=(const TStructDef&) = delete;

    // ---- members, in declaration order
    pfg fg = nullptr;
    pfrm frm = nullptr;
    pPopgrid popgrid = nullptr;
    int fieldno = 1;
    int priorfrmno = 0;
    std::string rPurpose;
    std::string oldfieldslist;
    std::unique_ptr<platform::TStringList> CeatedFlds, CreatedDcs, FldCreaedOrder;
    bool ForDep = false;
    platform::TXMLNode qoRule_Validate, qoRule_AllowEmpty, qoRule_AllowDuplicate, qoRule_ValidateOnSave;
    std::vector<std::unique_ptr<TFld>> flds;
    std::vector<std::unique_ptr<TFrm>> frames;
    std::vector<std::unique_ptr<TFg>> fgs;
    std::vector<std::unique_ptr<TPopgrid>> popgrids;
    pFld fld = nullptr;
    platform::TStringList ExprSetList, TrackFieldsList, ParentList, PopParentList, ImgFldList;
    std::string framenames, gridstring, NoChange, DocDateField, PrimaryTable, Caption, Transid, treetables,
        treeparents, tree, primaryfield, savecontrol, delcontrol, tables, PrimaryFields;
    int fcount = 0, framecount = 0, ActiveRow = 0, FailCount = 0, ActiveFrame = 1, ActiveField = 0,
        NormalFrames = 0;
    platform::TXMLDocument propsxml;
    TQoProvider* qoprovider = nullptr;  // not owned
    bool track = false, TrackAllFields = false, HasDetStruct = false, attach = false, ListView = false,
         WorkFlow = false, Traceability = false, sdraft = false;
    int LastFieldNo = 0;
    std::string SchemaName, MastFrameNos, stype;
    bool HasViewImgFlds = false, HasImage = false, HasImgPath = false;
    std::string NoEmptyImgFlds;
    bool track_chng = false;
    platform::TStringList oldfields, TableList;
    std::string DynamicLabels;
    bool HasWorkFlow = false, HasAutoGenFields = false, quickload = false, GetDependants = true,
         GetPList = false, QuickDataFlag = false, HasPickListFlds = false;
    std::string SearchCond;
    std::string visibleDCs;
    std::string FgAutoShowMapFlds = ",";
    IFormulaEvaluator* Parser = nullptr;  // the caller's, not owned
    bool FldLoadedDuringStructLoad = true;
    bool isPegAttached = false, IsAmendmentEnabled = false;
    long double timezone_diff = 0;

    // ---- the document
    const platform::TXMLDocument& XML() const { return fXML; }
    // Loads a whole document; meant for a freshly constructed model.
    void SetXML(const platform::TXMLDocument& Value);

    // ---- field look-ups
    pFld GetField(const std::string& fieldname);
    int GetFieldIndex(const std::string& fieldname);
    // The two orders of flds (both stable): by DepOrdNo, and by FrameNo then the load position orderno.
    void SortFldsByDepOrder();
    void SortFldsByFrameOrder();
    pFld SearchDisplayName(const std::string& s) const;

    // ---- DC and field navigation
    pfrm GetFrame(const std::string& framename) const;
    int GetFirstFieldIndex(int Frameno) const;
    int GetLastFieldIndex(int Frameno) const;
    std::string GetFirstEnabledFldName(int Frameno) const;
    void SetLastEnabledFieldNo();
    int GetFrameNo(const std::string& fldname);
    std::string GetParents(const std::string& fldname) const;
    std::string GetPopParents(int frmno) const;
    void AddToDynamicLabel(const std::string& lblName);

    // ---- selective loading
    void CreateSelectedFlds(const std::string& act, const std::string& sname, const std::string& fldlist,
                            const std::string& pvisibleDCs, const std::string& fglist,
                            const std::string& fillgriddc);
    void CreateSelectedFillGridDCOnDemand(const std::string& fgdc, const std::string& fglist);
    void GetFrameForWebLoad(const std::string& fno);
    pfg CreateFgsInActions(const std::string& fgname);
    void xload_selected_field(const platform::TXMLNode& x);
    void MakeProperStartIndex();

    // ---- prototypes (models/StructDefCache.h)
    // Loads the stored document `stored` of a form as the first constructor loads what it reads, noting
    // how each dataset it makes is made, so that TakePrototype can be taken of it.
    static std::unique_ptr<TStructDef> LoadForPrototype(TQoProvider& qoprovide,
                                                        const platform::TXMLDocument& stored);
    // The prototype of a model just made by LoadForPrototype: its values and records without a session,
    // a document or datasets, the document kept as text. Nothing changes a prototype, so that several
    // threads may copy from it at once. Null when this model cannot be copied that way.
    std::unique_ptr<const TStructDef> TakePrototype() const;
    // On a prototype: the model for the session of qoprovide that loading the document there gives (the
    // document parsed anew, the datasets made on that session, the session's own change tracking).
    std::unique_ptr<TStructDef> CopyFor(TQoProvider& qoprovide) const;

private:
    // A model holding nothing, for a prototype and its copies.
    TStructDef();
    struct TForPrototype {};
    // The loading of LoadForPrototype.
    TStructDef(TQoProvider& qoprovide, const platform::TXMLDocument& stored, TForPrototype);
    // Copies the values and records into c (a blank model), without datasets or document nodes.
    void CopyRecordsInto(TStructDef& c) const;
    void InitStructDef(TQoProvider& qoprovide, const std::string& Purpose);
    void CopyRuleNodes();
    void LoadFromStore(const std::string& pName, const std::string& pCaption, const std::string& Purpose);
    void ReleaseRules();
    void ClearFields();
    TGeneralFunctions& G() const;

    // ---- readers of the full load
    void xloadheader(const platform::TXMLNode& x);
    void xloaddc(const platform::TXMLNode& x);
    void xloadfield(const platform::TXMLNode& x);
    void xloadfillgrid(const platform::TXMLNode& x);
    // The steps the full and the selective field readers share; `full` chooses the full reader's steps.
    std::unique_ptr<TFld> ReadField(const platform::TXMLNode& x, TFrm& dc, bool full);
    void ReadSelectList(TFld& f, const platform::TXMLNode& a7, const platform::TXMLNode& a25, bool full);
    void ReadDcInto(TFrm& dc, const platform::TXMLNode& x);

    // ---- dependency lists and derived properties
    void LoadDependents(TFld& f, const platform::TXMLNode& node);
    void AddDependentList(TFld& f, const std::string& list, int level);
    void AddPopParents(const std::string& list, const std::string& fieldname);
    void AddFillGridDependents(TFld& f, const std::string& list);
    void AddLabelDependents(TFld& f, const std::string& list);
    void AddDCDependents(TFld& f, const std::string& list, int level);
    void AddDep(TFld& f, const std::string& entry);
    void AppendToNamedList(platform::TStringList& list, std::unordered_map<std::string, int>& index,
                           const std::string& name, const std::string& value);
    void SetModeOfEntry(TFld& f);
    void SetDetailStructure(TFld& f, const platform::TXMLNode& node);
    int xloadpopgrid(const platform::TXMLNode& node);
    void SetDynamicFilterFlds(TFld& f);
    void SetPickFields(TFld& f);
    void SetHyperLink(TFld& f);
    void CreateTableList();
    void SetGridParents();
    void SetOldFields();
    void SetQoRulesProps(TFld& f, const std::string& fieldname);

    // ---- selective loading
    void LoadAllDCs();
    void LoadSelectedFields(const std::string& fldlist, const std::string& pvisibleDCs,
                            const std::string& fglist);
    void LoadParentFields();
    std::string LoadVisibleFillGrids(const std::string& fldlist, const std::string& pvisibleDCs,
                                     const std::string& D, const std::string& fglist);
    std::string LoadFillGridDC(const std::string& fldlist, const std::string& pvisibleDCs,
                               const std::string& D, const std::string& fglist);
    void CreateSelectedDCFlds(const std::string& dcno, const std::string& fldlist);
    void LoadFillGridMapFields();
    void xload_selected_dc(const platform::TXMLNode& node);
    void Trace(const std::string& s) const;
    void LogError(const std::string& routine, const std::string& message) const;

    // ---- indexes over the document and the lists (first match wins everywhere)
    platform::TXMLNode Root() const;
    // The root's first child element of exactly this name, or null.
    platform::TXMLNode RootChild(const std::string& name);
    // The root's first child element whose name equals this one ignoring case, or null.
    platform::TXMLNode RootChildIgnoringCase(const std::string& name);
    int RootPosition(const platform::TXMLNode& child);
    void IndexRoot();
    void AddField(std::unique_ptr<TFld> f, int at);
    int FieldPos(const std::string& lowerName);

    platform::TXMLDocument fXML;
    struct RootIndex {
        int childCount = -1;
        std::unordered_map<std::string, int> byName, byLowerName;
        std::vector<platform::TXMLNode> children;
    } root_;
    std::unordered_map<std::string, int> fldIndex_;  // lower-cased field name -> first position in flds
    bool fldIndexDirty_ = false;
    std::unordered_map<std::string, int> parentIndex_, popParentIndex_;  // lower-cased entry names
    bool released_ = false;
    // Lower-cased entries of the deps list of the field being read, for its duplicate check.
    std::unordered_set<std::string>* depsSeen_ = nullptr;

    // How a dataset of a field (TFld::QSelect) or fill grid (TFg::q) is made: a list of values, or a
    // statement not yet run.
    struct TQueryRecipe {
        bool list = false;
        std::vector<std::string> items;
        std::string text;
    };
    std::unique_ptr<TXDS> MakeDataset(const TQueryRecipe& recipe) const;
    // While a model is loaded for a prototype: the recipe of each record's dataset, by record.
    std::unique_ptr<std::unordered_map<const void*, TQueryRecipe>> recipes_;
    void NoteRecipe(const void* record, TQueryRecipe recipe);
    // What a prototype keeps besides the values: the document's text, the recipes by field and fill grid
    // position, and the path (child positions from the root) of each field's SequenceNode.
    struct TPrototypeParts {
        std::string text;
        std::vector<std::optional<TQueryRecipe>> fieldQueries, fgQueries;
        std::vector<std::vector<int>> sequencePaths;
    };
    std::shared_ptr<const TPrototypeParts> prototype_;
    // The change-tracking settings of header element x for the session's user and group.
    void ReadTrackSettings(const platform::TXMLNode& x);
};
