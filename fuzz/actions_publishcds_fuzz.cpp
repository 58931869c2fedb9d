// A publish file (an XML data packet) of a form's run-time definition, published on a scripted connection
// on which every statement answers no rows: the definition its rows carry is stored or the entry fails
// with a message; a crash is a fault.
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "actions/uDEZPublish.h"
#include "fuzz/ImportFuzzSession.h"
#include "platform/Files.h"

namespace {

const char* const kFile = "ts#anon#tstructs#admin.cds";

// Owns the run's scratch folder, made with the session and removed with it: a resource, not a clean-up.
struct TSession {
    TSession() {
        dir = std::filesystem::temp_directory_path() / ("qo_publishcds_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        db.dbm.gf->StartPath = dir.string() + "/";
    }
    ~TSession() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    TImportFuzzSession db;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TSession session;
    platform::WriteFileBytes((session.dir / kFile).string(),
                             std::string(reinterpret_cast<const char*>(data), size));
    try {
        TDWBPublish publisher(session.db.provider.get());
        publisher.bPublishAppSchema = true;
        publisher.ProcessPublishStructure(kFile, session.dir.string() + "/");
    } catch (const std::exception&) {
        // A refused publish is an answer.
    }
    return 0;
}
