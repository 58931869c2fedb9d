#pragma once
// Writing prepared report pages (ReportRenderer.h) in the output kinds of a report run:
//   - PDF: drawn on the canvas (fonts embedded as subsets);
//   - dot-matrix text: a character grid per page, objects at the cells of their positions (10 characters
//     an inch, 6 lines an inch), pages one after the other without page breaks, lines ending in CR LF;
//   - HTML: one document, the pages in order, each object placed where it lies on its page;
//   - RTF (the msword kind): the texts of each page as paragraphs in reading order (top to bottom, then
//     left to right; texts on one line separated by tabs), pictures in between, a page break between pages;
//   - DOCX: every object where it lies on its page, as the PDF draws it: texts in text frames of their
//     size with their alignment, edges and fill, pictures anchored to the page, straight rules as a frame's
//     edge (slanted ones are left out), a page break between pages;
//   - XLSX: the texts of a page as cells (rows and columns in the order of their positions), all pages on
//     one sheet or one sheet per page.
#include <string>

#include "platform/Canvas.h"
#include "printing/report/ReportRenderer.h"

namespace report {

// Draws every page on the canvas and finishes it.
void DrawPrepared(const TPreparedReport& report, platform::TCanvas& canvas);
void ExportPdf(const TPreparedReport& report, const std::string& path);
std::string ExportDotMatrix(const TPreparedReport& report);
std::string ExportHtml(const TPreparedReport& report, const std::string& title);
std::string ExportRtf(const TPreparedReport& report);
void ExportDocx(const TPreparedReport& report, const std::string& path);
void ExportXlsx(const TPreparedReport& report, const std::string& path, bool sheetPerPage);

}  // namespace report
