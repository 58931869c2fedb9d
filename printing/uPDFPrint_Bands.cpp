// The report and page headers and footers: their controls are bound and drawn again on every new page.
// A control keeps its stored text in `cc`, so each page binds that text anew.
#include "printing/uPDFPrint.h"

#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"

using namespace platform;

// Four entry points each look up one section of the format and pass it to BuildSection, which
// sorts its controls, binds the text of each and draws everything but grids through CreateControl.
// The band comes from `active_pnl`, which must point to the current band before a section with
// controls is built.
void TPDFPrint::CreateReportHeader() {
    node1 = enode.FindNode("reportheader");
    BuildSection(node1, "CreateReportHeader");
}

void TPDFPrint::CreatePageHeader() {
    Trace("     Creating Page Header for Page " + IntToStr(pgcount));
    node1 = enode.FindNode("page");
    // An empty node stands for a missing page or section, and BuildSection returns on it at once.
    node2 = node1 ? node1.FindNode("pageheader") : TXMLNode();
    BuildSection(node2, "CreatePageHeader");
}

void TPDFPrint::CreateReportFooter() {
    node1 = enode.FindNode("reportfooter");
    BuildSection(node1, "CreateReportFooter");
}

void TPDFPrint::CreatePageFooter() {
    node1 = enode.FindNode("page");
    node2 = node1 ? node1.FindNode("pagefooter") : TXMLNode();
    if (node2) Trace("     Creating Page Footer for Page " + IntToStr(pgcount));
    BuildSection(node2, "CreatePageFooter");
}

void TPDFPrint::BuildSection(TXMLNode section, const std::string& routine) {
    if (!section) return;
    section = SortControlsByTop(section);
    for (TXMLNode c : section.ChildElements()) {
        const std::string type = c.Attribute("type");
        if (type == "grid") continue;
        if (type != "image" && type != "box") {
            // The first pass saves the text; later passes restore it, so a tag replaced on page 1
            // is there again for page 2.
            if (!c.HasAttribute("cc"))
                c.SetAttribute("cc", c.Attribute("constant"));
            else
                c.SetAttribute("constant", c.Attribute("cc"));
            const std::string field = c.Attribute("field");
            if (!field.empty()) {
                std::string v = GetControlFieldValue(field);
                if (c.Attribute("applycomma") == "true") {
                    try {
                        // If this throws, `v` still holds the plain value, which is then printed
                        // without commas.
                        v = G().InsertCommas(v);
                    } catch (const std::exception& e) {
                        Log(routine, e.what());
                    }
                }
                // An empty value leaves the stored text standing as the fallback.
                if (!v.empty()) c.SetAttribute("constant", v);
            }
            std::string text = c.Attribute("constant");
            ReplaceFieldTags(text);
            c.SetAttribute("constant", text);
        }
        CreateControl(*active_pnl, c);
    }
}
