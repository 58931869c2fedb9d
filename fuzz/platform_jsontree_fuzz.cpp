// The ordered JSON tree: a tree is built from name/value operations read from the input (add a text, open
// an object or array, close it, remove or move a member, clone), and its text must parse and read back,
// through the parser's events, the same pairs in the same order; valid UTF-8 names and values come back
// unchanged, other bytes as the serialiser replaces them.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/CodePage.h"
#include "platform/Concat.h"
#include "platform/Json.h"
#include "platform/JsonTree.h"

using namespace platform;

namespace {

// The events of a JSON text as one line each: "{", "}", "[", "]", "k" + name, "s" + string.
class Events : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::string> Lines;
    bool null() override { return Fail(); }
    bool boolean(bool) override { return Fail(); }
    bool number_integer(number_integer_t) override { return Fail(); }
    bool number_unsigned(number_unsigned_t) override { return Fail(); }
    bool number_float(number_float_t, const string_t&) override { return Fail(); }
    bool binary(binary_t&) override { return Fail(); }
    bool string(string_t& v) override { return Add("s" + v); }
    bool start_object(std::size_t) override { return Add("{"); }
    bool end_object() override { return Add("}"); }
    bool start_array(std::size_t) override { return Add("["); }
    bool end_array() override { return Add("]"); }
    bool key(string_t& k) override { return Add("k" + k); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return Fail();
    }

private:
    bool Add(std::string line) {
        Lines.push_back(std::move(line));
        return true;
    }
    static bool Fail() { std::abort(); }
};

// A text as it reads back: itself when it is valid UTF-8, else as the JSONQuote form reads.
std::string Readable(const std::string& s) {
    return IsValidUtf8(s) ? s : nlohmann::json::parse(JSONQuote(s)).get<std::string>();
}

// The events the text of `tree` must give.
void Expected(const TJSONTree& tree, std::vector<std::string>& out) {
    out.push_back(tree.IsArray() ? "[" : "{");
    for (const auto& m : tree.Members()) {
        if (!tree.IsArray()) out.push_back(Concat("k", Readable(m.Name)));
        if (m.Node)
            Expected(*m.Node, out);
        else
            out.push_back(Concat("s", Readable(m.Text)));
    }
    out.push_back(tree.IsArray() ? "]" : "}");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    auto root =
        std::make_unique<TJSONTree>(in.Byte() % 2 ? TJSONTree::TKind::Array : TJSONTree::TKind::Object);
    std::vector<TJSONTree*> open{root.get()};
    int clones = 0;  // each clone of the root doubles the tree: a few show the copy, more only take time
    for (int step = 0; step < 2000 && size > 0; ++step) {
        const uint8_t op = in.Byte();
        if (op == 0) break;
        TJSONTree& at = *open.back();
        switch (op % 7) {
            case 0:
                at.Add(in.Line(), in.Line());
                break;
            case 1:
                if (open.size() < 64) open.push_back(&at.AddObject(in.Line()));
                break;
            case 2:
                if (open.size() < 64) open.push_back(&at.AddArray(in.Line()));
                break;
            case 3:
                if (open.size() > 1) open.pop_back();
                break;
            case 4:
                at.Remove(in.Line());
                break;
            case 5: {
                const std::string name = in.Line();
                if (!at.IsArray()) at.MoveToEnd(name, in.Line());
                break;
            }
            default:
                if (open.size() == 1 && root->Count() < 64 && clones < 6) {
                    ++clones;
                    root->AddNode(in.Line(), root->Clone());
                }
                break;
        }
    }
    const std::string text = root->ToString();
    Events events;
    nlohmann::json::sax_parse(text, &events);
    std::vector<std::string> want;
    Expected(*root, want);
    if (events.Lines != want) std::abort();
    if (root->Clone()->ToString() != text) std::abort();
    return 0;
}
