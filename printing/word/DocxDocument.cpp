/*
 * Holds a Word package in memory, edits the XML tree of its main part and estimates on which page
 * things fall. Tables, rows and cells are reached by numbers from 1 through cached lists, and
 * content moves as cloned nodes by way of clipboard_. Editing methods call Settle first, so that
 * text still held in fill_ is in the tree, and afterwards report the first changed block or row.
 * CurrentLayout then resumes from there instead of starting over. The caches are keyed by node
 * identity, so an edit or removal has to drop the entries of the nodes it touches.
 */
#include "printing/word/DocxDocument.h"

#include <algorithm>
#include <cmath>

#include "platform/Canvas.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "platform/Zip.h"

using platform::TXMLNode;

namespace word {

namespace docxtext {

const char* const kMainPart = "word/document.xml";
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr double kLineFactor = 1.2;   // line height per point of font size
constexpr double kCellPadding = 108;  // twips left and right of a cell's text

// Bytes from 0x80 up count as word characters, which keeps a UTF-8 letter of several bytes in one
// piece. The unsigned parameter matters: std::isalnum must not be given a negative value.
bool IsWordChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// The end of the shortest marker "~" + text ending at the end of a word that starts at pos; npos: none.
size_t MarkerEnd(const std::string& s, size_t pos) {
    // In "~Name, x" with pos 0 the scan stops at j = 4, the "e" before the comma, and answers 5,
    // one past the word. Characters that belong to no word are passed over until a word ends, so
    // the marker may contain blanks.
    for (size_t j = pos + 1; j < s.size(); ++j)
        if (IsWordChar(static_cast<unsigned char>(s[j])) &&
            (j + 1 == s.size() || !IsWordChar(static_cast<unsigned char>(s[j + 1]))))
            return j + 1;
    return std::string::npos;
}

bool IsElement(const TXMLNode& n, const char* name) {
    return n.NodeType() == platform::ntElement && n.NodeName() == name;
}

std::vector<TXMLNode> Children(const TXMLNode& node, const char* name) {
    std::vector<TXMLNode> out;
    // A null parent gives an empty list, so callers can pass the result of a FindNode that found
    // nothing, as ColumnCount does for a table without a grid.
    if (!node) return out;
    for (TXMLNode c = node.FirstChild(); c; c = c.NextSibling())
        if (IsElement(c, name)) out.push_back(c);
    return out;
}

TXMLNode Nth(const TXMLNode& node, const char* name, int n) {
    if (n < 1 || !node) return {};
    // n is counted down on matching children alone, because the name test comes first. The walk
    // ends at the match; an n below 1 or beyond the last match gives a null node, which Cell turns
    // into an exception.
    for (TXMLNode c = node.FirstChild(); c; c = c.NextSibling())
        if (IsElement(c, name) && --n == 0) return c;
    return {};
}

double Number(const std::string& s, double fallback) {
    return platform::StrToFloatDef(platform::Trim(s), fallback);
}

// The container counts as inside itself. A node cut off from the tree runs out of parents and
// gives false.
bool IsInside(TXMLNode node, const TXMLNode& container) {
    for (; node; node = node.ParentNode())
        if (node == container) return true;
    return false;
}

std::string Normalized(const std::string& text) {
    // The pair has to go first: replacing "\r" alone before it would turn "a\r\nb" into "a\n\nb",
    // one line too many.
    std::string s = platform::StringReplace(text, "\r\n", "\n", platform::rfReplaceAll);
    return platform::StringReplace(s, "\r", "\n", platform::rfReplaceAll);
}

// Searches depth first. A run directly below the node ends the search even when it has no w:rPr,
// while a null from a nested container lets it go on with the next child. A null result therefore
// means that the defaults apply.
TXMLNode FirstRunProperties(const TXMLNode& node) {
    for (const TXMLNode& c : node.ChildElements()) {
        if (c.NodeName() == "w:r") return c.FindNode("w:rPr");
        if (c.NodeName() == "w:pPr") continue;
        if (TXMLNode r = FirstRunProperties(c)) return r;
    }
    return {};
}

// A w:br without the type "page" is a plain line break and does not count. Runs and other
// containers are searched at any depth.
bool HasPageBreak(const TXMLNode& node) {
    for (const TXMLNode& c : node.ChildElements()) {
        if (c.NodeName() == "w:br" && c.Attribute("w:type") == "page") return true;
        if (c.NodeName() != "w:pPr" && HasPageBreak(c)) return true;
    }
    return false;
}

}  // namespace docxtext

using namespace docxtext;

TDocxDocument::TDocxDocument() = default;
TDocxDocument::~TDocxDocument() = default;

// ---- package

void TDocxDocument::LoadFromBytes(const std::string& bytes) {
    // The held paragraph belongs to the tree about to be replaced. It is dropped without being
    // written back, before SearchFromStart below calls Settle on the new document.
    fill_ = Fill();
    parts_ = platform::ReadZipEntries(bytes);
    const auto main =
        std::find_if(parts_.begin(), parts_.end(), [](const auto& part) { return part.first == kMainPart; });
    if (main == parts_.end()) throw platform::Exception("The file is not a Word document package.");
    doc_.LoadFromXML(main->second);
    body_ = doc_.DocumentElement() ? doc_.DocumentElement().FindNode("w:body") : TXMLNode();
    if (!body_) throw platform::Exception("The Word document has no body.");
    defaultFontSize_ = 11;
    for (const auto& [name, data] : parts_) {
        if (name != "word/styles.xml") continue;
        try {
            const platform::TXMLDocument styles = platform::TXMLDocument::FromXML(data);
            TXMLNode n = styles.DocumentElement();
            for (const char* step : {"w:docDefaults", "w:rPrDefault", "w:rPr", "w:sz"})
                n = n ? n.FindNode(step) : n;
            // w:sz counts half points: "24" gives 12, and a value that is no number gives 22 / 2 =
            // 11. The floor of 1 keeps the estimated line height above zero.
            if (n) defaultFontSize_ = std::max(1.0, Number(n.Attribute("w:val"), 22) / 2);
        } catch (const platform::Exception&) {
            // A styles part that does not parse keeps the default size.
        }
    }
    // Row and paragraph heights are keyed by nodes of the old tree and go with it. The measured
    // word widths in widths_ may stay, as they depend on font and size and not on the document.
    clipboard_.clear();
    merge_ = MergeState();
    protect_ = false;
    rowHeights_.clear();
    emptied_.clear();
    paraHeights_.clear();
    Changed();
    SearchFromStart();
}

std::string TDocxDocument::DocumentXml() const {
    const_cast<TDocxDocument*>(this)->Settle();  // the held paragraph's runs are part of what it reads
    return kXmlHead + doc_.Xml();
}

void TDocxDocument::NewFromTemplate(const std::string& path) {
    LoadFromBytes(platform::ReadFileBytes(path));
    // The untouched template stays on the clipboard, so AppendPageAndPaste can add another fresh
    // copy of it after the body has been filled in.
    clipboard_ = CloneAll(Blocks());
}

void TDocxDocument::SaveAs(const std::string& path) {
    Settle();
    if (merge_.ready) {
        // The relationships and content types a merge extended.
        for (auto& [name, data] : parts_) {
            if (name == "word/_rels/document.xml.rels") data = kXmlHead + merge_.rels.Xml();
            if (name == "[Content_Types].xml" && merge_.hasTypes) data = kXmlHead + merge_.types.Xml();
        }
    }
    // The main part and the protection go into a copy, so parts_ keeps those two as loaded and the
    // document can be edited and saved again. The merge parts above are updated in parts_ itself.
    std::vector<std::pair<std::string, std::string>> parts = parts_;
    for (auto& [name, data] : parts) {
        if (name == kMainPart) data = DocumentXml();
        if (name == "word/settings.xml" && protect_) {
            platform::TXMLDocument settings = platform::TXMLDocument::FromXML(data);
            TXMLNode root = settings.DocumentElement();
            // A document that already carries a protection element keeps it unchanged.
            if (root && !root.FindNode("w:documentProtection")) {
                TXMLNode p = root.AddChild("w:documentProtection", 0);
                p.SetAttribute("w:edit", "forms");
                p.SetAttribute("w:enforcement", "1");
                data = kXmlHead + settings.Xml();
            }
        }
    }
    platform::WriteZipEntries(path, parts);
}

void TDocxDocument::ProtectForFormFields() {
    Settle();
    // This sets a flag; the protection element itself is written by SaveAs.
    protect_ = true;
}

// ---- structure

std::vector<TXMLNode> TDocxDocument::Blocks() const {
    std::vector<TXMLNode> out;
    // w:sectPr holds page size and margins, not content. Were it among the blocks, copying or
    // removing blocks would duplicate or lose the page settings.
    for (const TXMLNode& c : body_.ChildElements())
        if (c.NodeName() != "w:sectPr") out.push_back(c);
    return out;
}

std::vector<TXMLNode> TDocxDocument::BlocksAfter(const TXMLNode& block) const {
    std::vector<TXMLNode> out;
    for (TXMLNode c = block.NextSibling(); c; c = c.NextSibling())
        if (c.NodeType() == platform::ntElement && c.NodeName() != "w:sectPr") out.push_back(c);
    return out;
}

TXMLNode TDocxDocument::SectionProperties() const {
    // The body's last element, where Word writes it (the layout asks for it with every block).
    for (TXMLNode c = body_.LastChild(); c; c = c.PreviousSibling())
        if (c.NodeType() == platform::ntElement)
            return c.NodeName() == "w:sectPr" ? c : body_.FindNode("w:sectPr");
    return {};
}

// An unknown table number gives a null node here, and callers decide: RowCount answers 0, while
// Row and ColumnCount raise. The const_cast is there because Tables fills its cache on first use.
TXMLNode TDocxDocument::Table(int table) const {
    auto& self = const_cast<TDocxDocument&>(*this);
    const std::vector<TXMLNode>& t = self.Tables();
    return table >= 1 && static_cast<size_t>(table) <= t.size() ? t[static_cast<size_t>(table) - 1]
                                                                : TXMLNode();
}

const std::vector<TXMLNode>& TDocxDocument::Tables() {
    if (!tablesValid_) {
        // Tables directly in the body are numbered; one nested in a cell has no number. Inserting
        // or removing a table shifts the numbers after it, so changes of blocks clear
        // tablesValid_.
        tables_ = Children(body_, "w:tbl");
        tablesValid_ = true;
    }
    return tables_;
}

// The list is handed out for writing: AddRowBefore and DeleteRow change it in step with the tree,
// which spares reading a long table again after each row. An edit of the tree alone would leave it
// stale.
std::vector<TXMLNode>& TDocxDocument::RowsOf(const TXMLNode& table) {
    auto it = rows_.find(table.Identity());
    if (it == rows_.end()) it = rows_.emplace(table.Identity(), Children(table, "w:tr")).first;
    return it->second;
}

TXMLNode TDocxDocument::Row(int table, int row) const {
    const TXMLNode t = Table(table);
    TXMLNode r;
    if (t) {
        const std::vector<TXMLNode>& rows = const_cast<TDocxDocument&>(*this).RowsOf(t);
        if (row >= 1 && static_cast<size_t>(row) <= rows.size()) r = rows[static_cast<size_t>(row) - 1];
    }
    if (!r)
        throw platform::Exception("The requested member of the collection does not exist (table " +
                                  std::to_string(table) + ", row " + std::to_string(row) + ").");
    return r;
}

TXMLNode TDocxDocument::Cell(int table, int row, int column) const {
    return Cell(Row(table, row), table, row, column);
}

TXMLNode TDocxDocument::Cell(const TXMLNode& rowNode, int table, int row, int column) const {
    // The column counts w:tc elements, not grid columns: a cell that spans three grid columns is
    // one cell here, and the next one has the next number.
    TXMLNode c = Nth(rowNode, "w:tc", column);
    if (!c)
        throw platform::Exception("The requested member of the collection does not exist (table " +
                                  std::to_string(table) + ", cell " + std::to_string(row) + "," +
                                  std::to_string(column) + ").");
    return c;
}

void TDocxDocument::CollectParagraphs(const TXMLNode& node, std::vector<TXMLNode>& out) {
    // The walk ends at a paragraph, so one nested in it, in a text box for example, is not listed.
    // Paragraphs of nested tables are reached through their rows and cells.
    if (node.NodeName() == "w:p") {
        out.push_back(node);
        return;
    }
    for (const TXMLNode& c : node.ChildElements()) CollectParagraphs(c, out);
}

std::vector<TXMLNode> TDocxDocument::Paragraphs() const {
    std::vector<TXMLNode> out;
    for (const TXMLNode& b : Blocks()) CollectParagraphs(b, out);
    return out;
}

TXMLNode TDocxDocument::FirstParagraph(const TXMLNode& node) {
    if (node.NodeName() == "w:p") return node;
    for (TXMLNode c = node.FirstChild(); c; c = c.NextSibling())
        if (c.NodeType() == platform::ntElement)
            if (TXMLNode p = FirstParagraph(c)) return p;
    return {};
}

TXMLNode TDocxDocument::FirstParagraphFrom(TXMLNode block) const {
    for (; block; block = block.NextSibling())
        if (block.NodeType() == platform::ntElement && block.NodeName() != "w:sectPr")
            if (TXMLNode p = FirstParagraph(block)) return p;
    return {};
}

TXMLNode TDocxDocument::NextParagraph(const TXMLNode& para) const {
    // Climbs from the paragraph and looks at the later siblings on each level. After the last
    // paragraph of a cell come the next cell, then the next row, and once the parent is the body,
    // the following blocks. This finds the neighbour without collecting the whole document.
    for (TXMLNode n = para; n;) {
        TXMLNode parent = n.ParentNode();
        if (parent == body_) return FirstParagraphFrom(n.NextSibling());
        for (TXMLNode s = n.NextSibling(); s; s = s.NextSibling())
            if (s.NodeType() == platform::ntElement)
                if (TXMLNode p = FirstParagraph(s)) return p;
        n = parent;
    }
    return {};
}

// Tells whether the paragraph would appear in Paragraphs(). One whose block or row has been
// removed no longer reaches body_ through its parents and gives false.
bool TDocxDocument::Listed(const TXMLNode& para) const {
    if (!para) return false;
    for (TXMLNode n = para.ParentNode(); n; n = n.ParentNode()) {
        if (n == body_) return true;
        if (n.NodeName() == "w:p") return false;  // a paragraph inside a paragraph is searched with it
    }
    return false;
}

// Calls text(node, piece) for every piece of a paragraph's text in order: a w:t element with its text,
// or a null node with "\t" for a tab and "\n" for a break.
template <typename F>
void ForEachPiece(const TXMLNode& node, F&& text) {
    for (TXMLNode c = node.FirstChild(); c; c = c.NextSibling()) {
        if (c.NodeType() != platform::ntElement) continue;
        const std::string name = c.NodeName();
        if (name == "w:t") {
            text(c, c.InnerText());
        } else if (name == "w:tab" || name == "w:br" || name == "w:cr") {
            text(TXMLNode(), name == "w:tab" ? "\t" : "\n");
        } else if (name != "w:pPr" && name != "w:rPr" && name != "w:txbxContent" && name != "w:drawing" &&
                   name != "w:pict" && name != "mc:AlternateContent" && name != "w:instrText" &&
                   name != "w:delText") {
            // Runs, hyperlinks and other containers are entered. The names excluded above hold
            // properties, drawings, field instructions or deleted text, none of which belongs to
            // the paragraph's visible text.
            ForEachPiece(c, text);
        }
    }
}

std::vector<TDocxDocument::Segment> TDocxDocument::Segments(const TXMLNode& para) {
    std::vector<Segment> out;
    size_t at = 0;
    ForEachPiece(para, [&](const TXMLNode& node, std::string&& piece) {
        // The size is taken before the piece is moved away. Offsets are byte positions in
        // ParaText: "ab", a tab and "cd" start at 0, 2 and 3, and the tab's segment has a null
        // node because there is no w:t to write to.
        const size_t size = piece.size();
        out.push_back({node, at, std::move(piece)});
        at += size;
    });
    return out;
}

std::string TDocxDocument::ParaText(const TXMLNode& para) {
    std::string s;
    ForEachPiece(para, [&](const TXMLNode&, std::string&& piece) { s += piece; });
    return s;
}

// A block of the body is its own answer. The body itself, or a node no longer in the tree, climbs
// to a null node.
TXMLNode TDocxDocument::TopBlock(const TXMLNode& node) const {
    TXMLNode n = node;
    while (n && !(n.ParentNode() == body_)) n = n.ParentNode();
    return n;
}

int TDocxDocument::TableNumberOf(const TXMLNode& block) const {
    if (!block || block.NodeName() != "w:tbl") return 0;
    const std::vector<TXMLNode>& t = const_cast<TDocxDocument&>(*this).Tables();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == block) return static_cast<int>(i) + 1;
    return 0;
}

