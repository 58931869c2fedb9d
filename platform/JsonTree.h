#pragma once
// A small ordered JSON tree for documents that repeat member names or move a member to the end when it
// is written again: an object is a list of name/value pairs in the order added, repeated names allowed;
// an array is a list of values. Leaf values are strings (the documents built with it carry every value
// as a JSON string). Child objects and arrays are held by pointer, so a reference to one stays valid
// while its parent grows. The text is compact JSON whose strings are escaped as JSONQuote escapes them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TJSONTree {
public:
    enum class TKind { Object, Array };

    // One member of an object (or element of an array, whose Name is empty): a string when Node is
    // empty, else the child object or array.
    struct TMember {
        std::string Name;
        std::string Text;
        std::unique_ptr<TJSONTree> Node;
        bool IsText() const { return !Node; }
    };

    explicit TJSONTree(TKind kind = TKind::Object) : kind_(kind) {}
    static std::unique_ptr<TJSONTree> NewObject() { return std::make_unique<TJSONTree>(TKind::Object); }
    static std::unique_ptr<TJSONTree> NewArray() { return std::make_unique<TJSONTree>(TKind::Array); }

    TKind Kind() const { return kind_; }
    bool IsArray() const { return kind_ == TKind::Array; }
    const std::vector<TMember>& Members() const { return members_; }
    std::size_t Count() const { return members_.size(); }
    bool Empty() const { return members_.empty(); }
    void Reserve(std::size_t n) { members_.reserve(n); }

    // Appends a string member (an element for arrays, where the name is ignored).
    void Add(std::string name, std::string text);
    // Appends an empty child object or array and answers it.
    TJSONTree& AddObject(std::string name);
    TJSONTree& AddArray(std::string name);
    // Appends `node` as a member and answers it.
    TJSONTree& AddNode(std::string name, std::unique_ptr<TJSONTree> node);
    // Array elements.
    void Append(std::string text) { Add(std::string(), std::move(text)); }
    TJSONTree& AppendObject() { return AddObject(std::string()); }

    // The first member of that name, or nullptr.
    TMember* Find(std::string_view name);
    const TMember* Find(std::string_view name) const;
    // The text of the first member of that name when it is a string, else nullptr.
    const std::string* FindText(std::string_view name) const;
    // The first member of that name when it is an object or array, else nullptr.
    TJSONTree* FindNode(std::string_view name);
    const TJSONTree* FindNode(std::string_view name) const;
    // Removes the first member of that name; false when there is none.
    bool Remove(std::string_view name);
    // Removes the first member of that name and appends it again as `text` (it moves to the end).
    void MoveToEnd(std::string_view name, std::string text);

    std::unique_ptr<TJSONTree> Clone() const;

    // Appends the compact JSON text of the tree to `out`.
    void WriteTo(std::string& out) const;
    std::string ToString() const;

private:
    // The length of the text without escapes: what the whole text needs at least.
    size_t PlainLength() const;
    void WriteMembers(std::string& out) const;
    TKind kind_;
    std::vector<TMember> members_;
};

}  // namespace platform
