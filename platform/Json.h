#pragma once
// JSON over nlohmann::ordered_json: objects keep member order, since member order is visible output.
// Look-up finds the first member of a name; when parsed text repeats a member name, the first one is
// kept (texts that must repeat names are written by hand, not through a JSON object).
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace platform {

using TJSONValue = nlohmann::ordered_json;

class EJSONParseError : public Exception {
    using Exception::Exception;
};

// Parses UTF-8 text (a leading byte-order mark is skipped); throws EJSONParseError.
TJSONValue ParseJSON(const std::string& text);
// None when the text is not JSON.
std::optional<TJSONValue> TryParseJSON(const std::string& text);

// Compact text: no blanks, members in order, `"` `\` and control characters escaped (\b \t \n \f \r, the
// others as \u00xx), "/" and non-ASCII UTF-8 written as they are; invalid UTF-8 becomes U+FFFD.
std::string JSONToString(const TJSONValue& value);
// The same text in a buffer sized by a counting pass first, for values that hold large texts: grown by
// doubling, the text would need up to three times its size while it is written.
std::string JSONToSizedString(const TJSONValue& value);
// A text as a JSON string literal, quotes included.
std::string JSONQuote(const std::string& text);
// Appends the bytes of JSONQuote(text) to `out`.
void AppendJSONQuote(std::string& out, std::string_view text);
// Appends to `out` the string literal whose value is the compact text of `value`: the bytes of
// JSONQuote(JSONToString(value)), written without holding the inner text. `out` is grown once, with room
// for `reserveAfter` more bytes, so that a large value is written in one pass over its final buffer.
void AppendJSONTextAsString(std::string& out, const TJSONValue& value, std::size_t reserveAfter = 0);
// A pair as the JSON text of one member: "name":value.
std::string JSONPairToString(const std::string& name, const TJSONValue& value);

// The value read as text: a string without quotes, a number in its written form, "true"/"false", ""
// for null, arrays and objects as their compact JSON text.
std::string JSONValueText(const TJSONValue& value);

// The value of the member of that exact name, or nullptr (also when object is not an object).
const TJSONValue* FindPair(const TJSONValue& object, const std::string& name);
TJSONValue* FindPair(TJSONValue& object, const std::string& name);
// Walks down nested objects by member names (first member of each name); nullptr when a name is missing
// or a value on the way is not an object. No names gives root itself.
const TJSONValue* FindPath(const TJSONValue& root, std::initializer_list<std::string> names);
// Appends the member; a member of that name already there is removed first, so it moves to the end.
// A null value turns into an empty object first.
void AddPair(TJSONValue& object, const std::string& name, TJSONValue value);
// Removes the member; false when there is none.
bool RemovePair(TJSONValue& object, const std::string& name);

}  // namespace platform
