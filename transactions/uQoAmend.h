#pragma once
// Amendment snapshots: the whole changed state of a stored transaction kept as one row of QoAmend instead
// of being written to the form's tables, restored into a record store when the amendment is accepted.
//
// The field list holds one entry per field record: 16 fields joined by "~" and ended by "$$". Inside a
// field, "~", "$", line breaks and U+001F are written as U+001F followed by "1", "2", "3" and "0", so that
// every value is read back as it was written.
#include <functional>
#include <string>

#include "platform/StringList.h"
#include "platform/Xml.h"

class TStructDef;
class TStoreData;
class TEVAL;
class TKMVDataObj;

using TCallValidateAndSave = std::function<std::string(bool splitresult)>;

// A field of a snapshot entry written with its reserved characters escaped, and read back.
std::string AmendEscape(const std::string& s);
std::string AmendUnescape(const std::string& s);

class TQoAmend {
public:
    explicit TQoAmend(TStructDef* pStructDef);
    virtual ~TQoAmend();
    TQoAmend(const TQoAmend&) = delete;
    TQoAmend& operator=(const TQoAmend&) = delete;

    platform::TStringList slFieldList, slParserList, slRecordIdList;
    platform::TStringList* DBCall = nullptr;  // the controller's NewMaxRows list of an accept; not owned
    TStructDef* structdef = nullptr;
    TStoreData* StoreData = nullptr;
    TEVAL* Parser = nullptr;
    TKMVDataObj* Object_KMVDataObj = nullptr;  // not owned
    platform::TXMLNode delRowsNode;
    TStoreData* StoreDataObject = nullptr;
    TEVAL* ParserObject = nullptr;
    TCallValidateAndSave CallValidateAndSave;

    void SaveAmend();
    void AcceptAmend();
    void DiscardAmend();
    void DiscardAmendData();

    // The steps, offered for tests and the process engine.
    void StoreFieldList();
    void StoreParserList();
    void ReStoreFieldList();
    void ReStoreParserList();
    // False when no snapshot of the record could be read.
    bool LoadDataFromQoAmend();
    void PrepareNewMaxRowsList();
    // The author of the snapshot read last.
    const std::string& AmendedBy() const { return amendedBy_; }

private:
    void PushDataIntoQoAmend();
    void WriteStringList(const std::string& column, const std::string& table, const std::string& condition,
                         const platform::TStringList* list);
    void Trace(const std::string& s) const;
    std::vector<std::vector<std::string>> Entries(const platform::TStringList& list) const;

    std::string amendedBy_;
};
