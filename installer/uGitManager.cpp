// Git host client of the installer: listings and downloads over the contents endpoint.
#include "installer/uGitManager.h"

#include <openssl/evp.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Http.h"
#include "platform/Json.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// These count the repeats only: FetchWithRetries makes one plain attempt first, so a file is asked
// for at most seven times.
constexpr int kMaxTlsRetries = 6;
// Marks a file still being written. DownloadFile adds it to the final name, so the rename at the
// end stays inside one folder.
constexpr const char* kTempSuffix = ".part~";

// Empty pieces are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty segment.
// CheckEntry therefore gets to test them too instead of losing them here.
std::vector<std::string> SplitSegments(const std::string& path) {
    std::vector<std::string> segments;
    std::string current;
    for (char c : path) {
        if (c == '/') {
            segments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    segments.push_back(current);
    return segments;
}

// A `from` at or past the end gives an empty text. With `from` 2, the segments of "Version
// 11.3/Release5/ZantroWeb/a.xml" become "ZantroWeb/a.xml".
std::string JoinSegments(const std::vector<std::string>& segments, std::size_t from, char separator) {
    std::string text;
    for (std::size_t i = from; i < segments.size(); ++i) {
        if (i > from) text += separator;
        text += segments[i];
    }
    return text;
}

// The local form of a repository path below a folder: "/" turned into "\".
std::string LocalPath(const std::string& folder, const std::string& repoPath) {
    // The result is not yet a path of the running platform: it goes through NativePath before the
    // disk is touched.
    return IncludeTrailingPathDelimiter(folder) + StringReplace(repoPath, "/", "\\", rfReplaceAll);
}

// A member that is missing, null or of another type reads as an empty text rather than an error.
// What that means is decided later: an empty download_url stops the download of a file, an empty
// sha turns its content check off.
std::string MemberText(const TJSONValue& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::string();
    return it->get<std::string>();
}

// Decides whether FetchWithRetries may repeat a download. The typed error is asked first; the
// message is searched as well because OpenSSL's own error texts carry "SSL routines", whichever
// exception type brings them.
bool IsTlsFailure(const std::exception& e) {
    if (auto http = dynamic_cast<const EHttpError*>(&e)) {
        if (http->IsTlsFailure()) return true;
    }
    return ContainsText(e.what(), "ssl routines");
}

struct TReleaseParts {
    std::string version;
    std::string release;
};

// "Version 11.3/Release5" → "Version 11.3" and "Release5": split at "/" and blanks, the version is the
// first two pieces joined by one blank and the release the third.
TReleaseParts SplitReleaseEntry(const std::string& entry) {
    // Pieces after the third are ignored. "Version 11.3/main" gives the release "main", the form
    // sortarray writes for number 0.
    const std::vector<std::string> pieces = SplitItems(entry, '/');
    if (pieces.size() < 3) throw Exception("'" + entry + "' is not a release (version folder/release)");
    TReleaseParts parts{pieces[0] + " " + pieces[1], pieces[2]};
    // Both names become part of a request address and of a local folder that is emptied before the
    // download, so neither may hold a path.
    if (!IsBareName(parts.version) || !IsBareName(parts.release))
        throw Exception("'" + entry + "' is not a valid release name");
    return parts;
}

// The heading of a release download: the step, the release and where its files come from.
void PrintReleasePullHeading(const TReleaseParts& parts) {
    WriteTextLine("PATCH INSTALLATION PROCESS");
    WriteTextLine("=============================");
    WriteTextLine();
    WriteTextLine();
    ::WriteColored("1. Pulling Patch Files from GIT:", clHeading);
    WriteTextLine();
    WriteTextLine("  - " + parts.version + " " + parts.release + " selected.");
    WriteInstallerLog(parts.version + " " + parts.release + " start pulling from git");
    WriteTextLine("  - Pulling " + parts.version + "/" + parts.release + " files from GIT one by one:");
}

void PrintError(const std::string& text) {
    ::WriteColored(text, clError);
    WriteTextLine();
}

}  // namespace

namespace {

// The git blob id computed piece by piece: SHA-1 of "blob <size>\0" and the bytes.
class GitBlobHasher {
public:
    // The size is part of the hashed header, so it has to be known before the first byte, and the
    // caller must then feed exactly that many bytes. Any other amount gives a different id.
    explicit GitBlobHasher(std::uint64_t size) : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        // The zero byte is added as a one-character string, since a "\0" literal would count as
        // empty text. For five bytes of content the header is "blob 5" and the zero byte, seven
        // bytes in all.
        const std::string header = "blob " + std::to_string(size) + std::string(1, '\0');
        // A context that could not be made leaves ok_ false, and then neither Update nor HexDigest
        // passes the null pointer to OpenSSL.
        ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha1(), nullptr) == 1;
        Update(header.data(), header.size());
    }
    void Update(const char* data, std::size_t size) {
        // Once a step has failed ok_ stays false, so the pieces need no check of their own:
        // HexDigest throws at the end.
        ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1;
    }
    // Ends the computation, so it is called once and after the last Update. SHA-1 gives 20 bytes,
    // hence 40 lower-case digits.
    std::string HexDigest() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1)
            throw Exception("SHA-1 is not available");
        static const char* hex = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            // High half first, then the low half: the byte 0x3f becomes "3f".
            text += hex[digest[i] >> 4];
            text += hex[digest[i] & 15];
        }
        return text;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
    bool ok_ = false;
};

}  // namespace

// For content held whole in memory. DownloadFile falls back to it when the listing gave no size
// and the id could not be computed while the bytes arrived.
std::string GitBlobSha(const std::string& bytes) {
    GitBlobHasher hasher(bytes.size());
    hasher.Update(bytes.data(), bytes.size());
    return hasher.HexDigest();
}

TGitManager::TGitManager(TInstallContext& context) : Context(context) {}
TGitManager::~TGitManager() = default;

