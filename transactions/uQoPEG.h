#pragma once
// The process engine object of one form as the record store meets it. This build carries an inactive
// engine: its checks answer false and its operations do nothing, except SaveAmend, which stores the
// amendment snapshot; the process engine replaces the bodies.
#include <functional>
#include <string>

#include "platform/Xml.h"

class TStructDef;
class TEVAL;
class TStoreData;

class TQoPEG {
public:
    explicit TQoPEG(TStructDef* pStructDef) : StructDef(pStructDef) {}
    virtual ~TQoPEG() = default;

    TStructDef* StructDef = nullptr;  // not owned
    TEVAL* Parser = nullptr;          // not owned
    std::function<std::string(const std::string& FieldName, int RowNo)> GetFieldValue;
    std::function<std::string(const std::string& sExpression)> SDEvaluateExpr;
    std::function<void(const std::string&, const std::string&, const std::string&)> SDRegVarToParser;
    void* Object_KMVDataObj = nullptr;
    std::string TransType;
    double LastSavedRecordId = 0;
    bool IsPegEdit = false, bIsPEGApprovalOnSave = false;
    TStoreData* StoreDataObject = nullptr;
    TEVAL* ParserObject = nullptr;
    platform::TXMLNode delrowsnode;

    virtual void CheckQoProcessDef() {}
    virtual bool IsPegTaskInitiated() { return false; }
    virtual bool IsPegActiveTaskExists(const std::string& sKeyField) {
        (void)sKeyField;
        return false;
    }
    virtual void CallPEGApproveUsingTaskId(const std::string& pTaskId) { (void)pTaskId; }
    virtual bool HasPegActiveTasks() { return false; }
    // Publishes the messages queued during the save.
    virtual void PushMessagesToRMQ() {}
    // Creates the amendment snapshot of the record, hands it the store, the parser, the form data service
    // object and the deleted-rows node, and stores it.
    virtual void SaveAmend();
    virtual void FetchAmendForLoadData() {}
};
