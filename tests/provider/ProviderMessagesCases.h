#pragma once
// Messages between users and user profiles on a real server; the per-server test files call these cases.
#include "tests/provider/ProviderPrintsCases.h"

namespace provtest {

// The texts of child `tag` of every row of a message list.
inline std::vector<std::string> ListColumn(const platform::TXMLDocument& d, const std::string& tag) {
    std::vector<std::string> out;
    for (const platform::TXMLNode& r : d.DocumentElement().ChildElements())
        out.push_back(r.FindNode(tag).InnerText());
    return out;
}

inline void MessagesBetweenUsers(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    TGeneralFunctions& g = p.gf();
    auto as = [&](const char* user) { g.username = user; };
    auto status = [&](const std::string& id) {
        return p.One("select fromstatus from qomessage where msgid = " + id) + "/" +
               p.One("select tostatus from qomessage where msgid = " + id);
    };

    // The sender is the session's user; a single recipient has no group and no recipient list.
    as("ann");
    EXPECT_EQ(q.MessageSent("mallory", "bob", "hello bob"), "done");
    EXPECT_EQ(p.One("select fromwhom from qomessage"), "ann");
    EXPECT_EQ(p.One("select groupid from qomessage"), "0");
    EXPECT_EQ(p.One("select towhoms from qomessage"), "");
    const std::string single = p.One("select msgid from qomessage");
    // A group sending: one row per recipient (an empty name is nobody), one group, the list on the first
    // row only.
    EXPECT_EQ(q.MessageSent("ann", "bob; cara ;dave;", "Price 50% OFF"), "done");
    EXPECT_EQ(p.One("select count(*) n from qomessage where message = 'Price 50% OFF'"), "3");
    EXPECT_EQ(p.One("select count(distinct groupid) n from qomessage where message = 'Price 50% OFF'"), "1");
    EXPECT_NE(p.One("select groupid from qomessage where towhom = 'bob' and groupid > 0"), "0");
    EXPECT_EQ(p.One("select towhoms from qomessage where towhom = 'bob' and groupid > 0"),
              "bob; cara ;dave;");
    EXPECT_EQ(p.One("select count(*) n from qomessage where towhom = 'cara '"), "1");
    EXPECT_EQ(p.One("select count(*) n from qomessage where towhoms is not null"), "1");
    std::string many;
    for (int i = 0; i < 20; ++i) many += (i ? ";" : "") + std::string("recipient_") + std::to_string(i);
    EXPECT_EQ(q.MessageSent("ann", many, "to all"), "done");
    EXPECT_EQ(p.One("select count(*) n from qomessage where message = 'to all'"), "20");

    // The sent box shows each sending once, a group with all its recipients.
    platform::TXMLDocument sent = q.GetAllMessages("S", "");
    EXPECT_EQ(sent.DocumentElement().ChildCount(), 3);
    EXPECT_EQ(sent.DocumentElement().Child(0).NodeName(), "row_S");
    std::vector<std::string> recipients = ListColumn(sent, "towhom");
    std::sort(recipients.begin(), recipients.end());
    EXPECT_EQ(recipients, (std::vector<std::string>{"bob", "bob; cara ;dave;", many}));
    // Received, in any letter case of the user name, one page at a time.
    as("BOB");
    g.pagination_pagesize = 1;
    g.pagination_pageno = 1;
    platform::TXMLDocument page1 = q.GetAllMessages("R", "");
    EXPECT_EQ(page1.DocumentElement().Attribute("total_rows"), "2");
    ASSERT_EQ(page1.DocumentElement().ChildCount(), 1);
    g.pagination_pageno = 2;
    platform::TXMLDocument page2 = q.GetAllMessages("R", "");
    EXPECT_EQ(page2.DocumentElement().Attribute("total_rows"), "2");
    ASSERT_EQ(page2.DocumentElement().ChildCount(), 1);
    EXPECT_NE(ListColumn(page1, "msgid"), ListColumn(page2, "msgid"));
    g.pagination_pageno = 0;
    EXPECT_EQ(ListColumn(q.GetAllMessages("R", "50%"), "message"),
              (std::vector<std::string>{"Price 50% OFF"}));
    EXPECT_EQ(ListColumn(q.GetAllMessages("R", "off"), "message"),
              (std::vector<std::string>{"Price 50% OFF"}));
    EXPECT_EQ(q.GetAllMessages("X", "").DocumentElement().Attribute("error"), "Invalid message list 'X'");

    // Reading and marking read: the sender's and recipients' own messages only.
    const std::string group = p.One("select msgid from qomessage where towhom = 'bob' and groupid > 0");
    platform::TXMLDocument m = q.GetMessage(group);
    EXPECT_EQ(Norm(m.Xml()), Norm("<root><fromwhom>ann</fromwhom><towhom>bob; cara ;dave;</towhom>"
                                  "<message>Price 50% OFF</message></root>"));
    EXPECT_EQ(q.GetMessage(single).DocumentElement().FindNode("towhom").InnerText(), "bob");
    as("eve");
    EXPECT_EQ(q.GetMessage(single).DocumentElement().ChildCount(), 0);
    EXPECT_EQ(q.MessageSetReadStatus(single), "done");
    EXPECT_EQ(p.One("select readstatus from qomessage where msgid = " + single), "0");
    EXPECT_EQ(q.MessageDelete(single), "done");  // neither sender nor recipient: nothing moves
    EXPECT_EQ(status(single), "0/0");
    EXPECT_EQ(q.MessageSetReadStatus("1 or 1=1"), "<error>Invalid record id '1 or 1=1'</error>");
    EXPECT_NE(q.GetMessage("1; delete from qomessage").DocumentElement().Attribute("error"), "");
    as("bob");
    EXPECT_EQ(q.MessageSetReadStatus(single), "done");
    EXPECT_EQ(p.One("select readstatus from qomessage where msgid = " + single), "1");

    // Through the deleted boxes to the archive on the fourth delete.
    EXPECT_EQ(q.MessageDelete(single), "done");
    EXPECT_EQ(status(single), "0/1");
    EXPECT_EQ(ListColumn(q.GetAllMessages("D", ""), "msgid"), (std::vector<std::string>{single}));
    EXPECT_EQ(q.MessageDelete(single), "done");
    as("ann");
    EXPECT_EQ(q.MessageDelete(single), "done");
    EXPECT_EQ(status(single), "1/2");
    EXPECT_EQ(q.MessageDelete(single), "done");
    EXPECT_EQ(p.One("select count(*) n from qomessage where msgid = " + single), "0");
    EXPECT_EQ(p.One("select message from qomessage_archive where msgid = " + single), "hello bob");
    // The sender deletes a group sending whole: every row moves to the deleted box.
    EXPECT_EQ(q.MessageDelete(group), "done");
    EXPECT_EQ(p.One("select count(*) n from qomessage where message = 'Price 50% OFF' and fromstatus = 1"),
              "3");
    EXPECT_EQ(q.GetAllMessages("S", "").DocumentElement().ChildCount(), 1);
    as("cara ");
    EXPECT_EQ(q.GetAllMessages("R", "").DocumentElement().ChildCount(), 1);
}

inline void UserProfileWithPicture(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    p.gf().username = "Ann";
    const std::string start = p.gf().StartPath;
    platform::ForceDirectories(start);
    EXPECT_EQ(q.SaveUserProfile("missing.xml"),
              platform::NativePath(start + "/missing.xml") + " does not exists");
    EXPECT_EQ(q.GetUserProfile().DocumentElement().NodeName(), "error");

    const std::string picture = Bytes(40000, 9);
    platform::WriteFileBytes(start + "/me.png", picture);
    const std::string text = "<profile imagefile=\"me.png\" imgfileext=\"png\"><name>Änn</name></profile>";
    platform::WriteFileBytes(start + "/prof.xml", text);
    EXPECT_EQ(q.SaveUserProfile("prof.xml"), "done");
    platform::DeleteFile(start + "/me.png");
    platform::TXMLDocument back = q.GetUserProfile();
    EXPECT_EQ(back.DocumentElement().FindNode("name").InnerText(), "Änn");
    const std::string written = platform::NativePath(start + "/Ann.png");
    EXPECT_EQ(back.DocumentElement().Attribute("imgfilename"), written);
    EXPECT_EQ(platform::ReadFileBytes(written), picture);
    EXPECT_EQ(platform::ReadFileBytes(start + "/Ann.xml"), text);

    // A second save replaces the profile; names that leave the working folder are refused.
    platform::WriteFileBytes(start + "/prof.xml", "<profile><name>Ann B</name></profile>");
    EXPECT_EQ(q.SaveUserProfile("prof.xml"), "done");
    EXPECT_EQ(p.One("select count(*) n from qouserprofile"), "1");
    EXPECT_EQ(q.GetUserProfile().DocumentElement().FindNode("name").InnerText(), "Ann B");
    EXPECT_EQ(q.SaveUserProfile("../prof.xml"), "Invalid file name '../prof.xml'");
    platform::WriteFileBytes(start + "/bad.xml", "<profile imagefile=\"/etc/hostname\"/>");
    EXPECT_EQ(q.SaveUserProfile("bad.xml"), "Invalid file name '/etc/hostname'");
    EXPECT_EQ(p.One("select count(*) n from qouserprofileimage"), "2");  // the picture in two pieces
}

}  // namespace provtest
