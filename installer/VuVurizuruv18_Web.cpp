// Structure-only installations: every command line holding "-web". The definitions and scripts of one
// release, or of a range of releases of one version, are imported again into a connection's schema
// without the web, script and service files; the target may be a connection named in the line, or each
// connection of a list file in the bulk form.
#include "installer/VuVurizuruv18.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "installer/uGitManager.h"
#include "installer/uPatchInstallation.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const std::string DQ = "\"";
const char* kUnrecognized =
    "Error: Unrecognized command. Type 'h' or 'help' for a list of available commands.";
const char* kConfirm =
    "This will overwrite any existing changes in the selected connection/schema. Continue? (y to continue, n "
    "to "
    "cancel)";
const char* kOverwriteRange = "This will overwrite any existing changes in the selected connection/schema.";
const char* kOverwriteSingle = "This will overwrite any existing changes in the selected connection/schema. ";
const char* kAborted = "The script and structure installation has been aborted.";
const char* kDowngradeWarning = "Downgrading may overwrite newer structures and cause issues.";
const char* kDowngradeQuestion = "Do you want to continue? (y/n): ";
const char* kDowngradeAborted = "Downgrade installation aborted by user.";

void Red(const std::string& text) {
    ::WriteColored(text, clError);
}

std::string Join(const std::vector<std::string>& items) {
    return JoinStrings(items, " ");
}

bool Confirmed(TInstallContext& Context) {
    return LowerCase(ReadAnswer(Context, "the structure installation")) == "y";
}

std::string CurrentEntry(TInstallContext& Context) {
    return Context.CurrentVersion + "/" + Context.CurrentRelease;
}

std::string RangeRequest(const std::string& first, const std::string& last) {
    return "You are requested to execute scripts and import structures from the " + DQ + first + DQ +
           " to the " + DQ + last + DQ + " on the selected connection/schema.";
}

std::string SingleRequest(const std::string& release) {
    return "You are requested to execute scripts and import structures from the release " + DQ + release +
           DQ + " on the selected connection/schema.";
}

std::string NotAvailable(const std::string& name) {
    return "The requested release " + DQ + name + DQ + " not available.";
}

// A single structure-only line whose release the repository does not list.
void ReportReleaseNotListed(TInstallContext& Context, const std::string& version,
                            const std::string& release) {
    WriteTextLine();
    ReportCommandError(Context, (release.empty() ? std::string("No release") : release) + " of " + version +
                                    " is not in the repository; nothing is installed.");
}

// "Current installed Version is : " and the current version and release.
void PrintCurrent(TInstallContext& Context) {
    WriteText("Current installed Version is : ");
    ::WriteColored(CurrentEntry(Context), clValue);
    WriteTextLine();
    WriteTextLine();
}

void PrintUnrecognized() {
    WriteTextLine();
    Red(kUnrecognized);
    WriteTextLine();
}

bool CheckConnection(TInstallContext& Context, const std::string& name) {
    if (ConnectionExists(Context, name)) return true;
    MarkRunFailed(Context);
    WriteTextLine("The given connection " + name + " doesn't exists.");
    return false;
}

// The connection a command names: the pipeline connects to it instead of the active connection while the
// command (or the bulk list entry) runs. Cleared in every case when the guard goes.
class TNamedConnectionScope {
public:
    explicit TNamedConnectionScope(TMain& main) : main_(main) {}
    ~TNamedConnectionScope() {
        main_.NamedConnection.clear();
        ReleaseApplicationLink(main_.Context);
    }
    TNamedConnectionScope(const TNamedConnectionScope&) = delete;
    TNamedConnectionScope& operator=(const TNamedConnectionScope&) = delete;

    // Right before the first release is installed.
    void Use(const std::string& connection) {
        if (connection.empty()) return;
        main_.NamedConnection = connection;
        ReleaseApplicationLink(main_.Context);
    }

private:
    TMain& main_;
};

// Makes `active` the active connection again; a failure is logged (a destructor does this).
void RestoreActiveConnection(TMain& main, const std::string& active) {
    try {
        main.SwitchActiveConnection(active);
    } catch (const std::exception& e) {
        WriteInstallerLog(std::string("Error while restoring the active connection : ") + e.what());
    }
}

// Restores the remembered active connection when a bulk run ends, also after an error.
class TBulkScope {
public:
    TBulkScope(TMain& main, std::string active) : main_(main), active_(std::move(active)) {
        main_.BulkInstall = true;
    }
    ~TBulkScope() {
        main_.BulkInstall = false;
        RestoreActiveConnection(main_, active_);
    }
    TBulkScope(const TBulkScope&) = delete;
    TBulkScope& operator=(const TBulkScope&) = delete;

private:
    TMain& main_;
    std::string active_;
};

