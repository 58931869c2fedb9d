// The form data object's life cycle, the binding of a stored form, the action engine and its events, the
// access check and the client's global variables.
#include "services/uKMVDataObj.h"

#include <initializer_list>
#include <unordered_map>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "definitions/uGetDependencies.h"
#include "foundation/TraceSinks.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/uKMVCommonObj.h"
#include "transactions/uDbCall.h"

using namespace platform;

namespace {

// Variables a client may not set: they name the record being worked on and the folders and service
// addresses later steps trust. Application properties loaded at login are reserved as well.
const char* const kReservedVariables[] = {"recordid",       "activerow",   "QopImagePath",
                                          "qopimageserver", "QoRMQAPIURL", "QoRapidSaveURL",
                                          "qop_lockonread", "auth_path",   "qodecimal"};

}  // namespace

TKMVDataObj::TKMVDataObj() = default;

// The trace calls look up the session through dbm or QoProvider, so the caller must keep those
// objects alive until this one is gone. The order matters as well: retired controllers go with the
// current one, before the engine that was pointed at them.
TKMVDataObj::~TKMVDataObj() {
    Trace("Freeing DbCall Resources");
    DbCall.reset();
    retiredCalls_.clear();
    Trace("Freeing Action Obj Resources");
    act.reset();
}

// The object's own dbm wins over the provider's, and without either the call raises. It uses gf
// without testing it, so a session must have its general functions in place before anything here
// asks for them.
TGeneralFunctions& TKMVDataObj::G() const {
    if (dbm) return *dbm->gf;
    if (QoProvider && QoProvider->dbm) return *QoProvider->dbm->gf;
    throw Exception("The form data object has no database session.");
}

// Looks for the session in the same order as G() but answers false where G() would raise. That
// lets Trace be called on an object with no session, as in the destructor, and means G() inside
// Trace finds one whenever it is reached.
bool TKMVDataObj::Tracing() const {
    TDBManager* d = dbm ? dbm : (QoProvider ? QoProvider->dbm : nullptr);
    return d && d->gf && TracesSomewhere(d->gf->DoDebug.get());
}

void TKMVDataObj::Trace(const std::string& line) const {
    if (Tracing()) G().DoDebug->Msg(line);
}

void TKMVDataObj::Trace(const char* line) const {
    if (Tracing()) G().DoDebug->Msg(line);
}

// ---------------------------------------------------------------------------------------------------
// Binding

void TKMVDataObj::BindController(const std::string& transid, const TXMLDocument* definition) {
    Trace("Creating DbCall");
    // The old controller is destroyed before the new one is built, so pointers the engine took
    // from it are stale until they are set again.
    DbCall.reset();  // a new binding replaces the controller
    auto call = std::make_unique<TDbCall>();
    call->Dbm = dbm;
    call->qoprovider = QoProvider;
    // Only the address is handed over, so a definition passed in has to outlive the controller. A
    // null pointer leaves the controller to work from the stored definition.
    call->sxml = definition;
    DbCall = std::move(call);
    // The quick-mode flag goes to the session before the form is bound and to the validator after
    // it, since a new controller may have no validator yet.
    G().FastDataFlag = FastDataFlag;
    DbCall->Settransid(transid);
    if (DbCall->Validate) DbCall->Validate->FastDataFlag = FastDataFlag;
}

// A document takes precedence and the text is then not parsed at all. With neither, the answer is
// an empty document, which callers test with IsEmpty to skip the field check.
TXMLDocument TKMVDataObj::ClientStructure(const std::string& sxml, const TXMLDocument* StructXml) const {
    if (StructXml) return *StructXml;
    if (!sxml.empty()) return TXMLDocument::FromXML(sxml);
    return {};
}

void TKMVDataObj::CreateAndSetDbCall(const std::string& transid, const std::string& sxml,
                                     const TXMLDocument* StructXml) {
    // The client's structure is parsed first, so that a malformed one fails before any binding.
    const TXMLDocument structure = ClientStructure(sxml, StructXml);
    if (structure.IsEmpty()) Trace("Structure xml not received from client");
    // Binding comes before the name check because the check looks names up in the bound
    // controller's structure. A bad name therefore raises with the new form already bound.
    BindController(transid, nullptr);
    if (!structure.IsEmpty()) CheckQuickPathFields(structure);
}

