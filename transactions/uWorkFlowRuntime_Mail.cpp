// Workflow mails: the mail settings of a workflow, the HTML around the body with one button per action
// of the level, the signed action links, the sending through the mail sender and its record.
#include "transactions/uWorkFlowRuntime.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uXSMTP.h"

using namespace platform;

// ---- action links

namespace {

// The URL variant of the Base64 alphabet, where a character's position is its value. LinkDigit has
// to stay its exact inverse, or links already sent could not be read.
const char kLinkAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Gives -1 for anything outside the alphabet, which includes the "=", "+" and "/" of ordinary
// Base64.
int LinkDigit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

// Base64 for URLs without padding. The single byte "A" is 01000001: its first six bits are 16,
// giving "Q", and the remaining 01 is filled up to 010000, again "Q", so the text is "QQ".
std::string EncodeLinkText(const std::string& bytes) {
    std::string out;
    // Rounds up to whole characters: 1 byte needs 13 / 6 = 2, and 3 bytes need 29 / 6 = 4.
    out.reserve((bytes.size() * 8 + 5) / 6);
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char b : bytes) {
        // Older bits run out at the top of the unsigned accumulator without harm, as only the
        // lowest bits, 13 at most, are still to be written.
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kLinkAlphabet[(acc >> bits) & 0x3F];
        }
    }
    if (bits > 0) out += kLinkAlphabet[(acc << (6 - bits)) & 0x3F];
    return out;
}

// Accepts only what EncodeLinkText can produce, so each byte string has exactly one valid text. On
// false, bytes may hold the part decoded so far and must not be used.
bool DecodeLinkText(const std::string& text, std::string& bytes) {
    bytes.clear();
    // One character beyond a full group of four carries 6 bits, too few for a byte, so no encoder
    // output has that length.
    if (text.size() % 4 == 1) return false;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int d = LinkDigit(c);
        if (d < 0) return false;
        acc = (acc << 6) | static_cast<uint32_t>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // The bits left over are the fill of the last group: only zeros, as the encoder writes them.
    return (acc & ((1u << bits) - 1)) == 0;
}

namespace {

// Two lower-case digits per byte. OpenLinkText compares MACs as text, so changing the case here
// would invalidate every link already sent.
std::string HexText(const unsigned char* bytes, size_t n) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0x0F];
    }
    return out;
}

// The key held in the file at `path`; "" with `why` when the file is there but unusable, "" with `missing`
// set when there is none.
std::string ReadLinkKeyFile(const std::string& path, std::string& why, bool& missing) {
    // Only a file that does not exist sets this flag. Any other failure to open is reported
    // through why, so that WorkflowLinkKey does not try to make a new key over an existing file.
    missing = false;
    // O_NOFOLLOW refuses a symbolic link as the file itself. The type and mode are then checked on
    // the open descriptor, so they belong to the very file that is read, even if the name is
    // changed meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            missing = true;
        else
            why = "The workflow link key file " + path + " cannot be read: " + std::strerror(errno);
        return "";
    }
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "The workflow link key file " + path + " is no plain file, so it is not used";
    } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        why = "The workflow link key file " + path + " is open to other users (mode " + mode +
              "), so it is not used; it must be readable by its owner only (mode 600)";
    } else {
        char buf[256];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 4096)
            text.append(buf, static_cast<size_t>(n));
        // Lets the key file end with a line break, as one written by hand usually does.
        text = Trim(text);
        if (n < 0 || text.empty()) why = "The workflow link key file " + path + " holds no key";
        // After a read error the text may be cut short, and links signed with half a key would not
        // match the whole one later.
        if (n < 0) text.clear();
    }
    ::close(fd);
    return text;
}

}  // namespace