// The blunt form, for changes of unknown extent: the next CurrentLayout reads and places the
// blocks from the beginning. BlocksChanged and RowChanged keep the part before the change.
void TDocxDocument::Changed() {
    layoutValid_ = partial_ = false;
    tablesValid_ = false;
    rows_.clear();
}

// Must be called after the body has changed, with an index taken before. With from = 4, blocks 0
// to 3 stay, and the list is read again from the sibling after block 3. Without an index, or with
// one beyond the list, nothing can be kept and the layout starts over.
void TDocxDocument::BlocksChanged(std::optional<size_t> from) {
    tablesValid_ = false;
    if (!layoutValid_ && !partial_) return;  // laid out whole anyway
    if (!from || *from > layoutBlocks_.size()) {
        layoutValid_ = partial_ = false;
        return;
    }
    // The blocks before `from` are in the body as laid out; those after them are read again.
    for (size_t i = *from; i < layoutBlocks_.size(); ++i) blockIndex_.erase(layoutBlocks_[i].Identity());
    layoutBlocks_.resize(*from);
    for (TXMLNode n = *from == 0 ? body_.FirstChild() : layoutBlocks_[*from - 1].NextSibling(); n;
         n = n.NextSibling())
        if (n.NodeType() == platform::ntElement && n.NodeName() != "w:sectPr") {
            blockIndex_[n.Identity()] = layoutBlocks_.size();
            layoutBlocks_.push_back(n);
        }
    // The layout goes on from where the first changed block began.
    if (layoutValid_ || *from <= dirtyBlock_) {
        // An earlier change that still waits at a smaller block keeps its place, since the saved
        // positions after that block are out of date already.
        dirtyBlock_ = *from;
        dirtyRow_ = 0;
    }
    blockStart_.resize(layoutBlocks_.size() + 1);
    layoutValid_ = false;
    partial_ = true;
}