// All or nothing: the first entry that is not an object throws, and the caller gets no partial
// list. An empty array is a valid folder without entries. The entries keep the order of the
// answer.
std::vector<TGitEntry> ParseGitListing(const std::string& body, const std::string& url) {
    const std::string failure = "The Git host's answer for " + url + " is not a folder listing";
    std::optional<TJSONValue> value = TryParseJSON(body);
    if (!value) throw Exception(failure + " (not JSON)");
    // Valid JSON is not enough: an error message sent as an object must not pass for an empty
    // folder.
    if (!value->is_array()) throw Exception(failure + " (not a JSON array)");
    std::vector<TGitEntry> entries;
    for (const TJSONValue& item : *value) {
        if (!item.is_object()) throw Exception(failure + " (an entry is not an object)");
        TGitEntry e;
        e.name = MemberText(item, "name");
        e.type = MemberText(item, "type");
        e.path = MemberText(item, "path");
        e.download_url = MemberText(item, "download_url");
        e.sha = MemberText(item, "sha");
        auto size = item.find("size");
        // Without a whole number here e.size keeps the default of TGitEntry. DownloadFile takes a
        // negative size as unknown and then skips the length check.
        if (size != item.end() && size->is_number_integer()) e.size = size->get<std::int64_t>();
        entries.push_back(std::move(e));
    }
    return entries;
}

// ------------------------------------------------------------------------------------------ listings

std::unique_ptr<THttpClient> TGitManager::NewListingClient() const {
    // A new client for each listing, set from the manager's current limits, so a change to them
    // counts from the next listing on.
    auto client = std::make_unique<THttpClient>();
    client->FollowRedirects = true;
    client->MaxRedirects = 15;
    client->CAFile = CAFile;
    client->ConnectTimeoutMs = ConnectTimeoutMs;
    client->ReadTimeoutMs = ReadTimeoutMs;
    client->LowSpeedBytesPerSecond = LowSpeedBytesPerSecond;
    client->TotalTimeoutMs = TotalTimeoutMs;
    // The access token goes with the listing requests; the clients of DownloadFile and
    // pullcompressfile are not given it.
    client->SetBearerToken(Context.AccessToken);
    return client;
}

// False means the failure has been reported and `entries` is unchanged. An answer that arrives but
// is no listing is different: ParseGitListing's exception passes through to the caller.
bool TGitManager::FetchListing(const std::string& url, std::vector<TGitEntry>& entries) {
    if (!RepositoryUrlUsable()) return false;
    // The encoded form is for the request and the log; the messages to the operator below keep the
    // readable one.
    const std::string encoded = UrlEncode(url);
    WriteInstallerLog("Used Git URL : " + encoded);
    THttpResponse response;
    try {
        response = NewListingClient()->Get(encoded);
    } catch (const EHttpError& e) {
        MarkRunFailed(Context);
        // The listing is named: an operator can try the same address by hand.
        const bool timedOut = e.Kind() == THttpFailure::Timeout;
        const std::string text =
            "Listing of " + url + (timedOut ? " timed out" : std::string(" failed: ") + e.what());
        PrintError("    - Error: " + text);
        WriteInstallerLog("Error : " + text);
        // A timeout is reported without a pause, while the other failures hold the console until
        // the operator has seen them.
        if (!timedOut) WaitForEnter();
        return false;
    }
    // Outside the try block on purpose of the contract above: only transport errors become a false
    // answer.
    entries = ParseGitListing(response.Body, encoded);
    return true;
}

// `names` is emptied only after the listing has arrived, so a failure leaves the caller's list
// alone. The address is a plain joining of GitUrl and the folder name, which requires GitUrl to
// end with its slash.
bool TGitManager::ListReleaseNames(const std::string& version, std::vector<std::string>& names) {
    std::vector<TGitEntry> entries;
    if (!FetchListing(Context.GitUrl + version, entries)) return false;
    names.clear();
    for (const TGitEntry& entry : entries)
        if (StartsText("Release", entry.name)) names.push_back(entry.name);
    return true;
}

// Asks the host only while the list is empty, so a filled list is used as it stands and answers
// true without a request. A failed fetch leaves the list empty, and the next call tries again.
bool TGitManager::initversion() {
    return !Context.VersionList.empty() || createVersionArray();
}

bool TGitManager::initplugin() {
    return !Context.PluginList.empty() || createPluginArray();
}

// Clears the retry count only; no connection is opened or closed. FetchWithRetries also clears it
// when the first attempt at a file fails.
void TGitManager::initConnection() {
    httpretry = 0;
}

// The version folders at the repository's root. The version a release listing names is that command's own:
// the listing of its folder holds releases, no versions.
bool TGitManager::createVersionArray() {
    WriteInstallerLog("createVersionArray function started..");
    std::vector<TGitEntry> entries;
    std::vector<std::string> versions;
    // After a reported failure `entries` is empty, so the loop adds nothing and the previous
    // VersionList is replaced by an empty one. If the answer is no listing, the exception leaves
    // before that and the previous list stays.
    const bool listed = FetchListing(Context.GitUrl, entries);
    for (const TGitEntry& entry : entries)
        if (StartsText("Version ", entry.name)) versions.push_back(entry.name);
    // The host's order is kept unsorted. createPatchArray and listOfVersions both take the
    // versions behind the installed one in this list as the later ones.
    Context.VersionList = std::move(versions);
    WriteInstallerLog("Version array created.");
    WriteInstallerLog("createVersionArray function ends..");
    return listed;
}

// Each name at the repository's root is taken, whatever its type. As with the versions, a reported
// failure replaces the old list by an empty one.
bool TGitManager::createPluginArray() {
    WriteInstallerLog("createPluginArray function started..");
    std::vector<TGitEntry> entries;
    std::vector<std::string> plugins;
    const bool listed = FetchListing(Context.GitUrl, entries);
    for (const TGitEntry& entry : entries) plugins.push_back(entry.name);
    Context.PluginList = std::move(plugins);
    WriteInstallerLog("Plugin array created.");
    WriteInstallerLog("createPluginArray function ends..");
    return listed;
}

