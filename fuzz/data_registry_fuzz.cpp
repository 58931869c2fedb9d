// The connection registry reader: the input is the registry file "qoapps.xml"; every connection element
// of it is read into a connection record.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/uConnect.h"
#include "platform/Exception.h"

namespace {

std::string Folder() {
    // The static initialiser runs once per process, so every input reuses one folder, and the
    // process id in its name keeps fuzzers running side by side off each other's file.
    static const std::string folder = [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("qo-fuzz-registry-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = Folder();
    {
        // The inner block closes the stream, so the bytes are flushed before the registry is built
        // on the folder.
        std::ofstream out(folder + "/qoapps.xml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A platform::Exception ends this input quietly; an exception of another type leaves the
    // target and stops the run.
    try {
        TPConnect registry(folder);
        const platform::TXMLNode root = registry.xml.DocumentElement();
        if (!root) return 0;
        for (const platform::TXMLNode& element : root.ChildElements()) {
            registry.AddConnection(element.NodeName());
            // The repeat covers adding a name that was just added.
            registry.AddConnection(element.NodeName());
            registry.RemoveConnection(element.NodeName());
        }
        registry.AddConnection("absent");
    } catch (const platform::Exception&) {
    }
    return 0;
}
