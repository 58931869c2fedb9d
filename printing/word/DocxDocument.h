#pragma once
// TWordDocument over a Word document package (DOCX): the package's parts are read with libzip, the main
// part (word/document.xml) is edited as XML, and SaveAs writes the package again with every other part
// as it was.
//
// Text: a paragraph's text is the text of its runs joined, so a marker that Word split over several runs
// is found whole; its value is written into the run where the marker starts, keeping that run's format.
// Tabs read as "\t" and line breaks as "\n"; a value's line ends become line breaks.
//
// Layout estimate (pages, lines): the section's page height less its top and bottom margins is filled
// with paragraphs and table rows in document order. A row of exact height takes that height; another row
// takes its tallest cell: the cell's text wrapped at the cell's width, measured in the run's font with the
// canvas measurer, at 1.2 times the font size a line, and at least the row's given height. A paragraph is
// wrapped at the text width the same way; page breaks start a new page. A block that does not fit in the
// rest of a page starts the next one.
//
// Filling markers: the paragraph being searched is held in memory (its text and runs read once), each
// replacement is kept there, and the runs are written back once when the search leaves the paragraph or
// anything else reads or changes the document; the held paragraph's height follows the replacements.
// So a paragraph of N markers fills in time linear in its size.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Xml.h"
#include "printing/word/WordDocument.h"

namespace platform {
class TCanvas;
}

namespace word {

class TDocxDocument : public TWordDocument {
public:
    TDocxDocument();
    ~TDocxDocument() override;

    // Reads a package from its bytes (NewFromTemplate reads the file). Raises platform::Exception when the
    // bytes are no Word document package.
    void LoadFromBytes(const std::string& bytes);
    // The main part's text as SaveAs writes it.
    std::string DocumentXml() const;

    void NewFromTemplate(const std::string& path) override;
    void SaveAs(const std::string& path) override;
    void ProtectForFormFields() override;
    int PageCount() override;

    void SearchFromStart() override;
    void SearchFromRow(int table, int row) override;
    bool FindMarker(std::string& text) override;
    int FoundTable() override;
    int FoundPage() override;
    void ReplaceFound(const std::string& text) override;

    int TableCount() override;
    int RowCount(int table) override;
    int ColumnCount(int table) override;
    std::string CellText(int table, int row, int column) override;
    std::string RowText(int table, int row) override;
    void SetCellText(int table, int row, int column, const std::string& text) override;
    bool RowHeightExact(int table, int row) override;
    void AddRowBefore(int table, int row) override;
    void DeleteRow(int table, int row) override;
    int RowLines(int table, int row) override;
    int TablePages(int table) override;

    void AppendPageAndPaste() override;
    bool RemoveFooterBlock() override;
    void CopyFromRow(int table, int row) override;
    bool CopyTable(int table) override;
    void PasteAfterTable(int table) override;
    int PasteAtRange() override;
    void PageBreakBeforeTable(int table) override;
    bool CutTable(int table) override;
    void RangeAtFoundParagraph() override;
    void AppendDocument(TWordDocument& other) override;

private:
    struct Segment {              // a piece of a paragraph's text
        platform::TXMLNode node;  // the w:t element; null for a tab or a break
        size_t start = 0;
        std::string text;
    };
    struct Position {
        platform::TXMLNode para;  // null: the end of the document
        size_t offset = 0;
    };
    // What the page estimate reads of a paragraph besides its text: its first run's font size and face,
    // the space before and after it, a page break before it or in it.
    struct ParaLook {
        double size = 11, extra = 0;
        std::string font;
        bool breakBefore = false, pageBreak = false;
    };
    ParaLook LookOf(const platform::TXMLNode& para);
    // The lines of the held paragraph's text as TextLines counts them, kept up to date as it is filled: the
    // text before the last replacement (Fill::prefix) is fed once, word by word; the old text after it is
    // counted from the lines that follow each of its words, worked out once.
    struct Wrap {
        double size = 0, width = 0;
        std::string font;
        double space = 0;
        struct Word {
            size_t start = 0, end = 0;  // in the old text; end: the blank or line end after it
            size_t lineEnd = 0;         // the index of the first word of the next line
            double width = 0;
        };
        std::vector<Word> words;
        std::vector<int> linesFrom;  // lines from the start of a word to the text's end, fresh line there
        struct Line {
            int linesDone = 0, lines = 1;  // lines of the finished text lines; of the current text line
            double x = 0;                  // the current line's width so far
        };
        // Places a word of that width on the line as TextLines does; false (nothing placed) when `stop`
        // and the word would wrap.
        bool Place(Line& line, double word, bool stop = false) const;
        Line fed;             // after the prefix fed
        size_t prefixed = 0;  // characters of the prefix fed
        std::string pending;  // the word being fed
        size_t word = 0;      // the old word that holds the replaced text's end
    };
    // The paragraph being filled: its text and pieces as read, and the replacements made in them so far
    // (each piece's new text up to `used` of its old text; changed 2: a replacement starts in it).
    struct Fill {
        platform::TXMLNode para;  // null: none held
        std::string text;         // the old text
        bool returns = false;     // it holds a carriage return, which TextLines reads as a line end
        std::vector<Segment> segments;
        std::vector<std::string> written;
        std::vector<size_t> used;
        std::vector<char> changed;
        size_t segment = 0;  // the first piece a later replacement can reach
        size_t done = 0;     // the old text up to here is replaced in `prefix`
        std::string prefix;  // the new text up to `done`
        std::unique_ptr<Wrap> wrap;
        std::optional<ParaLook> look;
    };
    struct State {  // where the next block goes
        int page = 1;
        double y = 0;
    };
    struct Layout {
        int pages = 1;
        std::unordered_map<const void*, std::pair<int, int>> tablePages;  // first and last page
        std::unordered_map<const void*, int> paraPage;                    // page of a paragraph's end
    };