// Collects the releases of the installed version and of those behind it in VersionList. With
// "Version 11.2", "Version 11.3" and "Version 11.4" listed and 11.3 installed, the first is passed
// over and the releases of 11.3 and then 11.4 are gathered. An installed version that is not in
// the list gives an empty ReleaseList and still answers true.
bool TGitManager::createPatchArray() {
    WriteInstallerLog("createPatchArray function started..");
    bool listed = true;
    // An exception from an earlier run, such as one for an answer that is no listing, can have
    // left entries behind.
    patarray.clear();
    std::string cursor = Trim(Context.CurrentVersion);
    const std::vector<std::string> versions = Context.VersionList;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (!SameText(versions[i], cursor)) continue;
        // The cursor moves on before the releases are fetched, so a version whose listing fails
        // does not stop the walk at the next one. Behind the last version it becomes empty.
        cursor = i + 1 < versions.size() ? versions[i + 1] : std::string();
        const std::string& version = versions[i];
        std::vector<std::string> names;
        if (!ListReleaseNames(version, names)) {
            // The releases of the other versions are still gathered; the false answer tells the
            // caller that the list has a gap.
            listed = false;
            continue;
        }
        try {
            sortarray(names, names.size(), version);
        } catch (const Exception& e) {
            // extractprefix throws before sortarray has added anything to patarray, so this
            // version is left out whole while the entries of the earlier ones stay. The
            // half-filled number list is dropped.
            ptcArray.clear();
            PrintError(std::string("    -  Error in create release array : ") + e.what());
            WriteInstallerLog(std::string("Error in create release array : ") + e.what());
        }
    }
    // ReleaseList is replaced only here, in one step. An exception that leaves the loop keeps the
    // former list.
    Context.ReleaseList = patarray;
    patarray.clear();
    WriteInstallerLog("PatchArray created..");
    WriteInstallerLog("createPatchArray function ends..");
    return listed;
}

// Copy counts from 1, so position 8 is the first character after the seven letters of "Release":
// "Release12" gives 12. A name with nothing behind the word gives 0, and other text there makes
// StrToInt throw.
void TGitManager::extractprefix(const std::string& patchname) {
    const std::string number = Trim(Copy(patchname, 8, static_cast<int>(patchname.size())));
    ptcArray.push_back(number.empty() ? 0 : StrToInt(number));
}

// Orders by number, because text order would put "Release10" before "Release2". The numbers 10 and
// 2 are gathered, sorted to 2 and 10, and appended as "Version 11.3/Release2" and "Version
// 11.3/Release10". patarray is added to, not replaced, so successive calls build one list over
// several versions.
void TGitManager::sortarray(const std::vector<std::string>& Arr, std::size_t arrsize,
                            const std::string& version) {
    WriteInstallerLog("sortarray function started..");
    ptcArray.clear();
    // Every name is converted before the first entry is appended, which is what lets
    // createPatchArray drop a version whole when one name fails.
    for (std::size_t i = 0; i < arrsize && i < Arr.size(); ++i) extractprefix(Arr[i]);
    std::vector<std::int32_t> numbers = ptcArray;
    std::sort(numbers.begin(), numbers.end());
    for (std::int32_t n : numbers) {
        ptArray.push_back(n);
        // The entry is written anew from the number and not copied from Arr. Its form, version
        // folder, slash and release, is the one SplitReleaseEntry takes apart and findpatchindex
        // looks for.
        patarray.push_back(version + "/" + (n == 0 ? std::string("main") : "Release" + IntToStr(n)));
    }
    ptcArray.clear();
    WriteInstallerLog("sortarray function ends..");
}

void TGitManager::listOfVersions() {
    WriteInstallerLog("listOfVersions  function started..");
    WriteTextLine();
    WriteText("Currently installed : ");
    ::WriteColored(Context.CurrentVersion + "/" + Context.CurrentRelease, clValue);
    WriteInstallerLog("Your current applied Version is : " + Context.CurrentVersion);
    WriteTextLine();
    WriteTextLine();
    WriteTextLine("Available Version are");
    WriteTextLine("======================");
    WriteInstallerLog("listing available versions to install");
    // Signed, so that -1 can stand for an installed version that is not in the list.
    std::int64_t position = -1;
    for (std::size_t i = 0; i < Context.VersionList.size(); ++i) {
        if (SameText(Context.VersionList[i], Context.CurrentVersion)) {
            position = static_cast<std::int64_t>(i);
            break;
        }
    }
    // The first test matters for an empty list: there position is -1 and so is the size less one,
    // and the program would otherwise be called up to date.
    if (position >= 0 && position == static_cast<std::int64_t>(Context.VersionList.size()) - 1) {
        ::WriteColored("Your application version is Up to date", clValue);
        WriteTextLine();
        ::WriteColored("No versions ara available to install", clValue);
        WriteTextLine();
        WriteInstallerLog("Your application version is Up to date");
        WriteInstallerLog("No versions ara available to install");
    } else {
        // Starts behind the installed version: with three versions and the second installed,
        // position is 1 and only index 2 is shown. From -1 the start is 0, so an unknown installed
        // version gets the whole list.
        for (std::size_t i = static_cast<std::size_t>(position + 1); i < Context.VersionList.size(); ++i)
            WriteTextLine("  -" + Context.VersionList[i]);
    }
    WriteInstallerLog("listOfVersions  function ends..");
}

