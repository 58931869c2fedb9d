#pragma once
// Printing through a CUPS server. Every call opens a connection of its own to the server it is given, so
// calls on different threads never share a server or printer selection; nothing process-wide is changed
// (no cupsSetServer, no environment).
//
// A server is "host", "host:port" or the path of a local socket; empty is the client library's default
// server. A destination is a queue name; empty is the server's default destination.
#include <string>
#include <vector>

namespace platform {

struct TPrintJob {
    std::string Server;       // empty: the default server
    std::string Destination;  // empty: the server's default destination
    std::string Title;        // the job's name
    bool Raw = false;         // bytes for the printer as they are (dot-matrix text); else a PDF document
};

// The setting QO_CUPS_SERVER: the server the program prints through; empty for the default.
std::string CupsServerSetting();

// The destinations of the server, in its order. Raises when the server cannot be reached.
std::vector<std::string> PrinterNames(const std::string& server);
// Whether the server has a destination of that name (ASCII case ignored).
bool PrinterExists(const std::string& server, const std::string& name);

// Submits the bytes as one job with one document; answers the job id. Raises "Printing to <destination>
// failed: <reason>" when the server refuses it.
int PrintBytes(const TPrintJob& job, const std::string& bytes);
// The same for the content of a file.
int PrintFile(const TPrintJob& job, const std::string& path);

}  // namespace platform
