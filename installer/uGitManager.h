#pragma once
// The installer's client of the Git host's REST contents endpoint: folder listings of the release
// repository (versions, releases, plugins) and the download of a release, its structure folders or a
// plugin into the download folder.
//
// Listings are JSON arrays of entries with "name", "type", "path", "download_url" (and, when the host
// gives them, "size" and the git blob "sha"). The bearer token goes on listings only. A downloaded file
// is written under a temporary name, checked against its listing entry and renamed only when whole;
// names and paths from a listing never leave the folder being downloaded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/StringList.h"

namespace platform {
class THttpClient;
}

// One entry of a folder listing.
struct TGitEntry {
    std::string name;
    std::string type;  // "dir" for a folder; anything else is a file
    std::string path;  // from the repository root, "/"-separated
    std::string download_url;
    std::int64_t size = -1;  // -1 when the listing gives none
    std::string sha;         // git blob id; empty when the listing gives none
};

// Reads a listing answer; raises Exception when it is not a JSON array of objects.
std::vector<TGitEntry> ParseGitListing(const std::string& body, const std::string& url);

struct TInstallContext;

// What an install command fetches from the Git host.
enum class TInstallKind { Release, Plugin };

class TGitManager {
public:
    // Settings of every request this client makes; the defaults are taken when a client is created.
    static inline std::string DefaultCAFile;             // trusted certificates (PEM); empty: system store
    static inline long DefaultConnectTimeoutMs = 30000;  // 0: the HTTP library's own
    // A request that stays under DefaultLowSpeedBytesPerSecond for DefaultReadTimeoutMs (a trickle, or no
    // data at all) ends; so does one file's request after DefaultTotalTimeoutMs (QO_GIT_FILE_TIMEOUT).
    static inline long DefaultReadTimeoutMs = 60000;  // 0: none
    static inline long DefaultLowSpeedBytesPerSecond = 1024;
    static inline long DefaultTotalTimeoutMs = 600000;  // 0: none

    explicit TGitManager(TInstallContext& context);
    TInstallContext& Context;  // the run's context (not owned)
    ~TGitManager();
    TGitManager(const TGitManager&) = delete;
    TGitManager& operator=(const TGitManager&) = delete;

    std::string CAFile = DefaultCAFile;
    long ConnectTimeoutMs = DefaultConnectTimeoutMs;
    long ReadTimeoutMs = DefaultReadTimeoutMs;
    long LowSpeedBytesPerSecond = DefaultLowSpeedBytesPerSecond;
    long TotalTimeoutMs = DefaultTotalTimeoutMs;

    // Fields of the listing half.
    std::unique_ptr<platform::TStringList> pluginstrlist;  // "n=plugin" lines while plugins are printed
    std::unique_ptr<platform::TStringList> patchstrlist;   // "n=entry" lines while releases are printed
    std::string pluginName;                                // plugin number typed in SelectPlugin
    std::int32_t httpretry = 0;                            // retry counter of the file download
    std::vector<std::int32_t> ptArray;                     // release numbers met while building the list
    std::vector<std::int32_t> ptcArray;                    // release numbers of the version in hand
    std::vector<std::string> patarray;                     // release entries collected so far

    // ---- listings; those that fill a list answer false when a listing failed (it was reported)
    bool initversion();
    bool initplugin();
    bool createVersionArray();
    bool createPluginArray();
    bool createPatchArray();
    void sortarray(const std::vector<std::string>& Arr, std::size_t arrsize, const std::string& version);
    void extractprefix(const std::string& patchname);
    void listOfVersions();
    // The releases of the version folder `version` in ReleaseList (after the installed one, when it is the
    // installed version).
    void listOfPatches(const std::string& version);
    void listOfPlugins();
    std::int32_t findpatchindex(const std::string& patch);
    // The names beginning "Release" in the listing of the version folder; false (after reporting) when the
    // listing failed.
    bool ListReleaseNames(const std::string& version, std::vector<std::string>& names);
    static std::int32_t findindex(const std::vector<std::string>& MyArray, const std::string& Mystring);
    void initConnection();
    static std::int32_t NaturalCompare(const std::string& Left, const std::string& Right);
    static void SortPatchArray(std::vector<std::string>& Arr);
    void SelectPlugin(std::int32_t PluginCount);

    // ---- downloads; each answers true when every file arrived whole, else (after saying why) false with
    // nothing of it kept
    // The release entry `name` ("Version 11.3/Release5") or the plugin `name` into the download folder.
    bool pullfromgit(TInstallKind kind, const std::string& name);
    // Only the structure folders of the release `entry`.
    bool pullStructuresfromgit(const std::string& entry);
    void CreateFolderStructure(const std::string& GURL, const std::string& Fpath);
    // Fetches URL into FileName (through a temporary name beside it). expectedSize < 0 and an empty
    // expectedSha skip the checks.
    void DownloadFile(const std::string& URL, const std::string& FileName, std::int64_t expectedSize = -1,
                      const std::string& expectedSha = "");
    // The text of one file, named by the last segment of FileName, from RawFileUrl.
    void pullcompressfile(const std::string& FileName, std::string& Response);
    std::string RawFileUrl;  // raw-file location used by pullcompressfile; empty: not available

private:
    std::unique_ptr<platform::THttpClient> NewListingClient() const;
    // One listing; false (after reporting it) when the request failed; raises when the answer is no array.
    bool FetchListing(const std::string& url, std::vector<TGitEntry>& entries);
    void PrepareLocalFolder(const std::string& folder);
    // False (after the error) when GitUrl is no http or https URL with a host: nothing is requested then.
    bool RepositoryUrlUsable() const;
    void AbandonDownload(const std::vector<std::string>& folders, const std::string& what);
    // Raises with a clear message when the entry's name or path would leave the listed folder.
    // Whether the release being downloaded has the folder `sub` (a "/" path below it); a listing that is not
    // found means it has none.
    bool ReleaseHasFolder(const std::string& sub);
    void CheckEntry(const TGitEntry& entry, const std::string& listedPath) const;
    void FetchWithRetries(const TGitEntry& entry, const std::string& localFile);

    std::string pulling_;   // the release entry or plugin being downloaded, as its messages name it
    std::string basePath_;  // repository path of the release or plugin folder being downloaded
    int cutSegments_ = 0;   // its number of segments, cut from entry paths below it
    bool failed_ = false;   // something of the running download failed
    // The client of the file downloads, kept from file to file so that its connection stays open.
    std::unique_ptr<platform::THttpClient> downloadClient_;
};

// The git blob id of a file's bytes (hex SHA-1 of "blob <size>\0" and the bytes).
std::string GitBlobSha(const std::string& bytes);

// Sets the installer's list-filling hooks (FetchPluginList, FetchReleaseList, FetchVersionList) to
// fill the lists through a TGitManager made for the call.
void InstallGitManagerHooks(TInstallContext& Context);
