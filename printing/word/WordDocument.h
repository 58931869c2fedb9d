#pragma once
// The document a Word print fills: the operations the Word print engine (TMSWord) performs on the
// document it makes from a template. The engine calls nothing else, so a back end over a document package
// (TDocxDocument) and a scripted one in tests serve alike.
//
// Positions: the document keeps one search range (the engine's SelectRange). A search moves it onto the
// marker it finds; writing the found marker's value leaves it just after the value. Tables are the
// document's top-level tables in document order, rows and columns of a table are counted from 1.
//
// The clipboard is a buffer of the document object (never the system's): it holds the template content
// after NewFromTemplate and is replaced by the copy operations below.
//
// Layout figures (pages, lines) are whatever the back end can tell: TDocxDocument estimates them from the
// page size, the margins, the row heights and the wrapped cell texts.
//
// Every operation raises platform::Exception with its reason when it cannot be done.
#include <string>

namespace word {

class TWordDocument {
public:
    virtual ~TWordDocument() = default;

    // ---- documents
    // Opens the template, copies its whole content to the clipboard and makes a new document holding it.
    virtual void NewFromTemplate(const std::string& path) = 0;
    // Saves the document as a Word document package under path.
    virtual void SaveAs(const std::string& path) = 0;
    // Protects the document so that only its form fields can be edited.
    virtual void ProtectForFormFields() = 0;
    // The number of pages of the document.
    virtual int PageCount() = 0;

    // ---- the search range
    // The search range becomes the whole document.
    virtual void SearchFromStart() = 0;
    // The search range starts at the start of row `row` of table `table`.
    virtual void SearchFromRow(int table, int row) = 0;
    // Finds the next field marker ("~" and the shortest run of characters that ends at the end of a word)
    // from the search range on; true when found: the range then spans it and text is its text.
    virtual bool FindMarker(std::string& text) = 0;
    // The number of the table the search range lies in (the found marker's table); 0 outside tables.
    virtual int FoundTable() = 0;
    // The page on which the found marker ends.
    virtual int FoundPage() = 0;
    // Writes text in place of the found marker; the search range collapses to the end of the text.
    virtual void ReplaceFound(const std::string& text) = 0;

    // ---- tables
    virtual int TableCount() = 0;
    virtual int RowCount(int table) = 0;
    virtual int ColumnCount(int table) = 0;
    // The text of a cell (paragraphs joined by carriage returns).
    virtual std::string CellText(int table, int row, int column) = 0;
    // The text of a whole row (its cells' texts, each followed by a tab).
    virtual std::string RowText(int table, int row) = 0;
    // Replaces the content of a cell with the text.
    virtual void SetCellText(int table, int row, int column, const std::string& text) = 0;
    // The row's height rule is "exact".
    virtual bool RowHeightExact(int table, int row) = 0;
    // Inserts an empty row formatted like row `row` before it; the new row is row `row`.
    virtual void AddRowBefore(int table, int row) = 0;
    // Deletes the row (a table left without rows is deleted).
    virtual void DeleteRow(int table, int row) = 0;
    // The number of lines of the row (its tallest cell).
    virtual int RowLines(int table, int row) = 0;
    // The number of pages the table spans.
    virtual int TablePages(int table) = 0;

    // ---- moving content
    // Appends a page break and the clipboard at the end of the document.
    virtual void AppendPageAndPaste() = 0;
    // Finds the footer block ("~footer" to "~footerend"); when found deletes its tables and its text and
    // answers true.
    virtual bool RemoveFooterBlock() = 0;
    // Clipboard := the document from the start of row `row` of the table to the end (the table's
    // properties with that row and the rows after it, then the blocks after the table).
    virtual void CopyFromRow(int table, int row) = 0;
    // Clipboard := table `table` of the document; false when there is no such table.
    virtual bool CopyTable(int table) = 0;
    // Replaces everything after the table with the clipboard, a paragraph break between them; the range
    // then lies at the start of the pasted part.
    virtual void PasteAfterTable(int table) = 0;
    // Pastes the clipboard at the paste range (the start of the part pasted by PasteAfterTable, before
    // the table after a page break, or the found marker's paragraph); answers the number of tables pasted.
    virtual int PasteAtRange() = 0;
    // Inserts a page break before the table; the paste range lies after the break, before the table.
    virtual void PageBreakBeforeTable(int table) = 0;
    // Cuts the table; false when there is no such table.
    virtual bool CutTable(int table) = 0;
    // The paste range := the start of the found marker's paragraph.
    virtual void RangeAtFoundParagraph() = 0;

    // ---- merging
    // Appends a page break and the body of `other` (its content, not its final section properties) at the
    // end of the document, with what that content refers to: image and other parts under new names and
    // relationship ids, drawing and bookmark ids renumbered. Raises when `other` is of another back end.
    virtual void AppendDocument(TWordDocument& other) = 0;
};

}  // namespace word
