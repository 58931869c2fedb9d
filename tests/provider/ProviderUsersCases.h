#pragma once
// Users, groups, roles and passwords on a real server; the per-server test files call these cases.
#include <map>
#include "tests/provider/ProviderAccessCases.h"

#include "platform/DateTime.h"
#include "platform/Hash.h"

namespace provtest {

inline void UserTables(TestDb& db) {
    Exec(db,
         "create table qousers (username varchar(50) not null, password varchar(250), usergroup varchar(50), "
         "groupno numeric(5), build varchar(1), tools varchar(1), workflow varchar(1), manage varchar(1), "
         "actflag varchar(1), email varchar(100), exportstruct varchar(1), importstruct varchar(1), "
         "isfirsttime varchar(1), pwdexpdays varchar(10), logintry varchar(10))");
    Exec(db,
         "create table qousergroups (groupno numeric(5), groupname varchar(50) not null, userroles "
         "varchar(2000), actflag varchar(1))");
    Exec(db,
         "create table qouserlevelgroups (username varchar(50), usergroup varchar(50), startdate date, "
         "enddate date)");
    Exec(db,
         "create table qouserspwdpolicy (username varchar(50), pwdchange varchar(1), pwdchangedate "
         "timestamp, prevpwds text)");
}

inline platform::TXMLDocument UserNode(const std::string& extra, const std::string& attrs = {}) {
    return platform::TXMLDocument::FromXML("<u" + attrs + "><usergroup>clerks</usergroup><pwd>" +
                                           platform::MD5Hex("first1") +
                                           "</pwd><build>t</build><tools>f</tools><workflow>t</workflow>"
                                           "<act>t</act><mailid>a@b.c</mailid><exp>F</exp><imp>F</imp>"
                                           "<manage>F</manage>" +
                                           extra + "</u>");
}

inline void UsersAndGroups(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    UserTables(db);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    EXPECT_EQ(Norm(q.GetDetails().Xml()), Norm("<root><roles/><usergroup/></root>"));
    Exec(db,
         "insert into qouseraccess (rname, sname, stype) values ('default', 'x', 'p'), ('Sales', 'x', 'p'), "
         "('sal', 'x', 'p'), ('buyer', 'y', 'p')");

    // Groups.
    EXPECT_EQ(q.AddUserGroup("clerks", "sales,buyer", "", "T"), "success");
    EXPECT_EQ(q.AddUserGroup("Clerks", "x", "", "T"), "Usergroup already exists");
    EXPECT_EQ(q.AddUserGroup("o'neil", "", "", "T"), "success");
    platform::TXMLDocument g = q.GetUserGroupDetails("clerks");
    std::map<std::string, std::string> checked;
    for (const platform::TXMLNode& e : g.DocumentElement().ChildElements())
        checked[e.InnerText()] = e.Attribute("checked");
    EXPECT_EQ(checked, (std::map<std::string, std::string>{
                           {"Sales", "true"}, {"buyer", "true"}, {"default", "false"}, {"sal", "false"}}));
    g = q.GetUserGroupDetails("newgroup");
    checked.clear();
    for (const platform::TXMLNode& e : g.DocumentElement().ChildElements())
        checked[e.InnerText()] = e.Attribute("checked");
    EXPECT_EQ(checked["default"], "true");
    EXPECT_EQ(checked["Sales"], "false");
    EXPECT_EQ(q.UpdateUserGroup("clerks", "sales,buyer,sal", "", "F"), "success");
    EXPECT_EQ(p.One("select actflag from qousergroups where groupname = 'clerks'"), "F");
    platform::TXMLDocument details = q.GetDetails();
    EXPECT_EQ(Norm(details.Xml()),
              Norm("<root><roles><l1>buyer</l1><l2>default</l2><l3>sal</l3><l4>Sales</l4></roles>"
                   "<usergroup><l1>clerks</l1><l2>o'neil</l2></usergroup></root>"));

    // Users with level groups; an empty date is written as null.
    platform::TXMLDocument u =
        UserNode("<ug><a><USERGROUP>clerks</USERGROUP><STARTDATE>" +
                 platform::DateToStr(platform::EncodeDate(2024, 3, 5)) +
                 "</STARTDATE><ENDDATE></ENDDATE></a><b><USERGROUP></USERGROUP></b></ug>");
    EXPECT_EQ(q.AddUser("Ann", u.DocumentElement()), "success");
    EXPECT_EQ(p.One("select build from qousers where username = 'Ann'"), "T");
    EXPECT_EQ(p.One("select isfirsttime from qousers where username = 'Ann'"), "T");
    EXPECT_EQ(p.One("select pwdexpdays from qousers where username = 'Ann'"), "0");
    EXPECT_EQ(p.One("select count(*) n from qouserlevelgroups where username = 'Ann' and enddate is null"),
              "1");
    EXPECT_EQ(p.One("select pwdchange from qouserspwdpolicy where username = 'Ann'"), "N");
    try {
        q.AddUser("ANN", u.DocumentElement());
        ADD_FAILURE() << "no refusal";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Username already exists");
    }
    platform::TXMLDocument noGroups = UserNode("<ug/>");
    EXPECT_THROW(q.AddUser("Bob", noGroups.DocumentElement()), platform::Exception);
    EXPECT_EQ(p.One("select count(*) n from qousers where username = 'Bob'"), "0");
    platform::TXMLDocument plain = UserNode("");
    EXPECT_EQ(q.AddUser("Admin", plain.DocumentElement()), "success");
    EXPECT_EQ(p.One("select count(*) n from qouserspwdpolicy where username = 'Admin'"), "0");

    platform::TXMLDocument d = q.GetUserDetails("Ann");
    EXPECT_EQ(d.DocumentElement().FindNode("usergroup").Attribute("value"), "clerks");
    EXPECT_EQ(d.DocumentElement().FindNode("usergroup").ChildElements().size(), 1u);
    EXPECT_EQ(d.DocumentElement().FindNode("usergroup").Child(0).Child(1).InnerText(),
              platform::DateToStr(platform::EncodeDate(2024, 3, 5)));
    EXPECT_EQ(d.DocumentElement().FindNode("mailid").InnerText(), "a@b.c");
    d = q.GetUserDetails("nobody");
    EXPECT_EQ(Norm(d.Xml()),
              Norm("<root><uname>nobody</uname><usergroup value=\"\"/><mailid></mailid><build>F</build>"
                   "<tools>F</tools><act>F</act><workflow>F</workflow><exp>F</exp><imp>F</imp>"
                   "<manage>F</manage><pwdexpdays>0</pwdexpdays></root>"));

    // An administrator's change of another user; the same change from an ordinary session is refused.
    platform::TXMLDocument change = UserNode(
        "<pwdexpdays>30</pwdexpdays><ug><a><USERGROUP>o'neil</USERGROUP></a></ug>", " changebyadmin=\"Yes\"");
    change.DocumentElement().FindNode("pwd").SetText("");
    Exec(db, "update qousers set logintry = '3' where username = 'Ann'");
    EXPECT_EQ(q.UpdateUser("Ann", change.DocumentElement()), "success");
    EXPECT_EQ(p.One("select password from qousers where username = 'Ann'"), platform::MD5Hex("first1"));
    EXPECT_EQ(p.One("select logintry from qousers where username = 'Ann'"), "0");
    EXPECT_EQ(p.One("select pwdexpdays from qousers where username = 'Ann'"), "30");
    EXPECT_EQ(p.One("select usergroup from qouserlevelgroups where username = 'Ann'"), "o'neil");
    EXPECT_EQ(p.One("select pwdchange from qouserspwdpolicy where username = 'Ann'"), "Y");
    p.gf().username = "Bob";
    EXPECT_THROW(q.UpdateUser("Ann", change.DocumentElement()), platform::Exception);
    p.gf().username = "admin";

    // Groups and roles go only when nothing holds them.
    EXPECT_THROW(q.RemoveUserGroup("o'neil"), platform::Exception);
    EXPECT_EQ(q.RemoveUser("Ann"), "success");
    EXPECT_EQ(p.One("select count(*) n from qouserlevelgroups"), "0");
    Exec(db, "create table msgs0 (x integer)");
    EXPECT_EQ(q.RemoveUserGroup("o'neil"), "success");
    EXPECT_FALSE(q.TableFound("msgs0"));
    EXPECT_EQ(q.RemoveRole("sal,buyer"), "Since sal,buyer, assigned to User Roles, can't be deleted");
    EXPECT_EQ(q.UpdateUserGroup("clerks", "Sales", "", "T"), "success");
    EXPECT_EQ(q.RemoveRole("Sales,buyer"), "Since Sales,, assigned to User Roles, can't be deleted");
    EXPECT_EQ(p.One("select count(*) n from qouseraccess where rname = 'buyer'"), "0");
    EXPECT_EQ(q.RemoveRole("o'x"), "success");
    EXPECT_EQ(q.RemoveRole("sal"), "success");
}

inline void PasswordChanges(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    UserTables(db);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    TGeneralFunctions& g = p.gf();
    Exec(db, "insert into qousers (username, password, manage) values ('ann', '" + platform::MD5Hex("old") +
                 "', 'F'), ('boss', '" + g.EncryptStr("b0ss") + "', 'T')");
    g.username = "ann";
    EXPECT_TRUE(q.CheckOldPassword("old", "Ann"));
    EXPECT_TRUE(q.CheckOldPassword("b0ss", "boss"));
    EXPECT_FALSE(q.CheckOldPassword(platform::MD5Hex("old"), "ann"));

    auto node = [](const std::string& pwd, const std::string& oldpwd, const std::string& admin) {
        return platform::TXMLDocument::FromXML("<p><md5pwd>" + pwd + "</md5pwd><oldpwd>" + oldpwd +
                                               "</oldpwd><changebyadmin>" + admin + "</changebyadmin></p>");
    };
    auto refusal = [&](const platform::TXMLDocument& n, const std::string& user) {
        try {
            q.ChangePassword(user, n.DocumentElement(), "F");
        } catch (const platform::Exception& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    g.pwdalphanum = true;
    g.pwdminchars = 4;
    g.pwdprevnos = 3;
    EXPECT_EQ(refusal(node("a b", "old", ""), "ann"), "Password should be Alpha Numeric");
    EXPECT_EQ(refusal(node("ab-c", "old", ""), "ann"), "Password should be Alpha Numeric");
    EXPECT_EQ(refusal(node(" ab ", "old", ""), "ann"), "Password should be minimum 4 characters");
    EXPECT_EQ(refusal(node("abcd", "wrong", ""), "ann"), "Incorrect old password.");
    EXPECT_EQ(refusal(node("", "wrong", ""), "ann"), "Incorrect old password.");
    // An ordinary session cannot reset, nor change another user's password.
    EXPECT_EQ(refusal(node("abcd", "old", "yes"), "boss"),
              "Only an administrator may change another user's password");

    // History of three: the oldest entry goes, the new one comes last; an old one in other case is refused.
    Exec(db, "insert into qouserspwdpolicy (username, prevpwds) values ('ann', 'h1,h2,h3')");
    EXPECT_EQ(q.ChangePassword("ann", node("new_1", "old", "").DocumentElement(), "F"),
              "Password is changed successfully");
    EXPECT_EQ(p.One("select prevpwds from qouserspwdpolicy where username = 'ann'"), "h2,h3,new_1");
    EXPECT_EQ(p.One("select pwdchange from qouserspwdpolicy where username = 'ann'"), "N");
    EXPECT_EQ(p.One("select password from qousers where username = 'ann'"), "new_1");
    Exec(db, "update qousers set password = '" + platform::MD5Hex("old") + "' where username = 'ann'");
    EXPECT_EQ(refusal(node("NEW_1", "old", ""), "ann"),
              "New password should not be same as last 3 passwords");
    // History of five after the setting was lowered: only the oldest goes.
    Exec(db, "update qouserspwdpolicy set prevpwds = 'a1,a2,a3,a4,a5' where username = 'ann'");
    EXPECT_EQ(q.ChangePassword("ann", node("new2", "old", "").DocumentElement(), "T"), "Password is reset");
    EXPECT_EQ(p.One("select prevpwds from qouserspwdpolicy where username = 'ann'"), "a2,a3,a4,a5,new2");

    // The administrator's reset: no checks, the login counter and the flag reset, history kept.
    g.username = "boss";
    Exec(db, "update qousers set logintry = '4' where username = 'ann'");
    EXPECT_EQ(q.ChangePassword("ANN", node("", "", "YES").DocumentElement(), "F"),
              "Password is changed successfully");
    EXPECT_EQ(p.One("select password from qousers where username = 'ann'"), "");
    EXPECT_EQ(p.One("select logintry from qousers where username = 'ann'"), "0");
    EXPECT_EQ(p.One("select pwdchange from qouserspwdpolicy where lower(username) = 'ann'"), "Y");
    EXPECT_EQ(p.One("select prevpwds from qouserspwdpolicy where lower(username) = 'ann'"),
              "a2,a3,a4,a5,new2");
    EXPECT_EQ(refusal(node("x", "", "yes"), "ghost"), "User not found");
    EXPECT_EQ(p.One("select count(*) n from qouserspwdpolicy where username = 'ghost'"), "0");
}

}  // namespace provtest