void TGitManager::listOfPatches(const std::string& version) {
    WriteInstallerLog("listOfPatches  function started..");
    try {
        const std::string current = Context.CurrentVersion + "/" + Context.CurrentRelease;
        WriteText("Currently installed : ");
        ::WriteColored(current, clValue);
        WriteInstallerLog("Your current applied patch is : " + current);
        WriteTextLine();
        WriteTextLine();
        WriteTextLine("Available Releases for " + version);
        WriteTextLine("=================================");
        patchstrlist = std::make_unique<TStringList>();
        for (std::size_t i = 0; i < Context.ReleaseList.size(); ++i)
            patchstrlist->Add(IntToStr(static_cast<int>(i + 1)) + "=" + Context.ReleaseList[i]);
        WriteInstallerLog("listing available releases to install");
        std::vector<std::string> items;
        for (const std::string& entry : Context.ReleaseList)
            if (entry.find(version) != std::string::npos) items.push_back(entry);
        // Only for the installed version are releases left out: those up to and including the
        // installed one. With Release1 to Release3 and Release2 installed, `from` becomes 2 and
        // Release3 is shown. If the installed release is not found, all stay. This relies on the
        // rising order in which sortarray made the entries.
        std::size_t from = 0;
        if (SameText(version, Context.CurrentVersion)) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (SameText(items[i], current)) {
                    from = i + 1;
                    break;
                }
            }
        }
        for (std::size_t i = from; i < items.size(); ++i) WriteTextLine("  -" + items[i]);
        patchstrlist.reset();
    } catch (const Exception& e) {
        patchstrlist.reset();
        PrintError(std::string("    - Error while listing plugins: ") + e.what());
        WriteInstallerLog(std::string("Error while listing plugins: ") + e.what());
        WaitForEnter();
    }
    WriteInstallerLog("listOfPatches  function ends..");
}

void TGitManager::listOfPlugins() {
    WriteInstallerLog("listOfPlugins function started..");
    try {
        WriteTextLine();
        WriteTextLine("Available plugins");
        WriteTextLine("==================");
        pluginstrlist = std::make_unique<TStringList>();
        for (std::size_t i = 0; i < Context.PluginList.size(); ++i) {
            // The number shown is the index plus one, and SelectPlugin turns it back by
            // subtracting one. PluginList must not be changed or reordered between showing it and
            // asking for the choice.
            const std::string number = IntToStr(static_cast<int>(i + 1));
            ::WriteColored(number + ". ", clError);
            WriteTextLine(Context.PluginList[i]);
            pluginstrlist->Add(number + "=" + Context.PluginList[i]);
        }
        WriteInstallerLog("PluginArray displayed..");
        pluginstrlist.reset();
    } catch (const Exception& e) {
        pluginstrlist.reset();
        PrintError(std::string("    - Error while listing plugins: ") + e.what());
        WriteInstallerLog(std::string("Error while listing plugins: ") + e.what());
        WaitForEnter();
    }
    WriteInstallerLog("listOfPlugins function ends..");
}

// `patch` is a whole entry such as "Version 11.3/Release5", compared without regard to case. The
// answer is an index from 0, or -1 when ReleaseList does not hold it.
std::int32_t TGitManager::findpatchindex(const std::string& patch) {
    WriteInstallerLog("findpatchindex function started..");
    std::int32_t found = -1;
    for (std::size_t i = 0; i < Context.ReleaseList.size(); ++i) {
        if (SameText(Context.ReleaseList[i], patch)) {
            found = static_cast<std::int32_t>(i);
            break;
        }
    }
    WriteInstallerLog("findpatchindex function ends..");
    return found;
}

std::int32_t TGitManager::findindex(const std::vector<std::string>& MyArray, const std::string& Mystring) {
    // An empty name and "patch0" mean that there is no position to find, and give -1 without a
    // search, whatever the list holds.
    if (Mystring.empty() || SameText(Mystring, "patch0")) return -1;
    for (std::size_t i = 0; i < MyArray.size(); ++i)
        if (SameText(MyArray[i], Mystring)) return static_cast<std::int32_t>(i);
    return -1;
}

namespace {

// The first run of decimal digits, leading zeros dropped ("0" for a run of zeros); empty when none.
bool FirstNumber(const std::string& text, std::string& digits) {
    // The number stays text, so a run of digits of any length is handled without overflow.
    // `digits` is left unchanged when the answer is false.
    std::size_t start = 0;
    while (start < text.size() && !(text[start] >= '0' && text[start] <= '9')) ++start;
    if (start == text.size()) return false;
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    while (start + 1 < end && text[start] == '0') ++start;
    // The last digit is spared when zeros are dropped: "Release007" gives "7" and "000" gives "0".
    digits = text.substr(start, end - start);
    return true;
}

// CompareText promises only the sign of its answer, while NaturalCompare gives exactly -1, 0 or 1.
int Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

}  // namespace

// Compares by the first number in each text and, where these are equal, by the whole texts without
// regard to case. "Version 11.3" and "Version 11.4" both have 11 first, so the text decides. A
// text without a number comes before one that has a number.
std::int32_t TGitManager::NaturalCompare(const std::string& Left, const std::string& Right) {
    std::string leftNumber, rightNumber;
    const bool hasL = FirstNumber(Left, leftNumber);
    const bool hasR = FirstNumber(Right, rightNumber);
    if (hasL && hasR) {
        // With leading zeros gone the longer number is the larger one: "9" comes before "10"
        // because 1 digit is fewer than 2. For equal lengths, text order is number order.
        if (leftNumber.size() != rightNumber.size()) return leftNumber.size() < rightNumber.size() ? -1 : 1;
        if (leftNumber != rightNumber) return leftNumber < rightNumber ? -1 : 1;
        return Sign(CompareText(Left, Right));
    }
    if (hasL) return 1;
    if (hasR) return -1;
    return Sign(CompareText(Left, Right));
}

