// The source tree's location, fixed when the test support library is built.
#include "tests/support/SourceTree.h"

namespace testsupport {

std::string SourcePath(const std::string& relative) {
    // Appended to a named string: g++ 12 reports a false -Warray-bounds on a chain of concatenated
    // temporaries.
    std::string path = QO_SOURCE_DIR;
    path += '/';
    path += relative;
    return path;
}

}  // namespace testsupport
