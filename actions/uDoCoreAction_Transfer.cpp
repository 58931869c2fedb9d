// The tasks that reach outside the platform: file transfer and remote file and folder work on an FTP
// server, and the "xcall" SOAP call. Every failure is logged and answered as the task's text; none raises.
#include "actions/uDoCoreAction.h"

#include <cstdlib>

#include "actions/ActionNodes.h"
#include "actions/xcallservice.h"
#include "formula/USorvoEVAL.h"
#include "platform/Concat.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;
using actionnodes::ChildValue;

namespace {

const char* const kMissingDetails = "Provided FTP Details not correct... Please check and try again...";

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// QO_FTP_TIMEOUT: seconds, 1 to 3600; 30 when unset or not such a number.
long FtpTimeoutMs() {
    const std::string text = Trim(Env("QO_FTP_TIMEOUT"));
    char* end = nullptr;
    const long seconds = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    return (seconds > 0 && seconds <= 3600 && *end == '\0' ? seconds : 30) * 1000;
}

}  // namespace

TFtpClient& TDoCoreAction::FtpClient() {
    if (!ftp) {
        TFtpSettings settings;
        settings.TimeoutMs = FtpTimeoutMs();
        settings.CAFile = Env("QO_FTP_CA_FILE");
        ftp = std::make_unique<TFtpClient>(settings);
    }
    return *ftp;
}

std::string TDoCoreAction::FtpPathParam(const TXMLNode& n, const std::string& name) {
    const std::string value = ChildValue(n, name);
    return value.find(':') != std::string::npos ? GetParamValue(value) : value;
}

std::string TDoCoreAction::FtpPassword(const TXMLNode& n) {
    const std::string value = ChildValue(n, "password");
    return !value.empty() && value[0] == ':' ? CoreParser->GetVarValue(value.substr(1)) : value;
}

TFtpClient& TDoCoreAction::FtpLogin(const std::string& host, const std::string& user,
                                    const std::string& password) {
    TFtpSettings& s = FtpClient().Settings();
    s.Host = host;
    s.User = user;
    s.Password = password;
    return *ftp;
}

std::string TDoCoreAction::TransferFailure(const char* routine, const std::exception& e) {
    Error_msg = e.what();
    if (qop) Log(std::string("\\uDoCoreAction\\") + routine + " - " + Error_msg);
    std::string result = Error_msg;
    Error_msg.clear();
    return result;
}

std::string TDoCoreAction::doFtpJob(const TXMLNode& n) {
    const std::string host = ChildValue(n, "ftpaddress"), user = ChildValue(n, "username"),
                      password = FtpPassword(n), source = FtpPathParam(n, "sfilepath"),
                      target = FtpPathParam(n, "tfilepath"), load = ChildValue(n, "Load"),
                      del = ChildValue(n, "delete");
    if (host.empty() || user.empty() || password.empty() || source.empty() || target.empty() || load.empty())
        return kMissingDetails;
    std::string result;
    if (LowerCase(load) == "upload") {
        result = FileOut(host, user, password, source, target, del);
        if (result.empty()) result = "File uploaded successfully";
    } else if (LowerCase(load) == "download") {
        result = FileIn(host, user, password, source, target, del);
        if (result.empty()) result = "File downloaded successfully";
    }
    return result;
}

std::string TDoCoreAction::FileOut(const std::string& urlname, const std::string& uname,
                                   const std::string& pword, const std::string& spath,
                                   const std::string& tpath, const std::string& fDel) {
    Error_msg.clear();
    try {
        if (!FileExists(spath)) throw Exception("Local file not found : " + spath);
        FtpLogin(urlname, uname, pword).Upload(spath, tpath);
        if (fDel == "True") DeleteFile(spath);
    } catch (const std::exception& e) {
        return TransferFailure("FileOut", e);
    }
    return {};
}

std::string TDoCoreAction::FileIn(const std::string& urlname, const std::string& uname,
                                  const std::string& pword, const std::string& spath,
                                  const std::string& tpath, const std::string& fDel) {
    Error_msg.clear();
    try {
        TFtpClient& client = FtpLogin(urlname, uname, pword);
        client.Download(spath, tpath);
        if (fDel == "True") client.Delete(spath);
    } catch (const std::exception& e) {
        return TransferFailure("FileIn", e);
    }
    return {};
}

std::string TDoCoreAction::doftpfiledel(const TXMLNode& n) {
    return RemoteFtpTask(n, "filename", "doftpfiledel",
                         [](TFtpClient& ftp, const std::string& folder, const std::string& file) {
                             ftp.Delete(folder + file);  // the caller supplies the separator
                         });
}

std::string TDoCoreAction::doftpfoldercreate(const TXMLNode& n) {
    return RemoteFtpTask(n, "foldername", "doftpfoldercreate",
                         [](TFtpClient& ftp, const std::string& parent, const std::string& folder) {
                             ftp.MakeDir(parent, folder);
                         });
}

std::string TDoCoreAction::RemoteFtpTask(
    const TXMLNode& n, const char* nameParam, const char* routine,
    const std::function<void(TFtpClient&, const std::string&, const std::string&)>& work) {
    Error_msg.clear();
    const std::string host = ChildValue(n, "ftpaddress"), user = ChildValue(n, "username"),
                      password = FtpPassword(n), folder = FtpPathParam(n, "sfilepath"),
                      name = FtpPathParam(n, nameParam);
    if (host.empty() || user.empty() || password.empty() || folder.empty() || name.empty())
        return kMissingDetails;
    try {
        work(FtpLogin(host, user, password), folder, name);
    } catch (const std::exception& e) {
        return TransferFailure(routine, e);
    }
    return {};
}

std::string TDoCoreAction::doXCall(const TXMLNode& n, [[maybe_unused]] int npos,
                                   [[maybe_unused]] const std::string& rowid) {
    Error_msg.clear();
    std::string result;
    try {
        HTTPRIO1 = std::make_shared<THTTPRIO>();
        const std::string wsdl = ChildValue(n, "name");
        const std::vector<TXMLNode> children = n ? n.ChildElements() : std::vector<TXMLNode>();
        std::string text;
        if (!children.empty()) {
            const TXMLNode lines = children.front();
            for (int i = 0; i < lines.ChildCount(); ++i) text += ChildValue(lines, Concat("l", IntToStr(i)));
        }
        TXMLDocument doc = TXMLDocument::FromXML(text);
        for (TXMLNode c : doc.DocumentElement().ChildNodes()) {
            const std::string value = c.NodeValue();
            if (!value.empty() && value[0] == ':') c.SetNodeValue(CoreParser->GetVarValue(value.substr(1)));
        }
        text.clear();
        for (const char c : doc.Xml())
            if (c != '\r' && c != '\n') text += c;
        HTTPRIO1->WSDLLocation = wsdl;
        HTTPRIO1->Service = "Service";
        HTTPRIO1->Port = "ServiceSoap";
        result = GetServiceSoap(HTTPRIO1)->XCallMain(text);
        Trace("XCall Value : " + result);
    } catch (const std::exception& e) {
        result = TransferFailure("doXCall", e);
    }
    return result;
}