// While a command works on a connection it names, that connection is the active one, so that its own
// recorded release is the one the command is judged against; the active connection comes back after it,
// also after an error.
class TActiveConnectionScope {
public:
    TActiveConnectionScope(TMain& main, const std::string& connection)
        : main_(main), active_(main_.Context.ActiveApp) {
        if (connection.empty() || SameText(connection, main_.Context.ActiveApp) || !HasSettings(connection))
            return;
        switched_ = true;
        main_.SwitchActiveConnection(connection);
    }
    ~TActiveConnectionScope() {
        if (switched_) RestoreActiveConnection(main_, active_);
    }
    TActiveConnectionScope(const TActiveConnectionScope&) = delete;
    TActiveConnectionScope& operator=(const TActiveConnectionScope&) = delete;

private:
    // Without settings of its own (or a settings file to read) the connection cannot be made active.
    bool HasSettings(const std::string& connection) const {
        try {
            return ConnectionHasSettings(main_.Context, connection);
        } catch (const std::exception&) {
            return false;
        }
    }

    TMain& main_;
    std::string active_;
    bool switched_ = false;
};

// The third item of a release entry split at "/" and at blanks ("Version 11.3/Release2" → "Release2").
std::string ReleaseOfEntry(const std::string& entry) {
    TStringList items;
    items.SetDelimiter(' ');
    items.SetQuoteChar('"');
    items.SetStrictDelimiter(true);
    items.SetDelimitedText(StringReplace(entry, "/", " ", rfReplaceAll));
    std::vector<std::string> pieces;
    for (int i = 0; i < items.Count(); ++i)
        if (!items[i].empty()) pieces.push_back(items[i]);
    return pieces.size() >= 3 ? pieces[2] : std::string();
}

enum class TStepVariant { Range, Single };

}  // namespace

// ------------------------------------------------------------------------------------------ line forms

std::vector<std::string> TMain::SplitWebLine(const std::string& line) {
    TStringList items;
    items.SetDelimiter(' ');
    items.SetQuoteChar('"');
    items.SetStrictDelimiter(true);
    items.SetDelimitedText(line);
    std::vector<std::string> result;
    for (int i = 0; i < items.Count(); ++i) result.push_back(items[i]);
    // A line built from the program's arguments ends with a blank: no item of its own.
    while (!result.empty() && result.back().empty()) result.pop_back();
    return result;
}

TMain::TWebLine TMain::ParseWebItems(const std::vector<std::string>& items) {
    TWebLine form;
    if (items.size() >= 5) {
        form.Version = items[1];
        form.FromRelease = items[2];
        form.ToRelease = items[3];
    }
    if (!form.FromRelease.empty() && !form.ToRelease.empty() && form.ToRelease != "-web") form.Range = true;
    if (items.size() == 6 && items[4] == "-web") {
        form.Connection = items[5];
        form.Range = true;
    }
    if (items.size() == 5 && items[3] == "-web") {
        form.Connection = items[4];
        form.Range = false;
    }
    return form;
}

std::string TMain::RemoveWebTokens(const std::string& line) {
    std::vector<std::string> kept;
    for (const std::string& item : SplitWebLine(line))
        if (!SameText(item, "-web")) kept.push_back(item);
    return StringReplace(Join(kept), ",", " ", rfReplaceAll);
}

std::string TMain::InsertWebToken(const std::string& line) {
    std::vector<std::string> items = SplitWebLine(line);
    if (items.size() >= 4)
        items.insert(items.end() - 1, "-web");
    else
        items.push_back("-web");
    return StringReplace(Join(items), ",", " ", rfReplaceAll);
}

// ------------------------------------------------------------------------------------------ the command

namespace {

// The steps shared by the line forms, on the main object.
class TStructureRun {
public:
    explicit TStructureRun(TMain& main) : Context(main.Context), main_(main) {}

    // The first release the command installs downloads its structure folders first; the later ones are
    // imported from the release folder as it stands.
    void PullStructuresFirst() { pullStructures_ = true; }

