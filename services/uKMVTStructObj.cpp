// The form service object's frame: request checks, the service session around the work, the error
// result, the timing trailer and the session key; the result text helpers.
#include "services/uKMVTStructObj.h"

#include "data/drivers/DbDriver.h"
#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "foundation/TraceSinks.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/XmlText.h"
#include "provider/uQoProvider.h"
#include "services/CallTeardown.h"
#include "services/FormJsonText.h"
#include "services/MaskSecrets.h"
#include "services/ServiceFailure.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"

using namespace platform;

// Runs a form operation inside a fixed frame: RunFrame parses and checks the request, opens a
// session, runs the operation's work, turns a failure into an error text, closes the session and
// assembles the final answer. OpenServiceSession fills the pointers dbm, QoProvider, connection
// and KMVDataObj that the work relies on, and CloseServiceSession clears them again. The settings
// taken from the request must be in place before the session opens, since they are copied into it
// then. The text helpers build the error, key and list formats.
TKMVTStructObj::TKMVTStructObj() = default;
TKMVTStructObj::~TKMVTStructObj() = default;

bool TKMVTStructObj::Tracing() const {
    // Needs a live dbm, so lines traced before the session has a database manager, or after it is
    // closed, are dropped silently.
    return dbm && dbm->gf && TracesSomewhere(dbm->gf->DoDebug.get());
}

void TKMVTStructObj::Trace(const std::string& line) const {
    if (Tracing()) dbm->gf->DoDebug->Msg(line);
}

void TKMVTStructObj::Trace(const char* line) const {
    if (Tracing()) dbm->gf->DoDebug->Msg(line);
}

void TKMVTStructObj::TraceMasked(const std::string& prefix, const std::string& text) const {
    // The test is repeated here so that the masking work is not done when nothing is traced.
    if (Tracing()) Trace(prefix + MaskSecrets(text));
}

// ---------------------------------------------------------------------------------------------------
// Result texts

std::string TKMVTStructObj::ReplaceAll(const std::string& Source, const std::string& Find,
                                       const std::string& Replacement) {
    // An empty search text would match at every position without advancing, so the source is
    // returned unchanged.
    if (Find.empty()) return Source;
    std::string out;
    size_t from = 0;
    for (size_t at = Source.find(Find); at != std::string::npos; at = Source.find(Find, from)) {
        out.append(Source, from, at - from).append(Replacement);
        // The search resumes after the match in the source, so replacement text is never searched
        // again: turning each quote into backslash and quote ends, and "aaa" with "aa" replaced by
        // "b" gives "ba".
        from = at + Find.size();
    }
    return out.append(Source, from, std::string::npos);
}

std::string TKMVTStructObj::ErrorResult(const std::string& message, bool AsXML) {
    // A message that is already an error element loses its tags first, so that the XML form does
    // not nest one inside another.
    std::string m = ReplaceAll(ReplaceAll(message, "<error>", ""), "</error>", "");
    // The message may echo the request: escaped, it stays the element's text.
    if (AsXML) return "<error>" + EscapeXml(m) + "</error>";
    std::string out = "{\"error\":[{\"msg\":\"";
    formjson::AppendText(out, m);
    return out + "\"}]}";
}

std::string TKMVTStructObj::AddSessionKey(TXMLDocument* Doc, const std::string& Body) const {
    // With a document the key becomes an attribute of its root and Body is ignored; without one it
    // becomes a JSON object put before Body, the two joined by "#$#".
    if (Doc) {
        Doc->DocumentElement().SetAttribute("appsessionkey", appsessionkey);
        return Trim(Doc->Xml());
    }
    const std::string prefix = "{\"appsessionkey\":[{\"value\":\"" + appsessionkey + "\"}]}";
    return Body.empty() ? prefix : prefix + "#$#" + Body;
}

