// The step that replaces the built-in inbox: the page and the iview that list the messages of the user's
// group (table msgs + the group number), newest first. Its rows are deleted and inserted again, and the
// definitions below are written into them as they stand.
#include "schemaupdate/uUpdateMgr.h"

#include <string>

#include "platform/Files.h"
#include "provider/uQoProvider.h"

namespace {

// The pieces are cut in the middle of words and joined by the compiler with nothing between them:
// "ca" and "t=" become cat=. A space or line break added at a cut would change the XML. The names
// inside must agree: st points to the element view__inbox, whose parent is inboxiview and whose
// name, inbox, is the name of the iviews row. The visible="F" here matches the 'F' that
// InboxStepPlan inserts into qopages.
constexpr const char* kInboxPageDefinition =
    "<root updatedon=\"18/11/2008 12:27:30 PM\" name=\"inbox\" caption=\"Inbox\" img=\"\" visible=\"F"
    "\" type=\"\" ordno=\"\" levelno=\"\" parent=\"\"><inboxiview paged=\"False\" align=\"Client\" ca"
    "t=\"cntr\" parent=\"ClientPanel\" font=\"Tahoma,,,\" tlhw=\"0,0,645,1022\" color=\"$00FAF7F1\" s"
    "t=\"view__inbox\"/><view__inbox cat=\"iview\" name=\"inbox\" parent=\"inboxiview\" align=\"Clien"
    "t\" tlhw=\"13,9,308,772\"/></root>";

// Several parts of this text depend on each other. Each of the six columns selected in row1
// (readflag, msgfrom, msgtime, msg, sname, recordid) has a querycol element of the same name, the
// action of btn10 names the msgdel entry under actions, and the hyperlink on msgfrom passes
// recordid. The parameter usergroupno completes the table name in both the select and the delete:
// with 3, both address msgs3. Renaming a column or the parameter means changing each of these
// places together.
constexpr const char* kInboxIviewDefinition =
    "<root updatedon=\"18/11/2008 01:48:42 PM\" name=\"inbox\" caption=\"Inbox\" readonly=\"\" upduse"
    "rname=\"\"><iview cat=\"iview\"><a0>inbox</a0><a2>Inbox</a2><a3 ptable=\"\"/><a4>0</a4><a5>True<"
    "/a5><a6/><a7/><a8>0</a8><a9/><a10>False</a10><a11>False</a11><a12/><a13/><a14/><a15>IView</a15><"
    "a16/><a17>Enabled</a17><a18>False</a18><a19>False</a19><a51/><a52/><a53/><a54/><a55>select row</"
    "a55><a57>False</a57><a63>False</a63><a64>False</a64><b9/><b10/><b11/><b12/><b13/><b14/><b15/><b1"
    "6/><b17/><a31/><a32>1</a32><a33>False</a33><a34>False</a34><a35/><a36/><a37/><a38/><a39>False</a"
    "39><a40>False</a40><a21>False</a21><a41>False</a41><a42>clskyblue</a42><a43>[Tahoma,9,clBlack,,T"
    "rue,False,False,False]</a43><a44/><a45>[Tahoma,8,clBlack,,True,False,False,False]</a45><a47>[Tah"
    "oma,8,clBlack,,True,False,False,False]</a47><a46>$00F3AFA0</a46><a48>$00EEF1F2</a48><a49>$00E2E8"
    "E9</a49><a50>18</a50><a60>1</a60></iview><comps cat=\"comps\" LocalNum=\"10\" btn=\"7\" pnlheigh"
    "t=\"33\"><btn1 caption=\"\" hint=\"Tasks\" img=\"tasks.bmp\" position=\"Left\" flat=\"True\" sna"
    "me=\"\" container=\"\" action=\"\" task=\"tasks\" def=\"right\" cat=\"btn\" parent=\"pnlButton\""
    " tlhw=\"7,1,20,20\" font=\",,,\"/><btn2 caption=\"\" hint=\"Find\" img=\"find.bmp\" position=\"L"
    "eft\" flat=\"True\" sname=\"\" container=\"\" action=\"\" task=\"find\" def=\"right\" cat=\"btn\""
    " parent=\"pnlButton\" tlhw=\"7,1,20,20\" font=\",,,\"/><btn3 caption=\"\" hint=\"Analyze\" img=\""
    "analyze.bmp\" position=\"Left\" flat=\"True\" sname=\"\" container=\"\" action=\"\" task=\"analy"
    "ze\" def=\"right\" cat=\"btn\" parent=\"pnlButton\" tlhw=\"7,1,20,20\" font=\"Tahoma,8,ffff,clWi"
    "ndowText\"/><btn4 caption=\"\" hint=\"Print\" img=\"print.bmp\" position=\"Left\" flat=\"True\" "
    "sname=\"\" container=\"\" action=\"\" task=\"print\" def=\"right\" cat=\"btn\" parent=\"pnlButto"
    "n\" tlhw=\"7,1,20,20\" font=\",,,\"/><btn5 caption=\"\" hint=\"Preview\" img=\"preveiw.bmp\" pos"
    "ition=\"Left\" flat=\"True\" sname=\"\" container=\"\" action=\"\" task=\"preview\" def=\"right\""
    " cat=\"btn\" parent=\"pnlButton\" tlhw=\"7,1,20,20\" font=\",,,\"/><btn6 caption=\"\" hint=\"Vie"
    "w\" img=\"view.bmp\" position=\"Left\" flat=\"True\" sname=\"\" container=\"\" action=\"\" task="
    "\"view\" def=\"right\" cat=\"btn\" parent=\"pnlButton\" tlhw=\"7,1,20,20\" font=\",,,\"/><btn7 c"
    "aption=\"\" hint=\"Refresh\" img=\"refresh.bmp\" position=\"Left\" flat=\"True\" sname=\"\" cont"
    "ainer=\"\" action=\"\" task=\"refresh\" def=\"right\" cat=\"btn\" parent=\"pnlButton\" tlhw=\"7,"
    "1,20,20\" font=\",,,\"/><x__head caption=\"Inbox\" cat=\"txt\" parent=\"pnlButton\" color=\"cl3D"
    "Light\" align=\"none\" def=\"left\" tlhw=\"7,5,19,43\" font=\"_________Tahoma,12,tfff,\" type=\""
    "pnl\"/><btn10 cat=\"btn\" caption=\"\" img=\"delete.bmp\" position=\"\" flat=\"True\" down=\"Fal"
    "se\" sname=\"\" container=\"\" action=\"msgdel\" task=\"\" hint=\"Remove\" def=\"\" pop=\"False\""
    " rel=\"\" parent=\"pnlButton\" tlhw=\"8,550,20,20\" font=\"MS Sans Serif,,,\"/></comps><readflag"
    " cat=\"querycol\"><a2>readflag</a2><a3>ReadFlag</a3><a1>Task1</a1><a4>Character</a4><a5>0</a5><a"
    "6/><a7>False</a7><a8>False</a8><a21>True</a21><a13>False</a13><a10>False</a10><a11>False</a11><a"
    "12>clWhite</a12><a9/><a14>Left</a14><a15>False</a15><a16>False</a16><a17>80</a17><a18/><a19>Fals"
    "e</a19><a53/><a54/><a55/><a58/><a59/><a61>0</a61><a62/></readflag><sname cat=\"querycol\"><a2>sn"
    "ame</a2><a3>sname</a3><a1>Task1</a1><a4>Character</a4><a5>0</a5><a6/><a7>False</a7><a8>False</a8"
    "><a21>True</a21><a13>False</a13><a10>False</a10><a11>False</a11><a12>clWhite</a12><a9/><a14>Left"
    "</a14><a15>False</a15><a16>False</a16><a17>80</a17><a18/><a19>False</a19><a53/><a54/><a55/><a58/"
    "><a59/><a61>0</a61><a62/></sname><msgfrom cat=\"querycol\"><a2>msgfrom</a2><a3>From</a3><a1>Task"
    "1</a1><a4>Character</a4><a5>0</a5><a6/><a7>False</a7><a8>True</a8><a21>False</a21><a13>False</a1"
    "3><a10>True</a10><a11>False</a11><a12>clWhite</a12><a9/><a14>Left</a14><a15>True</a15><a16>False"
    "</a16><a17>86</a17><a18/><a19>False</a19><a53/><a54/><a55/><a58/><a59/><a61>0</a61><a62/></msgfr"
    "om><msgtime cat=\"querycol\"><a2>msgtime</a2><a3>Received</a3><a1>Task1</a1><a4>Character</a4><a"
    "5>0</a5><a6/><a7>False</a7><a8>False</a8><a21>False</a21><a13>False</a13><a10>False</a10><a11>Fa"
    "lse</a11><a12>clWhite</a12><a9/><a14>Left</a14><a15>False</a15><a16>False</a16><a17>146</a17><a1"
    "8/><a19>False</a19><a53/><a54/><a55/><a58/><a59/><a61>0</a61><a62/></msgtime><recordid cat=\"que"
    "rycol\"><a2>recordid</a2><a3>recordid</a3><a1>Task1</a1><a4>Character</a4><a5>0</a5><a6/><a7>Fal"
    "se</a7><a8>True</a8><a21>True</a21><a13>False</a13><a10>True</a10><a11>False</a11><a12>clWhite</"
    "a12><a9/><a14>Left</a14><a15>True</a15><a16>False</a16><a17>95</a17><a18/><a19>False</a19><a53/>"
    "<a54/><a55/><a58/><a59/><a61>0</a61><a62/></recordid><msg cat=\"querycol\"><a2>msg</a2><a3>Messa"
    "ge</a3><a1>Task1</a1><a4>Character</a4><a5>0</a5><a6/><a7>False</a7><a8>True</a8><a21>False</a21"
    "><a13>False</a13><a10>True</a10><a11>False</a11><a12>Clwindow</a12><a9>[Arial,8,clBlack,,False,F"
    "alse,False,False]</a9><a14>Left</a14><a15>True</a15><a16>False</a16><a17>518</a17><a18/><a19>Fal"
    "se</a19><a53/><a54/><a55/><a58/><a59/><a61>0</a61><a62/></msg><actions cat=\"actions\"><msgdel t"
    "ype=\"iview\" apply=\"Selected Row\" applyon=\"\" sname=\"inbox\" localnum=\"4\" desc=\"Message "
    "Delete\"><r1 id=\"a1\" op=\"5\" task=\"User Defined Task\" type=\"\" sname=\"\" apply=\"\" apply"
    "on=\"\"><param1 task=\"user defined task\" op=\"7\"><exprset><l0>firesql({d11},{delete from msgs"
    "}+usergroupno+{ where msgfrom = :msgfrom and msgtime = :msgtime} )</l0></exprset></param1></r1><"
    "r2 id=\"a2\" op=\"5\" task=\"Refresh\" type=\"\" sname=\"\" apply=\"\" applyon=\"\"><param2 task"
    "=\"refresh\" op=\"7\"/></r2></msgdel></actions><dtasks cat=\"dtasks\">msgdel,msgdel,msgdel,msgde"
    "l,msgdel,msgdel,msgdel,msgdel,msgdel,msgdel,msgdel,msgdel,msgdel,msgdel,</dtasks><usergroupno ca"
    "t=\"params\"><a1>Task1 </a1><a0>usergroupno</a0><a2>usergroupno</a2><a4>Character</a4><a9>False<"
    "/a9><a6/><a10/><a21>false</a21><a11/><a5>0</a5><a12>False</a12><a14>False</a14><a56>1</a56><a13>"
    "Accept</a13></usergroupno><row1 cat=\"sql\"><a1>Task1</a1><a2>select  readflag,msgfrom, msgtime "
    ",msg,sname,recordid   from  msgs{usergroupno} order by msgno desc     </a2><a3/><a4>reportsql</a"
    "4></row1><hyperlinks cat=\"hyperlinks\"><h1 sname=\"\" source=\"msgfrom\" pop=\"True\" load=\"Tr"
    "ue\"><p1 n=\"recordid\" v=\":recordid\"/></h1></hyperlinks></root>";

}  // namespace