// The environment variable comes first and is taken as it stands, then the key file in the folder,
// then a newly made file. An empty result with an empty why means there is no place to keep a key;
// with why filled, something failed.
std::string WorkflowLinkKey(const std::string& folder, std::string& why) {
    why.clear();
    if (const char* v = std::getenv("QO_WORKFLOW_LINK_KEY"); v && *v) return v;
    if (Trim(folder).empty()) return "";
    const std::string path = NativePath(IncludeTrailingPathDelimiter(folder) + kWorkflowLinkKeyFile);
    bool missing = false;
    std::string key = ReadLinkKeyFile(path, why, missing);
    // A usable key ends here, and so does a file that exists but cannot be used; only a missing
    // file goes on to be made.
    if (!missing) return key;
    // A new key is written whole into a file of its own (made with O_EXCL, mode 600) and then linked under
    // the key file's name, which fails when another process was first: each then reads the one key, never
    // a half-written one.
    unsigned char bytes[32], tag[8];
    // The key becomes 64 hex characters from 32 random bytes. The tag gives 16 more for the
    // temporary file's name, so that processes starting together do not pick the same one.
    if (RAND_bytes(bytes, sizeof bytes) != 1 || RAND_bytes(tag, sizeof tag) != 1) {
        why = "No workflow link key could be made: the random generator failed";
        return "";
    }
    const std::string text = HexText(bytes, sizeof bytes);
    const std::string fresh = path + "." + HexText(tag, sizeof tag) + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "The workflow link key file " + path + " cannot be made: " + std::strerror(errno);
        return "";
    }
    // A short write counts as a failure. fsync runs before the file gets its final name, so the
    // content is on disk before other processes can find the key there.
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // Saved at once, because close and unlink may overwrite errno before the message is built.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(fresh.c_str());
        why = "The workflow link key file " + path + " cannot be made: " + std::strerror(writeError);
        return "";
    }
    // EEXIST means another process has put its key in place first, which is as good as success,
    // and that key stands.
    const bool linked = ::link(fresh.c_str(), path.c_str()) == 0 || errno == EEXIST;
    const int linkError = errno;
    ::unlink(fresh.c_str());
    if (!linked) {
        why = "The workflow link key file " + path + " cannot be made: " + std::strerror(linkError);
        return "";
    }
    // Read back from the file instead of returning text: after EEXIST the valid key is the other
    // process's, and the one made here has been discarded.
    return ReadLinkKeyFile(path, why, missing);
}

// HMAC with SHA-256 over the request, as 64 lower-case hex characters.
std::string WorkflowLinkMac(const std::string& request, const std::string& key) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(request.data()), request.size(), mac, &len))
        throw Exception("The action link could not be signed");
    return HexText(mac, len);
}

// The MAC goes behind the last comma. It is hex and has no comma itself, so OpenLinkText can find
// the border although the request is full of commas.
std::string SignedLinkText(const std::string& request, const std::string& key) {
    return EncodeLinkText(request + "," + WorkflowLinkMac(request, key));
}

// Reverses SignedLinkText. The MAC is checked before the request is split, and items is filled
// only when every check has passed, so false leaves it empty.
bool OpenLinkText(const std::string& enc, const std::string& key, std::vector<std::string>& items) {
    items.clear();
    // A MAC made with an empty key would prove nothing about who made the link.
    if (key.empty()) return false;
    std::string text;
    if (!DecodeLinkText(enc, text)) return false;
    const size_t comma = text.rfind(',');
    if (comma == std::string::npos) return false;
    const std::string request = text.substr(0, comma), mac = text.substr(comma + 1);
    const std::string expected = WorkflowLinkMac(request, key);
    // The lengths are compared first because CRYPTO_memcmp needs equal sizes. Its running time
    // does not depend on where the two texts differ, unlike that of a plain comparison.
    if (mac.size() != expected.size() || CRYPTO_memcmp(mac.data(), expected.data(), mac.size()) != 0)
        return false;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t next = request.find(',', start);
        // Empty fields are kept, since the others are found by their position: "a,,b" gives three
        // parts.
        parts.push_back(request.substr(start, next == std::string::npos ? std::string::npos : next - start));
        if (next == std::string::npos) break;
        start = next + 1;
    }
    // This is the number of fields PrepareHtmlDocument joins. A comma inside one of the values
    // would raise the count and make the link invalid, so both places must change together.
    if (parts.size() != 9) return false;
    items = std::move(parts);
    return true;
}

// ---- mail settings, recipients and the mail

