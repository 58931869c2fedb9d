// Promotion of a release between two folders of the release repository: every file below the source
// folder is read through the Git host's contents endpoint and written to the same relative place below
// the destination folder. Nothing is downloaded to disk.
#include "installer/uPatchInstallation.h"

#include <memory>
#include <string>
#include <vector>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uGitManager.h"
#include "platform/Exception.h"
#include "platform/Http.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

std::string WithoutLineFeeds(const std::string& text) {
    return StringReplace(text, "\n", "", rfReplaceAll);
}

std::unique_ptr<THttpClient> NewPromotionClient(TInstallContext& Context) {
    auto client = std::make_unique<THttpClient>();
    client->FollowRedirects = true;
    client->CAFile = TGitManager::DefaultCAFile;
    client->ConnectTimeoutMs = TGitManager::DefaultConnectTimeoutMs;
    client->ReadTimeoutMs = TGitManager::DefaultReadTimeoutMs;
    client->ContentType = "application/json";
    client->Charset = "utf-8";
    client->SetBearerToken(Context.AccessToken);
    return client;
}

const TJSONValue* StringMember(const TJSONValue& object, const char* name) {
    const TJSONValue* value = FindPair(object, name);
    return value != nullptr && value->is_string() ? value : nullptr;
}

// One folder level of the copy. `relative` is the folder's path below the destination folder given to
// pushfoldertoOr ("" at the top), used to name files that could not be written.
void PushFolder(TInstallContext& Context, const std::string& sourceUrl, const std::string& destinationUrl,
                const std::string& relative, std::vector<std::string>& failures) {
    WriteInstallerLog("pushfoldertoOr function started..");
    std::unique_ptr<THttpClient> client = NewPromotionClient(Context);

    const TJSONValue listing = ParseJSON(client->Get(sourceUrl).BodyAsUtf8());
    if (!listing.is_array())
        throw Exception("The Git host's answer for " + sourceUrl + " is not a folder listing");

    for (const TJSONValue& entry : listing) {
        if (!entry.is_object()) continue;
        const TJSONValue* typeValue = StringMember(entry, "type");
        const TJSONValue* nameValue = StringMember(entry, "name");
        const std::string type = typeValue ? typeValue->get<std::string>() : std::string();
        const std::string name = nameValue ? nameValue->get<std::string>() : std::string();
        if (type != "dir" && type != "file") continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        if (!IsBareName(name)) {
            // A name that would lead elsewhere in the repository is never written.
            WriteInstallerLog("Error while pushing " + name +
                              ": the name is not a plain file or folder name");
            failures.push_back(path);
            continue;
        }
        const std::string sourceChild = sourceUrl + "/" + UrlPathSegment(name);
        const std::string destinationChild = destinationUrl + "/" + UrlPathSegment(name);
        if (type == "dir") {
            PushFolder(Context, sourceChild, destinationChild, path, failures);
            continue;
        }

        // A source file that cannot be read ends the whole promotion.
        const TJSONValue source = ParseJSON(client->Get(sourceChild).BodyAsUtf8());
        const TJSONValue* contentValue = StringMember(source, "content");
        if (contentValue == nullptr) throw Exception("The Git host gave no content for " + path);
        const TJSONValue* shaValue = StringMember(source, "sha");
        std::string sha = WithoutLineFeeds(shaValue ? shaValue->get<std::string>() : std::string());

        TJSONValue body = TJSONValue::object();
        body["message"] = "Moving file";
        body["content"] = WithoutLineFeeds(contentValue->get<std::string>());
        try {
            try {
                const TJSONValue existing = ParseJSON(client->Get(destinationChild).BodyAsUtf8());
                if (const TJSONValue* current = StringMember(existing, "sha"))
                    sha = WithoutLineFeeds(current->get<std::string>());
            } catch (const EHttpError& e) {
                // The file does not exist in the destination yet: the source's hash stays.
                if (e.Kind() != THttpFailure::Status) throw;
            }
            body["sha"] = sha;
            // The file's content stays out of the run log.
            TJSONValue logged = body;
            logged.erase("content");
            WriteInstallerLog("Json payload for " + name + " " + JSONToString(logged));
            client->Put(destinationChild, JSONToString(body));
        } catch (const std::exception& e) {
            WriteInstallerLog("Error while pushing " + name + ": " + e.what());
            failures.push_back(path);
        }
    }
    WriteInstallerLog("pushfoldertoOr function ends..");
}

}  // namespace

std::string UrlPathSegment(const std::string& segment) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : segment) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

void TPatchInstallation::pushfoldertoOr(const std::string& sorceurl, const std::string& destinationurl) {
    FailedWrites.clear();
    PushFolder(Context, UrlEncode(sorceurl), UrlEncode(destinationurl), "", FailedWrites);
}
