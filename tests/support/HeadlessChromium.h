#pragma once
// Headless Chromium (Debian's chromium) as the reader of HTML documents in tests: the document the
// browser parsed, after its scripts ran (--dump-dom with a virtual time budget), and a screenshot for a
// person's look. Each run uses a throwaway profile folder; as root the sandbox is turned off.
#include <string>

#include "tests/support/TestServers.h"

namespace testsupport {

// The chromium program found in PATH ("" when it is not installed).
std::string ChromiumProgram();

// The serialised DOM of the page at `htmlFile` once it has loaded and its scripts have run.
std::string ChromiumDumpDom(const std::string& htmlFile);

// A PNG of the page at `htmlFile`, `width` x `height` pixels.
void ChromiumScreenshot(const std::string& htmlFile, const std::string& pngFile, int width = 1400,
                        int height = 1800);

}  // namespace testsupport

// Fails the test under CI=true when chromium is missing, skips it elsewhere.
#define QO_REQUIRE_CHROMIUM()                                                           \
    do {                                                                                \
        if (::testsupport::ChromiumProgram().empty()) {                                 \
            if (::testsupport::RunningUnderCi()) FAIL() << "chromium is not installed"; \
            GTEST_SKIP() << "chromium is not installed (Debian package chromium)";      \
        }                                                                               \
    } while (0)
