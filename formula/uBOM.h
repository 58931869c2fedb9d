#pragma once
// Exploded bills of materials in the table bomtree: for each BOM (named by its item, bomid) one row per
// component occurrence at any depth, in depth-first order (orderno 1, 2, ...) with its depth (levelno).
// ExplodeBOM works off the pending requests of CreateBOM (build an item's tree, or revise it and carry the
// revision into the BOMs that use it); PrepareBOM copies trees into a caller's table resolved for an
// effective date. The statements that read an item's components come from the BOM configuration
// document (element "xbom"). One object serves one formula call.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TDBManager;
class TQoProvider;
class TXDS;

using TOnReplaceTempTable = std::function<std::string(const std::string& s)>;
// The BOM configuration document; no value when there is none.
using TOnGetBOMXML = std::function<std::optional<platform::TXMLDocument>()>;

class TBOM {
public:
    TBOM();
    ~TBOM();
    TBOM(const TBOM&) = delete;
    TBOM& operator=(const TBOM&) = delete;

    // Processes every request of CreateBOM; a processed request is deleted.
    void ExplodeBOM();
    // Copies the tree of Itemid, or of each item a SELECT in Itemid returns, into TableName for the date.
    void PrepareBOM(const std::string& TableName, const std::string& Itemid,
                    platform::TDateTime EffectiveDate);

    // The working-table statements of a preparation, for a database kind.
    static std::string CreateWorkTableText(const std::string& kind, const std::string& tmp);
    static std::string AddConnectNoText(const std::string& kind, const std::string& tmp);

    TDBManager* dbm = nullptr;   // not owned
    TQoProvider* qop = nullptr;  // not owned
    TOnReplaceTempTable OnReplaceTempTable;
    // Where the configuration document comes from; empty: the provider's GetBOMXML.
    TOnGetBOMXML OnGetBOMXML;
    // A message for the user; empty: the console when interactive, else the trace.
    std::function<void(const std::string& text)> OnShowMessage;

private:
    struct Bound {
        const char* name;
        std::string value;
        char type = 'c';  // "c" text, "d" date-time
    };
    std::unique_ptr<TXDS> NewXDS(const std::string& name) const;
    // Sets the statement and the values of the parameters it names (a name it does not use is skipped).
    void Prepare(TXDS& q, const std::string& sql, const std::vector<Bound>& values) const;
    void Exec(const std::string& sql, const std::vector<Bound>& values);
    void OpenOn(TXDS& q, const std::string& sql, const std::vector<Bound>& values) const;
    void Trace(const std::string& s) const;
    void ShowMessage(const std::string& text) const;
    std::optional<platform::TXMLDocument> BOMDocument() const;

    void CreateBOMTree(const std::string& ItemId, const std::string& DefinitionText);
    void ReviseBOMTree(const std::string& ItemId, const std::string& DefinitionText);
    int RenumberCopiedTree(const std::string& BomId, int StartOrder);
    void ApplyRevisedBOM(const std::string& ParentBom, const std::string& ItemId);
    int CountRows(TXDS& q);
    void EndWalk();

    void PrepareItemBOM(const std::string& T, const std::string& ItemId, platform::TDateTime D);

    std::unique_ptr<TXDS> work;
    platform::TStringList ords;
    platform::TStringList parents;
    std::vector<std::unique_ptr<TXDS>> QList;
};