void TGitManager::SortPatchArray(std::vector<std::string>& Arr) {
    auto version = [](const std::string& entry) { return entry.substr(0, entry.find('/')); };
    auto number = [](const std::string& entry) {
        const std::size_t slash = entry.rfind('/');
        return StrToIntDef(slash == std::string::npos ? entry : entry.substr(slash + 1), 0);
    };
    // The sort goes by version text and then by the number behind the last slash; a piece there
    // that is no plain number counts as 0. Entries that compare equal keep the order they came in,
    // because the sort is stable.
    std::stable_sort(Arr.begin(), Arr.end(), [&](const std::string& left, const std::string& right) {
        const std::string leftVersion = version(left), rightVersion = version(right);
        if (leftVersion != rightVersion) return leftVersion < rightVersion;
        return number(left) < number(right);
    });
}

// Asks until it gets a usable number and then a plain y or n. Exceptions from the steps below,
// such as the refusal of a plugin name, end here as a message and do not reach the caller.
void TGitManager::SelectPlugin(std::int32_t PluginCount) {
    try {
        WriteTextLine("Choose the plugin number you want to install..");
        int number = 0;
        for (;;) {
            // The number must lie within the count the caller gave and also within PluginList as
            // it is now; the second test keeps the index below in range even when the two differ.
            pluginName = ReadAnswer(Context, "the plugin installation");
            if (TryStrToInt(Trim(pluginName), number) && number >= 1 && number <= PluginCount &&
                static_cast<std::size_t>(number) <= Context.PluginList.size())
                break;
            WriteTextLine("Give Plugin number within range..");
        }
        const std::string plugin = Context.PluginList[static_cast<std::size_t>(number - 1)];
        WriteTextLine("Selected plugins for Installations:");
        WriteTextLine("=====================================");
        ::WriteColored("1. ", clError);
        WriteTextLine(plugin);
        ::WriteColored(
            "Note: If the selected plugin already exists, continuing will overwrite the existing plugin "
            "files.",
            clProgress);
        WriteTextLine();
        WriteText("Do you want to continue with this installation? ");
        ::WriteColored("[y/n]", clError);
        WriteTextLine();
        for (;;) {
            const std::string answer = LowerCase(Trim(ReadAnswer(Context, "the plugin installation")));
            if (answer == "y") {
                // The result is not looked at, since pullfromgit tells the user itself whether the
                // files arrived.
                pullfromgit(TInstallKind::Plugin, plugin);
                return;
            }
            if (answer == "n") {
                WriteTextLine("Installation aborted...");
                WriteInstallerLog("Plugin installation aborted...");
                // After a refusal the list is shown once more, but no new choice is asked for: the
                // method returns.
                listOfPlugins();
                return;
            }
            WriteTextLine("Give response in y or n only ");
        }
    } catch (const Exception& e) {
        PrintError(std::string("    - Error: ") + e.what());
        WriteInstallerLog(std::string("Error while executing selectePlugin : ") + e.what());
        WaitForEnter();
    }
}

// ----------------------------------------------------------------------------------------- downloads

void TGitManager::PrepareLocalFolder(const std::string& folder) {
    // Leaves an existing, empty folder or throws. Emptying it first keeps files of an earlier
    // download, which the host may no longer list, from mixing with the new ones.
    const std::string native = NativePath(folder);
    if (DirectoryExists(native) && !RemoveTree(native))
        throw EInOutError("Cannot empty the download folder " + native);
    if (!ForceDirectories(native)) {
        // The reason, from a second attempt that keeps the system's answer.
        std::error_code ec;
        std::filesystem::create_directories(native, ec);
        throw EInOutError("Cannot create the download folder " + native + ": " +
                          (ec ? ec.message() : std::string("it cannot be written")));
    }
}

// Reports the bad address itself, so a caller that gets false just returns. Nothing is requested
// and nothing on disk is changed before this has been asked.
bool TGitManager::RepositoryUrlUsable() const {
    if (IsRepositoryUrl(Context.GitUrl)) return true;
    const std::string text = "The repository URL \"" + Context.GitUrl +
                             "\" (gitpatchurl in appsetting.config) is not an http or https URL with a "
                             "host; nothing is requested.";
    ReportCommandError(Context, text);
    return false;
}

// Removes the folders whole and not just the file that failed, so that no later step finds half a
// release or plugin and takes it for a complete one.
void TGitManager::AbandonDownload(const std::vector<std::string>& folders, const std::string& what) {
    for (const std::string& folder : folders) RemoveTree(NativePath(folder));
    const std::string text = "    - " + what + " could not be pulled whole from GIT; nothing of it was kept.";
    PrintError(text);
    WriteInstallerLog(text);
}

