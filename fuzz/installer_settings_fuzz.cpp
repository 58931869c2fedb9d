// The settings file reader: the input is "appsetting.config" in the working folder, read with the file's
// text rules and parsed as the settings document; every connection's members are read as text and the
// document is written back.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "platform/Json.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("qo-fuzz-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir.string() + "/";
    }();
    TInstallContext Context;
    Context.WorkingFolder = folder;
    {
        std::ofstream out(folder + "appsetting.config", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TConfig config(Context);
    const std::optional<TJSONValue> doc = TryParseJSON(config.readconfigfile());
    if (!doc) return 0;
    JSONToString(*doc);
    FindPath(*doc, {"activeapp"});
    const TJSONValue* apps = FindPair(*doc, "appsettings");
    if (!apps || !apps->is_object()) return 0;
    for (const auto& [name, conn] : apps->items()) {
        for (const char* member : {"projectname", "runwebcodepath", "currentversionname", "Access_Token"}) {
            if (const TJSONValue* v = FindPair(conn, member)) FolderValueToGlobal(JSONValueText(*v));
        }
    }
    return 0;
}
