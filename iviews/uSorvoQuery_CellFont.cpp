// Conditional cell fonts: the font entries of one column for the current row, in the text the XML, HTML
// and web JSON writers hand to the client.
#include "iviews/uSorvoQuery.h"

#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The same letters are read back from a textstyle attribute, where "t" alone counts as true.
const char* Flag(bool b) {
    return b ? "t" : "f";
}

// name,font,size,bold,italic,underline,strike,colour
std::string FontEntry(const TColData& col, const std::string& size) {
    // Strike comes before colour here, whereas textstyle holds the colour fifth and strike sixth,
    // so the two orders must not be mixed up.
    return col.columnname + "," + col.fontname + "," + size + "," + Flag(col.fontbold) + "," +
           Flag(col.fontitalic) + "," + Flag(col.fontunderline) + "," + Flag(col.fontstrike) + "," +
           col.fontcolor;
}

}  // namespace

// Every child condition is evaluated, with no stop at the first true one, and each adds its entry
// in child order. The font fields of col are overwritten on the way and keep the outcome of the
// last condition that set them.
std::string TSorvoQuery::CellFontDetails(TColData& col) {
    std::string result;
    if (col.cellFont && col.cellFont.HasChildNodes()) {
        TGeneralFunctions& g = gf();
        for (const TXMLNode& cond : col.cellFont.ChildElements()) {
            parser->Evaluate(cond.Text());
            if (UpperCase(parser->Value()) == "T") {
                const std::string style = cond.Attribute("textstyle");
                col.fontname = g.GetNthString(style, 1);
                col.fontbold = g.GetNthString(style, 2) == "t";
                col.fontitalic = g.GetNthString(style, 3) == "t";
                col.fontunderline = g.GetNthString(style, 4) == "t";
                col.fontcolor = g.GetNthString(style, 5);
                col.fontstrike = g.GetNthString(style, 6) == "t";
                const std::string size = g.GetNthString(style, 7);
                result += FontEntry(col, size.empty() ? "8" : size);
            } else if (!g.IsService) {
                // A false condition resets the column, so that the font of an earlier row does not
                // carry over, and hands out a plain entry. In a service it adds nothing and leaves
                // the fields as they are.
                col.fontname.clear();
                col.fontcolor.clear();
                col.fontbold = col.fontitalic = col.fontunderline = col.fontstrike = false;
                col.fontsize = 8;
                result += col.columnname + ",,8,f,f,f,f,clBlack";
            }
        }
    } else if (!col.font.empty() && col.font[0] == '~') {
        // Without conditions, only a column font starting with "~" gives an entry; otherwise the
        // result is empty.
        result = FontEntry(col, IntToStr(col.fontsize));
    }
    return result;
}
