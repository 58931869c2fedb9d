#pragma once
// Files of the source tree that tests read (fixtures, golden files).
#include <string>

namespace testsupport {

// The path of `relative` (for example "tests/fixtures/iviews/x.htm") in the source tree.
std::string SourcePath(const std::string& relative);

}  // namespace testsupport
