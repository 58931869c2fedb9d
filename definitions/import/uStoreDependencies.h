#pragma once
// The dependency recorder of a form import: for every field of an incoming form definition it finds what
// uses the field (other fields' expressions, validation expressions and queries, fill grids and pop-up
// DCs that take it as a parameter, fill fields that name it as their link, auto-number fields that name it
// as a prefix field) and writes these dependants into the document, as children of each field's
// Dependencies element (formcode::kFieldDependencies) and as attributes of the query elements; and it inserts
// one qorelations row per dependency of the kinds "sp", "ex", "vx" and "fl", after removing the rows of those
// kinds that an earlier import of the form left ("md" rows belong to the schema change executor and are never
// touched).
//
// Expressions are evaluated only to learn the names they use, with sample values and in the evaluator's
// analysis mode: no function that changes data, files or settings or calls out runs.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TSorvoEVAL;
class TXDS;
class TGeneralFunctions;

class TStoreDependencies {
public:
    TStoreDependencies(TQoProvider* PQopro, bool PFromService);
    ~TStoreDependencies();
    TStoreDependencies(const TStoreDependencies&) = delete;
    TStoreDependencies& operator=(const TStoreDependencies&) = delete;

    TQoProvider* Qopro = nullptr;  // not owned
    bool FromService = false;
    platform::TXMLNode enode;
    std::string sParamType;
    platform::TStringList DepFldList;
    platform::TXMLDocument SXML;  // set by the caller; changed in place
    std::string transid;          // set by the caller
    std::unique_ptr<TSorvoEVAL> ExpParser;

    // Records the dependants of the document in SXML for form transid. "Invalid SQL" and "Invalid
    // FieldName " + name leave as database errors; what was written and inserted before stays.
    void StoreDependencies();
    // Empties the working lists.
    void ClearValues();

private:
    TGeneralFunctions& G() const;
    void IndexRoot();
    void RegisterFieldVar(platform::TXMLNode F);
    platform::TXMLNode FindDefNode(const std::string& name) const;
    int FindFieldIndex(const std::string& name);
    bool IsValidParam(const std::string& name, int limit);
    void CheckBraceParams(const std::string& text, int limit);
    void CheckColonParams(std::string text, int limit);
    // The sample value that stands in a scanned SQL text for `name`; `otherwise` for a type without one.
    std::string SampleValue(const std::string& name, const std::string& otherwise);
    bool AddRelation(const std::string& mstruct, const std::string& dstruct, const std::string& mfield,
                     const std::string& dfield, const std::string& rtype);
    void DeleteRecordedRelations();
    // The query names of `text` as the dataset layer collects them, after the brace and list checks.
    void CollectQueryParams(const std::string& text);
    void StoreFieldQuery(platform::TXMLNode F, const std::string& N);
    void StoreExprDependencies(platform::TXMLNode F, const std::string& N, int limit);
    void StoreFillDependency(platform::TXMLNode F, const std::string& N);
    void StoreFillGridDependencies(platform::TXMLNode G);
    void StorePopupDependencies(platform::TXMLNode D);
    void StoreAutoGenDependencies(platform::TXMLNode F, const std::string& N);
    // Appends `item` to the comma list of child `kind` of the a58 element of `E` unless it is already an
    // item (compared exactly, or ignoring case).
    static void AddDependant(platform::TXMLNode E, const char* kind, const std::string& item,
                             bool ignoreCase);

    std::unique_ptr<TXDS> q_;
    // Lower-cased element name -> first root child of that name; and, for field elements, the position
    // among the root's children of the first field of that name.
    std::unordered_map<std::string, platform::TXMLNode> defNodes_;
    std::unordered_map<std::string, std::pair<int, platform::TXMLNode>> fieldNodes_;
    platform::TStringList counted_;  // names counted for the query in hand
};
