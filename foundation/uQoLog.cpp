#include "foundation/uQoLog.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "foundation/FileHelpers.h"
#include "platform/Exception.h"

using namespace platform;

bool DebugMode = false;
std::string InstallerLogFile;
std::unique_ptr<platform::TStringList> InstallerLogBuffer;
bool InstallerLogDirect = false;
std::int32_t InstallerLogFlushCount = 0;

namespace {

void AppendToLog(const std::string& text) {
    if (int error = foundation_files::AppendToFile(InstallerLogFile, text)) {
        if (std::current_exception()) return;  // logging inside an error handler: the handled error goes on
        throw EInOutError("Cannot write the run log " + InstallerLogFile + ": " +
                          std::generic_category().message(error));
    }
}

}  // namespace

std::string InstallerLogFileName(TDateTime start) {
    return "VuVurizuruv_" + FormatDateTime("yyyy_mm_dd_hh_nn_ss", start) + ".log";
}

void OpenInstallerLog() {
    InstallerLogBuffer.reset();
    DebugMode = false;
    InstallerLogBuffer = std::make_unique<platform::TStringList>();
    if (InstallerLogFile.empty()) InstallerLogFile = InstallerLogFileName(Now());
    // A name fixed before (a bare file name) goes into the log folder; a full path is kept as it is.
    if (!foundation_files::FsPath(InstallerLogFile).is_absolute()) {
        std::filesystem::path folder = std::filesystem::current_path() / "VuVurizuruvLogs";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        InstallerLogFile = (folder / foundation_files::FsPath(InstallerLogFile)).string();
    } else {
        std::error_code ec;
        std::filesystem::create_directories(foundation_files::FsPath(InstallerLogFile).parent_path(), ec);
    }
    InstallerLogDirect = true;
}

void WriteInstallerLog(const std::string& line) {
    if (!DebugMode) return;
    if (InstallerLogDirect || !InstallerLogBuffer) {
        AppendToLog(line + "\r\n");
        return;
    }
    InstallerLogBuffer->Add(line);
    if (InstallerLogFlushCount > 0 && InstallerLogBuffer->Count() >= InstallerLogFlushCount)
        FlushInstallerLog();
}

void FlushInstallerLog() {
    if (InstallerLogFile.empty()) return;  // never opened: there is no file to write to
    std::string text;
    if (InstallerLogBuffer) {
        text = InstallerLogBuffer->Text();  // every line followed by CR LF
        InstallerLogBuffer->Clear();
    }
    AppendToLog(text + "\r\n");
}

void FreeInstallerLog() {
    InstallerLogBuffer.reset();
}
