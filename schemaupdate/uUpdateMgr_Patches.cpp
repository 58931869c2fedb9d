// Patch scripts: the due scripts of the patch versions, per dialect, handed to the host one by one.
#include "schemaupdate/uUpdateMgr.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "provider/uQoProvider.h"

namespace {

// The script folder of a dialect under the start folder; any other kind: relative to the current folder.
std::string PatchFolder(const std::string& startPath, const std::string& dialect) {
    const std::string tail = "Patches\\ScriptsForUpgrade\\";
    if (dialect == "oracle") return startPath + "QopDefStructs\\Oracle\\" + tail;
    if (dialect == "mysql" || dialect == "mariadb") return startPath + "QopDefStructs\\MySQL\\" + tail;
    if (dialect == "ms sql") return startPath + "QopDefStructs\\MS SQL\\" + tail;
    return tail;
}

}  // namespace

bool TupdateMgr::CheckforPatches() {
    TGeneralFunctions& gf = *qop->dbm->gf;
    const double A = gf.GetNumericVerNo(gf.appverno);
    const double E = gf.GetNumericVerNo(gf.exeverno);
    const double F = gf.GetNumericVerNo(gf.fileverno);
    std::string missing;
    std::string folder;
    if (E > A) {
        // The folder and file names come from the dialect and the version list alone.
        const std::string dialect = SessionDialect();
        folder = PatchFolder(gf.StartPath, dialect);
        const std::string bare = folder.substr(0, folder.size() - 1);
        if (!platform::DirectoryExists(bare)) platform::CreateDir(bare);
        if (pb) pb();
        for (int i = 0; i < patchlist.Count(); ++i) {
            const std::string version = patchlist[i];
            if (!EntryDue(gf.GetNumericVerNo(version), F, A)) continue;
            Trace(">> Updating version " + version);
            if (pb) pb();
            const std::string name = dialect + "_UpgradeScripts_" + version + ".sql";
            if (platform::FileExists(folder + name))
                PatchFiles.Add(folder + name);
            else
                missing += "\r" + name;
        }
    }
    if (missing.empty()) return true;
    Message("Following files are missing under " + folder + "\r" + missing + "\r\r" +
            "Please place the files to continue the process.");
    return false;
}

void TupdateMgr::ExecutePatchFilesList() {
    if (PatchFiles.Count() == 0) return;
    if (!RunPatches) throw platform::Exception("No patch runner is set");
    for (int i = 0; i < PatchFiles.Count(); ++i) RunPatches(PatchFiles[i]);
}