// Sets the state that CreateFolderStructure reads while it calls itself: failed_, pulling_,
// basePath_ and cutSegments_ must all be in place before the walk starts. Download errors give a
// false answer; a name that is not valid or a folder that cannot be prepared throws.
bool TGitManager::pullfromgit(TInstallKind kind, const std::string& name) {
    WriteInstallerLog("pullfromgit function started..");
    // CreateFolderStructure returns at once while this is set, so a failure left from an earlier
    // pull would make the next one fetch nothing.
    failed_ = false;
    pulling_ = name;
    // Comes before PrepareLocalFolder, so a wrong address in the settings does not cost the files
    // of an earlier download.
    if (!RepositoryUrlUsable()) return false;
    if (kind == TInstallKind::Release) {
        const TReleaseParts parts = SplitReleaseEntry(name);
        WriteInstallerLog("Pulling for Patch");
        PrintReleasePullHeading(parts);
        const std::string local = LocalPath(Context.DownloadFolder, parts.version + "/" + parts.release);
        PrepareLocalFolder(local);
        basePath_ = parts.version + "/" + parts.release;
        // The host's paths begin at the repository's root. Cutting two segments takes the version
        // and the release off: "Version 11.3/Release5/ZantroWeb/a.xml" leaves "ZantroWeb/a.xml".
        cutSegments_ = 2;
        WriteInstallerLog("CreateFolderStructure function started..");
        CreateFolderStructure(Context.GitUrl + basePath_, "");
        if (failed_) {
            AbandonDownload({local}, parts.version + "/" + parts.release);
            return false;
        }
        WriteInstallerLog("CreateFolderStructure function ends..");
        WriteInstallerLog("All files pulled successfully from git");
        ::WriteColored("    - All ", clValue);
        WriteText(parts.release);
        ::WriteColored(" files pulled successfully.", clValue);
        WriteInstallerLog("All files pulled successfully from git for patch " + parts.release);
        WriteTextLine();
        WriteTextLine();
    } else {
        WriteInstallerLog("Pulling for Plugin");
        WriteTextLine();
        WriteTextLine("PLUGIN INSTALLATION PROCESS");
        WriteTextLine("=============================");
        WriteTextLine();
        // The name becomes a local folder that is emptied before the download, so a name holding a
        // path is refused first.
        if (!IsBareName(name)) throw Exception("'" + name + "' is not a valid plugin name");
        if (!ForceDirectories(NativePath(Context.DownloadFolder)))
            throw EInOutError("Cannot create the folder " + NativePath(Context.DownloadFolder));
        ::WriteColored("1. Pulling Plugin Files from GIT:", clHeading);
        WriteTextLine();
        WriteTextLine("  - " + name + " selected.");
        WriteTextLine("  - Pulling " + name + " files from GIT one by one:");
        const std::string local = LocalPath(Context.DownloadFolder, name);
        PrepareLocalFolder(local);
        basePath_ = name;
        // A plugin lies directly at the root, so only its own name is cut from the paths.
        cutSegments_ = 1;
        WriteInstallerLog("CreateFolderStructure function started..");
        CreateFolderStructure(Context.GitUrl + name, "");
        WriteInstallerLog("CreateFolderstructure function ends..");
        if (failed_) {
            AbandonDownload({local}, name);
        } else {
            ::WriteColored("    - All ", clValue);
            WriteText(name);
            ::WriteColored(" files pulled successfully.", clValue);
            WriteTextLine();
            WriteInstallerLog("files pulled successfully for " + name);
            WriteTextLine();
        }
    }
    WriteInstallerLog("pullfromgit function ends..");
    return !failed_;
}

// Pulls only the structure folders of a release. It empties and, after a failure, removes just
// those folders, so other files of the same release in the download folder stay. Like pullfromgit,
// it sets the shared state before the walk.
bool TGitManager::pullStructuresfromgit(const std::string& entry) {
    WriteInstallerLog("pullStructuresfromgit function started..");
    failed_ = false;
    pulling_ = entry;
    if (!RepositoryUrlUsable()) return false;
    const TReleaseParts parts = SplitReleaseEntry(entry);
    WriteInstallerLog("Pulling ZantroStructures for Patch");
    PrintReleasePullHeading(parts);
    basePath_ = parts.version + "/" + parts.release;
    cutSegments_ = 2;
    // Holds the folders prepared so far. When the second one fails, the first is removed with it,
    // so the structures are there whole or not at all.
    std::vector<std::string> folders;
    std::vector<std::string> subFolders{"ZantroWeb/ZantroStructures"};
    if (SameText(parts.version, "version 11.3")) subFolders.push_back("ZantroDeveloper/ZantroStructures");
    for (const std::string& sub : subFolders) {
        // The developer studio's structures come only with releases that change it.
        if (StartsText("ZantroDeveloper/", sub) && !ReleaseHasFolder(sub)) {
            WriteTextLine("    - " + sub + " is not part of " + parts.release + "; nothing to pull there.");
            WriteInstallerLog(sub + " not found in " + basePath_ + ", skipped");
            continue;
        }
        const std::string local = LocalPath(Context.DownloadFolder, basePath_ + "/" + sub);
        PrepareLocalFolder(local);
        folders.push_back(local);
        WriteInstallerLog("CreateFolderStructure function started..");
        // The address and the cut stay those of the release, and only the starting point moves
        // down to `sub`. The paths shown and stored are therefore the same as in a full pull.
        CreateFolderStructure(Context.GitUrl + basePath_, sub);
        if (failed_) break;
    }
    if (failed_) {
        AbandonDownload(folders, parts.version + "/" + parts.release);
        return false;
    }
    WriteInstallerLog("CreateFolderStructure function ends..");
    WriteInstallerLog("All files pulled successfully from git");
    ::WriteColored("    - All ", clValue);
    WriteText(parts.release);
    ::WriteColored(" files pulled successfully.", clValue);
    WriteInstallerLog("All files pulled successfully from git for patch " + parts.release);
    WriteTextLine();
    WriteTextLine();
    WriteInstallerLog("pullStructuresfromgit function ends..");
    return true;
}

// Looks for the folder's name in the listing of its parent: for "ZantroDeveloper/ZantroStructures"
// it lists "ZantroDeveloper" and seeks "ZantroStructures". basePath_ must be set beforehand. False
// lets the caller skip the folder, so it is given only when the folder is known to be absent.
bool TGitManager::ReleaseHasFolder(const std::string& sub) {
    const std::size_t cut = sub.rfind('/');
    const std::string parent = cut == std::string::npos ? std::string() : sub.substr(0, cut);
    const std::string name = cut == std::string::npos ? sub : sub.substr(cut + 1);
    const std::string url = Context.GitUrl + basePath_ + (parent.empty() ? std::string() : "/" + parent);
    THttpResponse response;
    try {
        response = NewListingClient()->Get(UrlEncode(url));
    } catch (const EHttpError& e) {
        // Only "not found" says the folder is absent; any other failure is left to the download to report.
        return e.StatusCode() != 404;
    }
    try {
        for (const TGitEntry& entry : ParseGitListing(response.Body, UrlEncode(url)))
            if (entry.type == "dir" && entry.name == name) return true;
    } catch (const Exception&) {
        // An answer that cannot be read does not prove absence. With true the download goes ahead,
        // and its own listing reports what is wrong.
        return true;
    }
    return false;
}