// Gives code outside this file access to the constant, which is local to it. The pointer refers to
// a string literal, so it stays valid for the whole run and must not be freed or written through.
const char* TupdateMgr::InboxPageDefinition() {
    return kInboxPageDefinition;
}

// Returns the same text that UpdateInbox writes to ii.xml, under the same lifetime rule as the
// page definition.
const char* TupdateMgr::InboxIviewDefinition() {
    return kInboxIviewDefinition;
}

// In each table the delete comes before the insert, so a repeated run ends with one inbox row
// instead of adding another. The deletes go by name alone and so take each row called inbox,
// whatever its blobno. The inserts leave props out; UpdateInbox fills it afterwards. No kind is
// passed in, because the statements are the same on each database.
TupdateMgr::TStepPlan TupdateMgr::InboxStepPlan() {
    return {{TStepItem::Heading, "Executing UpdateInbox", ""},
            {TStepItem::Logged, "delete from qopages where name = 'inbox'", ""},
            {TStepItem::Logged,
             "insert into qopages (name,caption,blobno,visible) values('inbox','Inbox','1','F')", ""},
            {TStepItem::Logged, "delete from iviews where name = 'inbox'", ""},
            {TStepItem::Logged, "insert into iviews (name,caption,blobno) values('inbox','Inbox','1')", ""}};
}

