#pragma once
// Printing through a CUPS server. Every call opens a connection of its own to the server it is given, so
// calls on different threads never share a server or printer selection; nothing process-wide is changed
// (no cupsSetServer, no environment).
//
// A server is "host", "host:port" or the path of a local socket; empty is the client library's default
// server. A destination is a queue name; empty is the server's default destination.
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct TPrintJob {
    std::string Server;       // empty: the default server
    std::string Destination;  // empty: the server's default destination
    std::string Title;        // the job's name
    bool Raw = false;         // bytes for the printer as they are (dot-matrix text); else a PDF document
};

// Job options by name ("media", "copies", "orientation-requested", ...), in their order.
using TJobOptions = std::vector<std::pair<std::string, std::string>>;

// A printer as page settings see it: a destination of a server and the job options chosen for it. Its
// user owns it; nothing process-wide changes when its options do.
struct TPrinter {
    std::string Server;       // empty: the default server
    std::string Destination;  // empty: the server's default destination
    TJobOptions Options;

    // The option's value; empty when it is not set.
    std::string Option(const std::string& name) const;
    // Sets (or replaces) the option; an empty value removes it.
    void SetOption(const std::string& name, const std::string& value);
    // A job to this printer (its options go with PrintBytes).
    TPrintJob Job(const std::string& title, bool raw) const;
};

// The setting QO_CUPS_SERVER: the server the program prints through; empty for the default.
std::string CupsServerSetting();

// The destinations of the server, in its order. Raises when the server cannot be reached.
std::vector<std::string> PrinterNames(const std::string& server);
// Whether the server has a destination of that name (ASCII case ignored).
bool PrinterExists(const std::string& server, const std::string& name);

// The name of the server's default destination; empty when it has none. Raises when the server cannot be
// reached.
std::string DefaultPrinterName(const std::string& server);
// The paper sources the destination offers (its "media-source-supported" attribute; empty is the server's
// default destination). Raises "The printer <name> cannot be read: <reason>" when the destination or its
// information cannot be read.
std::vector<std::string> PrinterMediaSources(const std::string& server, const std::string& destination);

// Submits the bytes as one job with one document; answers the job id. Raises "Printing to <destination>
// failed: <reason>" when the server refuses it.
int PrintBytes(const TPrintJob& job, const std::string& bytes);
// The same with job options.
int PrintBytes(const TPrintJob& job, const std::string& bytes, const TJobOptions& options);
// The same for the content of a file.
int PrintFile(const TPrintJob& job, const std::string& path);

}  // namespace platform