std::optional<size_t> TDocxDocument::LaidOutIndex(const TXMLNode& block) const {
    // A null block stands for the end of the body and gives the index one past the last block. A
    // block the layout has not listed gives nullopt, which BlocksChanged answers with a full
    // layout.
    if (!block) return layoutBlocks_.size();
    const auto at = blockIndex_.find(block.Identity());
    if (at == blockIndex_.end()) return std::nullopt;
    return at->second;
}

void TDocxDocument::RowChanged(const TXMLNode& table, size_t row) {
    if (!layoutValid_ && !partial_) return;  // laid out whole anyway
    const auto at = blockIndex_.find(table.Identity());
    if (at == blockIndex_.end()) {
        layoutValid_ = partial_ = false;
        return;
    }
    const size_t block = at->second;
    // The first place that is out of date wins. If block 3, row 5 is waiting, a change in block 3,
    // row 2 moves it to row 2, one in block 1 moves it there, and one in block 6 leaves it alone.
    if (layoutValid_ || block < dirtyBlock_) {
        dirtyBlock_ = block;
        dirtyRow_ = row;
    } else if (block == dirtyBlock_) {
        dirtyRow_ = std::min(dirtyRow_, row);
    }
    layoutValid_ = false;
    partial_ = true;
}

void TDocxDocument::RowEdited(const TXMLNode& row) {
    // Both depend on the row's content: its measured height and the emptied model that
    // AddRowBefore copies.
    rowHeights_.erase(row.Identity());
    emptied_.erase(row.Identity());
}

void TDocxDocument::Touch(const TXMLNode& node) {
    TXMLNode row;
    // With nested tables each enclosing row loses its kept height, since the inner text counts in
    // the outer rows too. The last assignment leaves the outermost row, the one the layout places.
    for (TXMLNode n = node; n; n = n.ParentNode())
        if (n.NodeName() == "w:tr") RowEdited(n), row = n;
    const TXMLNode block = TopBlock(node);
    if (!block) return;
    paraHeights_.erase(block.Identity());
    if (block.NodeName() == "w:tbl" && row && row.ParentNode() == block) {
        const std::vector<TXMLNode>& rows = RowsOf(block);
        const auto it = std::find(rows.begin(), rows.end(), row);
        RowChanged(block, it == rows.end() ? 0 : static_cast<size_t>(it - rows.begin()));
    } else {
        RowChanged(block, 0);
    }
}