    platform::TXMLNode Table(int table) const;
    platform::TXMLNode Row(int table, int row) const;
    platform::TXMLNode Cell(int table, int row, int column) const;
    platform::TXMLNode Cell(const platform::TXMLNode& rowNode, int table, int row, int column) const;
    std::vector<platform::TXMLNode> Blocks() const;  // the body's children but its section properties
    std::vector<platform::TXMLNode> BlocksAfter(const platform::TXMLNode& block) const;  // of those
    platform::TXMLNode SectionProperties() const;
    std::vector<platform::TXMLNode> Paragraphs() const;
    // The same order one paragraph at a time: the first paragraph below a node (the node when it is
    // one), the first of the body's blocks from `block` on, the paragraph after one (null: none), and
    // whether a paragraph is one of Paragraphs().
    static platform::TXMLNode FirstParagraph(const platform::TXMLNode& node);
    platform::TXMLNode FirstParagraphFrom(platform::TXMLNode block) const;
    platform::TXMLNode NextParagraph(const platform::TXMLNode& para) const;
    bool Listed(const platform::TXMLNode& para) const;
    // The paragraphs below a node, in order (a paragraph itself when node is one).
    static void CollectParagraphs(const platform::TXMLNode& node, std::vector<platform::TXMLNode>& out);
    static std::vector<Segment> Segments(const platform::TXMLNode& para);
    static std::string ParaText(const platform::TXMLNode& para);
    // The top-level body block holding the node.
    platform::TXMLNode TopBlock(const platform::TXMLNode& node) const;
    int TableNumberOf(const platform::TXMLNode& block) const;
    // The content below node changed (a row's height or a paragraph's lines).
    void Touch(const platform::TXMLNode& node);
    // Row `row` (from 0) of the table and what follows need laying out again.
    void RowChanged(const platform::TXMLNode& table, size_t row);
    // The body's blocks changed: the caches and the whole layout are stale.
    void Changed();
    // Blocks were inserted or removed at position `from` of the laid-out blocks (none: somewhere not
    // known): the layout of the blocks before stays, the rest is laid out again from where they end.
    void BlocksChanged(std::optional<size_t> from);
    // The position of a body block among the laid-out blocks (null: after the last); none when it is not
    // among them.
    std::optional<size_t> LaidOutIndex(const platform::TXMLNode& block) const;
    const std::vector<platform::TXMLNode>& Tables();
    std::vector<platform::TXMLNode>& RowsOf(const platform::TXMLNode& table);
    // Removes the blocks; a search range in them moves to the first paragraph of `next` (null: the end).
    void RemoveBlocks(const std::vector<platform::TXMLNode>& blocks, const platform::TXMLNode& next);
    void InsertBlocksBefore(const std::vector<platform::TXMLNode>& blocks, const platform::TXMLNode& anchor);
    std::vector<platform::TXMLNode> CloneAll(const std::vector<platform::TXMLNode>& nodes);
    platform::TXMLNode PageBreakParagraph();
    platform::TXMLNode EmptyParagraph();
    static void ClearCell(platform::TXMLNode cell);
    static bool IsCleared(const platform::TXMLNode& cell);
    static void WriteRunText(platform::TXMLNode run, platform::TXMLNode at, const std::string& text);
    // ---- the held paragraph (DocxDocument_Fill.cpp)
    // Holds `para` for the search (the one held before is written back first).
    void Hold(const platform::TXMLNode& para);
    // Writes the held paragraph's replacements into its runs and lets it go; every operation that reads the
    // document's text or changes the document starts with it (the page estimate reads the held lines).
    void Settle();
    // The held paragraph's text as it now reads.
    std::string HeldText() const;
    // The lines of the held paragraph's text at that size, font and width.
    int HeldLines(double size, const std::string& font, double width);
    // The held paragraph's old text cut into words, and the lines from each word on.
    void StartWrap(Wrap& w);
    // The prefix replaced since the last call, placed word by word.
    void FeedWrap(Wrap& w);
    std::string* Part(const std::string& name);
    // Copies the parts the blocks of `other` refer to into this package and rewrites their references.
    void CarryReferences(TDocxDocument& other, const std::vector<platform::TXMLNode>& blocks);
    // Renumbers the drawing and bookmark ids of the blocks after those of this document.
    void RenumberIds(const std::vector<platform::TXMLNode>& blocks);