std::string TKMVTStructObj::ReshapeJSONText(const std::string& Source, const std::string& Mode) {
    if (Mode == "1") {
        // Splits at the first dash only: "a-b-c" gives the name a and the value b-c, written as
        // ","a":"b-c". Without a dash the name is empty and the whole source is the value.
        const size_t dash = Source.find('-');
        const std::string a = dash == std::string::npos ? std::string() : Source.substr(0, dash);
        const std::string b = dash == std::string::npos ? Source : Source.substr(dash + 1);
        return "\",\"" + a + "\":\"" + b + "\"";
    }
    if (Mode == "2") {
        std::string s = Source;
        if (const size_t open = s.find('['); open != std::string::npos) s.erase(open, 1);
        // Drops the first closing bracket together with the character after it: {"x":[{"a":1}]}
        // becomes {"x":{"a":1} and then gets its comma.
        if (const size_t close = s.find(']'); close != std::string::npos) s.erase(close, 2);
        return s + ",";
    }
    if (Mode == "3") return ReplaceAll(Source, "\"", "\\\"");
    if (Mode == "4") {
        // The lengths of "<error>" and "</error>".
        if (Source.size() <= 15) return std::string();
        // The tags are assumed by length, not looked for: "<error>abc</error>" has 18 characters,
        // so 3 are taken from position 7.
        return Source.substr(7, Source.size() - 15);
    }
    return Source;
}