std::vector<TXMLNode> TDocxDocument::CloneAll(const std::vector<TXMLNode>& nodes) {
    std::vector<TXMLNode> out;
    out.reserve(nodes.size());
    // Deep copies have identities of their own, so no cached height or page of the source applies
    // to them, and one clipboard can be pasted many times.
    for (const TXMLNode& n : nodes) out.push_back(n.CloneNode(true));
    return out;
}

void TDocxDocument::RemoveBlocks(const std::vector<TXMLNode>& blocks, const TXMLNode& next) {
    bool moved = false, unknown = false;
    size_t from = layoutBlocks_.size();
    for (const TXMLNode& b : blocks) {
        // Position and membership are looked up while the block is still in the body. The indexes
        // stay those of the last layout during the loop; removing blocks 5 and 3 leaves from = 3,
        // reported once at the end.
        if (search_.para && IsInside(search_.para, b)) moved = true;
        if (pasteAnchor_ == b) pasteAnchor_ = next;
        const std::optional<size_t> at = LaidOutIndex(b);
        if (!at) unknown = true;
        if (at && *at < from) from = *at;
        // What is kept of a block goes with it.
        for (const TXMLNode& row : Children(b, "w:tr")) RowEdited(row);
        rows_.erase(b.Identity());
        rowStart_.erase(b.Identity());
        paraHeights_.erase(b.Identity());
        body_.RemoveChild(b);
    }
    // A range that lay in a removed block moves to the first paragraph of next. Without one it
    // becomes null, which FoundPage reads as the end of the document.
    if (moved) {
        std::vector<TXMLNode> paras;
        if (next) CollectParagraphs(next, paras);
        search_ = {paras.empty() ? TXMLNode() : paras.front(), 0};
        found_ = false;
    }
    if (!blocks.empty()) BlocksChanged(unknown ? std::nullopt : std::optional<size_t>(from));
}

void TDocxDocument::InsertBlocksBefore(const std::vector<TXMLNode>& blocks, const TXMLNode& anchor) {
    const TXMLNode before = anchor ? anchor : SectionProperties();
    // The index is taken before the insertion, when the anchor still stands where the first new
    // block will stand. A null anchor means the end of the content, in front of the section
    // properties, which have to stay last in the body.
    const std::optional<size_t> from = LaidOutIndex(anchor);
    for (const TXMLNode& b : blocks) body_.InsertBefore(b, before);
    BlocksChanged(from);
}

TXMLNode TDocxDocument::EmptyParagraph() {
    return doc_.CreateElement("w:p");
}

TXMLNode TDocxDocument::PageBreakParagraph() {
    TXMLNode p = EmptyParagraph();
    p.AddChild("w:r").AddChild("w:br").SetAttribute("w:type", "page");
    return p;
}

void TDocxDocument::WriteRunText(TXMLNode run, TXMLNode at, const std::string& text) {
    if (text.find_first_of("\r\n") == std::string::npos) {  // one line
        at.SetText(text);
        at.SetAttribute("xml:space", "preserve");
        return;
    }
    // Text with several lines becomes w:t elements with w:br between them in the same run. For
    // "a\r\nb" the given element gets "a", a break follows at index + 1 and a new element with "b"
    // at index + 2. The preserve attribute keeps blanks at the ends of a line.
    const std::vector<std::string> lines = platform::SplitString(Normalized(text), "\n");
    at.SetText(lines.empty() ? std::string() : lines[0]);
    at.SetAttribute("xml:space", "preserve");
    int index = run.IndexOf(at);
    for (size_t i = 1; i < lines.size(); ++i) {
        run.AddChild("w:br", ++index);
        TXMLNode t = run.AddChild("w:t", ++index);
        t.SetText(lines[i]);
        t.SetAttribute("xml:space", "preserve");
    }
}

// Lets SetCellText skip ClearCell on cells that are empty already, such as those of a row from
// AddRowBefore. A doubtful cell gives false, which costs one more clearing; a wrong true would
// leave old content in place.
bool TDocxDocument::IsCleared(const TXMLNode& cell) {
    // [w:tcPr] and one paragraph of [w:pPr] and, last, one run without attributes holding at most its
    // properties: what ClearCell leaves, and would make again.
    TXMLNode para;
    for (TXMLNode c = cell.FirstChild(); c; c = c.NextSibling()) {
        if (c.NodeType() != platform::ntElement) return false;
        if (c.NodeName() == "w:tcPr") continue;
        if (para || c.NodeName() != "w:p") return false;
        para = c;
    }
    if (!para) return false;
    TXMLNode run;
    for (TXMLNode c = para.FirstChild(); c; c = c.NextSibling()) {
        if (c.NodeType() != platform::ntElement || run) return false;
        if (c.NodeName() == "w:pPr") continue;
        if (c.NodeName() != "w:r") return false;
        run = c;
    }
    if (!run || run.AttributeCount() > 0) return false;
    const TXMLNode props = run.FirstChild();
    return !props ||
           (props.NodeType() == platform::ntElement && props.NodeName() == "w:rPr" && !props.NextSibling());
}

void TDocxDocument::ClearCell(TXMLNode cell) {
    TXMLNode first = cell.FindNode("w:p");
    // The formatting of the first run is copied before the runs are removed, so text written later
    // looks like the text it replaces. The first paragraph stays with its w:pPr, because a cell
    // has to hold at least one paragraph.
    const TXMLNode props = first ? FirstRunProperties(first) : TXMLNode();
    const TXMLNode runProps = props ? props.CloneNode(true) : TXMLNode();
    for (const TXMLNode& c : cell.ChildElements())
        if (c.NodeName() != "w:tcPr" && !(c == first)) cell.RemoveChild(c);
    if (!first) first = cell.AddChild("w:p");
    for (const TXMLNode& c : first.ChildElements())
        if (c.NodeName() != "w:pPr") first.RemoveChild(c);
    TXMLNode run = first.AddChild("w:r");
    if (runProps) run.AppendChild(runProps);
}

// ---- the search range

void TDocxDocument::SearchFromStart() {
    Settle();
    search_ = {FirstParagraphFrom(body_.FirstChild()), 0};
    found_ = false;
}

void TDocxDocument::SearchFromRow(int table, int row) {
    Settle();
    // The range goes to the row's first paragraph at offset 0. A row that does not exist raises in
    // Row, before the range is changed.
    std::vector<TXMLNode> paras;
    CollectParagraphs(Row(table, row), paras);
    search_ = {paras.empty() ? TXMLNode() : paras.front(), 0};
    found_ = false;
}

int TDocxDocument::FoundTable() {
    return search_.para ? TableNumberOf(TopBlock(search_.para)) : 0;
}