    // The layout of the whole document, or (through: a body block's identity) at least of the blocks up to
    // that one; the rest then stays to be laid out.
    const Layout& CurrentLayout(const void* through = nullptr);
    double RowHeight(const platform::TXMLNode& row);
    double ParagraphHeight(const platform::TXMLNode& para, double width);
    int TextLines(const std::string& text, double fontSize, const std::string& font, double width);
    // The font TextLines and WordWidth measure in; a word's width in twips in it (measured once).
    void UseFont(double fontSize, const std::string& font);
    double WordWidth(std::string_view word);
    double TextWidthTwips() const;
    // The width a cell's text wraps at: its own width (else the text width) less the padding.
    double CellTextWidth(const platform::TXMLNode& cell) const;

    // What merging keeps between appends (so that each append costs what it adds): the package's
    // relationships and content types parsed once, the ids and part names in use, the highest drawing and
    // bookmark ids. SaveAs writes the two parts back.
    struct MergeState {
        bool ready = false, hasTypes = false;
        platform::TXMLDocument rels, types;
        std::set<std::string> ids, names;
        std::map<std::string, int> nextPart;  // stem -> next number
        long drawing = 0, bookmark = -1;
        int nextId = 1;
    };
    void StartMerge();
    MergeState merge_;
    std::vector<std::pair<std::string, std::string>> parts_;
    platform::TXMLDocument doc_;
    platform::TXMLNode body_;
    std::vector<platform::TXMLNode> clipboard_;
    Fill fill_;
    Position search_;
    bool found_ = false;
    size_t foundStart_ = 0, foundLength_ = 0;
    platform::TXMLNode pasteAnchor_;  // the paste range lies before this block (null: at the end)
    bool protect_ = false;
    double defaultFontSize_ = 11;

    bool layoutValid_ = false;
    bool partial_ = false;  // only from dirtyBlock_, row dirtyRow_ on
    size_t dirtyBlock_ = 0, dirtyRow_ = 0;
    Layout layout_;
    std::vector<platform::TXMLNode> layoutBlocks_;
    std::unordered_map<const void*, size_t> blockIndex_;
    std::vector<State> blockStart_;  // where each laid-out block starts, and (last) where the last ends
    std::unordered_map<const void*, std::vector<State>> rowStart_;
    bool tablesValid_ = false;
    std::vector<platform::TXMLNode> tables_;
    std::unordered_map<const void*, std::vector<platform::TXMLNode>> rows_;
    std::unordered_map<const void*, double> rowHeights_;
    std::unordered_map<const void*, double> paraHeights_;  // the body's paragraphs
    struct EmptiedRow {  // a row's copy with its cells emptied (not in the body) and its height
        platform::TXMLNode model;
        double height = 0;
    };
    std::unordered_map<const void*, EmptiedRow> emptied_;  // by the row copied
    // A row's content changed: its heights are measured again.
    void RowEdited(const platform::TXMLNode& row);
    // Word widths in twips by font ("name\x01size"), looked up by string_view.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    using Widths = std::unordered_map<std::string, double, TextHash, std::equal_to<>>;
    std::unordered_map<std::string, Widths> widths_;
    Widths* knownWidths_ = nullptr;  // the widths of the font last measured in
    std::string knownFont_;
    double knownSize_ = 0;
    std::unique_ptr<platform::TCanvas> measurer_;
};

}  // namespace word