TXMLDocument TKMVDataObj::StoredDefinition(const std::string& transid, const TXMLDocument* read) const {
    TXMLDocument stored = read ? *read : QoProvider->GetStructure("tstructs", transid, "", "");
    // No document, or the bare <root/> the store answers for a form it does not hold (compared without
    // writing the whole definition out as text).
    const TXMLNode root = stored.DocumentElement();
    // A bare <root/> is refused, while a root with one attribute or one child passes, as does an
    // element of another name.
    if (!root || (root.NodeName() == "root" && !root.HasChildNodes() && root.AttributeCount() == 0))
        throw Exception("TStructure [" + transid + "] not available...");
    return stored;
}

// Works on the definition alone, with no controller, so names can be refused before one is built.
// Element names are matched in lower case, and of two elements with the same name the first one
// decides the kind.
void TKMVDataObj::CheckSelectedNames(const TXMLDocument& definition, const std::string& transid,
                                     const std::string& fldlist, const std::string& fglist,
                                     const std::string& fillgriddc) {
    // The kinds of the definition's elements by name ("field", "dc", "fillgrid").
    std::unordered_map<std::string, std::string> kinds;
    if (const TXMLNode root = definition.DocumentElement())
        for (const TXMLNode& c : root.ChildElements())
            kinds.emplace(LowerCase(c.NodeName()), c.Attribute("cat"));
    auto check = [&](const std::string& name, std::initializer_list<const char*> allowed) {
        const std::string n = Trim(name);
        // Empty items pass, so an empty list or a trailing comma is no error.
        if (n.empty()) return;
        const auto it = kinds.find(LowerCase(n));
        if (it != kinds.end())
            for (const char* k : allowed)
                if (it->second == k) return;
        throw Exception("Field " + n + " is not in form " + transid);
    };
    for (const std::string& item : SplitString(fldlist, ",")) check(item, {"field"});
    // For "dc2`items" the accent is at 3: "dc2" must be a DC, and "items" a fill grid or a DC. An
    // item without an accent is checked whole as a DC, since substr up to npos takes all of it.
    for (const std::string& item : SplitString(fglist, ",")) {
        const size_t at = item.find('`');
        check(item.substr(0, at), {"dc"});
        if (at != std::string::npos) check(item.substr(at + 1), {"fillgrid", "dc"});
    }
    check(fillgriddc, {"dc"});
}

// The parameter act is the kind of quick path and hides the engine member of the same name
// throughout this body.
void TKMVDataObj::CreateAndSetDbCall(const std::string& act, const std::string& transid,
                                     const std::string& fldlist, const std::string& visibleDCs,
                                     const std::string& fglist, const std::string& fillgriddc,
                                     const TXMLDocument* read) {
    Trace("Creating DbCall");
    TXMLDocument stored = StoredDefinition(transid, read);
    // Both steps that can refuse the request run before the reset below, so an unknown form or
    // name leaves the previous controller and its definition as they were.
    CheckSelectedNames(stored, transid, fldlist, fglist, fillgriddc);
    DbCall.reset();  // a new binding replaces the controller
    // Replaced only once the old controller is gone, because that one may still point at this
    // member. The member, unlike the local copy, lives as long as the new controller needs it.
    boundDefinition_ = stored;
    auto call = std::make_unique<TDbCall>();
    call->Dbm = dbm;
    call->qoprovider = QoProvider;
    call->sxml = &boundDefinition_;
    call->CreateObjects(act, transid, fldlist, visibleDCs, fglist, fillgriddc);
    // The controller becomes current only after CreateObjects has succeeded. If that raises,
    // DbCall stays null instead of holding a half-built form.
    DbCall = std::move(call);
    if (DbCall->Validate) DbCall->Validate->FastDataFlag = FastDataFlag;
}

void TKMVDataObj::CreateAndSetDbCallForAPI(const std::string& transid, const std::string& sxml,
                                           const TXMLDocument* StructXml) {
    const TXMLDocument structure = ClientStructure(sxml, StructXml);
    TXMLDocument stored = StoredDefinition(transid);
    {
        // The analysis works on the local copy, and its object ends with this block, before the
        // definition is copied into the member the controller points at.
        TGetDependencies deps(QoProvider, transid, stored);
        deps.GetDependencies();
    }
    boundDefinition_ = stored;
    BindController(transid, &boundDefinition_);
    if (!structure.IsEmpty()) CheckQuickPathFields(structure);
}

