// Session and single-sign-on keys: issued at the close of a call, checked at the connect of the next one
// with their key files and age limits; and the verification of a session by the kind of key it carries.

#include "services/uKMVCommonObj.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/SessionKeyCode.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Hash.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "services/MaskSecrets.h"
#include "services/SessionFolder.h"

using namespace platform;

namespace {

// Builds, splits and checks time-stamped keys made of digits only. A key is its encoded text (four
// digits of length, then four per byte) followed by a time id: fourteen time digits, MAC digits
// over kind, time and text, and four digits of length. Session keys also have a file named after
// their time and MAC digits. CheckAppSessionKey leaves that file's name and whether it was missing
// in sesid_filename and keyFileMissing, which Get_AppSessionKey reads, so the check must run
// before the next key is issued. VerifySession chooses between that check and the connections
// table.
constexpr const char* kSessionKind = "session";
constexpr const char* kSsoKind = "sso";
constexpr const char* kUserKind = "user";
constexpr const char* kAuthFailed = "Session Authentication failed...";
constexpr const char* kKeyNotValid = "Session Authentication key not valid...";

// The MAC digits of a key hold for the text it carries.
bool MacHolds(const std::string& secret, const char* kind, const TSessionKeyParts& p,
              const std::string& text) {
    // The MAC is worked out again over the time the key itself names. The kind goes into it, so a
    // key issued as "sso" does not hold as "session" for the same text. digitPart must have its
    // full length, which SplitSessionKey ensures.
    const std::string time14 = p.digitPart.substr(0, sessionkeys::kTimeDigits);
    return SameBytes(p.digitPart.substr(sessionkeys::kTimeDigits),
                     sessionkeys::MacDigits(secret, kind, time14, text));
}

// The database user of a connection entry, cut before its first "\".
std::string DbUserOf(const TXMLDocument& conDoc) {
    const TXMLNode entry = conDoc.IsEmpty() ? TXMLNode() : conDoc.DocumentElement();
    const TXMLNode user = entry ? entry.FindNode("dbuser") : TXMLNode();
    std::string text = user ? user.InnerText() : std::string();
    const size_t cut = text.find('\\');
    return cut == std::string::npos ? text : text.substr(0, cut);
}

// Appends `value` as exactly `width` decimal digits, zero-padded (printf's "%0<width>u" for a value that
// fits): the fields of a key are written once per character of its text.
void AppendDigits(std::string& out, unsigned value, int width) {
    char digits[10];
    // Fills from the right: 57 at width 4 puts down 7, 5, 0, 0 and reads "0057". A longer value
    // would lose its leading digits, and a width above 10 would leave the array.
    for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
    out.append(digits, static_cast<std::size_t>(width));
}

// The user with the developer schema's suffix "qodef" added, or taken off when it has one.
std::string ToggleQodef(const std::string& user) {
    // The suffix is matched in any case and is 5 characters long: "salesQODEF" gives "sales",
    // "sales" gives "salesqodef".
    if (EndsStr("qodef", LowerCase(user))) return user.substr(0, user.size() - 5);
    return user + "qodef";
}

}  // namespace

// Throws at the first folder that cannot be made or read or that is open to others, so a normal
// return means both folders exist with no access for group or others.
void PrepareSessionKeyFolder(const std::string& programFolder) {
    const TSessionSettings settings = TSessionSettings::FromEnvironment();
    const std::string root = settings.KeyFolder.empty() ? programFolder : settings.KeyFolder;
    // "Zantro" holds the session folders, "zantro" their exchange folders: the names in both are the live
    // sessions' ids.
    if (!ForceDirectories(root))
        throw Exception("Cannot make the session key folder " + root + ": " + std::strerror(errno));
    for (const char* name : {"/Zantro", "/zantro"}) {
        const std::string folder = root + name;
        if (!MakePrivateFolder(folder))
            throw Exception("Cannot make the session key folder " + folder + ": " + std::strerror(errno));
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0)
            throw Exception("Cannot read the session key folder " + folder + ": " + std::strerror(errno));
        // Tests the mode the folder really has, whoever made it. Mode 0750 leaves 050 after the
        // mask and is refused with "750" in the text; 0700 leaves 0 and passes.
        if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
            throw Exception("The session key folder " + folder +
                            " may be read by others than its owner (mode " + mode + "): make it mode 700");
        }
    }
}

