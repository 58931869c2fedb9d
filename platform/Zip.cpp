/*
 * Packs files or memory buffers into a zip archive on disk, and unpacks an archive held in memory,
 * with libzip. Each function owns one archive handle, which it gives back before returning or
 * throwing; failures of libzip are thrown as EInOutError. When writing, adding an entry only
 * registers its source, and the data is read and packed in zip_close, so files and buffers must
 * stay unchanged until then.
 */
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
        // Checked here so that the message names the missing file; a failure met in zip_close
        // names only the archive.
        if (!FileExists(file)) {
            zip_discard(za);
            throw EInOutError("Cannot open file \"" + path + "\".");
        }
        zip_source_t* src = zip_source_file(za, file.c_str(), 0, -1);
        // A name that occurs twice replaces the earlier entry instead of failing. The archive
        // takes over the source only when the add succeeds, so a failed add has to free it.
        if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (src) zip_source_free(src);
            zip_discard(za);
            throw EInOutError("Cannot add \"" + path + "\" to the archive \"" + archive + "\".");
        }
    }
    // A failed zip_close leaves the handle open, hence the discard.
    if (zip_close(za) != 0) {
        zip_discard(za);
        throw EInOutError("Cannot write the archive \"" + archive + "\".");
    }
}

}  // namespace platform

namespace platform {

std::vector<std::pair<std::string, std::string>> ReadZipEntries(const std::string& bytes, size_t maxBytes) {
    zip_error_t err;
    zip_error_init(&err);
    // The 0 means that libzip neither copies nor frees the buffer: bytes must outlive the handle.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) {
        zip_error_fini(&err);
        throw EInOutError("Cannot read the archive.");
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) {
        // A failed open leaves the source with the caller; after a successful one it belongs to
        // the archive.
        zip_source_free(src);
        // Copied before zip_error_fini, which releases the text.
        const std::string reason = zip_error_strerror(&err);
        zip_error_fini(&err);
        throw EInOutError("The file is not a zip archive (" + reason + ").");
    }
    zip_error_fini(&err);
    std::vector<std::pair<std::string, std::string>> entries;
    size_t total = 0;
    auto fail = [&](const std::string& message) {
        zip_discard(za);
        throw EInOutError(message);
    };
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            fail("Cannot read entry " + std::to_string(i) + " of the archive.");
        std::string name = st.name;
        if (!name.empty() && name.back() == '/') continue;
        // total never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 100 and 70
        // used, an entry declaring 31 is refused before it is unpacked.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > maxBytes - total)
            fail("The archive entry \"" + name + "\" is too large.");
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!f) fail("Cannot open the archive entry \"" + name + "\".");
        std::string data;
        char buf[65536];
        zip_int64_t got;
        while ((got = zip_fread(f, buf, sizeof buf)) > 0) {
            // The declared size may be absent or wrong, so the bytes really unpacked are counted
            // too, before they are appended.
            if (static_cast<size_t>(got) > maxBytes - total - data.size()) {
                zip_fclose(f);
                fail("The archive entry \"" + name + "\" is too large.");
            }
            data.append(buf, static_cast<size_t>(got));
        }
        zip_fclose(f);
        if (got < 0) fail("Cannot read the archive entry \"" + name + "\".");
        total += data.size();
        entries.emplace_back(std::move(name), std::move(data));
    }
    zip_discard(za);
    return entries;
}

void WriteZipEntries(const std::string& archive,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string target = NativePath(archive);
    int error = 0;
    zip_t* za = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) throw EInOutError("Cannot create the archive \"" + archive + "\".");
    for (const auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
        if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (src) zip_source_free(src);
            zip_discard(za);
            throw EInOutError("Cannot add \"" + name + "\" to the archive \"" + archive + "\".");
        }
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        throw EInOutError("Cannot write the archive \"" + archive + "\".");
    }
}

}  // namespace platform
