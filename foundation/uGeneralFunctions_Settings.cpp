// Session object: the local and application settings documents, INI files, name=value list files and
// child nodes of XML elements.
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Text of a settings element: empty when it holds no text (or holds elements).
std::string SettingText(const TXMLNode& node) {
    if (!node || !node.IsTextElement()) return std::string();
    return node.Text();
}

struct IniLines {
    std::vector<std::string> lines;
    // Index of the section line, or -1.
    int Section(const std::string& name) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string t = Trim(lines[i]);
            if (t.size() >= 2 && t.front() == '[' && t.back() == ']' &&
                SameText(Trim(t.substr(1, t.size() - 2)), name))
                return static_cast<int>(i);
        }
        return -1;
    }
    // First line after the section that starts another section (or the end).
    size_t SectionEnd(int section) const {
        size_t i = static_cast<size_t>(section) + 1;
        while (i < lines.size()) {
            const std::string t = Trim(lines[i]);
            if (!t.empty() && t.front() == '[') break;
            ++i;
        }
        return i;
    }
    // Index of the key line within the section, or -1.
    int Key(int section, const std::string& key) const {
        const size_t end = SectionEnd(section);
        for (size_t i = static_cast<size_t>(section) + 1; i < end; ++i) {
            const size_t eq = lines[i].find('=');
            if (eq != std::string::npos && SameText(Trim(lines[i].substr(0, eq)), key))
                return static_cast<int>(i);
        }
        return -1;
    }
};

IniLines ReadIni(const std::string& path) {
    IniLines ini;
    if (!FileExists(path)) return ini;
    const std::string text = ReadTextFile(path);
    size_t from = 0;
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(from, nl - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ini.lines.push_back(line);
        from = nl + 1;
    }
    return ini;
}

}  // namespace

std::string TGeneralFunctions::GetRegistry(const std::string& RegistryString) const {
    if (!LocalProps) return std::string();
    return SettingText(LocalProps.FindNode(RegistryString));
}

void TGeneralFunctions::SetRegistry(const std::string& RegistryString, const std::string& KeyValue) {
    if (!LocalProps) throw Exception("The local settings document is not loaded");
    const std::string name = LowerCase(RegistryString);
    TXMLNode node = LocalProps.FindNode(name);
    if (!node) node = LocalProps.AddChild(name);
    node.SetText(KeyValue);
    QoProps.SaveToFile(StartPath + "qoprops.xml");
}

std::string TGeneralFunctions::GetGlobalProperty(const std::string& propname) const {
    if (!GlobalProps) return std::string();
    return SettingText(GlobalProps.FindNode(propname));
}

static std::string IniPath(const std::string& folder, const std::string& name) {
    const std::string dir = folder.empty() ? ExtractFilePath(ProgramFileName()) : folder;
    return IncludeTrailingPathDelimiter(dir) + name;
}

void TGeneralFunctions::IWrite(const std::string& ININame, const std::string& Context,
                               const std::string& RegistryString, const std::string& KeyValue) const {
    const std::string path = IniPath(IniFolder, ININame);
    IniLines ini = ReadIni(path);
    const std::string line = RegistryString + "=" + KeyValue;
    int section = ini.Section(Context);
    if (section < 0) {
        ini.lines.push_back("[" + Context + "]");
        ini.lines.push_back(line);
    } else {
        const int key = ini.Key(section, RegistryString);
        if (key >= 0) {
            ini.lines[static_cast<size_t>(key)] = line;
        } else {
            // After the last non-blank line of the section.
            size_t at = ini.SectionEnd(section);
            while (at > static_cast<size_t>(section) + 1 && Trim(ini.lines[at - 1]).empty()) --at;
            ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        }
    }
    std::string text;
    for (const std::string& l : ini.lines) text += l + "\r\n";
    WriteFileBytes(path, text);
}

std::string TGeneralFunctions::IRead(const std::string& ININame, const std::string& Context,
                                     const std::string& RegistryString) const {
    const IniLines ini = ReadIni(IniPath(IniFolder, ININame));
    const int section = ini.Section(Context);
    if (section < 0) return std::string();
    const int key = ini.Key(section, RegistryString);
    if (key < 0) return std::string();
    const std::string& l = ini.lines[static_cast<size_t>(key)];
    return Trim(l.substr(l.find('=') + 1));
}

std::string TGeneralFunctions::ReadListFile(const std::string& filename, const std::string& key) const {
    if (!FileExists(filename)) return std::string();
    TStringList list;
    list.LoadFromFile(filename);
    return list.Values(key);
}

TXMLNode TGeneralFunctions::writenode(TXMLNode pnode, const std::string& name,
                                      const std::string& value) const {
    TXMLNode child = pnode.FindNode(name);
    if (!child) child = pnode.AddChild(name);
    child.SetText(value);
    return child;
}

TXMLNode TGeneralFunctions::FindNode(const TXMLNode& n, const std::string& name) const {
    if (!n) return TXMLNode();
    const std::string wanted = LowerCase(name);
    for (const TXMLNode& child : n.ChildNodes())
        if (LowerCase(child.NodeName()) == wanted) return child;
    return TXMLNode();
}

TXMLNode TGeneralFunctions::SeekNode(const TXMLNode& N, const std::string& Name, const std::string& Attr,
                                     const std::string& Value) const {
    if (!N) return TXMLNode();
    for (const TXMLNode& child : N.ChildElements())
        if (child.HasAttribute(Attr) && child.NodeName() == Name && child.Attribute(Attr) == Value)
            return child;
    return TXMLNode();
}

TXMLNode TGeneralFunctions::SeekNode(const TXMLNode& N, const std::string& Name,
                                     const std::string& Value) const {
    if (!N) return TXMLNode();
    for (const TXMLNode& child : N.ChildElements()) {
        if (child.NodeName() != Name) continue;
        if (child.HasChildNodes() && !child.IsTextElement()) continue;
        if (SettingText(child) == Value) return child;
    }
    return TXMLNode();
}
