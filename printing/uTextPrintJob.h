#pragma once
// Sending a composed text print to a printer as raw bytes (no filter touches escape codes or form feeds):
// to the local text printer (QO_TEXT_PRINTER on the program's CUPS server, empty for its default
// destination), or to queue `share` on the CUPS server `host` at the port QO_NETWORK_PRINT_PORT (631 when
// unset). Every text road of the program prints through here.
#include <functional>
#include <string>

#include "platform/StringList.h"

namespace textprint {

// Whether s can name a print host or share: [A-Za-z0-9._-]+.
bool IsNetworkName(const std::string& s);

// Line 2 of Handle.bat for the print file `name`: the old print file's name ("dpfile" up to ".txt")
// replaced by name in the lower-cased line (what follows, such as a printer port, stays), else
// "type " + name + " >prn".
std::string HandleLine(const std::string& line, const std::string& name);

// One raw job titled `title`; answers the job id. Raises when the server refuses it.
int SendLocal(const std::string& title, const std::string& bytes);
int SendNetwork(const std::string& host, const std::string& share, const std::string& title,
                const std::string& bytes);

// ---- the print files and command files of a text print, in the start folder

// The file a composed text goes to besides the caller's, in the start folder (given with or without its
// trailing separator): "<formName>.txt" in a service session, else "dpfile.txt".
std::string OutputFile(const std::string& startPath, bool service, const std::string& formName);

// A command file (Handle.bat, HandleNetworkPrint.bat) with at least two lines; "List index out of bounds
// (1)" otherwise.
platform::TStringList CommandFile(const std::string& path);
// Files of a print are written whole, through a temporary file of the print `owner` renamed over them:
// two prints at once in one start folder never read a half-written file of the other.
void WriteWhole(const std::string& path, const std::string& bytes, const void* owner);
void SaveWhole(const platform::TStringList& lines, const std::string& path, const void* owner);

// The network road: when PrinterDetails.txt of startPath has two lines or more, checks its host (line 1)
// and share (line 2) and answers "HandleNetworkPrint.bat" with that file's line 2 rewritten to
// "print /d:\\host\share <printFile>"; a host or share that is no plain name gives its message and "".
// Without such a file: "Handle.bat".
std::string NetworkBatch(const std::string& startPath, const std::string& printFile,
                         const std::function<void(const std::string&)>& message, const void* owner);
// Sends bytes as one raw job where the batch file names: the network printer of PrinterDetails.txt for
// "HandleNetworkPrint.bat", else the local text printer.
int SendForBatch(const std::string& batch, const std::string& startPath, const std::string& title,
                 const std::string& bytes);

}  // namespace textprint