// Cuts a key by its own length field and throws one text for every malformed shape. A text of 2
// bytes starts with "0002"; code is the next 8 digits and timeId begins at position 12.
TSessionKeyParts SplitSessionKey(const std::string& key) {
    auto digits = [](const std::string& text) {
        for (const char letter : text)
            if (letter < '0' || letter > '9') return false;
        return true;
    };
    if (key.size() < 4 || !digits(key.substr(0, 4))) throw Exception(kKeyNotValid);
    const std::size_t n = static_cast<std::size_t>(std::stoi(key.substr(0, 4)));
    // At least five digits must follow the code, so that taking the last four off timeId leaves
    // something to cut.
    if (key.size() < 4 + 4 * n + 5) throw Exception(kKeyNotValid);
    TSessionKeyParts p;
    p.code = key.substr(4, 4 * n);
    p.timeId = key.substr(4 + 4 * n);
    p.digitPart = p.timeId.substr(0, p.timeId.size() - 4);
    // The exact length matters because MacHolds cuts at a fixed place. The digits matter because
    // CheckAppSessionKey uses digitPart as a file name, and digits alone cannot lead to another
    // folder.
    if (!digits(p.code) || !digits(p.timeId) ||
        p.digitPart.size() != sessionkeys::kTimeDigits + sessionkeys::kMacDigits)
        throw Exception(kKeyNotValid);
    return p;
}

// Adds one number of a key stream to each byte. The stream depends on the secret and digitPart, so
// the time id has to be made before the text is encoded, and decoding needs the same digitPart.
std::string TKMVCommonObj::EncodeKeyText(const std::string& digitPart, const std::string& text) const {
    // The length is written in four digits, so 9999 bytes is the most a key can state.
    if (text.size() > 9999) throw Exception("Key text too long");
    const std::vector<int> stream = sessionkeys::KeyStream(secret_, digitPart, text.size());
    std::string out;
    out.reserve(4 * (text.size() + 1));
    AppendDigits(out, static_cast<unsigned>(text.size()), 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The unsigned cast keeps bytes above 127 from turning negative. The sum wraps to four
        // digits: "A" is 65, and with a stream number of 9990 the sum 10055 is written as "0055".
        const int code = (static_cast<unsigned char>(text[i]) + stream[i]) % 10000;
        AppendDigits(out, static_cast<unsigned>(code), 4);
    }
    return out;
}

std::string TKMVCommonObj::GetTimeId(const std::string& kind, const std::string& text) const {
    // With a session manager the time comes from the session's clock, the same one the checks
    // compare with; the machine's clock serves only without one.
    const TDateTime now = dbm ? G().SessionNow() : Now();
    int y, m, d, h, n, s, ms;
    DecodeDateTime(now, y, m, d, h, n, s, ms);
    std::string time14;
    time14.reserve(sessionkeys::kTimeDigits);
    AppendDigits(time14, static_cast<unsigned>(y), 4);
    // Two digits each, so 14:07:09 ends the stamp as 140709. Milliseconds are dropped, so two keys
    // of one kind for the same text within one second are identical.
    for (const int part : {m, d, h, n, s}) AppendDigits(time14, static_cast<unsigned>(part), 2);
    std::string digits = time14 + sessionkeys::MacDigits(secret_, kind, time14, text);
    // The size is read before the four digits are added, so it counts time and MAC only.
    AppendDigits(digits, static_cast<unsigned>(digits.size()), 4);
    return digits;
}

