// Merging one document package into another: the appended body keeps its images and other referred
// parts (copied under new names and relationship ids), and its drawing and bookmark ids are renumbered so
// that the merged document holds each id once.
#include "printing/word/DocxDocument.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using platform::TXMLDocument;
using platform::TXMLNode;

namespace word {

namespace {

const char* const kRelsPart = "word/_rels/document.xml.rels";
const char* const kTypesPart = "[Content_Types].xml";
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Visits the node itself first and then its child elements, depth first, so a callback sees a
// parent before anything inside it.
template <typename F>
void Walk(const TXMLNode& node, const F& f) {
    f(node);
    for (const TXMLNode& c : node.ChildElements()) Walk(c, f);
}

// The relationship elements of a rels part, by id.
std::map<std::string, TXMLNode> Relationships(const TXMLDocument& rels) {
    // When an Id occurs twice, the later element wins; a rels part without a root element gives an
    // empty map.
    std::map<std::string, TXMLNode> out;
    if (const TXMLNode root = rels.DocumentElement())
        for (const TXMLNode& r : root.ChildElements()) out[r.Attribute("Id")] = r;
    return out;
}

// The test is on the prefix as written, so r:id, r:embed and r:link all count, whatever element
// carries them.
bool IsReference(const std::string& attribute) {
    return platform::StartsStr("r:", attribute);
}

}  // namespace

// Returns a pointer into parts_ itself, or null when no part has that name. Adding to parts_ can
// move its elements, so the pointer must not be used after that.
std::string* TDocxDocument::Part(const std::string& name) {
    for (auto& [n, data] : parts_)
        if (n == name) return &data;
    return nullptr;
}

// Works in three steps on blocks that are already clones: collect the referred ids, copy their
// relationships and parts under new names, then rewrite the references. As the ids are gathered in
// a set, a part that several nodes refer to is copied once per call.
void TDocxDocument::CarryReferences(TDocxDocument& other, const std::vector<TXMLNode>& blocks) {
    std::set<std::string> used;
    for (const TXMLNode& b : blocks)
        Walk(b, [&](const TXMLNode& node) {
            for (const auto& [name, value] : node.Attributes())
                if (IsReference(name)) used.insert(value);
        });
    // Blocks without references need nothing from the other package, so its lack of a
    // relationships part is no error here.
    if (used.empty()) return;
    const std::string* theirRels = other.Part(kRelsPart);
    if (!theirRels) throw platform::Exception("The appended document has no relationships part.");
    const std::map<std::string, TXMLNode> theirs = Relationships(TXMLDocument::FromXML(*theirRels));
    StartMerge();
    TXMLNode relsRoot = merge_.rels.DocumentElement();
    std::set<std::string>& ids = merge_.ids;
    std::set<std::string>& names = merge_.names;
    TXMLDocument& types = merge_.types;
    // The copied parts join the package at the end (pointers into it stay valid until then).
    std::vector<std::pair<std::string, std::string>> added;

    std::map<std::string, std::string> newIds;
    for (const std::string& id : used) {
        const auto it = theirs.find(id);
        if (it == theirs.end()) continue;  // a reference to nothing stays as it is
        const TXMLNode rel = it->second;
        std::string newId;
        // The counter lives in merge_, so later appends carry on from where it stopped; the loop
        // skips ids that this document already uses.
        do newId = "rIdM" + std::to_string(merge_.nextId++);
        while (ids.count(newId));
        ids.insert(newId);
        newIds[id] = newId;
        TXMLNode copy = relsRoot.AddChild("Relationship");
        for (const auto& [name, value] : rel.Attributes()) copy.SetAttribute(name, value);
        copy.SetAttribute("Id", newId);
        // An external target lies outside the package, so the copied relationship with its new id
        // is all that is needed.
        if (rel.Attribute("TargetMode") == "External") continue;
        // An internal part: copied under a name of its own, its content type declared.
        const std::string target = rel.Attribute("Target");
        // A target with a leading slash counts from the package root, any other from word/:
        // "media/image1.png" becomes "word/media/image1.png".
        const std::string part = platform::StartsStr("/", target) ? target.substr(1) : "word/" + target;
        const std::string* bytes = other.Part(part);
        if (!bytes) throw platform::Exception("The appended document lacks its part " + part + ".");
        const size_t slash = part.rfind('/'), dot = part.rfind('.');
        // A dot counts only after the last slash, so a dot in a folder name is not taken for the
        // start of an extension.
        const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        const std::string stem = hasExt ? part.substr(0, dot) : part, ext = hasExt ? part.substr(dot) : "";
        std::string newPart;
        // Each stem has its own counter, kept between appends: emplace leaves an existing one
        // alone, and the reference makes n++ advance the stored value. "word/media/image1.png" is
        // tried as "word/media/image1_m1.png" first, then with _m2 and so on while the name is
        // taken.
        int& n = merge_.nextPart.emplace(stem, 1).first->second;
        do newPart = stem + "_m" + std::to_string(n++) + ext;
        while (names.count(newPart));
        names.insert(newPart);
        added.emplace_back(newPart, *bytes);
        // The target keeps the form it had: absolute with its slash, or relative with the five
        // characters of "word/" cut off again.
        copy.SetAttribute("Target", platform::StartsStr("/", target) ? "/" + newPart : newPart.substr(5));
        if (TXMLNode typesRoot = types.DocumentElement()) {
            const std::string extension = platform::LowerCase(ext.empty() ? "" : ext.substr(1));
            bool declared = false;
            std::string overrideType;
            for (const TXMLNode& t : typesRoot.ChildElements()) {
                if (t.NodeName() == "Default" && platform::LowerCase(t.Attribute("Extension")) == extension)
                    declared = true;
                if (t.NodeName() == "Override" && t.Attribute("PartName") == "/" + part)
                    overrideType = t.Attribute("ContentType");
            }
            if (!overrideType.empty()) {
                TXMLNode o = typesRoot.AddChild("Override");
                o.SetAttribute("PartName", "/" + newPart);
                o.SetAttribute("ContentType", overrideType);
            } else if (!declared) {
                // The other package declares the extension (its part would not open otherwise).
                const std::string* theirTypes = other.Part(kTypesPart);
                if (!theirTypes) continue;
                const TXMLDocument t2 = TXMLDocument::FromXML(*theirTypes);
                for (const TXMLNode& t : t2.DocumentElement().ChildElements())
                    if (t.NodeName() == "Default" &&
                        platform::LowerCase(t.Attribute("Extension")) == extension) {
                        // The declaration goes into the kept types tree, so the next part with
                        // this extension finds it declared.
                        TXMLNode d = typesRoot.AddChild("Default", 0);
                        d.SetAttribute("Extension", t.Attribute("Extension"));
                        d.SetAttribute("ContentType", t.Attribute("ContentType"));
                        break;
                    }
            }
        }
    }
    // All references are rewritten in one walk after every new id is known. An incoming id may
    // itself look like rIdM1, and replacing ids one at a time could then change the same reference
    // twice.
    for (const TXMLNode& b : blocks)
        Walk(b, [&](const TXMLNode& node) {
            TXMLNode n = node;
            for (const auto& [name, value] : n.Attributes()) {
                if (!IsReference(name)) continue;
                const auto it = newIds.find(value);
                if (it != newIds.end()) n.SetAttribute(name, it->second);
            }
        });
    for (auto& p : added) parts_.push_back(std::move(p));
}

// Runs its body once per document and keeps the parsed trees, taken ids and names, and highest
// drawing and bookmark ids in merge_, so that further appends build on them.
void TDocxDocument::StartMerge() {
    if (merge_.ready) return;
    // The empty part must be added before the parsing below, which dereferences Part() unchecked,
    // and before the part names are gathered.
    if (!Part(kRelsPart))
        parts_.emplace_back(kRelsPart, std::string(kXmlHead) +
                                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                                           "2006/relationships\"/>");
    merge_.rels = TXMLDocument::FromXML(*Part(kRelsPart));
    for (const auto& [id, r] : Relationships(merge_.rels)) merge_.ids.insert(id);
    merge_.hasTypes = Part(kTypesPart) != nullptr;
    if (merge_.hasTypes) merge_.types = TXMLDocument::FromXML(*Part(kTypesPart));
    for (const auto& [n, data] : parts_) merge_.names.insert(n);
    // Only blocks already in the body are counted, and an id that is not a number counts as 0.
    Walk(body_, [&](const TXMLNode& node) {
        const std::string name = node.NodeName();
        if (name == "wp:docPr")
            merge_.drawing = std::max<long>(merge_.drawing, platform::StrToIntDef(node.Attribute("id"), 0));
        if (name == "w:bookmarkStart")
            merge_.bookmark =
                std::max<long>(merge_.bookmark, platform::StrToIntDef(node.Attribute("w:id"), 0));
    });
    merge_.ready = true;
}

void TDocxDocument::RenumberIds(const std::vector<TXMLNode>& blocks) {
    // Needed here too, because CarryReferences returns before its own call when the blocks have no
    // references.
    StartMerge();
    long& maxDrawing = merge_.drawing;
    long& maxBookmark = merge_.bookmark;
    std::map<std::string, std::string> bookmarks;
    for (const TXMLNode& b : blocks)
        Walk(b, [&](const TXMLNode& node) {
            TXMLNode n = node;
            const std::string name = n.NodeName();
            // Numbers run on from the highest in use: after 12, the next two drawings get 13 and
            // 14.
            if (name == "wp:docPr") n.SetAttribute("id", std::to_string(++maxDrawing));
            if (name == "w:bookmarkStart") {
                const std::string id = std::to_string(++maxBookmark);
                bookmarks[n.Attribute("w:id")] = id;
                n.SetAttribute("w:id", id);
            }
        });
    // Ends are matched in a second walk, once every start has its new id, so a bookmark may span
    // blocks. An end whose start is not among the blocks keeps its id.
    for (const TXMLNode& b : blocks)
        Walk(b, [&](const TXMLNode& node) {
            TXMLNode n = node;
            if (n.NodeName() != "w:bookmarkEnd") return;
            const auto it = bookmarks.find(n.Attribute("w:id"));
            if (it != bookmarks.end()) n.SetAttribute("w:id", it->second);
        });
}

void TDocxDocument::AppendDocument(TWordDocument& other) {
    auto* docx = dynamic_cast<TDocxDocument*>(&other);
    if (!docx) throw platform::Exception("Only a Word document package can be appended.");
    // Replacements still held in memory are not yet in the nodes; without settling the other
    // document, the clones would carry its old text.
    Settle();
    docx->Settle();
    // Cloning comes before any renumbering, so the other document's own body keeps its ids.
    std::vector<TXMLNode> blocks = CloneAll(docx->Blocks());
    CarryReferences(*docx, blocks);
    RenumberIds(blocks);
    blocks.insert(blocks.begin(), PageBreakParagraph());
    InsertBlocksBefore(blocks, TXMLNode());
}

}  // namespace word
