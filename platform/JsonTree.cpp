#include "platform/JsonTree.h"

#include <algorithm>

#include "platform/Json.h"

namespace platform {

void TJSONTree::Add(std::string name, std::string text) {
    members_.push_back(TMember{std::move(name), std::move(text), nullptr});
}

TJSONTree& TJSONTree::AddObject(std::string name) {
    return AddNode(std::move(name), NewObject());
}

TJSONTree& TJSONTree::AddArray(std::string name) {
    return AddNode(std::move(name), NewArray());
}

TJSONTree& TJSONTree::AddNode(std::string name, std::unique_ptr<TJSONTree> node) {
    if (!node) node = NewObject();
    members_.push_back(TMember{std::move(name), std::string(), std::move(node)});
    return *members_.back().Node;
}

TJSONTree::TMember* TJSONTree::Find(std::string_view name) {
    for (TMember& m : members_)
        if (m.Name == name) return &m;
    return nullptr;
}

const TJSONTree::TMember* TJSONTree::Find(std::string_view name) const {
    for (const TMember& m : members_)
        if (m.Name == name) return &m;
    return nullptr;
}

const std::string* TJSONTree::FindText(std::string_view name) const {
    const TMember* m = Find(name);
    return m && m->IsText() ? &m->Text : nullptr;
}

TJSONTree* TJSONTree::FindNode(std::string_view name) {
    TMember* m = Find(name);
    return m ? m->Node.get() : nullptr;
}

const TJSONTree* TJSONTree::FindNode(std::string_view name) const {
    const TMember* m = Find(name);
    return m ? m->Node.get() : nullptr;
}

bool TJSONTree::Remove(std::string_view name) {
    const auto it = std::find_if(members_.begin(), members_.end(),
                                 [&](const TMember& member) { return member.Name == name; });
    if (it == members_.end()) return false;
    members_.erase(it);
    return true;
}

void TJSONTree::MoveToEnd(std::string_view name, std::string text) {
    std::string key(name);
    Remove(name);
    Add(std::move(key), std::move(text));
}

std::unique_ptr<TJSONTree> TJSONTree::Clone() const {
    auto copy = std::make_unique<TJSONTree>(kind_);
    copy->members_.reserve(members_.size());
    for (const TMember& m : members_)
        copy->members_.push_back(TMember{m.Name, m.Text, m.Node ? m.Node->Clone() : nullptr});
    return copy;
}

size_t TJSONTree::PlainLength() const {
    size_t n = 2;  // the brackets
    for (const TMember& m : members_) {
        n += 1 + (kind_ == TKind::Object ? m.Name.size() + 3 : 0);  // comma; quoted name and colon
        n += m.Node ? m.Node->PlainLength() : m.Text.size() + 2;
    }
    return n;
}

void TJSONTree::WriteTo(std::string& out) const {
    // Room for the whole text at once (and a little of what a caller appends after it), so that a large
    // tree is not copied each time the text grows.
    out.reserve(out.size() + PlainLength() + 128);
    WriteMembers(out);
}

void TJSONTree::WriteMembers(std::string& out) const {
    const bool object = kind_ == TKind::Object;
    out += object ? '{' : '[';
    bool first = true;
    for (const TMember& m : members_) {
        if (!first) out += ',';
        first = false;
        if (object) {
            AppendJSONQuote(out, m.Name);
            out += ':';
        }
        if (m.Node)
            m.Node->WriteMembers(out);
        else
            AppendJSONQuote(out, m.Text);
    }
    out += object ? '}' : ']';
}

std::string TJSONTree::ToString() const {
    std::string out;
    WriteTo(out);
    return out;
}

}  // namespace platform
