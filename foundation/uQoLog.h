#pragma once
// The installer's run log: one file per run in the folder "VuVurizuruvLogs" under the working folder, named
// after the start time. Lines are written only while DebugMode is on, as the callers give them, with CR LF.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/DateTime.h"
#include "platform/StringList.h"

// Program-wide debug switch of the installer ("debug on" / "debug off"); OpenInstallerLog clears it.
extern bool DebugMode;

extern std::string InstallerLogFile;                               // this run's log file
extern std::unique_ptr<platform::TStringList> InstallerLogBuffer;  // lines kept for buffered writing
extern bool InstallerLogDirect;                                    // each line goes to the file at once
extern std::int32_t InstallerLogFlushCount;                        // buffered lines that flush by themselves

// Prepares this run's log: fixes the file name from the local time and creates the folder.
void OpenInstallerLog();
// Logs one line while DebugMode is on. Raises EInOutError when the file cannot be written, except while an
// error is being handled, so that a failing log never hides the error it reports.
void WriteInstallerLog(const std::string& line);
// Writes out and empties the buffer, followed by one further line end.
void FlushInstallerLog();
void FreeInstallerLog();

// The file name of a run started at the given local time: VuVurizuruv_yyyy_mm_dd_hh_nn_ss.log.
std::string InstallerLogFileName(platform::TDateTime start);
