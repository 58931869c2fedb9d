// The source tree's location, fixed when the test support library is built.
#include "tests/support/SourceTree.h"

namespace testsupport {

std::string SourcePath(const std::string& relative) {
    return std::string(QO_SOURCE_DIR) + "/" + relative;
}

}  // namespace testsupport
