/*
 * Submits print jobs and reads printer information over CUPS and IPP. Calls that talk to a server
 * go through Connect, which turns the server text into a connection that closes when the call
 * returns or throws. An empty destination is then replaced by the default queue CUPS reports, and
 * the IPP request is built for that queue. A failed request becomes an Exception whose text ends
 * with LastError. TPrinter only holds settings: Job copies its server and destination into a
 * TPrintJob, while its options travel separately to PrintBytes.
 */
#include "platform/Printers.h"

#include <cups/cups.h>
#include <sys/mman.h>
#include <unistd.h>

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

// CUPS keeps this text per thread and for its latest operation, so read it before making another
// request. It may be null or empty, hence the fallback.
std::string LastError() {
    const char* e = cupsLastErrorString();
    return e && *e ? e : "unknown error";
}

// "print1:8631" gives host "print1" and port 8631; "print1" alone keeps the library's default
// port. The same split is applied to the name cupsServer() answers.
Http Connect(const std::string& server) {
    std::string host = Trim(server);
    if (host.empty()) host = cupsServer();
    int port = ippPort();
    // A text starting with "/" is a socket path and goes on whole. One with "]" is a bracketed
    // IPv6 address, whose own colons must not be taken for the port separator.
    if (!host.empty() && host[0] != '/') {
        const size_t colon = host.rfind(':');
        if (colon != std::string::npos && host.find(']') == std::string::npos) {
            port = StrToIntDef(host.substr(colon + 1), port);
            host.resize(colon);
        }
    }
    http_t* h =
        httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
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
    // A destination with an instance is a saved set of options for a queue, not another queue, so
    // it is left out.
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance) out.emplace_back(dests[i].name);
    cupsFreeDests(n, dests);
    // Zero destinations can mean an empty server or a failed request; only the status tells them
    // apart. Successful codes lie at or below IPP_STATUS_OK_CONFLICTING, and "not found" is the
    // answer of a server without printers, which gives an empty list.
    if (n == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        throw Exception("The printers of " + server + " cannot be listed: " + LastError());
    return out;
}

// Fetches the whole list over a new connection on each call, so to check many names call
// PrinterNames once. A listing failure raises instead of answering false.
bool PrinterExists(const std::string& server, const std::string& name) {
    for (const std::string& p : PrinterNames(server))
        if (SameText(p, name)) return true;
    return false;
}

std::string TPrinter::Option(const std::string& name) const {
    for (const auto& [key, value] : Options)
        if (key == name) return value;
    return {};
}

void TPrinter::SetOption(const std::string& name, const std::string& value) {
    for (auto it = Options.begin(); it != Options.end(); ++it)
        if (it->first == name) {
            // Erasing invalidates the iterator, so the loop must not go on after it. Replacing a
            // value keeps the option's place in the order.
            if (value.empty())
                Options.erase(it);
            else
                it->second = value;
            return;
        }
    if (!value.empty()) Options.emplace_back(name, value);
}

// The values follow the field order of TPrintJob. Three of them are strings, so swapping fields
// there would still compile and send the wrong text.
TPrintJob TPrinter::Job(const std::string& title, bool raw) const {
    return TPrintJob{Server, Destination, title, raw};
}

std::string DefaultPrinterName(const std::string& server) {
    Http h = Connect(server);
    const char* d = cupsGetDefault2(h.get());
    return d ? d : "";
}

std::vector<std::string> PrinterMediaSources(const std::string& server, const std::string& destination) {
    Http h = Connect(server);
    std::string dest = destination;
    if (dest.empty()) {
        const char* d = cupsGetDefault2(h.get());
        dest = d ? d : "";
    }
    // Built after the default is resolved, so that the message names the actual queue.
    const std::string failed = "The printer " + dest + " cannot be read: ";
    // The destination's information: one Get-Printer-Attributes request on this call's connection.
    char uri[HTTP_MAX_URI];
    // The URI only selects the queue; the server that receives the request is the one h is
    // connected to.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", dest.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "media-source-supported");
    ipp_t* response = cupsDoRequest(h.get(), request, "/");  // frees the request
    // A refused request can still come with a response, which is a plain pointer and must be
    // released before the throw.
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        if (response) ippDelete(response);
        throw Exception(failed + LastError());
    }
    std::vector<std::string> sources;
    // A printer without this attribute gives an empty list, not an error.
    if (ipp_attribute_t* a = ippFindAttribute(response, "media-source-supported", IPP_TAG_ZERO))
        for (int i = 0; i < ippGetCount(a); ++i)
            if (const char* v = ippGetString(a, i, nullptr)) sources.emplace_back(v);
    ippDelete(response);
    return sources;
}

int PrintBytes(const TPrintJob& job, const std::string& bytes) {
    return PrintBytes(job, bytes, {});
}

int PrintBytes(const TPrintJob& job, const std::string& bytes, const TJobOptions& jobOptions) {
    Http h = Connect(job.Server);
    std::string dest = job.Destination;
    if (dest.empty()) {
        const char* d = cupsGetDefault2(h.get());
        if (!d) throw Exception("Printing failed: the print server has no default printer");
        dest = d;
    }
    const std::string failed = "Printing to " + dest + " failed: ";
    // One Print-Job request on this call's connection.
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", dest.c_str());
    const std::string resource = "/printers/" + dest;
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job.Title.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 job.Raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF);
    // Job attributes must follow the operation attributes added above. cupsAddOption copies both
    // texts and replaces an option of the same name, so for a repeated name the last value counts.
    if (!jobOptions.empty()) {
        cups_option_t* options = nullptr;
        int count = 0;
        for (const auto& [name, value] : jobOptions)
            count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
        cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
        cupsFreeOptions(count, options);
    }
    // The document goes from an in-memory file: cupsDoIORequest sends it whole and reads the response.
    const int fd = ::memfd_create("qo-print-job", MFD_CLOEXEC);
    bool written = fd >= 0;
    // write may take only part of the bytes, so the loop continues from where it stopped. An empty
    // document skips it.
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            written = false;
        else
            done += static_cast<size_t>(n);
    }
    // Writing leaves the file position at the end; without the rewind the request would read no
    // document data.
    if (!written || ::lseek(fd, 0, SEEK_SET) != 0) {
        if (fd >= 0) ::close(fd);
        // The request still belongs to this function here; only cupsDoIORequest below takes it
        // over.
        ippDelete(request);
        throw Exception(failed + "the document cannot be buffered");
    }
    ipp_t* response = cupsDoIORequest(h.get(), request, resource.c_str(), fd, -1);  // frees the request
    ::close(fd);
    // A missing job-id attribute reads as 0. Real job ids start at 1, so 0 is treated as a failure
    // below.
    const int id = response ? ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0) : 0;
    if (response) ippDelete(response);
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING || id == 0)
        throw Exception(failed + LastError());
    return id;
}

// Loads the whole file into memory. job.Raw decides the document format, not the file's name or
// content.
int PrintFile(const TPrintJob& job, const std::string& path) {
    return PrintBytes(job, ReadFileBytes(path));
}

}  // namespace platform
