#pragma once
// Release pipeline tests without a server: a script target and structure-import services that record
// what reaches them, in one event list, and a working folder with the application's target folders.
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/InstallContext.h"
#include "installer/uImportStructures.h"
#include "installer/uInstallDbScripts.h"
#include "installer/uPatchInstallation.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "tests/installer/FakeGitHostProcess.h"
#include "tests/installer/InstallerTestSupport.h"

namespace pipelinetest {

namespace fs = std::filesystem;

// "run:<statement>" for each statement, "form:<name>" / "iview:<name>" / "import:<file>" for each
// definition handed on, in the order they arrive. `probe` is called before each statement is recorded.
struct TEvents {
    std::vector<std::string> list;
    std::function<void(const std::string&)> probe;
    bool missingTableMade = false;  // the sample's missing table is there: its statements succeed
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& e : list)
            if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
        return out;
    }
};

inline TEvents& Events() {
    static TEvents events;
    return events;
}

// A statement holding "FAIL" or naming the sample's missing table (unless it was made) fails as a server
// error would.
class RecordingTarget : public IScriptTarget {
public:
    std::string DbKind() const override { return "postgre"; }
    bool InTransaction() const override { return false; }
    void ExecuteDirect(const std::string& sql) override { Record(sql); }
    void ExecuteThroughDataset(const std::string& sql) override { Record(sql); }

private:
    void Record(const std::string& sql) {
        const std::string text = platform::Trim(sql);
        if (Events().probe) Events().probe(text);
        Events().list.push_back("run:" + text);
        if (text.find("FAIL") != std::string::npos ||
            (text.find("qo_missing_table") != std::string::npos && !Events().missingTableMade))
            throw std::runtime_error("relation does not exist");
    }
};

class RecordingFormBuilder : public IFormDefinitionBuilder {
public:
    void WriteTStructDef(const std::string& sTransid, const std::string&) override {
        Events().list.push_back("form:" + sTransid);
    }
};

class RecordingIviewBuilder : public IIviewDefinitionBuilder {
public:
    void WriteIviewDef(const std::string& sIviewName, const std::string&, const std::string&) override {
        Events().list.push_back("iview:" + sIviewName);
    }
};

class RecordingEngine : public IDefinitionImportEngine {
public:
    void StructureDiff(const std::string& PFileName) override {
        Events().list.push_back("import:" + platform::ExtractFileName(PFileName));
    }
};

inline const TStructureImportServices& RecordingServices() {
    static const TStructureImportServices services = [] {
        TStructureImportServices s;
        s.NewFormBuilder = [](TQoProvider*) { return std::make_unique<RecordingFormBuilder>(); };
        s.NewIviewBuilder = [](TQoProvider*) { return std::make_unique<RecordingIviewBuilder>(); };
        s.NewImportEngine = [](TQoProvider*, bool) { return std::make_unique<RecordingEngine>(); };
        return s;
    }();
    return services;
}

inline std::string FixturePath(const std::string& relative) {
    return GitFixtureRoot() + "/" + relative;
}

class PipelineTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        Events() = TEvents{};
        Context.DownloadFolder = Context.WorkingFolder + "ZantroReleases" + "\\";
        Context.ImportantInstructions.Clear();
        pinst_ = std::make_unique<TPatchInstallation>(Context);
        Wire(*pinst_);
        Input(std::string(20, '\n'));
    }
    void TearDown() override {
        pinst_.reset();
        Context.ImportantInstructions.Clear();
        Context.CurrentVersion.clear();
        Events() = TEvents{};
        InstallerTest::TearDown();
    }
    // The pipeline's work goes to the recorders; every connect succeeds on a PostgreSQL application.
    void Wire(TPatchInstallation& p) {
        p.ScriptTarget = &target_;
        p.ImportServices = &RecordingServices();
        p.ConnectApplication = [this] {
            ++connects;
            Context.DbType = "postgre";
            return true;
        };
    }
    // A folder of the working folder (made), in the form the settings give it.
    std::string Folder(const std::string& name) {
        fs::create_directories(Dir() / name);
        return (Dir() / name).string();
    }
    // Copies a release of the sample repository into the download folder.
    void PlaceRelease(const std::string& entry) {
        const fs::path target = Dir() / "ZantroReleases" / entry;
        fs::create_directories(target);
        fs::copy(FixturePath(entry), target, fs::copy_options::recursive);
    }
    void SetTargets() {
        Context.RunWebCodePath = Folder("run/web");
        Context.DevWebCodePath = Folder("dev/web");
        Context.RunScriptPath = Folder("run/kmv");
        Context.DevScriptPath = Folder("dev/kmv");
        Context.VykApiPath = Folder("vyk/api");
        Context.VykServicePath = Folder("vyk/services");
        Context.TolviConnectPath = Folder("vyk/tolvi");
        Context.VykScriptPath = Folder("vyk/kmv");
        Context.AppArchitecture = "64bit";
    }

    TPatchInstallation& P() { return *pinst_; }
    int connects = 0;

private:
    RecordingTarget target_;
    std::unique_ptr<TPatchInstallation> pinst_;
};

}  // namespace pipelinetest
