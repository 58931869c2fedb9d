// The history text renderer and the request readers of the attachment and exchange operations, without a
// database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "services/uKMVTStructObj.h"

namespace {

// Runs the two steps under test in order: the memo is cut into lines, then the lines become an XML
// document. Line feeds, carriage returns and tabs are removed from the whole text, so the expected
// strings can be written without layout, and a line break inside a value would not show up in a
// comparison.
std::string Render(const std::string& memo) {
    std::string xml =
        TKMVTStructObj::HistoryTextToXML(TKMVTStructObj::HistoryMemoLines(memo)).DocumentElement().Xml();
    std::erase_if(xml, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
    return xml;
}

// The numbers in change1 and change2 run on over both <d> and <c> entries. A <d> line is cut at
// its first comma only, so "01/03/2024,ann,x" gives the user "ann,x", while a <c> line is cut at
// two and the rest is the remark. A field line without a fourth part gets an empty parent_caption,
// and an empty line after <n> still yields one empty l1.
TEST(FormServiceHistory, TaggedTextRendersAsChanges) {
    struct Case {
        std::string memo, expected;
    } cases[] = {
        {"", "<root></root>"},
        // A creation, then a change of two fields under one date (the second row's user is not shown).
        {"<d>\r\n05/03/2024,ann\r\n<f>\r\nAmount,0,f\r\n<o>\r\n10\r\n<n>\r\n20\r\n<f>\r\nNote,0,f,Head\r\n<o>"
         "\r\nline 1\r\nline 2\r\n<n>\r\n\r\n<d>\r\n04/03/2024,ann\r\n<nt>",
         "<root><change1 modifieddate=\"05/03/2024\" username=\"ann\" newtrans=\"no\"><field "
         "caption=\"Amount\" "
         "rowno=\"0\" delflag=\"f\" parent_caption=\"\"><oldvalue><l1>10</l1></oldvalue><newvalue><l1>20</l1>"
         "</newvalue></field><field caption=\"Note\" rowno=\"0\" delflag=\"f\" parent_caption=\"Head\">"
         "<oldvalue><l1>line 1</l1><l1>line 2</l1></oldvalue><newvalue><l1></l1></newvalue></field></change1>"
         "<change2 modifieddate=\"04/03/2024\" username=\"ann\" newtrans=\"yes\"/></root>"},
        // A cancellation keeps the commas of its remarks; an attachment event under a change.
        {"<c>\r\n06/03/2024,bob,wrong, sorry\r\n<d>\r\n01/03/2024,ann,x\r\n<a>\r\nadded,scan.pdf",
         "<root><change1 modifieddate=\"06/03/2024\" username=\"bob\" newtrans=\"no\" canceltrans=\"yes\">"
         "wrong, sorry</change1><change2 modifieddate=\"01/03/2024\" username=\"ann,x\" newtrans=\"no\">"
         "<attach status=\"added\">scan.pdf</attach></change2></root>"},
        // Lines under a creation mark, or before any tag, are ignored.
        {"stray\r\n<d>\r\n1,a\r\n<nt>\r\nignored",
         "<root><change1 modifieddate=\"1\" username=\"a\" "
         "newtrans=\"yes\"/></root>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Render(c.memo), c.expected) << c.memo;
}

// Each memo lacks the entry its tag belongs to: <f> and <a> need a change before them, <o> and <n>
// need a field. The third one has a change but no field, which is still refused.
TEST(FormServiceHistory, ValueLinesBeforeTheirChangeAreRefused) {
    for (const char* memo : {"<f>\r\nAmount,0,f", "<o>\r\n10", "<d>\r\n1,a\r\n<n>\r\nx", "<a>\r\nadded,x"})
        EXPECT_THROW(Render(memo), platform::Exception) << memo;
}

TEST(FormServiceHistory, AttachmentNamesAreBareFileNames) {
    using V = std::vector<std::string>;
    // With true the text is a list parted by commas.
    EXPECT_EQ(TKMVTStructObj::AttachmentFileNames("a.pdf,b.pdf", true), (V{"a.pdf", "b.pdf"}));
    // The list ends at its first empty name, so b.pdf is not answered.
    EXPECT_EQ(TKMVTStructObj::AttachmentFileNames("a.pdf,,b.pdf", true), (V{"a.pdf"}));
    // With false the whole text is one name, and its comma belongs to it.
    EXPECT_EQ(TKMVTStructObj::AttachmentFileNames("a,b.pdf", false), (V{"a,b.pdf"}));
    // One bad name refuses the whole list, as "a.pdf,../x" shows with a good name in front.
    for (const char* bad : {"../etc/passwd", "a.pdf,../x", "..", ".", "c:x.pdf", "a\\b.pdf", "/tmp/x"})
        EXPECT_THROW(TKMVTStructObj::AttachmentFileNames(bad, true), platform::Exception) << bad;
    EXPECT_THROW(TKMVTStructObj::AttachmentFileNames("", false), platform::Exception);
    EXPECT_EQ(TKMVTStructObj::ExchangeFile("/f/zantro/s1", "x.csv"), "/f/zantro/s1/x.csv");
    EXPECT_THROW(TKMVTStructObj::ExchangeFile("/f", "a/b.csv"), platform::Exception);
}

}  // namespace
