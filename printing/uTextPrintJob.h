#pragma once
// Sending a composed text print to a printer as raw bytes (no filter touches escape codes or form feeds):
// to the local text printer (QO_TEXT_PRINTER on the program's CUPS server, empty for its default
// destination), or to queue `share` on the CUPS server `host` at the port QO_NETWORK_PRINT_PORT (631 when
// unset). Every text road of the program prints through here.
#include <string>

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

}  // namespace textprint