namespace {

// Has to stay in lower case, because the mail body is lowered before it is searched for this text.
const char* const kStatusPlaceholder = ":qop_workflowstatus";
const char DQ = '"';

std::string Q(const std::string& s) {
    return DQ + s + DQ;
}

// word is compared with the lowered action name, so it must be lower case. label brings the
// closing tag of the anchor that PrepareHtmlDocument opens just before it.
struct TButton {
    const char* word;
    const char* colour;
    const char* label;
};

const TButton kButtons[] = {
    {"approve", "#339933", "<span >Approve</span></a>"},
    {"reject", "#e74c3c",
     "<span style=\"color: #FFFFFF\" font-size: 15px;font-weight: normal;font-family: "
     "-webkit-body;>Reject</span></a>"},
    {"review", "#00558E",
     "<span style=\"color: #FFFFFF\" font-size: 15px;font-weight: normal;font-family: "
     "-webkit-body;>Review</span></a>"},
    {"return", "#616161",
     "<span style=\"color: #FFFFFF\" font-size: 15px;font-weight: normal;font-family: "
     "-webkit-body;>Return</span></a>"},
};

// Does nothing when no debug log is attached, so callers need not test for one.
void LogError(TGeneralFunctions& g, const std::string& routine, const std::string& message) {
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uWorkflowRuntime\\" + routine + " - " + message);
}

}  // namespace

// Reads the mail settings of one workflow. chkmailcont ends up true only if the workflow exists
// and has mails switched on; the text, subject, attachment and copy fields are filled only in that
// case.
void TWorkflowRuntime::LoadMailSettings(const std::string& wkid) {
    // Adding columns commits an open transaction, so inside one the missing columns read as empty.
    bool withCopies = Qopro->FieldFound("cc,bcc", "qoworkflow");
    if (!withCopies && !Qopro->dbm->InTransaction()) {
        Qopro->CreateField("qoworkflow", "CC", "c", 100, 0);
        Qopro->CreateField("qoworkflow", "BCC", "c", 100, 0);
        withCopies = Qopro->FieldFound("cc,bcc", "qoworkflow");
    }
    if (!Qopro->FieldFound("appemail,mailcontent,chkms,url,mailsub", "qoworkflow")) return;
    mcontlist.Clear();
    chkmailcont = false;
    std::unique_ptr<TXDS> q = NewXDS();
    SetStatement(*q, std::string("select appemail,mailcontent,chkms,url,mailsub,attach,auth") +
                         (withCopies ? ",cc,bcc" : "") + " from qoworkflow where name = :nm");
    q->AssignParam(0, wkid, "c");
    q->open();
    if (q->isempty()) return;
    q->first();
    fromurl.clear();
    getmailcont.clear();
    // These two are read before the switch is tested, so they are set even for a workflow without
    // mails. chkauth later becomes part of each signed request.
    chkmsoutlook = q->fieldbyname("chkms").AsString();
    chkauth = q->fieldbyname("auth").AsString();
    if (LowerCase(q->fieldbyname("appemail").AsString()) != "t") return;
    chkmailcont = true;
    getmailcont = q->fieldbyname("mailcontent").AsString();
    fromurl = Trim(q->fieldbyname("url").AsString());
    // A leading colon marks the address as a variable: ":x" is replaced by the parser's value of
    // x.
    if (!fromurl.empty() && fromurl[0] == ':') fromurl = ParserValue(fromurl.substr(1));
    Mmailsub = q->fieldbyname("mailsub").AsString();
    mattach = q->fieldbyname("attach").AsString();
    mailcc = withCopies ? q->fieldbyname("cc").AsString() : std::string();
    mailbcc = withCopies ? q->fieldbyname("bcc").AsString() : std::string();
}

