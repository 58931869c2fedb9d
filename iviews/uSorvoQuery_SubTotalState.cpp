// The subtotal state of a paged report: after a page the subtotal lists, the previous row, running and
// grand totals, the running group value and the last row number are written to a small name=value file,
// and read back before the next page of the same report for the same user or session. A service
// session's file lies in its working folder (StartPath, the session folder), which the hosts of a
// deployment share: the next page may be served by another host, or by several at once. So a file is
// written under a name of its own and then put in place of the state at once; a reader finds the whole old
// state or the whole new one. Nothing is kept in the process's current folder.
#include "iviews/uSorvoQuery.h"

#include <sys/stat.h>

#include <memory>

#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Makes the folders of a path that do not exist yet, each mode 0700.
void MakePrivateFolders(const std::string& path) {
    const std::string folder = ExcludeTrailingPathDelimiter(path);
    if (folder.empty() || DirectoryExists(folder)) return;
    MakePrivateFolders(ExtractFileDir(folder));
    ::mkdir(NativePath(folder).c_str(), 0700);
}

}  // namespace

bool TSorvoQuery::SubTotalStatePath(std::string& folder, std::string& path) const {
    const TGeneralFunctions& g = gf();
    std::string who;
    if (g.IsService && g.MobileWSFlag) {
        // A mobile client's state: in the mobile log folder of the session's working folder.
        who = g.username.empty() ? g.SessionId : g.username;
        folder = IncludeTrailingPathDelimiter(g.StartPath) + "MobileLog\\" + who;
    } else if (g.IsService) {
        // One folder per session: another session's pages never continue this one's totals.
        who = g.SessionId;
        folder = IncludeTrailingPathDelimiter(g.StartPath) + who;
    } else {
        who = g.AppName;
        folder = g.StartPath + "Params\\" + g.AppName;
    }
    for (const std::string* name : {static_cast<const std::string*>(&who), &fQueryName}) {
        if (!IsBareName(*name) || ContainsStr(*name, "..")) {
            ErrorLog("SubTotalState", "Invalid file name " + *name);
            return false;
        }
    }
    path = folder + "\\" + fQueryName + ".lst";
    return true;
}

void TSorvoQuery::StoreSubTotals() {
    Trace("Storing subtotals");
    const TGeneralFunctions& g = gf();
    std::string folder, path;
    if (!SubTotalStatePath(folder, path)) return;
    if (g.IsService) {
        // The mobile log folder of the working folder may not exist yet: made with the user's folder. Both
        // are the session's alone, as the session's folder above them is.
        if (!DirectoryExists(folder)) MakePrivateFolders(folder);
        Trace("Storing subtotals at : " + path);
    } else {
        if (!DirectoryExists(g.StartPath + "Params")) CreateDir(g.StartPath + "Params");
        if (!DirectoryExists(folder)) CreateDir(folder);
    }
    const std::unique_ptr<TStringList> lines = pageState_ ? std::move(pageState_) : SubTotalStateLines();
    // Written beside the old file under a name no other writer takes, then put in its place.
    const std::string temp = CreateUniqueFile(folder, fQueryName + ".", ".tmp");
    lines->SaveToFile(temp);
    if (const TMoveResult moved = ReplaceScratchFile(temp, path); !moved) {
        DeleteFile(temp);
        throw EInOutError("Cannot store the subtotals in " + path + ": " + moved.Message);
    }
}

std::unique_ptr<TStringList> TSorvoQuery::SubTotalStateLines() const {
    auto lines = std::make_unique<TStringList>();
    for (size_t i = 0; i < TotalsList.size(); ++i)
        lines->Add(Concat("s", IntToStr(static_cast<int>(i)), "=", TotalsList[i]->CommaText()));
    lines->Add("o=" + OldValues.CommaText());
    lines->Add("r=" + RunningTotals.CommaText());
    lines->Add("g=" + Grandtotals.CommaText());
    lines->Add("RunningGrpValue=" + RunningGrpValue);
    lines->Add("DbRow=" + IntToStr(DbRow));
    return lines;
}

void TSorvoQuery::LoadSubTotals() {
    std::string folder, path;
    if (!SubTotalStatePath(folder, path)) return;
    if (!FileExists(path)) return;
    if (firsttime == "yes") {
        DeleteFile(path);
        return;
    }
    TStringList lines;
    lines.LoadFromFile(path);
    RestoreSubTotals(lines);
    // The page continues the report: its first row is compared with the previous page's last row, so a
    // group that ends on the page boundary gets its subtotal.
    FirstFlag = false;
}

void TSorvoQuery::RestoreSubTotals(TStringList& lines) {
    for (size_t i = 0; i < TotalsList.size(); ++i) {
        TStringList& list = *TotalsList[i];
        list.Clear();
        list.SetCommaText(lines.Values(Concat("s", IntToStr(static_cast<int>(i)))));
    }
    // The subtotal lines lead; the old values and their continuation lines follow.
    for (int i = 0; lines.Count() > 0 && SameText(lines.Names(0), Concat("s", IntToStr(i))); ++i)
        lines.Delete(0);
    OldValues.Clear();
    std::string old = lines.Values("o");
    OldValues.SetCommaText(old);
    const int o = lines.IndexOfName("o");
    if (o >= 0) {
        for (int k = o + 1; k < lines.Count() && !SameText(lines.Names(k), "r"); ++k) {
            // The line break the value held split it over these lines.
            old += "\r\n" + lines[k];
            OldValues.SetCommaText(old);
        }
    }
    RunningTotals.Clear();
    RunningTotals.SetCommaText(lines.Values("r"));
    Grandtotals.Clear();
    Grandtotals.SetCommaText(lines.Values("g"));
    RunningGrpValue = lines.Values("RunningGrpValue");
    const std::string row = lines.Values("DbRow");
    if (!row.empty()) DbRow = StrToInt(row);
}
