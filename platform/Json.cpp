#include "platform/Json.h"

#include <set>
#include <vector>

namespace platform {

namespace {

TJSONValue Parse(const std::string& input, bool raise) {
    const char* begin = input.data();
    std::size_t size = input.size();
    if (input.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        begin += 3;
        size -= 3;
    }
    // Keys seen per open object, by depth, so that a repeated member name keeps its first value. (The
    // end of a discarded object is not reported, so a set is reset when the next object at its depth opens.)
    std::vector<std::set<std::string>> keys;
    auto keepFirst = [&keys](int depth, nlohmann::json::parse_event_t event, TJSONValue& parsed) {
        using event_t = nlohmann::json::parse_event_t;
        const auto level = static_cast<std::size_t>(depth);
        if (event == event_t::object_start) {
            keys.resize(level + 1);
            keys[level].clear();
        } else if (event == event_t::key && level >= 1 && level <= keys.size()) {
            return keys[level - 1].insert(parsed.get<std::string>()).second;
        }
        return true;
    };
    try {
        return TJSONValue::parse(begin, begin + size, keepFirst, true);
    } catch (const nlohmann::json::exception& e) {
        if (!raise) return TJSONValue(nlohmann::json::value_t::discarded);
        throw EJSONParseError(e.what());
    }
}

}  // namespace

TJSONValue ParseJSON(const std::string& text) {
    return Parse(text, true);
}

std::optional<TJSONValue> TryParseJSON(const std::string& text) {
    TJSONValue value = Parse(text, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string JSONToString(const TJSONValue& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JSONQuote(const std::string& text) {
    return JSONToString(TJSONValue(text));
}

std::string JSONPairToString(const std::string& name, const TJSONValue& value) {
    return JSONQuote(name) + ":" + JSONToString(value);
}

std::string JSONValueText(const TJSONValue& value) {
    if (value.is_string()) return value.get_ref<const std::string&>();
    if (value.is_null() || value.is_discarded()) return std::string();
    return JSONToString(value);
}

const TJSONValue* FindPair(const TJSONValue& object, const std::string& name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

TJSONValue* FindPair(TJSONValue& object, const std::string& name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

const TJSONValue* FindPath(const TJSONValue& root, std::initializer_list<std::string> names) {
    const TJSONValue* current = &root;
    for (const std::string& name : names) {
        current = FindPair(*current, name);
        if (current == nullptr) return nullptr;
    }
    return current;
}

void AddPair(TJSONValue& object, const std::string& name, TJSONValue value) {
    if (object.is_null()) object = TJSONValue::object();
    if (!object.is_object()) throw EJSONParseError("AddPair: the value is not a JSON object");
    object.erase(name);
    object[name] = std::move(value);
}

bool RemovePair(TJSONValue& object, const std::string& name) {
    if (!object.is_object()) return false;
    return object.erase(name) > 0;
}

}  // namespace platform
