/*
 * Packs a report template into a temporary file and stores that file as a database blob.
 */
#include "definitions/uFastReportStore.h"

#include "data/uDBManager.h"
#include "foundation/uCompress.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/ScopeExit.h"
#include "provider/uQoProvider.h"

using namespace platform;

void WriteFastReport(TQoProvider& provider, const std::string& Whrstr, const std::string& sfile,
                     const std::string& tfile) {
    // A leftover from an earlier run must go first; otherwise the existence check below would
    // accept it as this run's output.
    if (FileExists(tfile)) DeleteFile(tfile);
    ScopeExit removeWorkFile([&] {  // the compressed copy is only a step on the way to the database
        if (FileExists(tfile)) DeleteFile(tfile);
    });
    TCompress().CompressFile(sfile, tfile);
    if (!FileExists(tfile))
        throw EInOutError("Cannot open file \"" + sfile + "\". No such file or directory");
    provider.dbm->WriteBlob("design", "zantroreports", Whrstr, tfile, true);
}