int TDocxDocument::FoundPage() {
    if (!search_.para) return PageCount();
    // The layout up to the block of the range is enough to place it.
    const TXMLNode block = TopBlock(search_.para);
    for (const bool whole : {false, true}) {
        if (!whole && !block) continue;
        // The first pass lays out no further than the block of the range, the second the whole
        // document. Pages are kept for rows and for paragraphs directly in the body, so the climb
        // from a paragraph in a cell finds its row. A row that runs over a page end answers with
        // the page it ends on.
        const Layout& l = CurrentLayout(whole ? nullptr : block.Identity());
        for (TXMLNode n = search_.para; n; n = n.ParentNode()) {
            const auto it = l.paraPage.find(n.Identity());
            if (it != l.paraPage.end()) return it->second;
        }
    }
    return layout_.pages;
}

// ---- tables

int TDocxDocument::TableCount() {
    return static_cast<int>(Tables().size());
}

int TDocxDocument::RowCount(int table) {
    const TXMLNode t = Table(table);
    return t ? static_cast<int>(RowsOf(t).size()) : 0;
}

int TDocxDocument::ColumnCount(int table) {
    const TXMLNode t = Table(table);
    if (!t)
        throw platform::Exception("The requested member of the collection does not exist (table " +
                                  std::to_string(table) + ").");
    // The declared grid is trusted over the cells, since rows with merged cells hold fewer w:tc
    // elements. Without a grid the row with the most cells decides.
    const size_t grid = Children(t.FindNode("w:tblGrid"), "w:gridCol").size();
    if (grid > 0) return static_cast<int>(grid);
    size_t n = 0;
    for (const TXMLNode& r : Children(t, "w:tr")) n = std::max(n, Children(r, "w:tc").size());
    return static_cast<int>(n);
}

std::string TDocxDocument::CellText(int table, int row, int column) {
    Settle();
    std::vector<TXMLNode> paras;
    CollectParagraphs(Cell(table, row, column), paras);
    std::string s;
    // Paragraphs are joined by "\r", with none after the last: "a" and "b" give "a\rb". Line
    // breaks inside a paragraph come as "\n".
    for (size_t i = 0; i < paras.size(); ++i) s += platform::Concat(i ? "\r" : "", ParaText(paras[i]));
    return s;
}

std::string TDocxDocument::RowText(int table, int row) {
    Settle();
    std::string s;
    const int cells = static_cast<int>(Children(Row(table, row), "w:tc").size());
    // A tab follows every cell, the last included: cells "a" and "b" give "a\tb\t".
    for (int c = 1; c <= cells; ++c) s += CellText(table, row, c) + "\t";
    return s;
}

void TDocxDocument::SetCellText(int table, int row, int column, const std::string& text) {
    Settle();
    const TXMLNode t = Table(table), r = Row(table, row);
    TXMLNode cell = Cell(r, table, row, column);
    // Asked before the clearing, which may remove the very paragraph the range stands in. The
    // range then moves behind the new text, so a continued search does not find markers in the
    // text just written.
    const bool searchHere = search_.para && IsInside(search_.para, cell);
    if (!IsCleared(cell)) ClearCell(cell);
    TXMLNode para = cell.FindNode("w:p");
    // There is a run to take in both cases: IsCleared demands one and ClearCell adds one.
    TXMLNode run = Children(para, "w:r").back();
    if (!text.empty()) WriteRunText(run, run.AddChild("w:t"), text);
    if (searchHere) {
        search_ = {para, ParaText(para).size()};
        found_ = false;
    }
    RowEdited(r);
    RowChanged(t, static_cast<size_t>(row - 1));
}

bool TDocxDocument::RowHeightExact(int table, int row) {
    // A row without height settings gives false. "exact" means that the row does not grow with its
    // text.
    const TXMLNode h = Row(table, row).FindNode("w:trPr").FindNode("w:trHeight");
    return h && h.Attribute("w:hRule") == "exact";
}

void TDocxDocument::AddRowBefore(int table, int row) {
    Settle();
    const TXMLNode before = Row(table, row);
    // Every emptied copy of an unchanged row is the same XML: it is made and measured once, then copied.
    auto known = emptied_.find(before.Identity());
    if (known == emptied_.end()) {
        TXMLNode model = before.CloneNode(true);
        for (const TXMLNode& c : Children(model, "w:tc")) ClearCell(c);
        // The model is never put into the table. It stays clean of later edits, and RowEdited
        // drops it when the row it came from changes.
        known = emptied_.emplace(before.Identity(), EmptiedRow{model, RowHeight(model)}).first;
    }
    TXMLNode copy = known->second.model.CloneNode(true);
    TXMLNode t = Table(table);
    t.InsertBefore(copy, before);
    std::vector<TXMLNode>& rows = RowsOf(t);
    // The copy takes the number `row` and the given row moves to row + 1. The cached list is
    // changed along with the tree, and storing the model's height spares measuring the copy.
    rows.insert(rows.begin() + (row - 1), copy);
    RowChanged(t, static_cast<size_t>(row - 1));
    rowHeights_.emplace(copy.Identity(), known->second.height);
}

void TDocxDocument::DeleteRow(int table, int row) {
    Settle();
    TXMLNode t = Table(table);
    const TXMLNode r = Row(table, row);
    // This has to come before the removal, while the row still has its siblings. The rest of the
    // table is tried first, then the blocks after it.
    if (search_.para && IsInside(search_.para, r)) {
        // The range moves to what follows the row.
        std::vector<TXMLNode> paras;
        for (TXMLNode n = r.NextSibling(); n && paras.empty(); n = n.NextSibling())
            if (n.NodeType() == platform::ntElement) CollectParagraphs(n, paras);
        for (TXMLNode n = t.NextSibling(); n && paras.empty(); n = n.NextSibling())
            if (n.NodeType() == platform::ntElement) CollectParagraphs(n, paras);
        search_ = {paras.empty() ? TXMLNode() : paras.front(), 0};
        found_ = false;
    }
    t.RemoveChild(r);
    std::vector<TXMLNode>& rows = RowsOf(t);
    rows.erase(rows.begin() + (row - 1));
    RowChanged(t, static_cast<size_t>(row - 1));
    // A table that lost its last row goes as well, which lowers the numbers of the tables after it
    // by one.
    if (rows.empty()) {
        TXMLNode next = t.NextSibling();
        while (next && next.NodeType() != platform::ntElement) next = next.NextSibling();
        RemoveBlocks({t}, next && next.NodeName() != "w:sectPr" ? next : TXMLNode());
    }
}

int TDocxDocument::RowLines(int table, int row) {
    Settle();
    const TXMLNode r = Row(table, row);
    int lines = 1;
    // The lines of a cell's paragraphs add up and the fullest cell decides. An empty paragraph
    // counts as one line, and a set row height plays no part.
    for (const TXMLNode& cell : Children(r, "w:tc")) {
        const double width = CellTextWidth(cell);
        int n = 0;
        std::vector<TXMLNode> paras;
        CollectParagraphs(cell, paras);
        for (const TXMLNode& p : paras) {
            const TXMLNode props = FirstRunProperties(p);
            const TXMLNode sz = props ? props.FindNode("w:sz") : TXMLNode();
            const TXMLNode fonts = props ? props.FindNode("w:rFonts") : TXMLNode();
            n += TextLines(ParaText(p), sz ? Number(sz.Attribute("w:val"), 22) / 2 : defaultFontSize_,
                           fonts ? fonts.Attribute("w:ascii") : "", width);
        }
        lines = std::max(lines, n);
    }
    return lines;
}