    // Installs the structures of one release entry and prints its summary; false when its steps did not
    // run (nothing begun, the download not whole, or no connection).
    bool Step(const std::string& entry, const std::string& version, const std::string& release,
              TStepVariant variant) {
        WriteTextLine();
        WriteTextLine(UpperCase("Installing " + entry));
        WriteTextLine(StringOfChar('=', 30));
        WriteTextLine();
        const TInstallResult result = main_.HandleStructureInstallation(entry, pullStructures_);
        if (result.outcome != TInstallOutcome::NotBegun) pullStructures_ = false;
        if (result.outcome != TInstallOutcome::Installed) return false;
        WriteTextLine();
        if (variant == TStepVariant::Range) {
            WriteTextLine(" INSTALLATION SUMMARY OF " + UpperCase(version + "/" + ReleaseOfEntry(entry)));
            WriteTextLine(StringOfChar('=', 44));
        } else {
            WriteTextLine(" INSTALLATION SUMMARY  OF " + UpperCase(version + "/" + release));
            WriteTextLine(StringOfChar('=', 23));
        }
        WriteText("  -");
        ::WriteColored(entry, clHeading);
        if (WriteSummaryOutcome(Context, result.failures, entry))
            WriteInstallerLog("installation completed without errors for " + entry);
        WriteTextLine();
        if (variant == TStepVariant::Range) WriteTextLine();
        return true;
    }

    // Entries A to B of the release list, those of the current version only.
    void RangeSteps(int from, int to, const std::string& version) {
        for (int index = from; index <= to; ++index) {
            if (!SameText(version, Context.CurrentVersion)) continue;
            if (index < 0 || index >= static_cast<int>(Context.ReleaseList.size())) continue;
            Step(Context.ReleaseList[static_cast<std::size_t>(index)], version, "", TStepVariant::Range);
        }
    }

    struct TRangeLookup {
        bool versionFound = false;
        bool fromFound = false;
        bool toFound = false;
        int current = -1;
        int from = -1;
        int to = -1;
    };

    // Range steps 1 and 2: the current line, the version and both releases looked up.
    TRangeLookup LookUpRange(const std::string& version, const std::string& fromRelease,
                             const std::string& toRelease) {
        TRangeLookup range;
        WriteTextLine();
        PrintCurrent(Context);
        if (FindVersionName(Context, version).empty()) return range;
        range.versionFound = true;
        range.fromFound = !FindReleaseName(Context, LowerCase(version + "/" + fromRelease)).empty();
        range.toFound = !FindReleaseName(Context, LowerCase(version + "/" + toRelease)).empty();
        if (range.fromFound && range.toFound) {
            range.current = main_.findpatchindex(CurrentEntry(Context));
            range.from = main_.findpatchindex(version + "/" + fromRelease);
            range.to = main_.findpatchindex(version + "/" + toRelease);
        }
        return range;
    }

    // Range steps 4 and 5: a release or the version not found.
    void ReportRangeMiss(const TRangeLookup& range, const std::string& fromRelease,
                         const std::string& toRelease) {
        MarkRunFailed(Context);
        if (!range.versionFound) {
            PrintUnrecognized();
            return;
        }
        Red(NotAvailable(!range.fromFound ? fromRelease : toRelease));
        WriteTextLine();
    }

    std::string Entry(int position) const {
        if (position < 0 || position >= static_cast<int>(Context.ReleaseList.size())) return std::string();
        return Context.ReleaseList[static_cast<std::size_t>(position)];
    }

    void Range(const std::string& version, const std::string& fromRelease, const std::string& toRelease,
               TNamedConnectionScope& named, const std::string& connection) {
        const TRangeLookup range = LookUpRange(version, fromRelease, toRelease);
        if (!range.versionFound || !range.fromFound || !range.toFound) {
            ReportRangeMiss(range, fromRelease, toRelease);
            return;
        }
        if (range.to <= range.current && range.from <= range.to && range.from <= range.current) {
            WriteTextLine();
            Red(RangeRequest(Entry(range.from), Entry(range.to)));
            Red(kConfirm);
            WriteTextLine();
            if (Confirmed(Context)) {
                named.Use(connection);
                RangeSteps(range.from, range.to, version);
            } else {
                WriteTextLine();
                Red(kAborted);
                WriteTextLine();
                WriteInstallerLog(kAborted);
                WriteTextLine();
            }
        } else if (range.to > range.current) {
            const std::string head = "The " + DQ + "To release" + DQ + " (" + toRelease +
                                     ") number is greater than the current release (" +
                                     Context.CurrentRelease + ")";
            const std::string tail = " number. Command cannot be processed.";
            WriteTextLine();
            Red(head + " " + tail);
            WriteTextLine();
            WriteInstallerLog(head + tail);
        } else {
            const std::string text = "The " + DQ + "From release" + DQ + " (" + fromRelease +
                                     ") number is greater than the " + DQ + "To release" + DQ + " (" +
                                     toRelease + ") number. Command cannot be processed.";
            WriteTextLine();
            Red(text);
            WriteTextLine();
            WriteInstallerLog(text);
        }
    }