// Works in three stages: both definitions go to files, the rows are replaced, and the files are
// then loaded into the props column of the new rows. The rows must exist before the last stage,
// since WriteMemo is given a condition on name to pick the row. CreatelViewTable calls this method
// too, so a change here also affects that step.
void TupdateMgr::UpdateInbox() {
    const TStepPlan plan = InboxStepPlan();
    // The file name is appended directly to RunFolder(), so that text has to end with a path
    // separator for the files to land inside the folder. The names are fixed, which means two runs
    // sharing one folder would use the same files.
    const std::string page = RunFolder() + "ap.xml", iview = RunFolder() + "ii.xml";
    // Both files are written before any row is deleted, so an exception thrown at this stage
    // leaves the existing inbox rows as they were.
    platform::WriteFileBytes(page, kInboxPageDefinition);
    platform::WriteFileBytes(iview, kInboxIviewDefinition);
    for (const TStepItem& item : plan) {
        // pb is tested before each call because it may be unset. The heading is passed over, so a
        // complete run calls it four times, once ahead of each delete or insert.
        if (item.form != TStepItem::Heading && pb) pb();
        // Items are handed over one at a time, as plans of a single entry, so that pb can be
        // called between the statements; passing the whole plan would leave no place for it.
        RunPlan({item});
    }
    // If the file is not there, the load is skipped without an error and the new qopages row keeps
    // the props it was inserted with, which is none. The file is deleted only after WriteMemo has
    // returned; if that call throws, ap.xml stays in the folder and the iview below is not loaded.
    if (platform::FileExists(page)) {
        qop->dbm->WriteMemo("props", "qopages", "name = 'inbox'", page);
        platform::DeleteFile(page);
    }
    // Checked apart from the page, so a missing ap.xml does not keep the iview definition from
    // being loaded.
    if (platform::FileExists(iview)) {
        qop->dbm->WriteMemo("props", "iviews", "name = 'inbox'", iview);
        platform::DeleteFile(iview);
    }
}