std::string TKMVTStructObj::QuoteDCList(const std::string& dcname) {
    if (dcname.empty()) return std::string();
    std::string out;
    // The list dc1,dc2 becomes 'dc1','dc2'.
    for (const std::string& name : SplitString(dcname, ",")) {
        if (!out.empty()) out += ',';
        out += "'" + name + "'";
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// The frame

TXMLDocument TKMVTStructObj::LoadXMLDoc(const std::string& text) {
    return TXMLDocument::FromXML(text);
}

void TKMVTStructObj::CheckRequired(const TOperationSpec& op, const TXMLDocument& doc) {
    TXMLNode root = doc.DocumentElement();
    if (!root) throw Exception("The request has no root element");
    // The first missing item in the operation's order decides the message. This runs before a
    // session is opened, so an incomplete request does not reach the database.
    for (const TRequiredItem& item : op.required) {
        bool given;
        if (item.element) {
            TXMLNode n = root.FindNode(item.name);
            given = n && (!item.needsChildren || !n.ChildElements().empty());
        } else {
            // Presence is enough for an attribute: an empty value counts as given.
            given = root.HasAttribute(item.name);
        }
        if (!given) throw Exception(item.message);
    }
}

void TKMVTStructObj::SetWebAppConnection(const std::string& name) {
    TXMLNode root = XMLDoc.DocumentElement();
    TXMLNode found;
    for (TXMLNode child : root.ChildElements()) {
        // Only a direct child of the root counts, and one with a rowno attribute is passed over
        // even if it bears the same name.
        if (child.NodeName() == name && !child.HasAttribute("rowno")) {
            found = child;
            break;
        }
    }
    if (found) {
        TXMLDocument con;
        // Cloned before it is removed from the request. The data object gets its request document
        // after this step, and so without the connection element.
        con.SetDocumentElement(found.CloneNode(true));
        dbm->gf->WebAppConXML = con;
        root.RemoveChild(found);
        dbm->webAppCon = name;
    }
    Trace(found ? "Connecting to project found : True" : "Connecting to project found : False");
}

void TKMVTStructObj::OpenServiceSession(const std::string& project) {
    // The data object holds pointers into the session object, so it goes before that one is
    // replaced.
    KMVDataObj.reset();
    KMVCommonObj = std::make_unique<TKMVCommonObj>();
    TKMVCommonObj& c = *KMVCommonObj;
    // An empty folder leaves the session object's own default in place.
    if (!ProgramFolder.empty()) c.ProgramFolder = ProgramFolder;
    c.Pool = Pool;
    c.tfile = tfile;
    c.XMLDoc = XMLDoc;
    c.openConnect = openConnect;
    c.spath = spath;
    c.servicename = servicename;
    c.ValidateSessionAppKey = ValidateSessionAppKey;
    if (OnSessionObjectCreated) OnSessionObjectCreated(c);
    dbm = c.CreateDbManager(project);
    if (OnDbManagerCreated) OnDbManagerCreated(c);
    dbm->SetDefaultValues = SetDefaultValues;
    dbm->GetServerDT = GetServerDT;
    // The list of generated values stays absent while connecting and is created afresh once the
    // data object is set up.
    dbm->gf->AutoGenData.reset();
    c.ConnectToDB(project);
    const std::string web = XMLDoc.DocumentElement().Attribute("webqopapp");
    if (!web.empty()) SetWebAppConnection(web);
    TDoDebug& debug = *dbm->gf->DoDebug;
    // Tracing that is already active is left as it is, and the start lines are then not written.
    if (Pos("tstruct", c.debugcomp) > 0 && !debug.Active()) {
        debug.debugcomp = "tstruct";
        Trace("KMV 8.X.Ver DLL running");
        Trace("DB Manager created");
        Trace("Current HUX folder : " + c.ProgramFolder);
        Trace("TStruct DLL Error debug on");
    }
    // These are borrowed from the session object and are cleared when it is released.
    QoProvider = c.QoProvider.get();
    connection = c.connection;
    KMVDataObj = std::make_unique<TKMVDataObj>();
    KMVDataObj->dbm = dbm;
    KMVDataObj->QoProvider = QoProvider;
    KMVDataObj->connection = connection;
    KMVDataObj->KMVCommonObj = &c;
    KMVDataObj->XMLDoc = XMLDoc;
    KMVDataObj->FastDataFlag = FastDataFlag;
    dbm->gf->AutoGenData = std::make_unique<TAutoGenList>();
    if (OnDataObjCreated) OnDataObjCreated(*KMVDataObj);
}

std::string TKMVTStructObj::CloseServiceSession() {
    // A request that failed before its session was opened has nothing to close and gets no timing
    // text.
    if (!KMVCommonObj) return std::string();
    TKMVCommonObj& c = *KMVCommonObj;
    // Copied now because the session object is gone by the time the total is worked out; the total
    // therefore includes the closing work.
    const TDateTime start = c.ServiceStartTtime;
    // Read before closing, while dbm is still valid; the session object's own database time is
    // added after CloseProject.
    int64_t dbtime = (dbm && dbm->gf) ? dbm->gf->dbtimetaken : 0;
    try {
        // A with-transaction record a formula left open is released with the call.
        WithDbCall.reset();
        if (KMVDataObj) {
            // The transaction id is read through the data object, so it is handed over before that
            // object is destroyed.
            if (KMVDataObj->DbCall) c.structname = KMVDataObj->DbCall->transid();
            KMVDataObj.reset();
        }
        if (dbm && dbm->gf->AutoGenData) {
            dbm->gf->ClearAutoGenData(true);
            dbm->gf->AutoGenData.reset();
        }
        c.servicename = servicename;
        c.GenerateSessionAppKey = GenerateSessionAppKey;
        c.Teardown = Teardown;
        c.CloseProject();
        close_err = c.close_err;
        appsessionkey = c.appsessionkey;
        dbtime += c.dbtimetaken;
    } catch (const std::exception&) {
        // A failure while closing is reported through close_err, never raised.
    }
    // Repeated for the case where an exception left the block above before its own reset. The data
    // object must go before the session object it points into.
    KMVDataObj.reset();
    if (Teardown) Teardown->Destroy(std::move(KMVCommonObj));
    KMVCommonObj.reset();
    dbm = nullptr;
    QoProvider = nullptr;
    connection = nullptr;
    dbCall = nullptr;
    return "{\"timetaken\":[{\"total\":\"" + std::to_string(MilliSecondsBetween(Now(), start)) +
           "\"},{\"dbtime\":\"" + std::to_string(dbtime) + "\"}]}";
}

std::string TKMVTStructObj::FinishAnswer(const TOperationSpec& op, const std::string& answer,
                                         const std::string& trailer, const std::string& closeErr,
                                         const std::string& key) {
    std::string result = answer;
    // The timing text goes in front: trailer T, joint J and answer A give TJA, and an empty answer
    // gives T without the joint.
    if (op.keepsTrailer) result = result.empty() ? trailer : trailer + op.trailerJoint + result;
    // A closing error replaces the whole answer, timing text included, and takes no key.
    // Operations with searchRules keep their answer instead.
    if (!closeErr.empty() && !op.searchRules) return ErrorResult(closeErr, op.xmlAnswer);
    if (key.empty() || !op.carriesKey) return result;
    // A temporary object carries the key, so the result depends on the arguments alone.
    TKMVTStructObj keyed;
    keyed.appsessionkey = key;
    if (!op.xmlAnswer) return keyed.AddSessionKey(nullptr, result);
    try {
        TXMLDocument doc = TXMLDocument::FromXML(result);
        if (doc.DocumentElement()) return keyed.AddSessionKey(&doc, result);
    } catch (const Exception&) {
        // An answer that is not a document carries no key attribute.
    }
    return result;
}

namespace {

// The folder a request's scriptpath must name: the configured program folder, else the running program's.
std::string ConfiguredScriptFolder(const std::string& programFolder) {
    return programFolder.empty() ? ExtractFileDir(ProgramFileName()) : programFolder;
}

bool SameFolder(const std::string& a, const std::string& b) {
    // Both paths are expanded and lose a trailing delimiter before the comparison, so /srv/forms/
    // and /srv/forms are the same folder.
    return ExcludeTrailingPathDelimiter(ExpandFileName(a)) == ExcludeTrailingPathDelimiter(ExpandFileName(b));
}

}  // namespace

std::string TKMVTStructObj::ScriptFolder() const {
    return ConfiguredScriptFolder(ProgramFolder);
}

std::string TKMVTStructObj::RunFrame(const TOperationSpec& op, const std::string& xml,
                                     const std::function<std::string()>& work,
                                     const std::function<std::string(const std::string&)>& failed) {
    std::string result = op.startsDone ? "done" : "";
    bool connected = false;  // the call's connection to the database was open once its session was
    servicename = op.label;
    // The failure branch below reads dbm, and it must find null, not a pointer from an earlier
    // run, when the request fails before a session exists.
    dbm = nullptr;
    try {
        XMLDoc = LoadXMLDoc(xml);
        CheckRequired(op, XMLDoc);
        TXMLNode root = XMLDoc.DocumentElement();
        // For operations that allow it, a user name and password that are both filled in switch
        // off the session key check. It has to happen here because opening the session copies the
        // flag.
        if (op.credentialsSkipKeyCheck && root.HasAttribute("password") &&
            !root.Attribute("username").empty() && !root.Attribute("password").empty())
            ValidateSessionAppKey = false;
        if (root.HasAttribute("trace")) tfile = root.Attribute("trace");
        // A request may not point the session's files elsewhere: a scriptpath other than the configured
        // script folder is replaced by it.
        std::string replacedPath;
        if (op.readsScriptPath && root.HasAttribute("scriptpath")) {
            spath = root.Attribute("scriptpath");
            const std::string folder = ConfiguredScriptFolder(ProgramFolder);
            if (!spath.empty() && !SameFolder(spath, folder)) {
                replacedPath = spath;
                spath = folder;
            }
        }
        openConnect = op.openConnect;
        OpenServiceSession(root.Attribute("qopapp"));
        // Remembered so that a failure can tell a connection lost during the work from one that
        // was never open.
        connected = dbm && dbm->Connection && dbm->Connection->DriverConnection() &&
                    dbm->Connection->DriverConnection()->Connected();
        // The replacement is traced only now because tracing needs the dbm that opening the
        // session provides.
        if (!replacedPath.empty()) Trace("Script path " + replacedPath + " replaced by " + spath);
        dbm->gf->SessionId = Trim(root.Attribute("sessionid"));
        if (Tracing()) Trace(std::string("Executing ") + op.name + " webservice");
        // Comes before the work, so an exception raised here keeps the operation from running.
        KMVCommonObj->ValidateSession();
        result = work();
        if (Tracing()) Trace("Result : " + result);
    } catch (const Exception& e) {
        // Handed to the session object on closing, so a failed call does not ask for a new session
        // key.
        GenerateSessionAppKey = false;
        // A call whose connection to the database broke on the way failed for that, whatever it raised.
        const db::IDbConnection* driver =
            dbm && dbm->Connection ? dbm->Connection->DriverConnection() : nullptr;
        // The last argument is true only if the connection was open after the session opened and
        // is now closed or gone; a failure to connect in the first place passes false.
        const std::string message =
            ClientFailureText(e, op.name, connected && !(driver && driver->Connected()));
        // The session object keeps at most the first 199 characters, and there is none when the
        // request failed its checks.
        if (KMVCommonObj) KMVCommonObj->serviceresult = message.substr(0, 199);
        if (failed) {
            result = failed(message);
        } else {
            // For searchRules operations a message that mentions an access violation is blanked:
            // the client gets an error result with an empty message, while the trace keeps the
            // text.
            result = ErrorResult(
                op.searchRules && ContainsText(LowerCase(message), "access violation") ? "" : message,
                op.xmlAnswer);
            Trace("Error : " + message);
        }
    }
    if (KMVCommonObj) {
        if (Tracing()) Trace(std::string(op.name) + " webservice completed");
        Trace("");
        Trace("");
    }
    // Closing happens after success and handled failure alike. It needs its own statement before
    // FinishAnswer, because it sets the close_err and appsessionkey passed there.
    const std::string trailer = CloseServiceSession();
    return FinishAnswer(op, result, trailer, close_err, appsessionkey);
}
