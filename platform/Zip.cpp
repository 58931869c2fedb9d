#include "platform/Zip.h"

#include <zip.h>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform {

void WriteZipArchive(const std::string& archive,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string target = NativePath(archive);
    int error = 0;
    zip_t* za = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) throw EInOutError("Cannot create the archive \"" + archive + "\".");
    for (const auto& [name, path] : entries) {
        const std::string file = NativePath(path);
        if (!FileExists(file)) {
            zip_discard(za);
            throw EInOutError("Cannot open file \"" + path + "\".");
        }
        zip_source_t* src = zip_source_file(za, file.c_str(), 0, -1);
        if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (src) zip_source_free(src);
            zip_discard(za);
            throw EInOutError("Cannot add \"" + path + "\" to the archive \"" + archive + "\".");
        }
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        throw EInOutError("Cannot write the archive \"" + archive + "\".");
    }
}

}  // namespace platform
