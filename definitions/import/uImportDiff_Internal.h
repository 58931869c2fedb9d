#pragma once
// Helpers shared by the sources of the import engine.
#include <functional>
#include <string>

class TDBManager;

namespace importdiff {

// Runs `work` as one unit on the session: inside a savepoint of the caller's open transaction, else in a
// transaction of its own. A failure undoes the unit's statements and is raised again.
void RunAtomically(TDBManager& dbm, const std::function<void()>& work);

// The bytes of a file for a reader that takes a path: the file itself, or, when its "c__" original lies
// beside it, that original decompressed into a private folder under the same name (removed afterwards).
class PlainContent {
public:
    explicit PlainContent(const std::string& file);
    ~PlainContent();
    PlainContent(const PlainContent&) = delete;
    PlainContent& operator=(const PlainContent&) = delete;
    // The path to read, in the file system's own form.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string folder_;
};

}  // namespace importdiff
