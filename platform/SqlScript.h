#pragma once
// SQL script files as releases and patches ship them: statements between "<<" and ">>" block lines.
#include <string>
#include <vector>

namespace platform {

// The statements of a script text, in order: the block statements when the text holds both "<<" and ">>",
// otherwise the whole text as one statement. Each statement's lines end with CR LF.
std::vector<std::string> SplitScriptStatements(const std::string& text);

}  // namespace platform
