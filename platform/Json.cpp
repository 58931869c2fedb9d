#include "platform/Json.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Builds the document from parse events; a member whose name the object already holds is skipped with
// its whole value, so the first one is kept. Linear in the text (a callback parser would rescan each
// array after every object in it).
class FirstMemberWins : public nlohmann::json_sax<TJSONValue> {
public:
    TJSONValue Root;

    bool null() override { return Value(nullptr); }
    bool boolean(bool v) override { return Value(v); }
    bool number_integer(number_integer_t v) override { return Value(v); }
    bool number_unsigned(number_unsigned_t v) override { return Value(v); }
    bool number_float(number_float_t v, const string_t&) override { return Value(v); }
    bool string(string_t& v) override { return Value(std::move(v)); }
    bool binary(binary_t& v) override { return Value(TJSONValue::binary(v)); }
    bool start_object(std::size_t) override { return Open(TJSONValue::object()); }
    bool start_array(std::size_t) override { return Open(TJSONValue::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override {
        if (skip_ > 0) return true;
        Level& level = open_.back();
        if (!level.Names.insert(name).second) {
            skip_ = 1;  // the next value, and everything inside it, is dropped
            return true;
        }
        auto& members = *level.Node->get_ptr<TJSONValue::object_t*>();
        members.emplace_back(std::move(name), nullptr);  // new name: no search needed
        pending_ = &members.back().second;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        throw e;
    }

private:
    struct Level {
        TJSONValue* Node;
        std::unordered_set<std::string> Names;
    };
    std::vector<Level> open_;
    TJSONValue* pending_ = nullptr;  // the place of the value after a key
    std::size_t skip_ = 0;           // open levels of a value being dropped (1: the value is next)

    // Where a value goes: the root, the member after its key, or the end of the open array.
    TJSONValue* Place(TJSONValue value) {
        if (open_.empty()) {
            Root = std::move(value);
            return &Root;
        }
        TJSONValue* parent = open_.back().Node;
        if (parent->is_object()) {
            *pending_ = std::move(value);
            return pending_;
        }
        parent->push_back(std::move(value));
        return &parent->back();
    }
    bool Value(TJSONValue value) {
        if (skip_ == 1)
            skip_ = 0;
        else if (skip_ == 0)
            Place(std::move(value));
        return true;
    }
    bool Open(TJSONValue value) {
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        open_.push_back(Level{Place(std::move(value)), {}});
        return true;
    }
    bool Close() {
        if (skip_ > 0) {
            if (--skip_ == 1) skip_ = 0;
            return true;
        }
        open_.pop_back();
        return true;
    }
};

TJSONValue Parse(const std::string& input, bool raise) {
    const char* begin = input.data();
    std::size_t size = input.size();
    if (input.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        begin += 3;
        size -= 3;
    }
    try {
        FirstMemberWins builder;
        TJSONValue::sax_parse(begin, begin + size, &builder);
        return std::move(builder.Root);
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