std::string TKMVCommonObj::Get_AppSessionKey(const std::string& regkey) {
    try {
        // The key and its file; no file where no key can be issued.
        std::string key, folder, file;
        try {
            // Without a secret or a valid session id, file stays empty. The steps below take that
            // as "no key": the previous key file can still be deleted, and an empty string is
            // returned.
            if (!secret_.empty() && IsValidSessionId(G().SessionId)) {
                const std::string timeId = GetTimeId(kSessionKind, regkey);
                const std::string digitPart = timeId.substr(0, timeId.size() - 4);
                key = EncodeKeyText(digitPart, regkey) + timeId;
                folder = SessionFolderPath(KeyRoot(), G().SessionId);
                if (!folder.empty()) file = folder + "/" + digitPart + ".txt";
            }
        } catch (const std::exception&) {
            file.clear();
        }
        // A key issued in the same second for the same text is the previous key: its file is stamped, not
        // deleted and written again; so is the file of a key another call issued in this second.
        if (!file.empty() && file == sesid_filename && StampKeyFileInSecond(file)) return key;
        // The file of the key the call came with goes, unless the check found none: a key file is written
        // only within the second its key names, and that key's second (not this one) has passed.
        if (!sesid_filename.empty() && !keyFileMissing) DeleteFile(sesid_filename);
        if (file.empty()) return {};
        if (StampKeyFileInSecond(file)) return key;
        // The session's folder (made by its first key) is made again only where the file cannot be
        // written without it.
        try {
            WriteFileBytes(file, "", true);
        } catch (const std::exception&) {
            if (!ForceDirectories(KeyRoot()) || !MakePrivateFolder(SessionKeyFolder()) ||
                !MakePrivateFolder(folder))
                return {};
            // A second failure goes to the outer handler, which returns an empty string, so no key
            // is handed out whose file could not be written.
            WriteFileBytes(file, "", true);
        }
        StampKeyFile(file);
        return key;
    } catch (const std::exception&) {
        return {};
    }
}

// regkey has to be project and user joined by "~", since CheckInternalSSOKey compares the first
// two "~" fields with those of the call. No file is written; the age is read from the key alone.
std::string TKMVCommonObj::GetInternalSSOKey(const std::string& regkey) {
    try {
        if (secret_.empty()) return {};
        const std::string timeId = GetTimeId(kSsoKind, regkey);
        return EncodeKeyText(timeId.substr(0, timeId.size() - 4), regkey) + timeId;
    } catch (const std::exception&) {
        return {};
    }
}

std::string TKMVCommonObj::GetUserAuthKey(const std::string& uname) {
    try {
        if (secret_.empty()) return {};
        const std::string timeId = GetTimeId(kUserKind, uname);
        return EncodeKeyText(timeId.substr(0, timeId.size() - 4), uname) + timeId;
    } catch (const std::exception&) {
        return {};
    }
}