int TDocxDocument::TablePages(int table) {
    const TXMLNode t = Table(table);
    if (!t) return 0;
    const Layout& l = CurrentLayout(t.Identity());
    const auto it = l.tablePages.find(t.Identity());
    // A table whose first row ends on page 2 and whose last ends on page 4 gives 3. The layout
    // runs no further than this table.
    return it == l.tablePages.end() ? 1 : it->second.second - it->second.first + 1;
}

// ---- moving content

void TDocxDocument::AppendPageAndPaste() {
    Settle();
    std::vector<TXMLNode> blocks{PageBreakParagraph()};
    for (const TXMLNode& n : CloneAll(clipboard_)) blocks.push_back(n);
    InsertBlocksBefore(blocks, TXMLNode());
}

bool TDocxDocument::RemoveFooterBlock() {
    Settle();
    const std::vector<TXMLNode> paras = Paragraphs();
    size_t i = 0, start = std::string::npos;
    for (; i < paras.size() && start == std::string::npos; ++i)
        start = platform::LowerCase(ParaText(paras[i])).find("~footer");
    if (start == std::string::npos) return false;
    // The loop steps once more after the hit, so i is taken back to the paragraph that holds
    // "~footer".
    --i;
    size_t j = i, end = std::string::npos;
    // In the first paragraph the search starts behind the 7 characters of "~footer", so the
    // beginning of a "~footerend" cannot serve as both markers. Later paragraphs are searched from
    // their start, and end lies behind the 10 characters of the end marker.
    for (size_t from = start + 7; j < paras.size(); ++j, from = 0) {
        const size_t at = platform::LowerCase(ParaText(paras[j])).find("~footerend", from);
        if (at != std::string::npos) {
            end = at + 10;
            break;
        }
    }
    // Nothing has been changed up to here, so a footer without its end marker leaves the document
    // as it was.
    if (end == std::string::npos) return false;
    auto cut = [&](const TXMLNode& para, size_t from, size_t to) {
        for (const Segment& seg : Segments(para)) {
            // A segment "hello" starting at 5 with the cut 7 to 9 keeps "he" and "o". Segments
            // outside the cut are skipped, and so are tabs and breaks, which have no text node.
            const size_t segEnd = seg.start + seg.text.size();
            if (!seg.node || segEnd <= from || seg.start >= to) continue;
            TXMLNode(seg.node).SetText((seg.start < from ? seg.text.substr(0, from - seg.start) : "") +
                                       (segEnd > to ? seg.text.substr(to - seg.start) : ""));
        }
        Touch(para);
    };
    if (i == j) {
        cut(paras[i], start, end);
        return true;
    }
    const TXMLNode first = TopBlock(paras[i]), last = TopBlock(paras[j]);
    std::vector<TXMLNode> between;
    if (!(first == last))
        for (TXMLNode n = first.NextSibling(); n && !(n == last); n = n.NextSibling())
            if (n.NodeType() == platform::ntElement) between.push_back(n);
    cut(paras[i], start, std::string::npos);
    cut(paras[j], 0, end);
    RemoveBlocks(between, last);
    return true;
}

void TDocxDocument::CopyFromRow(int table, int row) {
    Settle();
    const TXMLNode t = Table(table);
    if (!t) return;
    const std::vector<TXMLNode>& rows = RowsOf(t);
    // A shallow copy gives the table element without children; its properties and grid are added
    // next, so the copy keeps its look and column widths. With row = 5 the rows from index 4 on
    // follow, then everything after the table. A row below 1 counts as 1.
    TXMLNode part = t.CloneNode(false);
    // The table's properties and grid come before its rows: the rows before `row` are not walked (a long
    // table is copied from once a page).
    for (TXMLNode c = t.FirstChild(); c; c = c.NextSibling()) {
        if (c.NodeType() != platform::ntElement) continue;
        if (IsElement(c, "w:tr")) break;
        part.AppendChild(c.CloneNode(true));
    }
    for (size_t r = static_cast<size_t>(std::max(row, 1)) - 1; r < rows.size(); ++r)
        part.AppendChild(rows[r].CloneNode(true));
    clipboard_ = {part};
    for (const TXMLNode& b : BlocksAfter(t)) clipboard_.push_back(b.CloneNode(true));
}

bool TDocxDocument::CopyTable(int table) {
    Settle();
    const TXMLNode t = Table(table);
    if (!t) return false;
    clipboard_ = {t.CloneNode(true)};
    return true;
}

void TDocxDocument::PasteAfterTable(int table) {
    Settle();
    const TXMLNode t = Table(table);
    if (!t)
        throw platform::Exception("The requested member of the collection does not exist (table " +
                                  std::to_string(table) + ").");
    const std::vector<TXMLNode> after = BlocksAfter(t);
    // Noted before the removal, because RemoveBlocks moves a range out of the removed blocks and
    // its old place could no longer be told. Such a range, or a null one, then goes to the first
    // pasted paragraph.
    const bool searchGone =
        search_.para && std::any_of(after.begin(), after.end(),
                                    [&](const TXMLNode& block) { return IsInside(search_.para, block); });
    RemoveBlocks(after, TXMLNode());
    std::vector<TXMLNode> pasted = CloneAll(clipboard_);
    // The empty paragraph keeps the table apart from a pasted one; Word joins two tables that
    // touch.
    InsertBlocksBefore({EmptyParagraph()}, TXMLNode());
    InsertBlocksBefore(pasted, TXMLNode());
    // A following PasteAtRange inserts in front of the content just pasted.
    pasteAnchor_ = pasted.empty() ? TXMLNode() : pasted.front();
    if (searchGone || !search_.para) {
        std::vector<TXMLNode> paras;
        for (const TXMLNode& b : pasted) CollectParagraphs(b, paras);
        search_ = {paras.empty() ? TXMLNode() : paras.front(), 0};
        found_ = false;
    }
}

int TDocxDocument::PasteAtRange() {
    Settle();
    std::vector<TXMLNode> pasted = CloneAll(clipboard_);
    if (pasted.empty()) return 0;
    // The anchor is not moved, so repeated pastes stand in the order of the calls, all in front of
    // it. Without an anchor the copies go to the end of the body.
    const TXMLNode anchor = pasteAnchor_;
    // Two tables that meet become one: a paragraph keeps them apart.
    if (pasted.back().NodeName() == "w:tbl" && anchor && anchor.NodeName() == "w:tbl")
        pasted.push_back(EmptyParagraph());
    TXMLNode before = anchor ? anchor.PreviousSibling() : TXMLNode();
    if (pasted.front().NodeName() == "w:tbl" && before && before.NodeName() == "w:tbl")
        pasted.insert(pasted.begin(), EmptyParagraph());
    InsertBlocksBefore(pasted, anchor);
    // Counted after the separating paragraphs went in, which do not matter here: the answer is the
    // number of tables added.
    return static_cast<int>(std::count_if(pasted.begin(), pasted.end(),
                                          [](const TXMLNode& node) { return node.NodeName() == "w:tbl"; }));
}

