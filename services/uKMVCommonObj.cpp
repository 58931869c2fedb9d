// The session object: defaults, deployment settings, and the call's database session built from the
// request (user, language, session id and key, query tracing, trace file, cache server).
#include "services/uKMVCommonObj.h"

#include <cstdlib>

#include "foundation/SecretFile.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/SessionFolder.h"

using namespace platform;

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool IsOn(const std::string& v) {
    return SameText(v, "1") || SameText(v, "true") || SameText(v, "on") || SameText(v, "yes");
}

}  // namespace

bool IsValidSessionId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-'))
            return false;
    return true;
}

std::string SafeFileNamePart(const std::string& name) {
    std::string out;
    for (const char c : name)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '.' || c == '-')
            out += c;
    while (out.find("..") != std::string::npos) out = StringReplace(out, "..", ".", rfReplaceAll);
    while (!out.empty() && out[0] == '.') out.erase(0, 1);  // no hidden names
    return out;
}

TSessionSettings TSessionSettings::FromEnvironment() {
    TSessionSettings s;
    s.SecretFile = Env("QO_SESSION_SECRET_FILE");
    s.IdleMinutes = StrToIntDef(Env("QO_SESSION_IDLE_MINUTES"), 20);
    s.AcceptRequestConnection = IsOn(Env("QO_ACCEPT_REQUEST_CONNECTION"));
    s.KeyFolder = Env("QO_SESSION_KEY_FOLDER");
    s.SsoKeyMinutes = StrToIntDef(Env("QO_SSO_KEY_MINUTES"), 1);
    s.SingleSessionCheck = IsOn(Env("QO_SINGLE_SESSION_CHECK"));
    if (!Env("QO_SINGLE_SESSION_STORE").empty())
        s.SingleSessionStore = LowerCase(Env("QO_SINGLE_SESSION_STORE"));
    if (!Env("QO_SIGNATURE_FOLDER").empty()) s.SignatureFolder = Env("QO_SIGNATURE_FOLDER");
    return s;
}

TKMVCommonObj::TKMVCommonObj() : ProgramFolder(ExtractFileDir(ProgramFileName())) {
    Settings = TSessionSettings::FromEnvironment();
}

TKMVCommonObj::~TKMVCommonObj() = default;

std::string TSessionSettings::SecretFileIn(const std::string& programFolder) const {
    return SecretFile.empty() ? programFolder + "/qosession.secret" : SecretFile;
}

std::string TSessionSettings::KeyRootIn(const std::string& programFolder) const {
    return KeyFolder.empty() ? programFolder : KeyFolder;
}

std::string TKMVCommonObj::KeyRoot() const {
    return Settings.KeyRootIn(ProgramFolder);
}

std::string TKMVCommonObj::SessionKeyFolder() const {
    return KeyRoot() + "/Zantro";
}

void TKMVCommonObj::Trace(const std::string& line) const {
    if (dbm && dbm->gf && dbm->gf->DoDebug && dbm->gf->DoDebug->Msg) dbm->gf->DoDebug->Msg(line);
}

// The trace file a client asked for: "true" gives a new file in the user's trace folder; any other value
// must be the bare name of an existing ".txt" file in that folder. Paths from the request never reach the
// file system otherwise.
void TKMVCommonObj::ChooseTraceFile() {
    TGeneralFunctions& gf = G();
    const std::string user = SafeFileNamePart(gf.username);
    const std::string folder = ProgramFolder + "/Zantro/" + user;
    try {
        if (SameText(tfile, "true")) {
            gf.StartPath = folder;
            if (!MakePrivateFolder(folder)) throw EInOutError("Cannot create folder \"" + folder + "\"");
            gf.DoDebug->filename =
                gf.StartPath + "/" + gf.GetDateTimeStampString() + IntToStr(100 + Random(900)) + ".txt";
            gf.DoDebug->SetActive(true);
        } else if (IsBareName(tfile) && EndsStr(".txt", tfile) && FileExists(folder + "/" + tfile)) {
            gf.DoDebug->filename = folder + "/" + tfile;
            gf.DoDebug->SetActive(true);
        }
    } catch (const std::exception& e) {
        std::string sessionFolder = ProgramFolder + "/log";
        if (IsValidSessionId(gf.SessionId)) sessionFolder += "/" + gf.SessionId;
        ForceDirectories(sessionFolder);
        gf.DoDebug->filename = sessionFolder + "/" + SafeFileNamePart(servicename) + "_dll.txt";
        gf.DoDebug->SetActive(true);
        gf.DoDebug->Msg(std::string("Error in client side trace file : ") + e.what());
    }
}

TDBManager* TKMVCommonObj::CreateDbManager(const std::string& /*db*/) {
    ServiceStartTtime = Now();
    serviceresult = "success";

    dbm = std::make_unique<TDBManager>(ProgramFolder);
    dbm->Pool = Pool;
    TGeneralFunctions& gf = G();
    gf.IsService = true;
    gf.DoDebug->isservice = true;
    gf.ShortDateFormat.ShortDateFormat = "dd/mm/yyyy";
    gf.ShortDateFormat.DateSeparator = '/';
    gf.DummyDate = "01/01/1900";

    const TXMLNode root = XMLDoc.IsEmpty() ? TXMLNode() : XMLDoc.DocumentElement();
    auto attr = [&root](const char* name, std::string& out) {
        if (root && root.HasAttribute(name)) out = root.Attribute(name);
        return root && root.HasAttribute(name);
    };
    gf.username.clear();
    gf.Applanguage.clear();
    attr("username", gf.username);
    attr("lang", gf.Applanguage);
    std::string text;
    if (attr("sessionid", text)) gf.SessionId = Trim(text);
    if (attr("appsessionkey", text)) appsessionkey = Trim(text);
    if (attr("tracesql", text) && SameText(text, "true")) gf.trace_servicesql = true;

    if (!tfile.empty()) ChooseTraceFile();

    if (attr("redisserver", text)) {
        gf.WebRedisHost = text;
        int port = 0;
        std::string portText;
        if (attr("redisportno", portText) && TryStrToInt(portText, port)) gf.WebRedisHost += ":" + portText;
        Trace("Redis Host : " + gf.WebRedisHost);
        if (attr("redispwd", text)) gf.WebRedisPwd = text;
    }

    Trace("CreateDbManager starts");
    if (gf.DoDebug->Active()) Trace(gf.GetVersion(gf.GetRealExeName()));
    Trace("DB Manager created");
    Trace("Current KMV DLL folder : " + ProgramFolder);
    gf.exepath = ProgramFolder;
    if (!Settings.ProgramVersion.empty()) gf.exeverno = Settings.ProgramVersion;

    secret_ = LoadOrCreateSecretFile(Settings.SecretFileIn(ProgramFolder), 32, secretError_);
    if (!secretError_.empty()) Trace("Session keys are off: " + secretError_);
    dbm->SessionSecret = secret_;
    return dbm.get();
}