// Collects who hears about a final decision: the users of the starting level, and the delegates of
// the first of them.
void TWorkflowRuntime::AddFinalMailRecipients() {
    GetStartLevelUsers(Wtransid, Wrecordid, maillist);
    if (maillist.Count() == 0) return;
    const std::string delegates = GetDelegatedUsers(maillist[0], "FromUser");
    size_t start = 0;
    while (start <= delegates.size()) {
        const size_t comma = delegates.find(',', start);
        const std::string d =
            Trim(delegates.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // GetDelegatedUsers can name a user more than once, and the test keeps such a user from
        // getting the mail twice.
        if (!d.empty() && maillist.IndexOf(d) < 0) maillist.Add(d);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// Adds "username=email" pairs to muserlist, from which SendMailWorkflow looks up each address.
// maillist must not be empty, or the IN list would have no item; the caller returns before this
// point in that case.
void TWorkflowRuntime::LoadMailRecipients() {
    getfrommail.clear();
    std::string list;
    for (int i = 0; i < maillist.Count(); ++i) list += Concat(i ? "," : "", Quoted(maillist[i]));
    std::unique_ptr<TXDS> q = NewXDS();
    SetStatement(*q, "select email,username from qousers where username in ( " + list + " )");
    q->open();
    for (q->first(); !q->eof(); q->next()) {
        const std::string user = q->fieldbyname("username").AsString();
        muserlist.Add(user + "=" + q->fieldbyname("email").AsString());
    }
}

// Fills the mail account from g.mailprops if there is one, and otherwise leaves the account fields
// as they are. The sender address is that of the workflow user, or of the logged-in user when
// FUsername is empty.
void TWorkflowRuntime::SetMailVars() {
    TGeneralFunctions& g = G();
    if (!g.mailprops.IsNull()) {
        auto value = [&](const char* name) {
            const TXMLNode n = g.mailprops.FindNode(name);
            return n.IsNull() ? std::string() : n.Text();
        };
        g.MailHost = value("host");
        g.MailPort = value("port");
        g.MailUserId = value("userid");
        g.MailPassword = value("password");
    }
    Trace("Reading mail parameters");
    std::unique_ptr<TXDS> q = NewXDS();
    SetStatement(*q, "select email from qousers where username = :u");
    q->AssignParam(0, FUsername.empty() ? g.username : FUsername, "c");
    q->open();
    // The comma expression moves to the first row before the field is read. An unknown user gives
    // an empty sender address.
    g.MailFrom = q->isempty() ? std::string() : (q->first(), q->fieldbyname("email").AsString());
    Trace("Mail from " + g.MailFrom);
}

// Replaces the first occurrence only, in whatever case it is written, and leaves the body
// untouched when there is none.
void TWorkflowRuntime::ReplaceStatusPlaceholder(const std::string& status) {
    const std::string body = mcontlist.Text();
    const size_t p = LowerCase(body).find(kStatusPlaceholder);
    if (p == std::string::npos) return;
    mcontlist.SetText(body.substr(0, p) + status + body.substr(p + std::strlen(kStatusPlaceholder)));
}

// Reasons for a missing key are logged here under the caller's routine name, so callers only test
// for an empty result. The first call may create the key file.
std::string TWorkflowRuntime::LinkKey(const std::string& routine) {
    std::string why;
    // A service call's start path is its session's own folder; the settings are the program folder's.
    const TGeneralFunctions& g = G();
    const std::string folder = g.IsService && !g.exepath.empty() ? g.exepath : g.StartPath;
    const std::string key = WorkflowLinkKey(folder, why);
    if (!why.empty()) LogError(G(), routine, why);
    return key;
}

std::string TWorkflowRuntime::EncodeActionLink(const std::string& text) {
    return SignedLinkText(text, LinkKey("EncodeActionLink"));
}

// Rebuilds mstlist and menlist, the HTML before and after the body, which the sender reads through
// pointers set in SendMailWorkflow. It has to run again for each recipient, because the
// recipient's name is part of every signed link.
void TWorkflowRuntime::PrepareHtmlDocument(const std::string& recordid, const std::string& recipient) {
    Trace("Prepaing HTML Document");
    // Copy counts from 1, so this takes up to two digits behind the word: "Level3" gives "3" and
    // "Level12" gives "12".
    const std::string level = Trim(Copy(WLevel, 6, 2));
    mstlist.Clear();
    menlist.Clear();
    for (const std::string& line :
         {std::string("<html>"), std::string("<head>"), std::string("<style>"),
          std::string(
              "#a { display : none;width:0; height:0; overflow:hidden; float:none; visibility:hidden; "
              "border:none }"),
          std::string("</style>"), "<div id='a' style=" + Q("display: none;") + ">", std::string("</div>"),
          std::string("</head>"), std::string("<body>")})
        mstlist.Add(line);
    menlist.Add("<br/>");
    menlist.Add("</body>");
    menlist.Add("<table cellspacing=" + Q("0") + " cellpadding=" + Q("0") + ">");
    menlist.Add("<tr>");
    TGeneralFunctions& g = G();
    if (g.schemaname.empty()) g.schemaname = applname;
    // Without the signing key no link could be checked, so the mail carries no buttons.
    const bool withLinks = !LinkKey("SendMailWorkflow").empty();
    for (int i = 0; withLinks && i < WActList.Count(); ++i) {
        const std::string word = LowerCase(WActList[i]);
        for (const TButton& b : kButtons) {
            if (word != b.word) continue;
            // The order matters to the reader of the link: VerifyActionLink takes the transaction
            // from position 1, the record from 2 and the recipient from 8, and OpenLinkText
            // insists on nine fields.
            const std::string request = g.connectionname + "," + Wtransid + "," + recordid + "," + Wwkid +
                                        "," + IntToStr(Wapplevel) + "," + level + "," + word + "," + chkauth +
                                        "," + recipient;
            const std::string link = fromurl + "?enc=" + EncodeActionLink(request);
            // Overwritten for each button, so after the loop it holds the link of the last one.
            geturl = link;
            menlist.Add("<td align=" + Q("center") + " width=" + Q("100") + " height=" + Q("28") +
                        " bgcolor=" + Q(b.colour) + " style=" +
                        Q("-webkit-border-radius: 5px; -moz-border-radius: 5px; border-radius: 5px; color: "
                          "#ffffff; display: block;") +
                        ">");
            menlist.Add("<a href=" + Q(link) + " style=" +
                        Q("font-size:16px;text-decoration: none;width:100%; display:inline-block; color: "
                          "#FFFFFF;padding: 3px;") +
                        ">");
            menlist.Add(b.label);
            if (word != "return") {
                menlist.Add("<td  width=" + Q("10") + " height=" + Q("28") + ">");
                menlist.Add("</td>");
            }
        }
    }
    menlist.Add("</tr>");
    menlist.Add("</table>");
    menlist.Add("</html>");
    Trace("Html for button ");
    Trace(menlist.Text());
}

// Sends one mail to each user in maillist, saves the outcome and then throws if anything went
// wrong. Without recipients it returns at once, and no status is saved.
void TWorkflowRuntime::SendMailWorkflow() {
    const std::string status = LowerCase(AppStatus);
    // Nothing is left to decide after a final status, so the action list is emptied and the mail
    // carries no buttons.
    if (status == "rejected" || status == "approved") {
        AddFinalMailRecipients();
        WActList.Clear();
    }
    if (maillist.Count() == 0) return;
    Trace("SendMailWorkflow starts ");
    LoadMailRecipients();
    TXSMTP sender;
    sender.Qopro = Qopro;
    sender.Parser = Parser;
    sender.fromworkflow = true;
    mstlist.Clear();
    menlist.Clear();
    // The sender holds pointers to these two lists, not copies. Refilling them in the recipient
    // loop therefore reaches it without setting them again.
    sender.mlstlst = &mstlist;
    sender.mlenlst = &menlist;
    if (OnPrintPDF) sender.OnPrintPDF = OnPrintPDF;
    if (OnPrintDocForm)
        sender.OnPrintDocForm = [this](bool mode, const std::string& type, const std::string& form,
                                       const std::string& file) {
            OnPrintDocForm(mode ? "True" : "False", type, form, file);
        };
    if (OnPrintPDFhux)
        sender.OnPrintPDFhux = [this](double rid, const std::string& form, const std::string& file) {
            return OnPrintPDFhux(FloatToStr(rid, FixedFormatSettings()), form, file);
        };
    if (FormatNumber) sender.FormatNumber = FormatNumber;
    sender.RecId = Wrecordid;

    TXMLDocument node = TXMLDocument::FromXML("<param></param>");
    TXMLNode root = node.DocumentElement();
    root.SetAttribute("task", "email");
    root.AddChild("cc").SetText(mailcc);
    root.AddChild("bcc").SetText(mailbcc);
    root.AddChild("subject").SetText(Mmailsub);
    root.AddChild("attach").SetText(mattach);
    root.AddChild("edattach").SetText(mattach);
    TXMLNode body = root.AddChild("body");
    mcontlist.SetText(getmailcont);
    const std::string shown = GetStatus(Wtransid, Wrecordid);
    if (LowerCase(mcontlist.Text()).find(kStatusPlaceholder) != std::string::npos) {
        ReplaceStatusPlaceholder(shown);
    } else {
        // A body without the placeholder gets the status as its first line, followed by an empty
        // one.
        mcontlist.Insert(0, shown);
        mcontlist.Insert(1, "");
    }
    for (int i = 0; i < mcontlist.Count(); ++i) body.AddChild("IO").SetText(mcontlist[i]);
    // A workflow that names neither kind of mail client mails through SMTP.
    root.AddChild("msoutlook").SetText(LowerCase(chkmsoutlook) == "t" ? "true" : "false");
    if (WActList.Count() > 0 && LinkKey("SendMailWorkflow").empty())
        LogError(G(), "SendMailWorkflow",
                 "The setting QO_WORKFLOW_LINK_KEY is not set, so the mail goes without action buttons");
    Trace("Calling SetMailVars");
    SetMailVars();
    Trace("SetMailVars completed");

    std::string err, missing;
    try {
        Trace("Calling SendMail");
        sender.StructType = "tstruct";
        sender.StructName = Wtransid;
        TXMLNode mailto;
        // All recipients share one parameter document. The mailto element is created once and
        // overwritten for each mail, so every mail goes to a single address with that user's own
        // links.
        for (int i = 0; i < maillist.Count(); ++i) {
            const std::string u = maillist[i];
            const std::string address = Trim(muserlist.Values(LowerCase(u)));
            // A user without an address is noted and passed over, so the others still get their
            // mail.
            if (address.empty()) {
                missing += (missing.empty() ? "" : ", ") + u;
                continue;
            }
            PrepareHtmlDocument(Wrecordid, u);
            if (mailto.IsNull()) mailto = root.AddChild("mailto");
            mailto.SetText(address);
            sender.SendMail(root);
        }
        Trace("Mail sent");
    } catch (const std::exception& e) {
        // An exception while sending ends the loop, so the recipients after it get no mail. The
        // text is kept for now because the status has to be saved before the caller hears of it.
        err = std::string("Error : ") + e.what();
    }
    // A failure in sending takes precedence over missing addresses, as only one message is stored.
    if (err.empty() && !missing.empty()) err = "Error : No e-mail address for " + missing;
    SaveWorkFlowMailStatus(Wtransid, Wrecordid, G().username, err);
    if (!err.empty()) throw Exception(err);
}

// Keeps one row per transaction and record: the condition given to AddOrEdit names both, so a
// later mail replaces the status of the earlier one.
void TWorkflowRuntime::SaveWorkFlowMailStatus(const std::string& sTransid, const std::string& sRecid,
                                              const std::string& usrname, const std::string& MailEMsg) {
    wmxds->close();
    wmxds->ClearEdit();
    wmxds->Submit("SName", sTransid, "c");
    wmxds->Submit("Recordid", sRecid, "n");
    wmxds->Submit("UpdUserName", usrname, "c");
    wmxds->Submit("App_dateTime", DateTimeToStr(Qopro->dbm->GetServerDateTime()), "d");
    wmxds->Submit("App_level", ParserValue("WF_AppLevel"), "n");
    // An empty message is stored as 0, meaning sent, and any other text as 1, with the text itself
    // in ErrMsg.
    wmxds->Submit("Status", Trim(MailEMsg).empty() ? "0" : "1", "n");
    wmxds->Submit("ErrMsg", MailEMsg, "c");
    wmxds->AddOrEdit("QoWorkflowMail", "sname = " + Quoted(sTransid) + " and recordid=" + RecIdSql(sRecid));
    wmxds->close();
}

// Checks a clicked link in two steps: the signature shows that it was made with this key, and the
// task table shows that the action is still open. items gets the nine fields only if both hold;
// otherwise ErrMsg has the reason.
bool TWorkflowRuntime::VerifyActionLink(const std::string& enc, std::vector<std::string>& items,
                                        std::string& ErrMsg) {
    items.clear();
    ErrMsg.clear();
    const std::string key = LinkKey("VerifyActionLink");
    if (key.empty()) {
        ErrMsg = "Action links are not accepted: the setting QO_WORKFLOW_LINK_KEY is not set.";
        LogError(G(), "VerifyActionLink", ErrMsg);
        return false;
    }
    std::vector<std::string> got;
    double rid = 0;
    // got[2] may be read only after OpenLinkText has succeeded, which the order of the two tests
    // ensures. The record id must also be a number before it goes into the query.
    if (!OpenLinkText(enc, key, got) || !TryStrToFloat(Trim(got[2]), rid, FixedFormatSettings())) {
        ErrMsg = "The action link is not valid.";
        return false;
    }
    std::unique_ptr<TXDS> q = NewXDS();
    // The link itself carries no expiry. It stops working once the recipient has no task with this
    // status for the record, for instance after the decision has been taken.
    SetStatement(
        *q,
        "select towhom from Qotasks where sname = :sn and recordid = :rid and towhom = :u and status = 1");
    q->AssignParam(0, got[1], "c");
    q->AssignParam(1, FloatToStr(rid, FixedFormatSettings()), "n");
    q->AssignParam(2, got[8], "c");
    q->open();
    if (q->isempty()) {
        ErrMsg = "The action link is no longer valid: " + got[8] + " holds no pending task for this record.";
        return false;
    }
    items = std::move(got);
    return true;
}
