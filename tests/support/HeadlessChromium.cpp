// Runs headless Chromium over a local file.
#include "tests/support/HeadlessChromium.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/Process.h"
#include "tests/foundation/TempFolder.h"

namespace testsupport {

// Walks PATH in order and returns the first executable match, so an earlier folder wins even if it
// only has the second name.
std::string ChromiumProgram() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The comparison includes the end so that an empty last entry counts: for "/bin:" the second
    // round starts at 5, the length, and yields an empty entry, which stands for the current
    // folder.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::filesystem::path p = std::filesystem::path(dir.empty() ? "." : dir) / name;
            if (::access(p.c_str(), X_OK) == 0) return p.string();
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

namespace {

platform::TProcessResult RunChromium(std::vector<std::string> args) {
    const std::string program = ChromiumProgram();
    if (program.empty()) throw std::runtime_error("chromium is not installed");
    // Declared before the run so that the profile folder outlasts the browser.
    TempFolder profile;
    std::vector<std::string> all{"--headless",     "--disable-gpu",
                                 "--no-first-run", "--disable-extensions",
                                 "--log-level=3",  "--user-data-dir=" + profile.path().string()};
    if (::geteuid() == 0) all.push_back("--no-sandbox");
    all.insert(all.end(), args.begin(), args.end());
    platform::TProcessOptions o;
    o.CaptureOutput = true;
    // Keeps the browser's messages out of Output, which ChromiumDumpDom returns as the document.
    o.MergeErrors = false;
    o.TimeoutSeconds = 120;
    platform::TProcessResult r = platform::RunAndWait(program, all, o);
    // A timeout counts as a failure too, so callers get a result only from a run that ended with
    // exit code 0.
    if (r.TimedOut || r.ExitCode != 0)
        throw std::runtime_error("chromium failed (exit " + std::to_string(r.ExitCode) + ")");
    return r;
}

std::string FileUrl(const std::string& file) {
    return "file://" + std::filesystem::absolute(file).string();
}

}  // namespace

std::string ChromiumDumpDom(const std::string& htmlFile) {
    // The budget is 5000 milliseconds of virtual time: the page's timers are run forward without
    // waiting that long in real time.
    return RunChromium({"--virtual-time-budget=5000", "--dump-dom", FileUrl(htmlFile)}).Output;
}

void ChromiumScreenshot(const std::string& htmlFile, const std::string& pngFile, int width, int height) {
    // The picture's path is made absolute so that it does not depend on the folder the browser
    // works in.
    RunChromium({"--virtual-time-budget=5000", "--hide-scrollbars",
                 "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                 "--screenshot=" + std::filesystem::absolute(pngFile).string(), FileUrl(htmlFile)});
}

}  // namespace testsupport
