// The task-action object: its life (Create, Init, Destroy), the factory the programs set, the engine's
// automatic steps and the JSON text routines of the form save.
#include "services/uQoPEGActions.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uQoPEG.h"
#include "transactions/uQoPEG_Internal.h"
#include "transactions/uStoreData.h"

using namespace platform;

void InstallQoPEGActions() {
    SetQoPEGActionsFactory([] { return std::make_unique<TQoPEGActions>(); });
}

// ---- text routines

namespace qopegactions {

std::string DecodeSpecialChars(const std::string& text) {
    static const std::pair<const char*, const char*> kCodes[] = {
        {"&perc;", "%"}, {"&equalto;", "="}, {"&gt;", ">"},   {"&lt;", "<"},
        {"&amp;", "&"},  {"&apos;", "'"},    {"&quot;", "\""}};
    std::string out = text;
    for (const auto& [code, ch] : kCodes) out = StringReplace(out, code, ch, rfReplaceAll);
    return out;
}

std::string FormatJSONFragment(const std::string& text, const std::string& mode) {
    if (mode == "1") {
        const size_t dash = text.find('-');
        const std::string name = text.substr(0, dash);
        const std::string value = dash == std::string::npos ? std::string() : text.substr(dash + 1);
        // Closes the open message string and adds one text member; the name and value are escaped as
        // JSON strings, so that neither can end the member early.
        return "\"," + JSONQuote(name) + ":" + JSONQuote(value);
    }
    if (mode == "2") {
        std::string out = text;
        if (const size_t p = out.find('['); p != std::string::npos) out.erase(p, 1);
        if (const size_t p = out.find(']'); p != std::string::npos) out.erase(p, 2);
        return out + ",";
    }
    if (mode == "3") return StringReplace(text, "\"", "\\\"", rfReplaceAll);
    if (mode == "4") return text.size() <= 15 ? std::string() : text.substr(7, text.size() - 15);
    return {};
}

std::string NormalizeJSONSeparators(const std::string& text) {
    if (text.empty()) return text;
    return StringReplace(StringReplace(text, "}*$*{", ",", rfReplaceAll), "}#$#{", ",", rfReplaceAll);
}

bool IsIdentifierText(const std::string& text) {
    for (char c : text)
        if (!IsParamNameChar(c)) return false;
    return true;
}

std::string RemoveCharAt(const std::string& text, int position) {
    return DeleteCharAt(text, position);
}

std::string FormatTimeStamp(const std::string& stamp, const TGeneralFunctions& g) {
    // The parts are read from the first 17 characters; a stamp of other characters (or none) has no
    // display form.
    const std::string head = stamp.substr(0, 17);
    if (head.size() < 17) return {};
    for (char c : head)
        if (c < '0' || c > '9') return {};
    return FormatEventStamp(head, g.ShortDateFormat);
}

}  // namespace qopegactions

// ---- the object

TQoPEGActions::TQoPEGActions() : StructXml(TXMLDocument::FromXML("<root></root>")) {}

TQoPEGActions::~TQoPEGActions() {
    PublishMsgObjList.clear();
    // The controller belongs to the form data object and may outlive this object: its hooks go first.
    DisconnectFormulaHooks();
    dbCall = nullptr;
    ownKMVDataObj_.reset();
}

void TQoPEGActions::Init() {
    if (Object_KMVDataObj) {
        KMVDataObj = Object_KMVDataObj;
        if (KMVDataObj->dbm) dbm = KMVDataObj->dbm;
        if (!QoProvider) QoProvider = KMVDataObj->QoProvider;
        return;
    }
    ownKMVDataObj_ = std::make_unique<TKMVDataObj>();
    ownKMVDataObj_->QoProvider = QoProvider;
    ownKMVDataObj_->dbm = dbm;
    if (dbm) ownKMVDataObj_->connection = dbm->Connection;
    KMVDataObj = ownKMVDataObj_.get();
}

// ---- helpers

TGeneralFunctions& TQoPEGActions::G() const {
    return *dbm->gf;
}

std::string TQoPEGActions::Lower() const {
    return G().SQLLower.empty() ? std::string("lower") : G().SQLLower;
}

void TQoPEGActions::Trace(const std::string& s) const {
    if (!dbm || !dbm->gf) return;
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

std::unique_ptr<TXDS> TQoPEGActions::NewXDS() const {
    return dbm->GetXDS(nullptr);
}

std::string TQoPEGActions::NewId() const {
    return pegimpl::IdText(dbm->Gen_id(dbm->Connection));
}

std::string TQoPEGActions::RequestValue(const TJSONValue& request, const std::string& requestName,
                                        const std::string& name) {
    const TJSONValue* v = FindPath(request, {requestName, name});
    return v ? JSONValueText(*v) : std::string();
}

std::string TQoPEGActions::FormValue(const std::string& field) const {
    if (!dbCall || !dbCall->StoreData) return {};
    return dbCall->StoreData->GetFieldValue(field, 1);
}

std::string TQoPEGActions::SavedRecordId() const {
    if (KMVDataObj && KMVDataObj->DbCall && KMVDataObj->DbCall->StoreData)
        return pegimpl::IdText(KMVDataObj->DbCall->StoreData->LastSavedRecordId);
    return sQoRecordId;
}

void TQoPEGActions::RegisterVar(const std::string& name, const std::string& value) {
    if (dbCall && dbCall->Parser) dbCall->Parser->RegisterVar(name, 'c', value);
}