    // Whether the release lists hold the version (as written) and its release (any case).
    bool Listed(const std::string& version, const std::string& release) const {
        for (const std::string& listed : Context.VersionList) {
            if (listed != version) continue;
            for (const std::string& entry : Context.ReleaseList)
                if (SameText(entry, listed + "/" + release)) return true;
        }
        return false;
    }

    void FillLists() {
        if (!main_.git) main_.git = std::make_unique<TGitManager>(Context);
        if (Context.VersionList.empty()) main_.git->initversion();
        if (Context.ReleaseList.empty()) main_.git->createPatchArray();
    }

    void Single(const std::string& typedVersion, const std::string& release, TNamedConnectionScope& named,
                const std::string& connection) {
        const std::string version = "Version " + typedVersion;
        FillLists();
        if (!Listed(version, release)) {
            ReportReleaseNotListed(Context, version, release);
            return;
        }
        const std::vector<std::string> versions = Context.VersionList;
        for (const std::string& listed : versions) {
            if (listed != version) continue;
            const std::vector<std::string> releases = Context.ReleaseList;
            for (const std::string& entry : releases) {
                if (!SameText(entry, listed + "/" + release)) continue;
                const int current = main_.findpatchindex(CurrentEntry(Context));
                const int target = main_.findpatchindex(version + "/" + release);
                if (target > current) {
                    const std::string text =
                        "The " + DQ + "Requested release" + DQ + " number (" + std::to_string(target) +
                        ") is greater than the current release number. Command cannot be "
                        "processed.";
                    WriteTextLine();
                    Red(text);
                    WriteTextLine();
                    WriteInstallerLog(text);
                    continue;
                }
                WriteTextLine();
                Red(SingleRequest(release));
                Red(kConfirm);
                WriteTextLine();
                if (!Confirmed(Context)) {
                    WriteTextLine();
                    Red(kAborted);
                    WriteTextLine();
                    return;
                }
                if (!SameText(version, Context.CurrentVersion)) continue;
                named.Use(connection);
                PrintCurrent(Context);
                if (Step(entry, version, release, TStepVariant::Single)) return;
            }
        }
    }

    void BulkRange(const std::string& version, const std::string& fromRelease, const std::string& toRelease,
                   TNamedConnectionScope& named, const std::string& connection) {
        const TRangeLookup range = LookUpRange(version, fromRelease, toRelease);
        if (!range.versionFound || !range.fromFound || !range.toFound) {
            ReportRangeMiss(range, fromRelease, toRelease);
            return;
        }
        if (range.to < range.current || range.from > range.to) {
            WriteTextLine();
            ::WriteColored("Warning: You are attempting to install an older release range (" + fromRelease +
                               " \u2192 " + toRelease + ") while current is at " + Context.CurrentRelease +
                               ".",
                           clProgress);
            Red(kDowngradeWarning);
            WriteText(kDowngradeQuestion);
            if (Confirmed(Context)) {
                RangeSteps(range.from, range.to, version);
            } else {
                WriteTextLine();
                Red(kDowngradeAborted);
                WriteTextLine();
            }
            return;
        }
        WriteTextLine();
        Red(RangeRequest(Entry(range.from), Entry(range.to)));
        Red(kOverwriteRange);
        WriteTextLine();
        named.Use(connection);
        RangeSteps(range.from, range.to, version);
    }

