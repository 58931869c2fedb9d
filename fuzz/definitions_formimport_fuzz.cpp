// A form definition file of a release run through the import engine's run over files (a scripted
// connection on which every statement answers no rows): once as a plain file and once as the installer
// hands over a "c__" file (compressed, with the plain copy beside it holding the same bytes). Any input
// either imports or fails as a failed item with a message; a crash is a fault, and so is a form without a
// name counted as imported.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "definitions/import/uImportDiff.h"
#include "definitions/import/uTolviCloudObj.h"
#include "foundation/uCompress.h"
#include "fuzz/ImportFuzzSession.h"
#include "platform/Files.h"
#include "platform/StringList.h"

namespace {

// Owns the run's scratch folder, made with the session and removed with it: a resource, not a clean-up.
struct TSession {
    TSession() {
        dir = std::filesystem::temp_directory_path() / ("qo_formimport_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~TSession() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::filesystem::path dir;
    TImportFuzzSession db;
};

void Run(TSession& session, const std::string& entry) {
    TImportDiff diff(session.db.provider.get(), true);
    diff.FImpDir = session.dir.string() + "/";
    diff.WriteLog = [](const std::string&) {};
    TTolviCloudObj results;
    platform::TStringList files;
    files.Add(entry);
    diff.TolviCloudObj = &results;
    diff.FFilestoImport = &files;
    diff.Verno = "V1";
    try {
        diff.DoImportDiff();
    } catch (const std::exception&) {
        // The version rows after the files need a connection the script does not give.
    }
    if (results.SuccessList.Count() + results.FailedList.Count() != 1) std::abort();
    if (results.SuccessList.Count() == 1 && diff.Transid.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TSession session;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::filesystem::remove(session.Path("c__packed.trn"));
    platform::WriteFileBytes(session.Path("plain.trn"), text);
    Run(session, "plain.trn");
    const std::string packed = TCompress::CompressBytes(text);
    platform::WriteFileBytes(session.Path("c__packed.trn"), packed);
    platform::WriteFileBytes(session.Path("packed.trn"), packed);
    Run(session, "packed.trn");
    return 0;
}
