#pragma once
// Free helpers that need no session: two diagnostic logs, a text replacement, a file copy and a nested
// look-up in a JSON object.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/DateTime.h"

// WriteMobileLog writes only while this is True; nothing in this program sets it.
extern bool MobileLogEnabled;
// Folder of the daily trace log: the running program's folder, fixed by the first WriteTraceLog call.
extern std::string TraceLogFolder;

// Appends line to MobileLog/ZantroMobile/yyyymmdd_<program>_Log.txt beside the program; an empty line becomes
// a CR and "System DateTime: " with the local time. Failures are swallowed.
void WriteMobileLog(const std::string& line);
// Appends line to the day's trace file "dLog" yymmdd ".txt" in TraceLogFolder while the marker file
// "traceequaltotrue.txt" exists there.
void WriteTraceLog(const std::string& line);
// Every occurrence of find replaced, left to right, case-sensitive; replaced text is not scanned again.
std::string ReplaceAll(const std::string& text, const std::string& find, const std::string& replacement);
// Copies source over target byte for byte; True when the copy succeeded.
bool CopyFileTo(const std::string& source, const std::string& target);
// The value reached through the nested objects named name1 .. name5 (the names up to the first empty one;
// a name behind a value that is no object is looked up beside that value), as text: strings without quotes,
// numbers and true/false as written, null as empty, objects and arrays as their JSON text. Empty when a name
// is missing or anything fails.
std::string GetJSONPairValue(const nlohmann::ordered_json& object, const std::string& name1,
                             const std::string& name2 = "", const std::string& name3 = "",
                             const std::string& name4 = "", const std::string& name5 = "");

// The timestamp text of an empty mobile-log line: dd/mm/yyyy hh:mm:ss:zzz AM/PM on the 12-hour clock, with
// the date and time separators of the process-wide format settings.
std::string MobileLogTimeText(platform::TDateTime value);
