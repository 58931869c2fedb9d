/*
 * Writes two optional diagnostic logs, replaces text, copies files and looks up nested JSON
 * values, with no state of its own beyond the two log globals. Both logs first check their switch,
 * a flag for one and a marker file for the other, then build a dated file name and append through
 * AppendToFile, whose error result they ignore. The copy and the JSON look-up report failure by
 * their result, false or an empty string.
 */
#include "foundation/QOMLibrary.h"

#include <filesystem>

#include "foundation/FileHelpers.h"
#include "platform/Paths.h"

using foundation_files::FsPath;

bool MobileLogEnabled = false;
std::string TraceLogFolder;

std::string MobileLogTimeText(platform::TDateTime value) {
    return platform::FormatDateTime("dd/mm/yyyy hh:mm:ss:zzz AM/PM", value);
}

void WriteMobileLog(const std::string& line) {
    if (!MobileLogEnabled) return;
    try {
        // Taken once, so the date in the file name and the timestamp in the text agree even across
        // midnight.
        platform::TDateTime now = platform::Now();
        std::filesystem::path folder =
            std::filesystem::path(foundation_files::ProgramFolder()) / "MobileLog" / "ZantroMobile";
        std::filesystem::create_directories(folder);
        std::string program = std::filesystem::path(platform::ProgramFileName()).stem().string();
        std::string file =
            (folder / (platform::FormatDateTime("yyyymmdd", now) + "_" + program + "_Log.txt")).string();
        std::string text = line.empty() ? "\rSystem DateTime: " + MobileLogTimeText(now) : line;
        foundation_files::AppendToFile(file, text + "\r\n");
    } catch (const std::exception&) {
    }
}

void WriteTraceLog(const std::string& line) {
    // Filled only while empty, so a folder assigned before the first call is kept.
    if (TraceLogFolder.empty()) TraceLogFolder = foundation_files::ProgramFolder();
    std::error_code ec;
    std::filesystem::path folder = FsPath(TraceLogFolder);
    // An error while looking for the marker counts as its absence.
    if (!std::filesystem::exists(folder / "traceequaltotrue.txt", ec)) return;
    std::string name = "dLog" + platform::FormatDateTime("yymmdd", platform::Now()) + ".txt";
    std::string text = line.rfind(">>", 0) == 0 ? "\r\n" + line + "\r\n" : line + "\r\n";
    foundation_files::AppendToFile((folder / name).string(), text);
}

std::string ReplaceAll(const std::string& text, const std::string& find, const std::string& replacement) {
    if (find.empty()) return text;
    std::string out;
    std::size_t from = 0;
    // Each search starts behind the last match: "aaa" with "aa" replaced by "b" gives "ba".
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, from)) {
        out.append(text, from, at - from);
        out += replacement;
        from = at + find.size();
    }
    // find is not empty here, so a match moves from above 0; still 0 means nothing matched.
    if (from == 0) return text;
    out.append(text, from, std::string::npos);
    return out;
}

bool CopyFileTo(const std::string& source, const std::string& target) {
    std::error_code ec;
    return std::filesystem::copy_file(FsPath(source), FsPath(target),
                                      std::filesystem::copy_options::overwrite_existing, ec) &&
           !ec;
}

namespace {

std::string ValueText(const nlohmann::ordered_json& v) {
    // dump() would put quotes around a string and escape it, so strings are taken directly.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return std::string();
    return v.dump();
}

}  // namespace

std::string GetJSONPairValue(const nlohmann::ordered_json& object, const std::string& name1,
                             const std::string& name2, const std::string& name3, const std::string& name4,
                             const std::string& name5) {
    try {
        if (name1.empty()) return std::string();
        const std::string* names[] = {&name1, &name2, &name3, &name4, &name5};
        const nlohmann::ordered_json* current = &object;
        const nlohmann::ordered_json* found = nullptr;
        // In {"a":{"b":1,"c":2}} the names a, b, c give "2": the value of b is no object, so c is
        // looked up beside it.
        for (const std::string* name : names) {
            if (name->empty()) break;
            // An object found on one level is where the next name is looked up; any other value leaves
            // the lookup in the object it was found in.
            if (found && found->is_object()) current = found;
            if (!current->is_object()) return std::string();
            auto it = current->find(*name);
            if (it == current->end()) return std::string();
            found = &*it;
        }
        return ValueText(*found);
    } catch (const std::exception&) {
        return std::string();
    }
}