// Needs a bound controller, since names are looked up in its structure. Only the root's first
// child element is read, and a structure without one passes unchecked.
void TKMVDataObj::CheckQuickPathFields(const TXMLDocument& structure) const {
    const TXMLNode root = structure.DocumentElement();
    const std::vector<TXMLNode> children = root ? root.ChildElements() : std::vector<TXMLNode>{};
    if (children.empty()) return;
    const TXMLNode header = children.front();
    TStructDef& def = *DbCall->Struct;
    const std::string form = DbCall->transid();
    auto check = [&](const std::string& name) {
        const std::string n = Trim(name);
        if (!n.empty() && !def.GetField(n)) throw Exception("Field " + n + " is not in form " + form);
    };
    auto checkList = [&](const std::string& list) {
        for (const std::string& item : SplitString(list, ",")) check(item);
    };
    // "wsflds": flag ~ form-load fields ~ fill grids ("dc<n>`<grid>") ~ web-service fields ("dc<n>`<field>").
    const std::vector<std::string> parts = SplitString(header.Attribute("wsflds"), "~");
    // For "1~a,b~dc2`g~dc2`c" the parts at 1 and 3 give the names a, b and c, the DC before the
    // accent being dropped. The size tests let a shorter attribute through, down to an empty one.
    if (parts.size() > 1) checkList(parts[1]);
    if (parts.size() > 3)
        for (const std::string& item : SplitString(parts[3], ",")) {
            const size_t at = item.find('`');
            check(at == std::string::npos ? item : item.substr(at + 1));
        }
    checkList(header.Attribute("nonsaveflds"));
}

// ---------------------------------------------------------------------------------------------------
// The action engine

void TKMVDataObj::CreateActionObj(const std::string& transid, const std::string& stype) {
    Trace("Creating Action object");
    // Replaces any earlier engine. The handlers below capture this object's address, which stays
    // valid because the object cannot be copied and owns the engine.
    act = std::make_unique<TDoCoreAction>(QoProvider);
    TDoCoreAction& a = *act;
    a.CoreParser->qop = QoProvider;
    a.stype = stype;
    a.sName = transid;
    a.iviewtable.clear();
    a.transid = transid;
    a.MainXML = XMLDoc;
    a.SaveFromAction = [this] { return SaveFromAction(); };
    a.LoadDataInAction = [this](const std::string& form, TXMLNode task) {
        return LoadDataInAction(form, task);
    };
    a.OpenDataInAction = [this](const std::string& form, TXMLNode rnode) {
        return OpenDataInAction(form, rnode);
    };
    a.PageDataInAction = [this](const std::string& form, TXMLNode rnode) {
        return PageDataInAction(form, rnode);
    };
    a.SetValueInAction = [this](TXMLNode task) { SetValueInAction(task); };
    a.DoFillInAction = [this](TXMLNode task) { DoFillInAction(task); };
    a.DeleteDataInAction = [this] { return DeleteDataInAction(); };
    a.CancelDataInAction = [this] { return CancelDataInAction(); };
    a.PostIviewFromAction = [this](TXMLNode task) { return PostIviewFromAction(task); };
    a.CopyCSVToDCInAction = [this](const std::string& Filename, const std::string& transname,
                                   const std::string& hline, const std::string& seperator,
                                   TStringList& Csflist) {
        CopyCSVToDCInAction(Filename, transname, hline, seperator, Csflist);
    };
    a.SetValueForScript = [this](const std::string& FieldValues) { return SetValueForScript(FieldValues); };
    a.CancelDataForScript = [this](const std::string& trnsid, const std::string& rcdid,
                                   const std::string& rem) {
        return CancelDataForScript(trnsid, rcdid, rem);
    };
    a.CancelDataForAction = [this](const std::string& rem) { return CancelDataForAction(rem); };
    a.LoadDataInScript = [this](const std::string& form, const std::string& pFieldValues) {
        return LoadDataInScript(form, pFieldValues);
    };
    a.DeleteDataInScript = [this](const std::string& trnsid, const std::string& rcdid,
                                  const std::string& showresult) {
        return DeleteDataInScript(trnsid, rcdid, showresult);
    };
    a.OnUpdateDigiSign = [this](const std::string& form, const std::string& doc, const std::string& file) {
        return UpdateDigiSign(form, doc, file);
    };
    // The engine borrows the store and does not own it. Whoever binds another controller
    // afterwards has to point the engine at it again.
    if (DbCall) {
        a.MainValidate = DbCall->Validate;
        a.StoreData = DbCall->StoreData.get();
    }
}

// ---------------------------------------------------------------------------------------------------
// Access check and global variables

std::string TKMVDataObj::CheckForAccess(const std::string& sname) {
    const std::optional<TXMLDocument> access = ReadAccess(sname);
    return AccessLetter(access ? &*access : nullptr);
}

