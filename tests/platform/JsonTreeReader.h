#pragma once
// Reading JSON text back into a TJSONTree through the parser's event interface, so that repeated member
// names and their order survive (a JSON object keeps one member per name). Every scalar must be a
// string: the documents written with TJSONTree hold nothing else.
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/JsonTree.h"

namespace jsontree {

class TreeReader : public nlohmann::json_sax<nlohmann::json> {
public:
    std::unique_ptr<platform::TJSONTree> Root;

    bool null() override { return Fail("null"); }
    bool boolean(bool) override { return Fail("a boolean"); }
    bool number_integer(number_integer_t) override { return Fail("a number"); }
    bool number_unsigned(number_unsigned_t) override { return Fail("a number"); }
    bool number_float(number_float_t, const string_t&) override { return Fail("a number"); }
    bool binary(binary_t&) override { return Fail("binary"); }
    bool string(string_t& v) override {
        if (open_.empty()) return Fail("a bare string");
        open_.back()->Add(std::move(key_), std::move(v));
        key_.clear();
        return true;
    }
    bool start_object(std::size_t) override { return Open(platform::TJSONTree::TKind::Object); }
    bool start_array(std::size_t) override { return Open(platform::TJSONTree::TKind::Array); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override {
        key_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        throw std::runtime_error(e.what());
    }

private:
    std::vector<platform::TJSONTree*> open_;
    std::string key_;

    bool Fail(const char* what) { throw std::runtime_error(std::string("the text holds ") + what); }
    bool Open(platform::TJSONTree::TKind kind) {
        if (open_.empty()) {
            Root = std::make_unique<platform::TJSONTree>(kind);
            open_.push_back(Root.get());
        } else {
            open_.push_back(
                &open_.back()->AddNode(std::move(key_), std::make_unique<platform::TJSONTree>(kind)));
        }
        key_.clear();
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }
};

// The tree of `text`; throws std::runtime_error when it is no JSON or holds a scalar that is no string.
inline std::unique_ptr<platform::TJSONTree> ReadTree(const std::string& text) {
    TreeReader reader;
    nlohmann::json::sax_parse(text, &reader);
    return std::move(reader.Root);
}

// The member names of an object, in order (repeated names included).
inline std::vector<std::string> Names(const platform::TJSONTree& tree) {
    std::vector<std::string> names;
    for (const auto& m : tree.Members()) names.push_back(m.Name);
    return names;
}

// The text of the member `name` of `tree`, or "<missing>".
inline std::string Text(const platform::TJSONTree& tree, const std::string& name) {
    const std::string* t = tree.FindText(name);
    return t ? *t : std::string("<missing>");
}

}  // namespace jsontree