// Returns an empty string on success and the reason otherwise. uname is filled only after MAC and
// age have passed. An age equal to the limit still passes: with 5 minutes, 5 is accepted and 6 is
// not.
std::string TKMVCommonObj::UserOfAuthKey(const std::string& key, std::string& uname) {
    uname.clear();
    if (secret_.empty()) return "No session secret: keys are not accepted...";
    try {
        const TSessionKeyParts p = SplitSessionKey(key);
        const std::string decoded = dbm->Get_MacId(p.digitPart, p.code);
        if (!MacHolds(secret_, kUserKind, p, decoded)) return kKeyNotValid;
        const int64_t minutes = MinutesBetween(G().SessionNow(), dbm->GetTimeId(p.timeId));
        if (minutes > Settings.SsoKeyMinutes) return "User Authentication key expired...";
        uname = decoded;
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Runs just before a refusal is thrown, so its own failure is only traced; raised, it would
// replace the reason for the refusal.
void TKMVCommonObj::WriteKeyDiagnostics(const KeyCheckFacts& facts) {
    try {
        const TGeneralFunctions& gf = G();
        const std::string folder = KeyRoot() + "/log";
        ForceDirectories(folder);
        // The id becomes part of a file name, so one that is not valid is left out.
        const std::string id = IsValidSessionId(gf.SessionId) ? gf.SessionId : std::string();
        const std::string input = XMLDoc.IsEmpty() ? std::string() : MaskSecrets(XMLDoc.Xml());
        std::string text;
        text += "Service Name  : " + servicename + "\r\n";
        text += "Hours  : " + std::to_string(facts.hours) + "\r\n";
        text += "Minutes  : " + std::to_string(facts.minutes) + "\r\n";
        text += "Input XML : " + input + "\r\n";
        text += "Previous time : " + DateTimeToStr(facts.previous) + "\r\n";
        text += "Current Time  : " + DateTimeToStr(facts.current) + "\r\n";
        text += "Existing Key : " + sesid_filename + "\r\n";
        text += "Error Msg : " + facts.reason + "\r\n";
        WriteFileBytes(folder + "/SesKeyInfo_" + id + ".txt", text, true);
    } catch (const std::exception& e) {
        Trace(std::string("Session key log error : ") + e.what());
    }
}

// Checks the key that came with the call. The first test that fails sets facts.reason, and a
// reason still empty at the end means success. SessionId and username must be set before, as the
// expected text is built from them.
void TKMVCommonObj::CheckAppSessionKey(const TXMLDocument& conDoc) {
    static const char* const kUnchecked[] = {"Login",
                                             "Logout",
                                             "Get Global Variables",
                                             "ValidateSQL",
                                             "ValidateExpression",
                                             "OpenSessionForFlutter"};
    for (const char* s : kUnchecked)
        if (servicename == s) return;
    TGeneralFunctions& gf = G();
    KeyCheckFacts facts;
    bool expired = false;  // the session was idle past the limit: its folder goes
    if (appsessionkey.empty()) {
        facts.reason = "Session Authentication Key missing...";
    } else if (!IsValidSessionId(gf.SessionId)) {
        facts.reason = "Session id not valid...";
    } else if (secret_.empty()) {
        facts.reason = "No session secret: keys are not accepted...";
    } else {
        try {
            const TSessionKeyParts p = SplitSessionKey(appsessionkey);
            sesid_filename = SessionFolderPath(KeyRoot(), gf.SessionId) + "/" + p.digitPart + ".txt";
            const std::string decoded = dbm->Get_MacId(p.digitPart, p.code);
            const std::string user = DbUserOf(conDoc);
            // Has to be joined just as CloseProject joins it for Get_AppSessionKey: session id,
            // user name, database user. Another order or a separator on one side only would refuse
            // the keys already issued.
            const std::string expected = gf.SessionId + gf.username + user;
            // The suffix may differ between issue and check: with dbuser "sales", keys made for
            // "sales" and for "salesqodef" both match.
            const std::string toggled = gf.SessionId + gf.username + ToggleQodef(user);
            if (!SameBytes(decoded, expected) && !SameBytes(decoded, toggled)) {
                facts.reason = kKeyNotValid;
            } else if (!MacHolds(secret_, kSessionKind, p, decoded)) {
                facts.reason = kKeyNotValid;
            } else if (!FileExists(sesid_filename)) {
                keyFileMissing = true;
                // Without the file the age comes from the time in the key. With a limit of 1800
                // seconds, 1801 is refused and 1800 is not. Minutes and hours serve only the
                // diagnostics.
                facts.previous = dbm->GetTimeId(p.timeId);
                facts.current = gf.SessionNow();
                const int64_t minutes = MinutesBetween(facts.current, facts.previous);
                facts.minutes = static_cast<int>(minutes);
                facts.hours = static_cast<int>(HoursBetween(facts.current, facts.previous));
                if (SecondsBetween(facts.current, facts.previous) > Settings.IdleLimitSeconds()) {
                    facts.reason = kAuthFailed;
                    // From here the member holds a note for the diagnostics, not a path.
                    // keyFileMissing, set above, keeps Get_AppSessionKey from passing it to
                    // DeleteFile.
                    sesid_filename = "No Key exits at server side...";
                }
            } else if (SessionIdleSeconds(SessionFolderPath(KeyRoot(), gf.SessionId)) >
                       Settings.IdleLimitSeconds()) {
                facts.reason = kAuthFailed;
                expired = true;
            } else {
                StampKeyFile(sesid_filename);
            }
        } catch (const std::exception& e) {
            facts.reason = e.what();
        }
    }
    // expired is set only in a branch behind the session id test, so the folders removed are named
    // by a valid id.
    if (expired) RemoveSessionFolders(KeyRoot(), gf.SessionId);
    if (facts.reason.empty()) {
        appsessionkey.clear();
        return;
    }
    Trace("Session key validation error : " + facts.reason);
    WriteKeyDiagnostics(facts);
    appsessionkey.clear();
    // The caller gets one text for every refused session key; the exact reason stays in the trace
    // and the diagnostics.
    throw Exception(kAuthFailed);
}

std::string TKMVCommonObj::CheckInternalSSOKey(const TXMLDocument& /*conDoc*/) {
    TGeneralFunctions& gf = G();
    KeyCheckFacts facts;
    if (appsessionkey.empty()) {
        facts.reason = "SSO Authentication Key missing...";
    } else {
        try {
            std::string project = Trim(gf.connectionname);
            project = project.substr(0, project.find('\\'));
            const TSessionKeyParts p = SplitSessionKey(appsessionkey);
            const std::string decoded = dbm->Get_MacId(p.digitPart, p.code);
            if (!MacHolds(secret_, kSsoKind, p, decoded)) {
                facts.reason = "SSO Authentication key not valid...";
            } else if (gf.GetNthString(decoded, 1, '~') != project) {
                facts.reason = "SSO Key for this Application is wrong...";
            } else if (gf.GetNthString(decoded, 2, '~') != gf.username) {
                facts.reason = "SSO Key for this User is wrong...";
            } else {
                facts.previous = dbm->GetTimeId(p.timeId);
                facts.current = gf.SessionNow();
                facts.minutes = static_cast<int>(MinutesBetween(facts.current, facts.previous));
                facts.hours = static_cast<int>(HoursBetween(facts.current, facts.previous));
                if (facts.minutes > Settings.SsoKeyMinutes) facts.reason = "SSO Key expired...";
            }
        } catch (const std::exception& e) {
            facts.reason = e.what();
        }
    }
    // Cleared before the outcome is looked at, so neither path leaves the key in the object.
    appsessionkey.clear();
    if (!facts.reason.empty()) {
        Trace("Session key validation error : " + facts.reason);
        WriteKeyDiagnostics(facts);
        throw Exception(facts.reason);
    }
    // ValidatePassword reads this flag: the key then stands in for the password, and the lock test
    // and password policy are skipped.
    internalssokey = true;
    return {};
}

// Needs an open connection. The session counts as current while the connections table has a row
// with its id.
void TKMVCommonObj::CheckSingleSession() {
    std::unique_ptr<TXDS> x(dbm->GetXDS(nullptr));
    x->setbuffered(true);
    x->SetSqlText("select * from connections where sessionid = :sesid");
    x->parambyname("sesid").SetAsString(G().SessionId);
    x->open();
    const bool none = x->isempty();
    x->close();
    if (none) throw Exception("Disconnected because you have logged into another session.");
}

void TKMVCommonObj::VerifySession(const std::string& db) {
    TGeneralFunctions& gf = G();
    TXMLDocument conDoc;
    TXMLNode entry = TakeConnectionNode(db);
    if (entry && Settings.AcceptRequestConnection) {
        conDoc.SetDocumentElement(entry);
    } else {
        conDoc = RegistryConnection(db);
        TXMLNode root = XMLDoc.IsEmpty() ? TXMLNode() : XMLDoc.DocumentElement();
        const TXMLNode qoprops = root ? root.FindNode("qoprops") : TXMLNode();
        if (qoprops && Settings.AcceptRequestConnection)
            TakeRequestLocalProps(qoprops);
        else {
            if (qoprops) root.RemoveChild(qoprops);
            LoadLocalPropsFile();
        }
    }
    gf.IsService = true;
    gf.connectionname = db;
    if (!openConnect) dbm->remoteOpen = false;
    std::string kind;
    // Issued keys hold digits only, so a "~" means a kind in front: "L~0123" gives kind "l" and
    // leaves "0123". Without one, kind stays empty and the session key check runs.
    if (appsessionkey.find('~') != std::string::npos && appsessionkey.size() >= 2) {
        kind = LowerCase(appsessionkey.substr(0, 1));
        appsessionkey.erase(0, 2);
    }
    if (kind != "l") {
        CheckAppSessionKey(conDoc);
    } else {
        // This kind is checked by a query, so the connection has to be opened first; the other
        // branch decides by key and key file.
        dbm->conXML = conDoc;
        dbm->GetServerDT = false;
        dbm->SetDefaultValues = false;
        dbm->ConnectToDatabase(db);
        if (!dbm->ErrorStr.empty()) {
            Trace("Error in Connecting to project " + db);
            return;
        }
        CheckSingleSession();
    }
    Trace("Verifying the session validity Successful ");
    close_err.clear();
}