void TDocxDocument::PageBreakBeforeTable(int table) {
    Settle();
    const TXMLNode t = Table(table);
    if (!t)
        throw platform::Exception("The requested member of the collection does not exist (table " +
                                  std::to_string(table) + ").");
    InsertBlocksBefore({PageBreakParagraph()}, t);
    // The next PasteAtRange puts its content between the page break and the table.
    pasteAnchor_ = t;
}

bool TDocxDocument::CutTable(int table) {
    Settle();
    const TXMLNode t = Table(table);
    if (!t) return false;
    clipboard_ = {t.CloneNode(true)};
    // The next element takes over the range and the paste position. If the section properties
    // follow, the table was the last block and a null node stands for the end.
    TXMLNode next = t.NextSibling();
    while (next && next.NodeType() != platform::ntElement) next = next.NextSibling();
    RemoveBlocks({t}, next && next.NodeName() != "w:sectPr" ? next : TXMLNode());
    return true;
}

void TDocxDocument::RangeAtFoundParagraph() {
    Settle();
    pasteAnchor_ = search_.para ? TopBlock(search_.para) : TXMLNode();
}

// ---- layout estimate

double TDocxDocument::TextWidthTwips() const {
    const TXMLNode sect = SectionProperties();
    const TXMLNode size = sect ? sect.FindNode("w:pgSz") : TXMLNode();
    const TXMLNode mar = sect ? sect.FindNode("w:pgMar") : TXMLNode();
    const double w = size ? Number(size.Attribute("w:w"), 11906) : 11906;
    const double l = mar ? std::fabs(Number(mar.Attribute("w:left"), 1440)) : 1440;
    const double r = mar ? std::fabs(Number(mar.Attribute("w:right"), 1440)) : 1440;
    // In twips, 1440 to the inch. Without settings an A4 page is assumed: 11906 - 1440 - 1440 =
    // 9026. The floor of 200 keeps a width to wrap in when the margins eat up the page.
    return std::max(200.0, w - l - r);
}

double TDocxDocument::CellTextWidth(const TXMLNode& cell) const {
    double w = 0;
    // A width of "5000" leaves 5000 - 216 = 4784 twips for text. A missing width, or one that is
    // no plain number such as "50%", is replaced by the full text width.
    if (!platform::TryStrToFloat(platform::Trim(cell.FindNode("w:tcPr").FindNode("w:tcW").Attribute("w:w")),
                                 w))
        w = TextWidthTwips();
    return std::max(20.0, w - 2 * kCellPadding);
}

void TDocxDocument::UseFont(double fontSize, const std::string& font) {
    if (!measurer_) measurer_ = platform::NewPngCanvas("", 72);
    const std::string name = font.empty() ? platform::TCanvasFont().Name : font;
    // Each word is measured once a document and font.
    if (!knownWidths_ || name != knownFont_ || fontSize != knownSize_) {
        knownFont_ = name;
        knownSize_ = fontSize;
        // The pointer into widths_ spares building the key again as long as font and size stay the
        // same. The byte 1 between name and size keeps the two from running together.
        knownWidths_ = &widths_[name + "\x01" + std::to_string(fontSize)];
    }
}

double TDocxDocument::WordWidth(std::string_view word) {
    // UseFont must have run before, as it sets knownWidths_ and the font measured with.
    Widths& known = *knownWidths_;
    const auto it = known.find(word);
    if (it != known.end()) return it->second;
    platform::TCanvasFont f;
    f.Name = knownFont_;
    f.Size = knownSize_;
    measurer_->SetFont(f);
    const std::string w(word);
    // The canvas measures in points; 20 twips make a point, the unit of the widths this is
    // compared with.
    const double width = measurer_->TextWidthPt(w) * 20;
    known.emplace(w, width);
    return width;
}

