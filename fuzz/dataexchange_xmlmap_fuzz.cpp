// The XML map file: any file is read as a map or refused with a message; every entry kept has its node
// path (the column-type probes go to a scripted connection that answers no rows).
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dataexchange/uImport.h"
#include "fuzz/ImportFuzzSession.h"
#include "platform/Exception.h"
#include "platform/Files.h"

namespace {

// Owns the run's scratch folder, made with the session and removed with it: a resource, not a clean-up.
struct TSession {
    TSession() {
        dir = std::filesystem::temp_directory_path() / ("qo_xmlmap_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "map.xml").string();
    }
    ~TSession() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    std::string file;
    TImportFuzzSession db;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TSession session;
    platform::WriteFileBytes(session.file, std::string(reinterpret_cast<const char*>(data), size));
    TImport imp(session.db.provider.get());
    std::string shown;
    imp.showmsg = [&](const std::string& message) { shown += message; };
    imp.ReadXMLMap(session.file);
    if (static_cast<int>(imp.XMaps.size()) != imp.NodeNames.Count()) std::abort();
    for (int i = 0; i < imp.NodeNames.Count(); ++i)
        if (imp.NodeNames[i].empty() || imp.NodeNames[i][0] != '\\') std::abort();
    return 0;
}
