#pragma once
// A PDF renderer on the record store's test form without a server (a scripted connection), whose render
// draws on a recording canvas and answers the listing.
#include <string>

#include "tests/printing/PdfPrintTestSupport.h"
#include "tests/transactions/StoreTestSupport.h"

namespace pdftest {

struct StoreRender {
    StoreRender() : st(s), p(s.dbm.get()) { p.storedata = &st.sd; }
    storetest::Session s;
    storetest::Store st;
    TPDFPrint p;
    std::string listing;
    std::string Render(const std::string& xml) {
        p.PDFXML = platform::TXMLDocument::FromXML(xml);
        p.PDFFileName = s.dir / "out.pdf";
        RecordInto(p, listing);
        p.CreatePDF();
        return listing;
    }
};

}  // namespace pdftest