int TDocxDocument::TextLines(const std::string& text, double fontSize, const std::string& font,
                             double width) {
    UseFont(fontSize, font);
    auto measure = [this](std::string_view word) { return WordWidth(word); };
    const std::string normalized = text.find('\r') == std::string::npos ? std::string() : Normalized(text);
    const std::string_view all = normalized.empty() ? std::string_view(text) : std::string_view(normalized);
    const double space = measure(" ");
    int lines = 0;
    // Pieces between delimiters, an empty one at either end and between two delimiters included.
    auto pieces = [](std::string_view text, char delimiter, auto&& each) {
        for (size_t from = 0;;) {
            const size_t at = text.find(delimiter, from);
            each(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
            if (at == std::string_view::npos) return;
            from = at + 1;
        }
    };
    pieces(all, '\n', [&](std::string_view line) {
        int n = 1;
        double x = 0;
        pieces(line, ' ', [&](std::string_view word) {
            const double w = measure(word);
            if (x > 0 && x + space + w > width) {
                ++n;
                x = 0;
            }
            if (x > 0) x += space;
            x += w;
            // A word of 1700 in a width of 800 leaves 900, then 100, and takes three lines; the
            // next word goes on from 100.
            while (x > width) {  // a word wider than the line breaks inside
                ++n;
                x -= width;
            }
        });
        lines += n;
    });
    return std::max(lines, 1);
}

TDocxDocument::ParaLook TDocxDocument::LookOf(const TXMLNode& para) {
    // The held paragraph's look is read once: the page estimate asks it after every replacement.
    if (para == fill_.para && fill_.look) return *fill_.look;
    ParaLook look;
    const TXMLNode props = FirstRunProperties(para);
    const TXMLNode sz = props ? props.FindNode("w:sz") : TXMLNode();
    const TXMLNode fonts = props ? props.FindNode("w:rFonts") : TXMLNode();
    look.size = sz ? Number(sz.Attribute("w:val"), 22) / 2 : defaultFontSize_;
    look.font = fonts ? fonts.Attribute("w:ascii") : "";
    const TXMLNode ppr = para.FindNode("w:pPr");
    const TXMLNode spacing = ppr.FindNode("w:spacing");
    // Spacing is given in twips, so it is added to the height as it is.
    look.extra =
        spacing ? Number(spacing.Attribute("w:before"), 0) + Number(spacing.Attribute("w:after"), 0) : 0;
    look.breakBefore = ppr && ppr.FindNode("w:pageBreakBefore");
    look.pageBreak = HasPageBreak(para);
    if (para == fill_.para) fill_.look = look;
    return look;
}

double TDocxDocument::ParagraphHeight(const TXMLNode& para, double width) {
    const ParaLook look = LookOf(para);
    int lines = 1;
    if (para == fill_.para) {
        lines = HeldLines(look.size, look.font, width);  // the runs are written back later
    } else {
        const std::string text = ParaText(para);
        if (!text.empty()) lines = TextLines(text, look.size, look.font, width);
    }
    // Two lines of 11 points come to 2 * 11 * 1.2 * 20 = 528 twips, plus the spacing before and
    // after. An empty paragraph still takes one line.
    return lines * look.size * kLineFactor * 20 + look.extra;
}

double TDocxDocument::RowHeight(const TXMLNode& row) {
    const auto it = rowHeights_.find(row.Identity());
    if (it != rowHeights_.end()) return it->second;
    const TXMLNode h = row.FindNode("w:trPr").FindNode("w:trHeight");
    const double given = h ? Number(h.Attribute("w:val"), 0) : 0;
    double height = given;
    // An exact height stands whatever the cells hold; any other is a minimum. With 400 given and
    // cells of 264 and 528 the row gets 528, but 400 when exact. The result is kept until
    // RowEdited drops it.
    if (!(h && h.Attribute("w:hRule") == "exact")) {
        for (const TXMLNode& cell : Children(row, "w:tc")) {
            const double width = CellTextWidth(cell);
            double content = 0;
            std::vector<TXMLNode> paras;
            CollectParagraphs(cell, paras);
            for (const TXMLNode& p : paras) content += ParagraphHeight(p, width);
            height = std::max(height, content);
        }
    }
    rowHeights_.emplace(row.Identity(), height);
    return height;
}

// Places blocks one after another and remembers the page and height at which each block and row
// starts, which is what allows resuming. `through` is the identity of the last block needed; null,
// or one not in the body, means all. After a partial run the pages of the blocks up to there are
// current, but layout_.pages is set by a complete run alone.
const TDocxDocument::Layout& TDocxDocument::CurrentLayout(const void* through) {
    if (layoutValid_) return layout_;
    const TXMLNode sect = SectionProperties();
    const TXMLNode size = sect ? sect.FindNode("w:pgSz") : TXMLNode();
    const TXMLNode mar = sect ? sect.FindNode("w:pgMar") : TXMLNode();
    const double pageHeight = size ? Number(size.Attribute("w:h"), 16838) : 16838;
    const double top = mar ? std::fabs(Number(mar.Attribute("w:top"), 1440)) : 1440;
    const double bottom = mar ? std::fabs(Number(mar.Attribute("w:bottom"), 1440)) : 1440;
    const double usable = std::max(200.0, pageHeight - top - bottom);
    const double width = TextWidthTwips();
    size_t fromBlock = 0, fromRow = 0;
    State st;
    if (partial_ && dirtyBlock_ <= layoutBlocks_.size()) {
        // Only what follows the changed row (or block) moves: the layout goes on from where it started.
        fromBlock = dirtyBlock_;
        fromRow = dirtyRow_;
        st = blockStart_[fromBlock];
        const auto starts = fromBlock < layoutBlocks_.size()
                                ? rowStart_.find(layoutBlocks_[fromBlock].Identity())
                                : rowStart_.end();
        // A saved row position is used when there is one; otherwise the table is placed again from
        // its first row. A dirty block equal to the number of blocks means a change at the end,
        // with no table to look up.
        if (fromRow > 0 && starts != rowStart_.end() && fromRow < starts->second.size())
            st = starts->second[fromRow];
        else
            fromRow = 0;
    } else {
        layout_ = Layout();
        layoutBlocks_ = Blocks();
        blockIndex_.clear();
        for (size_t i = 0; i < layoutBlocks_.size(); ++i) blockIndex_[layoutBlocks_[i].Identity()] = i;
        blockStart_.assign(layoutBlocks_.size() + 1, State());  // and where the last block ends
        rowStart_.clear();
    }
    size_t last = layoutBlocks_.size();  // the block after which the layout may stop
    if (through) {
        const auto at = blockIndex_.find(through);
        if (at != blockIndex_.end()) last = at->second;
        // The block lies before the first change, so its pages in layout_ still hold.
        if (last < fromBlock) return layout_;  // laid out already
    }
    auto paragraphHeight = [&](const TXMLNode& para) {
        const auto it = paraHeights_.find(para.Identity());
        if (it != paraHeights_.end()) return it->second;
        const double h = ParagraphHeight(para, width);
        paraHeights_.emplace(para.Identity(), h);
        return h;
    };
    auto place = [&](double height) {
        // With 1000 usable, a row of 200 at 900 moves to the next page and ends at 200. Something
        // 2500 high at the top of a page goes on over two more and ends at 500. The half twip
        // absorbs rounding in the sums.
        if (st.y > 0 && st.y + height > usable + 0.5) ++st.page, st.y = 0;
        st.y += height;
        while (st.y > usable + 0.5) ++st.page, st.y -= usable;
    };
    for (size_t bi = fromBlock; bi < layoutBlocks_.size(); ++bi) {
        const TXMLNode& b = layoutBlocks_[bi];
        const size_t firstRow = bi == fromBlock ? fromRow : 0;
        // When resuming inside a table the table's own start has not moved and stays as saved.
        if (firstRow == 0) blockStart_[bi] = st;
        if (b.NodeName() == "w:tbl") {
            const std::vector<TXMLNode>& rows = RowsOf(b);
            std::vector<State>& starts = rowStart_[b.Identity()];
            // Growing or shrinking the list leaves the positions before firstRow as they are; the
            // rest are written again below.
            starts.resize(rows.size());
            for (size_t r = firstRow; r < rows.size(); ++r) {
                starts[r] = st;
                place(RowHeight(rows[r]));
                layout_.paraPage[rows[r].Identity()] = st.page;
            }
            // Read back from paraPage rather than from the loop, since a resumed layout does not
            // pass the first row again.
            const int first = rows.empty() ? st.page : layout_.paraPage[rows.front().Identity()];
            layout_.tablePages[b.Identity()] = {first, st.page};
        } else if (b.NodeName() == "w:p") {
            const ParaLook look = LookOf(b);
            // At the top of a page there is nothing to break away from, so no blank page is
            // counted.
            if (look.breakBefore && st.y > 0) ++st.page, st.y = 0;
            if (look.pageBreak) {
                // The held paragraph is judged from fill_, as its runs may lag behind. A paragraph
                // with nothing but a break adds no height; one with text is placed first, and
                // either way its recorded page is the one after the break.
                const bool text = b == fill_.para ? fill_.prefix.size() + fill_.text.size() > fill_.done
                                                  : !ParaText(b).empty();
                if (text) place(paragraphHeight(b));
                ++st.page;
                st.y = 0;
            } else {
                place(paragraphHeight(b));
            }
            layout_.paraPage[b.Identity()] = st.page;
        }
        // After the last block there is nothing to put off, so the run falls through and ends as a
        // complete layout.
        if (bi >= last && bi + 1 < layoutBlocks_.size()) {
            // What follows is laid out when it is asked for, from where this block ends.
            blockStart_[bi + 1] = st;
            dirtyBlock_ = bi + 1;
            dirtyRow_ = 0;
            partial_ = true;
            return layout_;
        }
    }
    // The end position is kept as well: blocks appended later are placed from here without
    // touching those before.
    blockStart_[layoutBlocks_.size()] = st;
    layout_.pages = st.page;
    layoutValid_ = true;
    partial_ = false;
    return layout_;
}

int TDocxDocument::PageCount() {
    return CurrentLayout().pages;
}

}  // namespace word