// The host's answer decides where files are written, so each entry is tested before a folder or
// file is made for it. The name and each segment of the path must be bare, and the path must lie
// below the folder that was listed.
void TGitManager::CheckEntry(const TGitEntry& entry, const std::string& listedPath) const {
    if (!IsBareName(entry.name))
        throw Exception("The Git host listed an entry named '" + entry.name + "' in " + listedPath +
                        ": a name may not hold a path; the download is refused");
    const std::vector<std::string> segments = SplitSegments(entry.path);
    for (const std::string& segment : segments) {
        if (!IsBareName(segment))
            throw Exception("The Git host listed the path '" + entry.path + "' in " + listedPath +
                            ": it leaves the download folder; the download is refused");
    }
    const std::vector<std::string> listed = SplitSegments(listedPath);
    // An entry needs more segments than the listed folder, so the folder itself is refused and the
    // walk can only go deeper. For "Version 11.3/Release5", the path "Version
    // 11.3/Release5/ZantroWeb" passes with three against two, while "Version 11.3/Release6/a.xml"
    // fails at the second segment.
    bool below = segments.size() > listed.size();
    // The length test above keeps segments[i] in range, and the loop ends at the first difference.
    for (std::size_t i = 0; below && i < listed.size(); ++i) below = SameText(segments[i], listed[i]);
    if (!below)
        throw Exception("The Git host listed the path '" + entry.path + "' in " + listedPath +
                        ": it lies outside that folder; the download is refused");
}

// Returns when the file is stored and otherwise throws the last error. Only TLS failures are
// repeated, up to kMaxTlsRetries times; a damaged file, a timeout that is no TLS failure or a full
// disk is not helped by asking again.
void TGitManager::FetchWithRetries(const TGitEntry& entry, const std::string& localFile) {
    try {
        DownloadFile(entry.download_url, localFile, entry.size, entry.sha);
        return;
    } catch (const Exception& e) {
        WriteTextLine(e.what());
        WriteInstallerLog(e.what());
        // Gives each file its full number of retries, whatever earlier files have used.
        httpretry = 0;
        // A bare throw keeps the exception's own type, from which CreateFolderStructure recognises
        // a timeout.
        if (!IsTlsFailure(e)) throw;
    }
    std::exception_ptr last;
    // The count was just set to 0, so the loop runs at least once, and it ends without a return
    // only after `last` has been set. The rethrow below never gets an empty pointer.
    while (httpretry < kMaxTlsRetries) {
        ++httpretry;
        WriteTextLine("Retrying..(" + IntToStr(httpretry) + ")");
        try {
            DownloadFile(entry.download_url, localFile, entry.size, entry.sha);
            return;
        } catch (const Exception& e) {
            last = std::current_exception();
            WriteTextLine(e.what());
            WriteInstallerLog(std::string("Error occured during createfolderstructure : ") + e.what());
            // A retry that fails for another reason ends the series, and that newer error is the
            // one passed on.
            if (!IsTlsFailure(e)) break;
        }
    }
    std::rethrow_exception(last);
}

// Fetches one folder and calls itself for each folder in it. GURL stays the same at every level,
// while Fpath is the path below it, empty at the top. Failures are not thrown to the caller: the
// level where one happens reports it and sets failed_, and the levels above stop at their next
// entry.
void TGitManager::CreateFolderStructure(const std::string& GURL, const std::string& Fpath) {
    if (failed_) return;
    const std::string url = GURL + "/" + Fpath;
    const std::string listedPath = Fpath.empty() ? basePath_ : basePath_ + "/" + Fpath;
    std::unique_ptr<THttpClient> client = NewListingClient();
    THttpResponse response;
    try {
        response = client->Get(UrlEncode(url));
    } catch (const EHttpError& e) {
        // Said only when the release or plugin folder itself cannot be listed, not for a folder
        // further down.
        if (Fpath.empty()) ::WriteColored("Git library not properly updated.please confirm once.", clError);
        failed_ = true;
        const std::string text = e.Kind() == THttpFailure::Timeout
                                     ? "Listing of " + listedPath + " timed out"
                                     : "Listing of " + listedPath + " failed: " + e.what();
        WriteTextLine();
        PrintError("    - Error: " + text);
        WriteInstallerLog("Error in Createfolderstrucure : " + text);
        return;
    }
    std::string fetching;  // the file being downloaded
    try {
        const std::vector<TGitEntry> entries = ParseGitListing(response.Body, UrlEncode(url));
        for (const TGitEntry& entry : entries) {
            // A call for a subfolder returns normally even when it failed, so this test is what
            // stops the remaining entries.
            if (failed_) break;
            fetching = entry.path;
            // Has to come before the path is used for a folder, a file or a further listing.
            CheckEntry(entry, listedPath);
            const std::vector<std::string> segments = SplitSegments(entry.path);
            const std::string below = JoinSegments(segments, static_cast<std::size_t>(cutSegments_), '/');
            if (entry.type == "dir") {
                const std::string folder = NativePath(LocalPath(Context.DownloadFolder, entry.path));
                if (!ForceDirectories(folder)) throw EInOutError("Cannot create the folder " + folder);
                // `below` is the next Fpath: "Version 11.3/Release5/ZantroWeb" with two segments
                // cut gives "ZantroWeb", which is listed under the same GURL. The folder was made
                // first, so it exists locally even if it turns out empty.
                CreateFolderStructure(GURL, below);
                continue;
            }
            const std::string localFile = NativePath(LocalPath(Context.DownloadFolder, entry.path));
            const std::string display = JoinSegments(segments, static_cast<std::size_t>(cutSegments_), '\\');
            WriteTextLine("    - Cloning " + entry.name + " from " + ShortenTextTo(display, 80));
            // Whatever is not a "dir" is treated as a file, so an entry of another kind without an
            // address ends the pull here instead of being left out unnoticed.
            if (entry.download_url.empty())
                throw Exception("The Git host gave no download address for " + entry.path);
            FetchWithRetries(entry, localFile);
            WriteText("    -");
            ::WriteColored(" " + entry.name, clValue);
            WriteTextLine(" cloned successfully.");
        }
    } catch (const Exception& e) {
        // One failed entry fails the whole pull. The callers read this flag after the walk and
        // then remove what was fetched.
        failed_ = true;
        const auto* http = dynamic_cast<const EHttpError*>(&e);
        if (http && http->Kind() == THttpFailure::Timeout) {
            // A trickling or silent host: bounded, and said in its own words.
            PrintError("    - Error: Download of " + fetching + " timed out; nothing of " + pulling_ +
                       " was kept");
            WriteInstallerLog(std::string("Error in Createfolderstrucure : ") + e.what());
            return;
        }
        PrintError(std::string("    - Error: ") + e.what());
        WriteInstallerLog(std::string("Error in Createfolderstrucure : ") + e.what());
        WaitForEnter();
    }
}

