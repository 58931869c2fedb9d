#include "platform/Printers.h"

#include <cups/cups.h>

#include <cstdlib>
#include <memory>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

namespace platform {

namespace {

struct HttpClose {
    void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

std::string LastError() {
    const char* e = cupsLastErrorString();
    return e && *e ? e : "unknown error";
}

Http Connect(const std::string& server) {
    std::string host = Trim(server);
    if (host.empty()) host = cupsServer();
    int port = ippPort();
    if (!host.empty() && host[0] != '/') {
        const size_t colon = host.rfind(':');
        if (colon != std::string::npos && host.find(']') == std::string::npos) {
            port = StrToIntDef(host.substr(colon + 1), port);
            host.resize(colon);
        }
    }
    http_t* h = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000,
                             nullptr);
    if (!h) throw Exception("The print server " + host + " cannot be reached: " + LastError());
    return Http(h);
}

}  // namespace

std::string CupsServerSetting() {
    const char* v = std::getenv("QO_CUPS_SERVER");
    return v ? Trim(v) : std::string();
}

std::vector<std::string> PrinterNames(const std::string& server) {
    Http h = Connect(server);
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(h.get(), &dests);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance) out.emplace_back(dests[i].name);
    cupsFreeDests(n, dests);
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        throw Exception("The printers of " + server + " cannot be listed: " + LastError());
    return out;
}

bool PrinterExists(const std::string& server, const std::string& name) {
    for (const std::string& p : PrinterNames(server))
        if (SameText(p, name)) return true;
    return false;
}

int PrintBytes(const TPrintJob& job, const std::string& bytes) {
    Http h = Connect(job.Server);
    std::string dest = job.Destination;
    if (dest.empty()) {
        const char* d = cupsGetDefault2(h.get());
        if (!d) throw Exception("Printing failed: the print server has no default printer");
        dest = d;
    }
    const std::string failed = "Printing to " + dest + " failed: ";
    const int id = cupsCreateJob(h.get(), dest.c_str(), job.Title.c_str(), 0, nullptr);
    if (id == 0) throw Exception(failed + LastError());
    const char* format = job.Raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF;
    if (cupsStartDocument(h.get(), dest.c_str(), id, job.Title.c_str(), format, 1) != HTTP_STATUS_CONTINUE)
        throw Exception(failed + LastError());
    if (!bytes.empty() && cupsWriteRequestData(h.get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
        cupsFinishDocument(h.get(), dest.c_str());
        throw Exception(failed + LastError());
    }
    if (cupsFinishDocument(h.get(), dest.c_str()) > IPP_STATUS_OK_CONFLICTING) throw Exception(failed + LastError());
    return id;
}

int PrintFile(const TPrintJob& job, const std::string& path) {
    return PrintBytes(job, ReadFileBytes(path));
}

}  // namespace platform
