#pragma once
// A fresh folder of its own under the system's temporary folder, for one piece of work (a conversion,
// say), removed with everything in it when the object ends.
#include <string>

namespace platform {

class TTempFolder {
public:
    // Fails with EInOutError when no folder can be made.
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    // The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace platform
