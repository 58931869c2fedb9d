#pragma once
// The master-data update maps of one transaction. A map makes saving a transaction change rows of another
// table (the master table): add quantities to a stock table, count documents per customer, keep the highest
// price of an item, copy a status. The maps are read from the form definition (coded mdmap nodes, map text
// in a node or in the form's expression set) by LoadDef; while the record store saves, deletes or cancels,
// it hands the map its values through two callbacks and the map accumulates one pending record per master
// row; DoUpdate then locks, reads and writes each master row once.
//
// Master table and column names come from the definition and are checked to be identifiers before they go
// into a statement; transaction values enter statements only as literals of their column's kind.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/StringList.h"
#include "platform/Xml.h"

class TXDS;
class TStructDef;
class TGeneralFunctions;
class TDBManager;

// One value as the maps read it from the record store.
struct TFieldData {
    std::string Value, OldValue, datatype, table;
    double id = 0, oldid = 0;
};
using pFieldData = TFieldData*;

using TGetFieldData = std::function<void(const std::string& FieldName, int RowNo, pFieldData FieldData)>;
using TGetRowcount = std::function<int(int FrameNo)>;

// One loaded map: one master table, one key, one control field, one or more value pairs. Position i of
// target, source and decs (and character i of TargetTypes) describe pair i; a target is the operator
// character followed by the master column ("@" marks a key pair).
struct TDef {
    std::string Transid, Table, ControlField, TargetTypes, TreeTable, TreeLink, CompanyName;
    std::vector<std::string> target, source, decs;
    int SourceFrame = 0;
    bool Append = false, Tree = false, InitOnDel = false, PostOnApprove = false, PostOnReject = false;
};
using pDef = TDef*;

// One pending master row: its key clause, the pairs that reach it and their accumulated values.
struct TData {
    std::string SQLString, table, TargetTypes;
    std::vector<std::string> target, source, value, decs;
    bool Append = false, NoChange = false, Positive = true;
    pDef def = nullptr;
};
using pData = TData*;

// The marker of a removed Highest or Lowest value: the stored extreme is recomputed when it equals it.
inline constexpr const char* kRemovedExtremeMarker = "~@*";

// The map-text lines of one text map read into definitions (kinds not yet probed): blocks opened by
// "{mdmap" lines, key=value lines, pairs with their decimals. `currDecimal` answers "_currdecimal".
// Raises "Improper Map definition<line>" for a line without "=" and a conversion error for a frame or
// decimals that are not integers.
std::vector<std::unique_ptr<TDef>> ParseMapText(const platform::TStringList& lines, bool onApprove,
                                                bool onReject, int currDecimal);

class TMDMap {
public:
    TMDMap();
    virtual ~TMDMap();
    TMDMap(const TMDMap&) = delete;
    TMDMap& operator=(const TMDMap&) = delete;

    // ---- fields, in declaration order
    pData data = nullptr;
    pData sdata = nullptr;
    pDef def = nullptr;
    std::vector<std::unique_ptr<TData>> datalist;
    std::vector<std::unique_ptr<TDef>> defs;
    std::unique_ptr<TFieldData> FieldData;
    bool positive = true, Treecall = false, ControlChanged = false, LinkChanged = false, InitOld = false;
    std::unique_ptr<TXDS> QUAL, QUA, w, QTree, QMaxMin, QUS;
    platform::TStringList Parents;
    std::string ParentId;
    TStructDef* sdef = nullptr;  // not owned
    platform::TXMLNode map;
    TGetFieldData GetFieldData;
    TGetRowcount GetRowCount;
    bool NewTrans = true;
    std::string CompanyName;
    std::string WorkFlow;
    bool SetInitOld = true;
    bool HasWorkFlow = false;

    // ---- definitions
    void LoadDef(TStructDef* pStruct);
    const std::vector<std::unique_ptr<TDef>>& GetDefList() const { return defs; }
    void ShowDefList();
    // Reads map text into definitions and probes each block's column kinds; appends them all or none.
    void LoadMapText(const platform::TStringList& lines);

    // ---- posting
    virtual void Submit(const std::string& Transid, bool Delete);
    void SubmitOnApprove(const std::string& transid, bool Delete);
    virtual void DeleteRow(const std::string& transid, int FrameNo, int RowNo);
    void DoUpdate();
    void ShowDataList(int i);
    void ClearDataList();

    // The key clauses of the current map (`def`) for one row, with the current sign: the new clause and the
    // old clause (empty unless a key changed).
    void BuildKeyClauses(int RowNo, std::string& NewClause, std::string& OldClause);
    // Accumulates one row of the current map into the pending record of `clause`.
    void PostRow(const std::string& clause, int RowNo);
    // The literal of a key value of a kind letter.
    std::string FormatKeyValue(const std::string& value, const std::string& kind);
    // a - b for numbers and dates, -1/0/1 for texts.
    double CompareValues(const std::string& a, const std::string& b, const std::string& kind);

private:
    TGeneralFunctions& G() const;
    TDBManager& DBM() const;
    void Trace(const std::string& s) const;
    std::unique_ptr<TXDS> NewXDS() const;
    TXDS& Reused(std::unique_ptr<TXDS>& q);
    std::string Kind() const;  // the session's database kind, "mariadb" folded into "mysql"

    // definitions
    void ReadMapNode(const platform::TXMLNode& node);
    void ReadCodedNode(const platform::TXMLNode& node);
    void GetSourceFrame(const platform::TXMLNode& node, int& frame);
    std::string GetSchemaPrefix(const std::string& transid);
    std::string GetColumnType(const std::string& tableWithSchema, const std::string& column);
    void SetTargetTypes(TDef& d);

    // posting
    void SubmitMaps(const std::string& transid, bool Delete, bool onApproveOnly);
    void PostRows(bool Delete);
    void GetKeyValues(int pair, int RowNo, std::string& NewValue, std::string& OldValue);
    pData FindData(const std::string& clause) const;
    int GetDataIndex(TData& d, const std::string& target, const std::string& source, const std::string& dec,
                     char kind);
    void ApplyPositive(TData& d, int j, int RowNo, char kind);
    void ApplyNegative(TData& d, int j, int RowNo, char kind);
    void UpdateTree(TData& leaf);
    void LoadParents(const std::string& id, const std::string& kind, const TData& leaf);
    void FoldIntoParent(TData& parent, const TData& leaf);
    void WriteData(TData& d);
    void UpdateMaxMin(TData& d, int j, bool highest, bool rowFound);
    std::string Number(double v, const std::string& decs) const;
};
