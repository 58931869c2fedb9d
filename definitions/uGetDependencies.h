#pragma once
// The field dependency analysis of a form definition: for every field the fields and variables it is
// computed from (its parents) and what must be recomputed when it changes (its dependents), by kind:
// selection SQL, expression, fill, auto-generate prefix, fill grid, pop grid, DC caption and variables.
// The result goes back into the definition document (the dependents (formcode::kFieldDependencies) and
// parents (formcode::kFieldParentFields) of each field, the DC attribute "plist", the header attributes
// "wsflds" and "nonsaveflds") or, with StoreInTable, into the dependency columns of the form's qopflds rows.
//
// Expressions are evaluated with sample values only to learn the names they use; the evaluator runs in
// its analysis mode, in which functions with effects outside the evaluation do nothing.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TStructDef;
class TSorvoEVAL;
class TXDS;
class TGeneralFunctions;
namespace platform {
class TClientDataSet;
}
struct TFld;
struct TFrm;
struct TFg;
struct TPopgrid;

// The dependencies of one field; every member but FldName and DepOrdStr is a comma list of names.
struct TFldDep {
    std::string FldName;    // as the model spells it
    std::string DPList;     // direct parents
    std::string PList;      // complete parents
    std::string DVList;     // variables used directly
    std::string Slist;      // "s": fields whose selection SQL depends on it
    std::string Elist;      // "e": fields whose expression depends on it
    std::string Flist;      // "f": fields that take it as their link field
    std::string Aglist;     // "ag": auto-generated fields whose prefix uses it
    std::string FgList;     // "fg": "dc" + N of DCs filled by a fill grid that depends on it
    std::string Sflist;     // "sf": pop-grid DC numbers whose auto-fill SQL depends on it
    std::string dclist;     // "dc": DC numbers whose caption names it
    std::string Vlist;      // "v": variables of the field, its parents and its dependents
    std::string DepOrdStr;  // the ordered dependents text last computed
};
using pFldDep = TFldDep*;

// The dependencies of one fill grid.
struct TFgDep {
    std::string FGName, DPList, PList, DVList, VList;
};

class TGetDependencies {
public:
    // Builds the form model from `txml` (never from the definition store); the document stays shared with
    // the caller and is completed in place by GetDependencies unless StoreInTable is set.
    TGetDependencies(TQoProvider* Qopro, const std::string& TransType, const platform::TXMLDocument& txml);
    virtual ~TGetDependencies();
    TGetDependencies(const TGetDependencies&) = delete;
    TGetDependencies& operator=(const TGetDependencies&) = delete;

    // Runs the analysis once and hands on its result. "Invalid SQL" and "Invalid FieldName " + name leave
    // as database errors before anything is written; a failure of the table store is left in ErrStr.
    virtual void GetDependencies();

    // Set before GetDependencies: store into the qopflds rows instead of the document.
    bool StoreInTable = false;
    // Error line of a failed table store; empty otherwise.
    std::string ErrStr;
    // The form's DCs and fields as JSON rows (mobile web-service sessions). It stays open: the comma after
    // its last row is kept and the row array and both objects are not closed.
    std::string StructJson;

    // The analysis results, one record per field in the model's load order.
    const std::vector<std::unique_ptr<TFldDep>>& FldsList() const { return FldsList_; }
    const std::vector<TFgDep>& FgDepList() const { return FgDepList_; }
    // The form-load lists, each a comma list that starts with ",".
    const std::string& FormLoadFlds() const { return formloadflds; }
    const std::string& FormLoadFgs() const { return formloadfgs; }
    const std::string& WebServiceFlds() const { return webserviceflds; }
    const std::string& FormLoadPopDcs() const { return formloadpopdcs; }
    const std::string& NonSaveFlds() const { return nonsaveflds; }
    const std::string& FldsWithoutExp() const { return fldswithoutexp; }
    TStructDef& Model() { return *sdef; }

    // The 12-character order key of a field: three groups of 4 digits (DC, position, pop-grid position).
    std::string GetFldOrdKey(const std::string& fieldName);

protected:
    TQoProvider* Qop;
    std::string Transid;
    platform::TXMLDocument xml;

private:
    TGeneralFunctions& G() const;