    void BulkSingle(const std::vector<std::string>& listedItems, TNamedConnectionScope& named,
                    const std::string& connection) {
        if (listedItems.size() < 3) throw Exception("The install line names no version and release");
        const std::string version = "Version " + listedItems[1];
        const std::string release = listedItems[2];
        FillLists();
        if (!Listed(version, release)) {
            ReportReleaseNotListed(Context, version, release);
            return;
        }
        const std::vector<std::string> versions = Context.VersionList;
        for (const std::string& listed : versions) {
            if (listed != version) continue;
            const std::vector<std::string> releases = Context.ReleaseList;
            for (const std::string& entry : releases) {
                if (!SameText(entry, listed + "/" + release)) continue;
                const int current = main_.findpatchindex(CurrentEntry(Context));
                const int target = main_.findpatchindex(version + "/" + release);
                if (target < current) {
                    WriteTextLine();
                    ::WriteColored("Warning: You are attempting to install an older release (" + release +
                                       ") than the current release (" + Context.CurrentRelease + ").",
                                   clProgress);
                    Red(kDowngradeWarning);
                    WriteText(kDowngradeQuestion);
                    if (Confirmed(Context)) {
                        named.Use(connection);
                        PrintCurrent(Context);
                        Step(entry, version, release, TStepVariant::Single);
                    } else {
                        WriteTextLine();
                        Red(kDowngradeAborted);
                        WriteTextLine();
                    }
                    return;
                }
                WriteTextLine();
                Red(SingleRequest(release));
                Red(kOverwriteSingle);
                WriteTextLine();
                if (SameText(version, Context.CurrentVersion)) {
                    named.Use(connection);
                    PrintCurrent(Context);
                    Step(entry, version, release, TStepVariant::Single);
                    return;
                }
            }
        }
    }

private:
    TInstallContext& Context;
    TMain& main_;
    bool pullStructures_ = false;  // the next release's structure folders are downloaded first
};

// The list file of "bulkinstall <version> <release> <file>.txt -web" (a name relative to the working folder):
// one install line per listed connection that exists; none when the file is missing.
std::vector<std::string> ConnectionListEntries(TInstallContext& Context,
                                               const std::vector<std::string>& items) {
    const std::string path =
        ExpandFileName(items[3], Context.WorkingFolder.empty() ? CurrentDir() : Context.WorkingFolder);
    if (!FileExists(path)) {
        Red("Error: File not found " + items[3]);
        WriteTextLine();
        return {};
    }
    TStringList lines;
    lines.LoadFromFile(path);
    const std::string prefix = "Install " + items[1] + " " + items[2] + " ";
    std::vector<std::string> entries;
    auto addIfExists = [&](const std::string& name) {
        if (ConnectionExists(Context, name)) {
            entries.push_back(prefix + name);
        } else {
            ::WriteColored("Schema " + name + " does not exist. Skipping...", clPromptNumber);
        }
    };
    if (lines.Count() == 1 && Pos(",", lines[0]) > 0) {
        for (const std::string& name : SplitString(lines[0], ",")) addIfExists(Trim(name));
    } else {
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string name = Trim(lines[i]);
            if (!name.empty()) addIfExists(name);
        }
    }
    return entries;
}

}  // namespace

void TMain::StructureOnlyCommand(const std::string& Command) {
    TStructureRun run(*this);
    if (!ContainsText(Command, "bulkinstall")) {
        TNamedConnectionScope named(*this);
        std::string connection;
        TWebLine form;
        if (ContainsText(Command, "install")) {
            const std::vector<std::string> items = SplitWebLine(Command);
            run.PullStructuresFirst();
            form = ParseWebItems(items);
            connection = form.Connection;
            if (!connection.empty() && !CheckConnection(Context, connection)) return;
        }
        TActiveConnectionScope active(*this, connection);
        if (form.Range) {
            run.Range("Version " + form.Version, form.FromRelease, form.ToRelease, named, connection);
        } else {
            const std::vector<std::string> items = SplitWebLine(Command);
            run.Single(items.size() > 1 ? items[1] : std::string(),
                       items.size() > 2 ? items[2] : std::string(), named, connection);
        }
        return;
    }

    // The bulk form.
    run.PullStructuresFirst();
    const std::string remembered = Context.ActiveApp;
    TBulkScope bulk(*this, remembered);
    const std::string line = RemoveWebTokens(Command);
    const std::vector<std::string> items = SplitWebLine(line);
    std::vector<std::string> entries;
    if (items.size() >= 4 && LowerCase(ExtractFileExt(items[3])) == ".txt") {
        entries = ConnectionListEntries(Context, items);
    } else {
        bool found = false;
        entries = ReadCommandListFile(line, found);
        if (!found) return;
    }
    for (const std::string& entry : entries) {
        TNamedConnectionScope named(*this);
        // An entry of a list file may carry "-web" already; it is put in its one place.
        const std::string listed = RemoveWebTokens(entry);
        const std::vector<std::string> listedItems = SplitWebLine(listed);
        const TWebLine form = ParseWebItems(SplitWebLine(InsertWebToken(listed)));
        if (!form.Connection.empty()) {
            if (!CheckConnection(Context, form.Connection)) continue;
            SwitchActiveConnection(form.Connection);
        } else if (!SameText(Context.ActiveApp, remembered)) {
            // An entry that names no connection runs on the active connection, not on the previous entry's.
            SwitchActiveConnection(remembered);
        }
        if (form.Range)
            run.BulkRange("Version " + form.Version, form.FromRelease, form.ToRelease, named,
                          form.Connection);
        else
            run.BulkSingle(listedItems, named, form.Connection);
    }
}
