#include "platform/Json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/ByteWord.h"
#include "platform/CodePage.h"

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

namespace {

// The length of the run of bytes at `s` that a JSON string holds as they are: up to the first `"`, `\`
// or control character. Eight bytes are checked at once.
std::size_t PlainRun(const char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s + i, 8);
        if (BytesBelow(x, 0x20) | BytesEqual(x, '"') | BytesEqual(x, '\\')) break;
    }
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\') break;
    }
    return i;
}

// A buffer for one escape: the longest ("\u001f") takes six bytes and its terminator. It holds eight, since
// literal text scans the escapes again (PlainRun), and g++ 12 cannot see that a run shorter than eight bytes
// is never read eight at once: with seven it reports a false -Warray-bounds there.
using EscapeBuffer = char[8];

// The escape a JSON string writes for a quote, a backslash or a control character, in `buffer`; its length.
std::size_t EscapeOf(unsigned char c, EscapeBuffer& buffer) {
    buffer[0] = '\\';
    switch (c) {
        case '"':
        case '\\':
            buffer[1] = static_cast<char>(c);
            return 2;
        case '\b':
            buffer[1] = 'b';
            return 2;
        case '\t':
            buffer[1] = 't';
            return 2;
        case '\n':
            buffer[1] = 'n';
            return 2;
        case '\f':
            buffer[1] = 'f';
            return 2;
        case '\r':
            buffer[1] = 'r';
            return 2;
        default:
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            return 6;
    }
}

// Takes the compact text of a value as the serializer writes it, as it is or (`literal`) escaped as the
// characters of a string literal, as the serializer does for a string value: the text is valid UTF-8 (the
// serializer replaces invalid bytes), so only `"`, `\` and control characters change. Without `out` it
// only counts.
class CompactTextWriter : public nlohmann::detail::output_adapter_protocol<char> {
public:
    CompactTextWriter(std::string* out, bool literal) : out_(out), literal_(literal) {}
    void write_character(char c) override {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!literal_ || (u >= 0x20 && c != '"' && c != '\\')) {
            Plain(&c, 1);
            return;
        }
        EscapeBuffer escape;
        Plain(escape, EscapeOf(u, escape));
    }
    void write_characters(const char* s, std::size_t length) override {
        if (!literal_) {
            Plain(s, length);
            return;
        }
        for (std::size_t i = 0; i < length;) {
            const std::size_t run = PlainRun(s + i, length - i);
            Plain(s + i, run);
            i += run;
            if (i == length) break;
            EscapeBuffer escape;
            Plain(escape, EscapeOf(static_cast<unsigned char>(s[i++]), escape));
        }
    }
    std::size_t Count() const { return count_; }

private:
    void Plain(const char* s, std::size_t n) {
        count_ += n;
        if (out_) out_->append(s, n);
    }
    std::string* out_;
    bool literal_;
    std::size_t count_ = 0;
};

// Writes the compact text of values through a CompactTextWriter, byte for byte as the serializer writes
// it: objects, arrays and strings of valid UTF-8 here, a string copied in runs between the bytes that need
// an escape (the serializer steps through every byte); numbers, Booleans, null and strings that are not
// valid UTF-8 (whose broken sequences it replaces) through the serializer.
class CompactValueWriter {
public:
    CompactValueWriter(std::string* out, bool literal)
        : sink_(std::make_shared<CompactTextWriter>(out, literal)),
          serializer_(sink_, ' ', nlohmann::json::error_handler_t::replace) {}

    void Value(const TJSONValue& value) {
        if (value.is_object()) {
            sink_->write_character('{');
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) sink_->write_character(',');
                first = false;
                if (!String(it.key())) {
                    serializer_.dump(TJSONValue(it.key()), false, false, 0);
                }
                sink_->write_character(':');
                Value(it.value());
            }
            sink_->write_character('}');
        } else if (value.is_array()) {
            sink_->write_character('[');
            bool first = true;
            for (const TJSONValue& item : value) {
                if (!first) sink_->write_character(',');
                first = false;
                Value(item);
            }
            sink_->write_character(']');
        } else if (!value.is_string() || !String(value.get_ref<const std::string&>())) {
            serializer_.dump(value, false, false, 0);
        }
    }
    std::size_t Count() const { return sink_->Count(); }

private:
    std::shared_ptr<CompactTextWriter> sink_;
    nlohmann::detail::serializer<TJSONValue> serializer_;

    // A string of valid UTF-8 with its quotes; false (nothing written) for any other.
    bool String(const std::string& text) {
        if (!IsValidUtf8(text)) return false;
        sink_->write_character('"');
        const char* s = text.data();
        const std::size_t n = text.size();
        for (std::size_t i = 0; i < n;) {
            const std::size_t run = PlainRun(s + i, n - i);
            sink_->write_characters(s + i, run);
            i += run;
            if (i == n) break;
            EscapeBuffer escape;
            sink_->write_characters(escape, EscapeOf(static_cast<unsigned char>(s[i++]), escape));
        }
        sink_->write_character('"');
        return true;
    }
};

// Appends the compact text of `value` to `out`, as it is or as literal characters, after growing `out`
// once to the size a counting pass gives (with room for `extra` more bytes).
void AppendCompactSized(std::string& out, const TJSONValue& value, bool literal, std::size_t extra) {
    CompactValueWriter counter(nullptr, literal);
    counter.Value(value);
    out.reserve(out.size() + counter.Count() + extra);
    CompactValueWriter(&out, literal).Value(value);
}

}  // namespace

std::string JSONToSizedString(const TJSONValue& value) {
    std::string out;
    AppendCompactSized(out, value, false, 0);
    return out;
}

void AppendJSONTextAsString(std::string& out, const TJSONValue& value, std::size_t reserveAfter) {
    out += '"';
    AppendCompactSized(out, value, true, 1 + reserveAfter);
    out += '"';
}

void AppendJSONQuote(std::string& out, std::string_view text) {
    // Printable ASCII without quote or backslash is written as it is (what the writer below gives it).
    const auto plain = [](char letter) {
        return letter >= 0x20 && letter < 0x7F && letter != '"' && letter != '\\';
    };
    if (std::all_of(text.begin(), text.end(), plain)) {
        out += '"';
        out.append(text);
        out += '"';
        return;
    }
    // Valid UTF-8 is escaped here as the serializer escapes it; other text goes through the serializer,
    // which also replaces the broken sequences.
    if (!IsValidUtf8(text)) {
        out += JSONQuote(std::string(text));
        return;
    }
    out += '"';
    CompactTextWriter(&out, true).write_characters(text.data(), text.size());
    out += '"';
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
