#pragma once
// The invokable interface of the form service: the operations listed below, which take texts and answer one
// text. The facade (uKMVT) implements it; the registry reaches it through the operation table below.
//
// QO_KMVTSTRUCT_OPERATIONS is the one list of the operations, in interface order: each row is
// OP1(name, param, answer) or OP2(name, param1, param2, answer), with the wire names of the operation and
// its parameters and the kind of its answer (Text, or WideText: a wide text, the same text on the wire).
// A quick-data twin is an OP2 row that names last the operation it runs with quick data on
// (OP2(FastLoadData, xml, sxml, Text, LoadData)); an OP2 expansion takes that column as `...`.
// The interface below, the facade's forwarders, the service object's methods, the invoker table and the
// operation enumeration are all made from it, and the frame table of the service object
// (uKMVTStructObj_Operations.cpp) has one row per enumerator, so adding an operation is one row here,
// one frame row and the method's body; a twin's frame row and method are made from its row.
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

class TInvokableRegistry;

// clang-format off
#define QO_KMVTSTRUCT_OPERATIONS(OP1, OP2) \
    OP2(DoFormLoad, xml, sxml, Text) \
    OP2(GetDepentendFieldValues, xml, sxml, Text) \
    OP2(LoadData, s, sxml, Text) \
    OP2(LoadDataFromHTML, s, sxml, Text) \
    OP2(SaveData, xml, sxml, Text) \
    OP1(DeleteData, S, Text) \
    OP2(GetFillGridValues, xml, sxml, Text) \
    OP2(DoFillGridValues, xml, sxml, Text) \
    OP2(GetFieldChoices, s, sxml, WideText) \
    OP2(AddGridRowValues, xml, sxml, Text) \
    OP2(DeleteGridRowValues, xml, sxml, Text) \
    OP2(LoadDCCombos, xml, sxml, Text) \
    OP2(SetAtachments, S, sxml, Text) \
    OP2(ViewAtachments, S, sxml, Text) \
    OP2(RemoveAtachments, S, sxml, Text) \
    OP2(GetHistoryData, S, sxml, WideText) \
    OP2(GetSearchResult, s, sxml, Text) \
    OP2(AutoGetSearchResult, s, sxml, Text) \
    OP2(AutoGetSearchResultNew, s, sxml, Text) \
    OP1(WorkFlowAction, xml, Text) \
    OP1(ViewComments, xml, Text) \
    OP2(GetSearchVal, s, sxml, WideText) \
    OP1(GetRecordId, xml, Text) \
    OP1(DeleteRows, S, Text) \
    OP2(RefreshGridDependents, xml, sxml, Text) \
    OP2(GetSubGridDropDown, xml, sxml, Text) \
    OP2(RefreshDC, xml, sxml, Text) \
    OP1(ExportData, S, WideText) \
    OP1(ImportData, S, WideText) \
    OP1(GetWFButtons, xml, Text) \
    OP1(StartWFAction, xml, Text) \
    OP1(UnlockTstructsRecord, xml, Text) \
    OP2(GetMultiSelectValues, s, sxml, Text) \
    OP1(GetQoMemLoadVars, xml, Text) \
    OP2(FastDoFormLoad, xml, sxml, Text, DoFormLoad) \
    OP2(FastLoadData, xml, sxml, Text, LoadData) \
    OP2(FastGetDepentendFieldValues, xml, sxml, Text, GetDepentendFieldValues) \
    OP2(FastLoadDCCombos, xml, sxml, Text, LoadDCCombos) \
    OP2(FastDoFillGridValues, xml, sxml, Text, DoFillGridValues) \
    OP2(FastGetSearchResult, xml, sxml, Text, GetSearchResult) \
    OP2(FastFieldChoices, xml, sxml, WideText, GetFieldChoices)
// clang-format on

// The kind of text an operation answers.
enum class TKMVTAnswer { Text, WideText };

// The operations of the interface, in its order.
enum class TKMVTStructOp {
#define QO_KMVT_ENUM1(name, p1, answer) name,
#define QO_KMVT_ENUM2(name, p1, p2, answer, ...) name,
    QO_KMVTSTRUCT_OPERATIONS(QO_KMVT_ENUM1, QO_KMVT_ENUM2)
#undef QO_KMVT_ENUM1
#undef QO_KMVT_ENUM2
};

inline constexpr const char* kKMVTStructOpNames[] = {
#define QO_KMVT_NAME1(name, p1, answer) #name,
#define QO_KMVT_NAME2(name, p1, p2, answer, ...) #name,
    QO_KMVTSTRUCT_OPERATIONS(QO_KMVT_NAME1, QO_KMVT_NAME2)
#undef QO_KMVT_NAME1
#undef QO_KMVT_NAME2
};

inline constexpr std::size_t kKMVTStructOpCount = std::size(kKMVTStructOpNames);

// The wire name of an operation.
constexpr const char* KMVTStructOpName(TKMVTStructOp op) {
    return kKMVTStructOpNames[static_cast<std::size_t>(op)];
}

// Declarations of the operations as members, each followed by QO_KMVT_SUFFIX as defined where the list
// is expanded (`= 0`, `override`, or nothing).
#define QO_KMVT_DECLARE1(name, p1, answer) std::string name(const std::string& p1) QO_KMVT_SUFFIX;
#define QO_KMVT_DECLARE2(name, p1, p2, answer, ...) \
    std::string name(const std::string& p1, const std::string& p2) QO_KMVT_SUFFIX;

class KMVTStruct {
public:
    virtual ~KMVTStruct() = default;
#define QO_KMVT_SUFFIX = 0
#define QO_KMVT_PURE1(name, p1, answer) virtual QO_KMVT_DECLARE1(name, p1, answer)
#define QO_KMVT_PURE2(name, p1, p2, answer, ...) virtual QO_KMVT_DECLARE2(name, p1, p2, answer)
    QO_KMVTSTRUCT_OPERATIONS(QO_KMVT_PURE1, QO_KMVT_PURE2)
#undef QO_KMVT_PURE1
#undef QO_KMVT_PURE2
#undef QO_KMVT_SUFFIX
};

// One operation of the interface: its name, its parameter names in order, whether its result is a wide
// text, and the call of it on an implementation with the arguments in parameter order.
struct TKMVTStructOperation {
    const char* name;
    std::vector<const char*> params;
    bool wide;
    std::function<std::string(KMVTStruct&, const std::vector<std::string>&)> call;
};

// The operations in the order of the interface.
const std::vector<TKMVTStructOperation>& KMVTStructOperations();

// Registers the interface KMVTStruct (empty namespace: the host chooses it).
void RegisterKMVTStructInterface(TInvokableRegistry& registry);