// Writes to a temporary name, checks length and content, and only then puts the file in place. On
// any failure the temporary file is deleted and the error is thrown on unchanged, so that
// FetchWithRetries can tell a TLS failure from others.
void TGitManager::DownloadFile(const std::string& URL, const std::string& FileName, std::int64_t expectedSize,
                               const std::string& expectedSha) {
    // Made at the first download and reused for the manager's later files. Limits or a CAFile
    // changed after that do not reach it.
    if (!downloadClient_) {
        downloadClient_ = std::make_unique<THttpClient>();
        THttpClient& c = *downloadClient_;
        c.FollowRedirects = true;
        c.MaxRedirects = 15;
        c.CAFile = CAFile;
        c.ConnectTimeoutMs = ConnectTimeoutMs;
        c.ReadTimeoutMs = ReadTimeoutMs;
        c.LowSpeedBytesPerSecond = LowSpeedBytesPerSecond;
        c.TotalTimeoutMs = TotalTimeoutMs;
        c.CacheControl = "no-cache";
        c.Accept = "*/*";
        c.UserAgent = "Zantro";
        c.AddHeader("Content-Type", "application/json");
    }
    const std::string target = NativePath(FileName);
    const std::string temp = target + kTempSuffix;
    try {
        // With the size known, the blob id is computed from the bytes as they are written.
        std::optional<GitBlobHasher> hasher;
        // The size belongs to the hashed header, so without it the id is computed afterwards from
        // the stored file. The hasher is made anew in each call, and a retry does not continue the
        // digest of a broken attempt.
        if (!expectedSha.empty() && expectedSize >= 0)
            hasher.emplace(static_cast<std::uint64_t>(expectedSize));
        downloadClient_->Download(URL, temp, [&hasher](const char* data, std::size_t size) {
            if (hasher) hasher->Update(data, size);
        });
        // Tested before the content, so a transfer that was cut short is called incomplete and not
        // damaged. A negative size means the length is not known.
        if (expectedSize >= 0 && FileSize(temp) != expectedSize)
            throw Exception("The file " + ExtractFileName(target) + " arrived incomplete: " +
                            IntToStr(FileSize(temp)) + " of " + IntToStr(expectedSize) + " bytes");
        // Without an id in the listing the content is not compared. The case of the digits does
        // not matter.
        if (!expectedSha.empty() &&
            !SameText(hasher ? hasher->HexDigest() : GitBlobSha(ReadFileBytes(temp)), expectedSha))
            throw Exception("The file " + ExtractFileName(target) +
                            " arrived damaged: its content does not match " + "the Git host's listing");
        // The former file goes only after the new one has passed its checks; a failed transfer
        // leaves it as it was.
        if (FileExists(target)) DeleteFile(target);
        if (!RenameFile(temp, target)) throw EInOutError("Cannot store the file " + target);
    } catch (const Exception&) {
        DeleteFile(temp);
        WriteInstallerLog("Error while downloading file from :" + URL);
        throw;
    }
}

// Fetches one file into memory with a single request, without the retries and content checks of
// DownloadFile. Response is assigned only after the request succeeded and keeps its former value
// when it throws.
void TGitManager::pullcompressfile(const std::string& FileName, std::string& Response) {
    if (RawFileUrl.empty()) throw Exception("No raw-file location is set for " + ExtractFileName(FileName));
    std::string name = FileName;
    // Either kind of slash ends the folder part, so only the last piece of a local path is asked
    // for. It is joined directly to RawFileUrl, which must therefore end with its own separator.
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (!IsBareName(name)) throw Exception("'" + FileName + "' does not name a file");
    THttpClient client;
    client.CAFile = CAFile;
    client.ConnectTimeoutMs = ConnectTimeoutMs;
    client.ReadTimeoutMs = ReadTimeoutMs;
    client.LowSpeedBytesPerSecond = LowSpeedBytesPerSecond;
    client.TotalTimeoutMs = TotalTimeoutMs;
    Response = client.Get(UrlEncode(RawFileUrl + name)).Body;
}

// Each call makes a manager of its own, so nothing but the lists in Context passes from one call
// to the next. The functions hold Context by reference and need it alive when they run.
void InstallGitManagerHooks(TInstallContext& Context) {
    Context.FetchPluginList = [&Context] { return TGitManager(Context).createPluginArray(); };
    Context.FetchVersionList = [&Context] { return TGitManager(Context).createVersionArray(); };
    Context.FetchReleaseList = [&Context] {
        TGitManager manager(Context);
        // The versions come first, because createPatchArray walks VersionList and would find no
        // releases without it.
        const bool versions = manager.initversion();
        // createPatchArray stands on the left so that it runs even when the versions could not be
        // fetched; ReleaseList is then emptied instead of keeping old entries.
        return manager.createPatchArray() && versions;
    };
}