    // ---- the analysis
    void CreateObjects();
    void CreateFldDepList();
    void RegisterFldAsVar(const TFld& f);
    void FindDependencies();
    pFldDep FindFldDep(const std::string& name);
    void GetDcCaptionDependents(const TFrm& dc);
    void GetSqlDependents(TFld& f);
    void GetExprDependents(TFld& f);
    void GetFillDependents(TFld& f);
    void GetAutoGenDependents(TFld& f);
    void GetFillGridDependents(TFg& g);
    void GetPopGridDependents(TPopgrid& p);
    // How a name met by a kind counts for the field in hand.
    enum class NameKind { Parent, Variable, Ignored };
    NameKind SqlName(const std::string& name, const TFldDep& R);
    NameKind ExprName(const std::string& name, const TFldDep& R);
    NameKind FieldName(const std::string& name, const TFldDep& R);
    // Collects the parents and variables of the field of record R from `names` (the common core of the
    // field kinds) and writes them back into R; `withVariables` also keeps R's direct variables.
    void CollectParents(TFldDep& R, const std::vector<std::string>& names, bool withVariables,
                        NameKind (TGetDependencies::*classify)(const std::string&, const TFldDep&));
    // depfldlist: the names of a SQL text in braces and "(:" lists, then the dataset's own parameters.
    void ScanSqlNames(platform::TClientDataSet& cds);
    // cprntlist from the fields named in depfldlist (each once) and their complete parents; with
    // `withVariables` also dprntlist, and the variables among the names and the parents' in cVList and
    // dvlist.
    void CollectListedParents(bool withVariables);
    std::string ReplaceBraceParams(std::string text, int limit);
    std::string ReplaceListParams(std::string text, int limit);
    bool IsValidParam(const std::string& name, int limit);
    int RegisterParamFld(const std::string& name);
    void AddToSqlDependents(TFldDep& R);
    void AddToKindDependents(TFldDep& R, std::string TFldDep::*member);
    void AddTextToDependents(const std::string& text, std::string TFldDep::*member);
    void MergeDependents(const TFldDep& R, const std::string& code);
    std::string GetDepList(const std::string& code, const TFldDep& d) const;
    void SetDepList(const std::string& code, TFldDep& d, const std::string& text);
    void AddFgDep(const std::string& name);
    // The pop grid of DC `frameNo`, or null.
    TPopgrid* PopgridOfDc(int frameNo) const;
    // The order key of field `f` at `position` of the model's field list.
    std::string OrderKey(const TFld& f, int position);
    // The position of the last parent field of a pop grid; -1 when it names none.
    int GetMaxParentIndex(const TPopgrid& p);
    void AddFldsToOrdList(const std::string& list, const std::string& letter);
    void AddFgsToOrdList(const std::string& list);
    void AddPopDcsToOrdList(const std::string& list);
    void AddDcsToOrdList(const std::string& list);
    void AddOrdEntry(const std::string& entry);
    // The ordered dependents text of the record in fdep, with the order key of field `fieldName` as its
    // own: the dependents placed after it first, then those before it, each part in form order.
    std::string GetDepOrdStr(const std::string& fieldName);

    // ---- the results
    void SetFormLoadLists(TFld& f);
    void FillGridFormLoad(TFg& g);
    void PopGridFormLoad(TPopgrid& p);
    void StoreDependentInTable();
    void StoreDependentsInXML();
    void SetParentsInStructXML();
    void GetGridParents(int dcNo, platform::TStringList& G);
    void AddDcJson(const TFrm& dc);
    void AddFldJson(int position, const TFld& f, const std::string& deps, const std::string& parents,
                    const std::string& values);
    void CheckFormLoadActions();
    void SetWebServiceFlds();
    // The child of the document element named `name`, or null.
    platform::TXMLNode RootChild(const std::string& name);

    std::unique_ptr<TStructDef> sdef;
    std::unique_ptr<TSorvoEVAL> Parser;
    std::unique_ptr<TXDS> q;
    // Working lists of the item in hand.
    platform::TStringList plist, cprntlist, varlist, depfldlist, ordlist, cVList, dprntlist, dvlist;
    int FldIndex = -1;
    std::string sParamType;
    std::vector<TFgDep> FgDepList_;
    std::string formloadflds, formloadfgs, webserviceflds, formloadpopdcs, nonsaveflds, fldswithoutexp;
    bool callformload = false;
    bool newverno_xml = false;
    static const char* const DepType[8];
    std::vector<std::unique_ptr<TFldDep>> FldsList_;
    std::unordered_map<std::string, int> fldDepIndex_;  // lower-cased FldName -> first record
    pFldDep fdep = nullptr;
    std::unordered_map<std::string, platform::TXMLNode> rootChildren_;
    bool rootIndexed_ = false;
};
