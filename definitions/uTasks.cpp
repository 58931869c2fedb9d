#include "definitions/uTasks.h"

#include <utility>

#include "platform/Strings.h"

std::string TTasks::TStructShortCutKey(const std::string& task) {
    static const std::pair<const char*, const char*> keys[] = {
        {"preview", "W"}, {"print", "P"},   {"remove", "D"},       {"search", "F"},
        {"save", "S"},    {"new", "N"},     {"attach", "H"},       {"email", "E"},
        {"pdf", "R"},     {"save as", "A"}, {"view history", "Y"},
    };
    std::string t = platform::LowerCase(task);
    if (!t.empty() && t[0] == '_') t.erase(0, 1);
    for (const auto& [name, letter] : keys)
        if (t == name) return letter;
    return std::string();
}
