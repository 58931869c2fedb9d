#include "platform/SqlScript.h"

#include "platform/StringList.h"
#include "platform/Strings.h"

namespace platform {

std::vector<std::string> SplitScriptStatements(const std::string& text) {
    TStringList lines;
    lines.SetText(text);
    std::vector<std::string> out;
    if (text.find("<<") == std::string::npos || text.find(">>") == std::string::npos) {
        out.push_back(lines.Text());
        return out;
    }
    // The buffer is emptied only by a start line: an end line runs what has gathered since the last start.
    TStringList buffer;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        const std::string trimmed = Trim(line);
        if (trimmed == "<<")
            buffer.Clear();
        else if (trimmed == ">>")
            out.push_back(buffer.Text());
        else
            buffer.Add(line);
    }
    return out;
}

}  // namespace platform