std::optional<TXMLDocument> TKMVDataObj::ReadAccess(const std::string& sname) {
    return ReadAccess(sname, nullptr);
}

// Has to run before each access read, because the provider's check relies on the quoted role list
// refreshed here. Names are compared whole, trimmed and without regard to case: "clerk, Default"
// answers false and leaves the quoted list untouched.
bool TKMVDataObj::PrepareRoleList() {
    TGeneralFunctions& g = G();
    // The role list is the server-side session's; a role named like "nodefault" is no default role.
    for (const std::string& role : SplitString(g.userroles, ","))
        if (SameText(Trim(role), "default")) return false;
    if (KMVCommonObj)
        KMVCommonObj->MakeInUserRoles();
    else
        g.inuserroles.clear();  // the provider rebuilds the quoted list from the role list
    return true;
}

std::optional<TAccessAhead> TKMVDataObj::ReadFormWithAccess(const std::string& sname) {
    if (!PrepareRoleList()) return std::nullopt;
    TAccessAhead ahead;
    // An empty answer here is not a refusal; the caller goes on and the access is read separately.
    // A refusal travels as a result whose access is empty, and ReadAccess raises it.
    if (!QoProvider->KeepStructureWithAccess("tstructs", sname, ahead.access)) return std::nullopt;
    return ahead;
}

std::optional<TXMLDocument> TKMVDataObj::ReadAccess(const std::string& sname, const TAccessAhead* ahead) {
    if (!PrepareRoleList()) return std::nullopt;
    std::optional<TXMLDocument> doc =
        ahead ? ahead->access : QoProvider->CheckStructureAccess("tstructs", sname);
    if (!doc) throw Exception("User does not have access to this structure...");
    return doc;
}

std::string TKMVDataObj::AccessLetter(const TXMLDocument* access) {
    // The default role leaves TransAccess as it is, so a letter found earlier is neither cleared
    // nor replaced.
    if (!access) return {};
    std::string letter = GetTransControlString("t", "", access);
    // Checked again in the same call (on the stored record, then on the submitted values), the stricter
    // letter of the checks counts.
    const std::string order = "nved";
    // The position in "nved" ranks the letters, strictest first. With "v" kept (1) and "e" found
    // (2), "v" stays; with "n" found (0), "n" replaces it. TransAccess carries over between calls,
    // so the letter of an unrelated form must be taken with it set aside.
    if (!TransAccess.empty() && order.find(TransAccess) < order.find(letter)) letter = TransAccess;
    TransAccess = letter;
    return TransAccess;
}

bool TKMVDataObj::IsReservedClientVariable(const std::string& name) const {
    for (const char* r : kReservedVariables)
        if (SameText(name, r)) return true;
    // The fixed names are settled above without a session; any other name needs one, and G()
    // raises if there is none. Without loaded application properties only the fixed names are
    // reserved.
    const TGeneralFunctions& g = G();
    return g.AppVars && g.AppVars->IndexOfName(name) >= 0;
}

void TKMVDataObj::RegisterGlobalVars() {
    if (!DbCall || !DbCall->Parser) throw Exception("No form is bound to the form data object.");
    RegisterGlobalVars(*DbCall->Parser);
}

void TKMVDataObj::RegisterGlobalVars(TEVAL& parser) {
    Trace("Registering Global variables data ");
    const TXMLNode root = XMLDoc.DocumentElement();
    const TXMLNode vars = root ? root.FindNode("globalvars") : TXMLNode();
    if (vars) {
        for (const TXMLNode& x : vars.ChildElements()) {
            const std::string name = x.NodeName();
            // A plain or childless element gives its own text, and one with nested elements gives
            // its inner text.
            const std::string value = x.IsTextElement() || !x.HasChildNodes() ? x.Text() : x.InnerText();
            // Tested before registration, so a reserved name never reaches the parser; the
            // remaining variables are still taken.
            if (IsReservedClientVariable(name)) {
                if (Tracing()) Trace("Ignored client variable " + name);
                continue;
            }
            std::string type = x.Attribute("dt");
            // Only the first character of "dt" is used, so "numeric" registers as 'n'. The default
            // keeps type[0] from being a null character when the attribute is absent.
            if (type.empty()) type = "c";
            parser.RegisterVar(name, type[0], value);
            if (Tracing()) Trace("Register Global Var : " + name + "=" + value);
        }
    }
    Trace("Registering Global variables data over");
}
