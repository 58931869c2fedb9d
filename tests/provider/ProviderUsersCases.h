/*
 * Drives TQoProvider's administration calls against a database server and compares its answers
 * with the rows they leave behind. A case opens a TestDb, binds a Prov to it, calls the provider
 * and reads single values back with p.One. The provider takes the session's user, password rules,
 * paging and working folder from the object p.gf() returns, so a case sets those fields before the
 * call they are meant for. Steps within a case build on rows and fields left by earlier ones, so
 * moving one changes what later ones expect.
 */
#pragma once
// Users, groups, roles and passwords on a real server; the per-server test files call these cases.
#include <map>
#include "tests/provider/ProviderAccessCases.h"

#include "platform/DateTime.h"
#include "platform/Hash.h"

namespace provtest {

// Both arguments are spliced in unescaped: extra must be well-formed XML, and attrs must begin
// with a blank because it follows "<u" directly. The flags are in lower case on purpose, so that a
// case can see how they are stored.
inline platform::TXMLDocument UserNode(const std::string& extra, const std::string& attrs = {}) {
    return platform::TXMLDocument::FromXML("<u" + attrs + "><usergroup>clerks</usergroup><pwd>" +
                                           platform::MD5Hex("first1") +
                                           "</pwd><build>t</build><tools>f</tools><workflow>t</workflow>"
                                           "<act>t</act><mailid>a@b.c</mailid><exp>F</exp><imp>F</imp>"
                                           "<manage>F</manage>" +
                                           extra + "</u>");
}

// The groups made first are the ones Ann joins later, and her membership is what blocks a removal
// near the end, so the blocks cannot be reordered.
inline void UsersAndGroups(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    // Has to run before any insert: it expects a database without roles or groups.
    EXPECT_EQ(Norm(q.GetDetails().Xml()), Norm("<root><roles/><usergroup/></root>"));
    // "sal" is the beginning of "Sales", and "Sales" is in mixed case. A group given "sales" must
    // therefore match whole names without regard to case: Sales gets ticked and sal does not.
    Exec(db,
         "insert into qouseraccess (rname, sname, stype) values ('default', 'x', 'p'), ('Sales', 'x', 'p'), "
         "('sal', 'x', 'p'), ('buyer', 'y', 'p')");

    // Groups.
    EXPECT_EQ(q.AddUserGroup("clerks", "sales,buyer", "", "T"), "success");
    // Differs from the existing group only in case and is still a duplicate. The refusal comes
    // back as text here, while AddUser throws.
    EXPECT_EQ(q.AddUserGroup("Clerks", "x", "", "T"), "Usergroup already exists");
    // The quote in the name would end an SQL literal that is not escaped; this group is later
    // given to a user and removed, so those statements meet it too.
    EXPECT_EQ(q.AddUserGroup("o'neil", "", "", "T"), "success");
    platform::TXMLDocument g = q.GetUserGroupDetails("clerks");
    // Keyed by role name, so the order in which the roles are answered does not matter to this
    // check.
    std::map<std::string, std::string> checked;
    for (const platform::TXMLNode& e : g.DocumentElement().ChildElements())
        checked[e.InnerText()] = e.Attribute("checked");
    EXPECT_EQ(checked, (std::map<std::string, std::string>{
                           {"Sales", "true"}, {"buyer", "true"}, {"default", "false"}, {"sal", "false"}}));
    // A group that does not exist yet is answered with the role list all the same, with default
    // ticked in advance.
    g = q.GetUserGroupDetails("newgroup");
    // Without this, entries of clerks would remain and could stand in for roles the second answer
    // lacks.
    checked.clear();
    for (const platform::TXMLNode& e : g.DocumentElement().ChildElements())
        checked[e.InnerText()] = e.Attribute("checked");
    // Indexing the map adds an empty string for a role that is absent, so a missing role fails the
    // comparison instead of passing unnoticed.
    EXPECT_EQ(checked["default"], "true");
    EXPECT_EQ(checked["Sales"], "false");
    // The last argument is the active flag and lands in actflag. Adding sal here is what makes its
    // removal fail further down.
    EXPECT_EQ(q.UpdateUserGroup("clerks", "sales,buyer,sal", "", "F"), "success");
    EXPECT_EQ(p.One("select actflag from qousergroups where groupname = 'clerks'"), "F");
    platform::TXMLDocument details = q.GetDetails();
    // The order ignores case: by byte value Sales would come before buyer, but it stands last,
    // after its own prefix sal. The group clerks is listed although it was just made inactive.
    EXPECT_EQ(Norm(details.Xml()),
              Norm("<root><roles><l1>buyer</l1><l2>default</l2><l3>sal</l3><l4>Sales</l4></roles>"
                   "<usergroup><l1>clerks</l1><l2>o'neil</l2></usergroup></root>"));

    // Users with level groups; an empty date is written as null.
    platform::TXMLDocument u =
        UserNode("<ug><a><USERGROUP>clerks</USERGROUP><STARTDATE>" +
                 platform::DateToStr(platform::EncodeDate(2024, 3, 5)) +
                 "</STARTDATE><ENDDATE></ENDDATE></a><b><USERGROUP></USERGROUP></b></ug>");
    // The second entry of the level groups has an empty USERGROUP. It would also have no end date,
    // so the count of one below shows both that it was passed over and that the empty date of the
    // first became null.
    EXPECT_EQ(q.AddUser("Ann", u.DocumentElement()), "success");
    // The document said "t"; the flag is stored in upper case.
    EXPECT_EQ(p.One("select build from qousers where username = 'Ann'"), "T");
    EXPECT_EQ(p.One("select isfirsttime from qousers where username = 'Ann'"), "T");
    // The document has no pwdexpdays element, which is stored as 0.
    EXPECT_EQ(p.One("select pwdexpdays from qousers where username = 'Ann'"), "0");
    EXPECT_EQ(p.One("select count(*) n from qouserlevelgroups where username = 'Ann' and enddate is null"),
              "1");
    EXPECT_EQ(p.One("select pwdchange from qouserspwdpolicy where username = 'Ann'"), "N");
    // Written out instead of EXPECT_THROW because the message is checked as well; the ADD_FAILURE
    // reports the case where nothing is thrown.
    try {
        q.AddUser("ANN", u.DocumentElement());
        ADD_FAILURE() << "no refusal";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Username already exists");
    }
    // An empty ug element is refused, and the count after it shows that no half-made user is left.
    platform::TXMLDocument noGroups = UserNode("<ug/>");
    EXPECT_THROW(q.AddUser("Bob", noGroups.DocumentElement()), platform::Exception);
    EXPECT_EQ(p.One("select count(*) n from qousers where username = 'Bob'"), "0");
    // This document has no ug element at all, and it is accepted for Admin. Unlike Ann, Admin gets
    // no row in the password policy table.
    platform::TXMLDocument plain = UserNode("");
    EXPECT_EQ(q.AddUser("Admin", plain.DocumentElement()), "success");
    EXPECT_EQ(p.One("select count(*) n from qouserspwdpolicy where username = 'Admin'"), "0");

    platform::TXMLDocument d = q.GetUserDetails("Ann");
    EXPECT_EQ(d.DocumentElement().FindNode("usergroup").Attribute("value"), "clerks");
    EXPECT_EQ(d.DocumentElement().FindNode("usergroup").ChildElements().size(), 1u);
    // Read by position: the first group's second child is its start date, in the same DateToStr
    // form in which it was sent.
    EXPECT_EQ(d.DocumentElement().FindNode("usergroup").Child(0).Child(1).InnerText(),
              platform::DateToStr(platform::EncodeDate(2024, 3, 5)));
    EXPECT_EQ(d.DocumentElement().FindNode("mailid").InnerText(), "a@b.c");
    // An unknown user is no error: the answer is a complete document of defaults, with F for the
    // flags and 0 days.
    d = q.GetUserDetails("nobody");
    EXPECT_EQ(Norm(d.Xml()),
              Norm("<root><uname>nobody</uname><usergroup value=\"\"/><mailid></mailid><build>F</build>"
                   "<tools>F</tools><act>F</act><workflow>F</workflow><exp>F</exp><imp>F</imp>"
                   "<manage>F</manage><pwdexpdays>0</pwdexpdays></root>"));

    // An administrator's change of another user; the same change from an ordinary session is refused.
    platform::TXMLDocument change = UserNode(
        "<pwdexpdays>30</pwdexpdays><ug><a><USERGROUP>o'neil</USERGROUP></a></ug>", " changebyadmin=\"Yes\"");
    // An empty password in an administrator's change means "leave it"; the stored hash is compared
    // with the first one below.
    change.DocumentElement().FindNode("pwd").SetText("");
    // Set to a value other than 0, so that the reset done by the update can be seen.
    Exec(db, "update qousers set logintry = '3' where username = 'Ann'");
    EXPECT_EQ(q.UpdateUser("Ann", change.DocumentElement()), "success");
    EXPECT_EQ(p.One("select password from qousers where username = 'Ann'"), platform::MD5Hex("first1"));
    EXPECT_EQ(p.One("select logintry from qousers where username = 'Ann'"), "0");
    EXPECT_EQ(p.One("select pwdexpdays from qousers where username = 'Ann'"), "30");
    EXPECT_EQ(p.One("select usergroup from qouserlevelgroups where username = 'Ann'"), "o'neil");
    // This was N after AddUser; a change made by an administrator turns it to Y.
    EXPECT_EQ(p.One("select pwdchange from qouserspwdpolicy where username = 'Ann'"), "Y");
    // The same document now comes from a session whose user is no administrator, so the
    // changebyadmin attribute alone does not open the way.
    p.gf().username = "Bob";
    EXPECT_THROW(q.UpdateUser("Ann", change.DocumentElement()), platform::Exception);
    // Put back for the calls that follow, which run as the administrator.
    p.gf().username = "admin";

    // Groups and roles go only when nothing holds them.
    EXPECT_THROW(q.RemoveUserGroup("o'neil"), platform::Exception);
    // Ann was the holder of o'neil. Removing her takes her level groups along, which frees the
    // group for the second attempt.
    EXPECT_EQ(q.RemoveUser("Ann"), "success");
    EXPECT_EQ(p.One("select count(*) n from qouserlevelgroups"), "0");
    // Made by hand to see that removing the group drops this table too.
    Exec(db, "create table msgs0 (x integer)");
    EXPECT_EQ(q.RemoveUserGroup("o'neil"), "success");
    EXPECT_FALSE(q.TableFound("msgs0"));
    // The group clerks holds both roles, so both are named: "sal,buyer" followed by ", assigned".
    EXPECT_EQ(q.RemoveRole("sal,buyer"), "Since sal,buyer, assigned to User Roles, can't be deleted");
    // Leaves clerks with Sales alone, so that sal and buyer become free to remove.
    EXPECT_EQ(q.UpdateUserGroup("clerks", "Sales", "", "T"), "success");
    // The answer is decided role by role. Sales is held and named; buyer is free, so it is deleted
    // and leaves an empty place in the list, which gives "Sales," plus ", assigned" and hence the
    // two commas.
    EXPECT_EQ(q.RemoveRole("Sales,buyer"), "Since Sales,, assigned to User Roles, can't be deleted");
    EXPECT_EQ(p.One("select count(*) n from qouseraccess where rname = 'buyer'"), "0");
    // No such role was ever inserted: removing an absent role counts as success, and the quote
    // must not break the statement.
    EXPECT_EQ(q.RemoveRole("o'x"), "success");
    EXPECT_EQ(q.RemoveRole("sal"), "success");
}

// Changes the password several times over the same two users, so each block relies on the password
// and history that the previous one stored.
inline void PasswordChanges(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    TGeneralFunctions& g = p.gf();
    // The two passwords are stored in different forms, ann's as an MD5 hash and boss's through
    // EncryptStr, and the old-password check has to accept both. The manage flag makes boss the
    // administrator.
    Exec(db, "insert into qousers (username, password, manage) values ('ann', '" + platform::MD5Hex("old") +
                 "', 'F'), ('boss', '" + g.EncryptStr("b0ss") + "', 'T')");
    g.username = "ann";
    EXPECT_TRUE(q.CheckOldPassword("old", "Ann"));
    EXPECT_TRUE(q.CheckOldPassword("b0ss", "boss"));
    // Sending the stored hash itself in place of the password is not accepted.
    EXPECT_FALSE(q.CheckOldPassword(platform::MD5Hex("old"), "ann"));

    auto node = [](const std::string& pwd, const std::string& oldpwd, const std::string& admin) {
        return platform::TXMLDocument::FromXML("<p><md5pwd>" + pwd + "</md5pwd><oldpwd>" + oldpwd +
                                               "</oldpwd><changebyadmin>" + admin + "</changebyadmin></p>");
    };
    // Turns the outcome into text, so an unexpected success shows up as "accepted" in the failure.
    // It makes a real call: if the change were accepted, it would also alter the rows used by
    // later steps.
    auto refusal = [&](const platform::TXMLDocument& n, const std::string& user) {
        try {
            q.ChangePassword(user, n.DocumentElement(), "F");
        } catch (const platform::Exception& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    // These settings stay in force to the end of the case. The alphanumeric rule concerns which
    // characters may appear, not that letters and digits must both be there: "abcd" passes it, and
    // so does "new_1" further on.
    g.pwdalphanum = true;
    g.pwdminchars = 4;
    g.pwdprevnos = 3;
    EXPECT_EQ(refusal(node("a b", "old", ""), "ann"), "Password should be Alpha Numeric");
    EXPECT_EQ(refusal(node("ab-c", "old", ""), "ann"), "Password should be Alpha Numeric");
    // Four characters as sent, but the outer blanks are trimmed before the rules apply: "ab" has
    // two, and the blanks do not break the alphanumeric rule.
    EXPECT_EQ(refusal(node(" ab ", "old", ""), "ann"), "Password should be minimum 4 characters");
    EXPECT_EQ(refusal(node("abcd", "wrong", ""), "ann"), "Incorrect old password.");
    // With an empty new password too, the wrong old one is what gets reported.
    EXPECT_EQ(refusal(node("", "wrong", ""), "ann"), "Incorrect old password.");
    // An ordinary session cannot reset, nor change another user's password.
    EXPECT_EQ(refusal(node("abcd", "old", "yes"), "boss"),
              "Only an administrator may change another user's password");

    // History of three: the oldest entry goes, the new one comes last; an old one in other case is refused.
    Exec(db, "insert into qouserspwdpolicy (username, prevpwds) values ('ann', 'h1,h2,h3')");
    // With a limit of three, h1,h2,h3 loses h1 and gains new_1 at the end.
    EXPECT_EQ(q.ChangePassword("ann", node("new_1", "old", "").DocumentElement(), "F"),
              "Password is changed successfully");
    EXPECT_EQ(p.One("select prevpwds from qouserspwdpolicy where username = 'ann'"), "h2,h3,new_1");
    EXPECT_EQ(p.One("select pwdchange from qouserspwdpolicy where username = 'ann'"), "N");
    // The md5pwd value is stored as it was sent, without hashing it again.
    EXPECT_EQ(p.One("select password from qousers where username = 'ann'"), "new_1");
    // The change above replaced the password, so it is set back by hand; the next calls again give
    // "old" as the old one.
    Exec(db, "update qousers set password = '" + platform::MD5Hex("old") + "' where username = 'ann'");
    EXPECT_EQ(refusal(node("NEW_1", "old", ""), "ann"),
              "New password should not be same as last 3 passwords");
    // History of five after the setting was lowered: only the oldest goes.
    Exec(db, "update qouserspwdpolicy set prevpwds = 'a1,a2,a3,a4,a5' where username = 'ann'");
    // The list holds five entries while the setting is three. One goes and one is added, so a2 to
    // a5 and new2 remain and the list is not cut down to three. The last argument "T" selects the
    // other success message.
    EXPECT_EQ(q.ChangePassword("ann", node("new2", "old", "").DocumentElement(), "T"), "Password is reset");
    EXPECT_EQ(p.One("select prevpwds from qouserspwdpolicy where username = 'ann'"), "a2,a3,a4,a5,new2");

    // The administrator's reset: no checks, the login counter and the flag reset, history kept.
    g.username = "boss";
    Exec(db, "update qousers set logintry = '4' where username = 'ann'");
    // Name and flag are in other letter case than stored or used before, and both still match.
    // Neither an old password nor the length rule is asked for.
    EXPECT_EQ(q.ChangePassword("ANN", node("", "", "YES").DocumentElement(), "F"),
              "Password is changed successfully");
    EXPECT_EQ(p.One("select password from qousers where username = 'ann'"), "");
    EXPECT_EQ(p.One("select logintry from qousers where username = 'ann'"), "0");
    // Compared in lower case, because the call named the user ANN and the check should not depend
    // on which spelling the row carries.
    EXPECT_EQ(p.One("select pwdchange from qouserspwdpolicy where lower(username) = 'ann'"), "Y");
    // The reset adds no entry, so the list is the one left by the user's own last change.
    EXPECT_EQ(p.One("select prevpwds from qouserspwdpolicy where lower(username) = 'ann'"),
              "a2,a3,a4,a5,new2");
    EXPECT_EQ(refusal(node("x", "", "yes"), "ghost"), "User not found");
    // The refusal must come without leaving a policy row for a user who does not exist.
    EXPECT_EQ(p.One("select count(*) n from qouserspwdpolicy where username = 'ghost'"), "0");
}

// A password change the database refuses half-way (its history table is gone) is rolled back whole, and the
// driver's failure reaches the caller as it came, with its type.
inline void RefusedPasswordChangeIsUndone(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    p.gf().username = "ann";
    Exec(db, "insert into qousers (username, password, manage) values ('ann', '" + platform::MD5Hex("old") +
                 "', 'F')");
    Exec(db, "drop table qouserspwdpolicy");
    // Has no changebyadmin element, so this is the user's own change and needs the right old
    // password to get as far as the writes.
    const platform::TXMLDocument change =
        platform::TXMLDocument::FromXML("<p><md5pwd>new1</md5pwd><oldpwd>old</oldpwd></p>");
    // The local variable db does not hide the namespace here: a name in front of :: is looked up
    // among namespaces and types, not variables.
    EXPECT_THROW(q.ChangePassword("ann", change.DocumentElement(), "F"), db::DbError);
    // A transaction left open would hold its locks and take in whatever the session runs next.
    EXPECT_FALSE(p.session.dbm->InTransaction());
    EXPECT_EQ(p.One("select password from qousers where username = 'ann'"), platform::MD5Hex("old"));
}

// The data form a chain from user to group to role to page or form, and the filters follow it:
// user01 is in clerks, clerks has sales, and sales opens Page1 and the form so.
inline void PagedAdministrationLists(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    std::vector<std::string> users, levels;
    // The zero in front makes text order equal number order, so user02 comes before user10. Users
    // 3, 6, 9 and 12 are inactive; odd ones are clerks and even ones buyers.
    for (int i = 1; i <= 12; ++i) {
        const std::string n = "user" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        users.push_back("('" + n + "', '" + n + "@x', " +
                        (i % 3 == 0 ? std::string("'n'") : std::string("null")) + ")");
        levels.push_back("('" + n + "', '" + (i % 2 ? "clerks" : "buyers") + "')");
    }
    // A thirteenth row that must not be counted or listed, hence the totals of 12.
    users.push_back("('admin', 'a@x', null)");
    Exec(db, "insert into qousers (username, email, actflag) values " + platform::JoinStrings(users, ","));
    // The extra row puts user01 into two groups, to see that a user reached twice is listed once.
    Exec(db, "insert into qouserlevelgroups (username, usergroup) values " +
                 platform::JoinStrings(levels, ",") + ", ('user01', 'extra')");
    Exec(db,
         "insert into qousergroups (groupno, groupname, userroles, actflag) values (0, 'clerks', "
         "'sales,stock', 'T'), "
         "(0, 'buyers', 'buy', null), (0, 'default', 'default', 'T'), (0, 'extra', 'sales', 'T')");
    // Page2 is granted to no role, so a search by its caption must find no user.
    WritePages(db, {{"Head1", "Sales", "h", "", "", 0},
                    {"Page1", "Orders", "p", "Head1", "tso", 1},
                    {"Page2", "Nobody", "p", "Head1", "", 1}});
    Exec(db, "insert into tstructs (name, caption, blobno) values ('so', 'Sales order', 1)");
    // The null flag of buy has to read as active, while F marks stock as inactive.
    Exec(db,
         "insert into qouseraccess (rname, sname, stype, actflag) values ('sales', 'Page1', 'p', 'T'), "
         "('sales', 'so', 't', 'T'), ('buy', 'so', 't', null), ('stock', 'so', 't', 'F')");
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    TGeneralFunctions& g = p.gf();
    auto texts = [](const platform::TXMLDocument& d, const char* tag) {
        std::vector<std::string> v;
        for (const platform::TXMLNode& r : d.DocumentElement().ChildElements())
            v.push_back(r.FindNode(tag).InnerText());
        return v;
    };

    // Twelve users at five a page: page 1 holds 01 to 05, page 2 holds 06 to 10.
    g.pagination_pageno = 1;
    g.pagination_pagesize = 5;
    platform::TXMLDocument d = q.GetUsersList("", "", "", "", "", "");
    EXPECT_EQ(d.DocumentElement().Attribute("totalrows"), "12");
    EXPECT_EQ(texts(d, "users"),
              (std::vector<std::string>{"user01", "user02", "user03", "user04", "user05"}));
    EXPECT_EQ(texts(d, "act")[2], "n");
    // A null flag is answered as Y, while a stored value such as n is passed on as it is.
    EXPECT_EQ(texts(d, "act")[0], "Y");
    // Both groups of user01 share one field; the trailing blank belongs to the answer.
    EXPECT_EQ(d.DocumentElement().Child(0).FindNode("roles").InnerText(), "clerks, extra ");
    g.pagination_pageno = 2;
    d = q.GetUsersList("", "", "", "", "", "");
    EXPECT_EQ(d.DocumentElement().Attribute("totalrows"), "12");
    EXPECT_EQ(texts(d, "users"),
              (std::vector<std::string>{"user06", "user07", "user08", "user09", "user10"}));
    // Page 9 would start at row 41. Past the end this list has no totalrows, unlike the
    // responsibility list below.
    g.pagination_pageno = 9;
    EXPECT_FALSE(q.GetUsersList("", "", "", "", "", "").DocumentElement().HasAttribute("totalrows"));

    // Filters: the alternatives are or-ed; the active flag and the admin exclusion apply to all.
    g.pagination_pageno = 0;
    // Page 0 switches paging off. The name is matched as a part, in either case: "USER1" finds
    // user10 to user12, but user01 does not contain it.
    EXPECT_EQ(texts(q.GetUsersList("USER1", "", "", "", "", ""), "users"),
              (std::vector<std::string>{"user10", "user11", "user12"}));
    // Only clerks hold stock, which gives the odd users; of these 03 and 09 have the flag n.
    EXPECT_EQ(texts(q.GetUsersList("", "", "n", "stock", "", ""), "users"),
              (std::vector<std::string>{"user03", "user09"}));
    EXPECT_EQ(texts(q.GetUsersList("", "ext", "", "", "", ""), "users"),
              (std::vector<std::string>{"user01"}));
    // "order" is part of the caption Orders of Page1, not of the form Sales order, which the next
    // argument searches. user01 is reached through clerks and through extra but counted once.
    EXPECT_EQ(texts(q.GetUsersList("", "", "", "", "order", ""), "users").size(),
              6u);  // sales: clerks (odd users) and extra (user01)
    EXPECT_EQ(q.GetUsersList("", "", "", "", "nobody", "").DocumentElement().ChildCount(), 0);
    // The form is open to sales and buy, so clerks and buyers both match, which is everybody.
    EXPECT_EQ(texts(q.GetUsersList("", "", "", "", "", "sales ord"), "users").size(), 12u);

    // Roles: never the default group.
    g.pagination_pageno = 1;
    // Four groups are stored, default is left out, and so three come as two pages of two and one.
    g.pagination_pagesize = 2;
    d = q.GetRolesList("", "", "", "", "");
    EXPECT_EQ(d.DocumentElement().Attribute("totalrows"), "3");
    EXPECT_EQ(texts(d, "roles"), (std::vector<std::string>{"buyers", "clerks"}));
    EXPECT_EQ(texts(d, "act")[0], "Y");
    g.pagination_pageno = 2;
    EXPECT_EQ(texts(q.GetRolesList("", "", "", "", ""), "roles"), (std::vector<std::string>{"extra"}));
    g.pagination_pageno = 0;
    // The argument is a list: stock leads to clerks, buy to buyers.
    EXPECT_EQ(texts(q.GetRolesList("", "", "stock,buy", "", ""), "roles"),
              (std::vector<std::string>{"buyers", "clerks"}));
    EXPECT_EQ(texts(q.GetRolesList("", "", "", "orders", ""), "roles"),
              (std::vector<std::string>{"clerks", "extra"}));

    // Responsibilities: captions of pages before forms, at most ten.
    g.pagination_pageno = 1;
    // Four grants name three responsibilities, so the total counts names and not rows.
    g.pagination_pagesize = 2;
    d = q.GetResponsibilityList("", "", "", "");
    EXPECT_EQ(d.DocumentElement().Attribute("totalrows"), "3");
    EXPECT_EQ(texts(d, "res"), (std::vector<std::string>{"buy", "sales"}));
    // The role sales has a page and a form, yet its text shows the page alone; buy has no page, so
    // the form's caption appears.
    EXPECT_EQ(texts(d, "ar"), (std::vector<std::string>{"Sales order ", "Orders "}));
    EXPECT_EQ(texts(d, "act"), (std::vector<std::string>{"Y", "T"}));
    g.pagination_pageno = 2;
    d = q.GetResponsibilityList("", "", "", "");
    EXPECT_EQ(texts(d, "res"), (std::vector<std::string>{"stock"}));
    g.pagination_pageno = 5;
    d = q.GetResponsibilityList("", "", "", "");
    EXPECT_EQ(d.DocumentElement().ChildCount(), 0);
    // Past the last page the rows are gone but the total is still given.
    EXPECT_EQ(d.DocumentElement().Attribute("totalrows"), "3");
    g.pagination_pageno = 0;
    // The flag is matched in either case. Of the three roles that open the form, only stock is
    // stored with F; a null does not count as F.
    EXPECT_EQ(texts(q.GetResponsibilityList("", "f", "", "sales"), "res"),
              (std::vector<std::string>{"stock"}));
    EXPECT_EQ(texts(q.GetResponsibilityList("sal", "", "", ""), "res"), (std::vector<std::string>{"sales"}));
}

// The binary type depends on the server: PostgreSQL has bytea and no blob. A long file spans
// several rows, which blobno numbers. The tables differ in how they keep the name: whole in
// salesattach and sales_image, as an extension in sales_photo.
inline void AttachmentTables(TestDb& db, const std::string& kind) {
    const std::string bin = kind == "postgre" ? "bytea" : "blob";
    Exec(db, "create table salesattach (recordid numeric(16), filename varchar(200), template " + bin +
                 ", blobno numeric(3), recid varchar(217))");
    Exec(db, "create table sales_photo (recordid numeric(16), img " + bin +
                 ", blobno numeric(3), ftype varchar(10))");
    Exec(db, "create table sales_image (recordid numeric(16), img " + bin +
                 ", blobno numeric(3), filename varchar(100))");
}

// Gives the same bytes for the same arguments, zero bytes included. As i * 131 repeats every 256
// bytes, i >> 8 shifts each block: with seed 2, byte 0 is 14 and byte 256 is 15, so pieces joined
// in the wrong order show up.
inline std::string Bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xff);
    return s;
}

inline void AttachmentsAndImages(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    AttachmentTables(db, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    const std::string start = p.gf().StartPath;
    // The files are written straight into the provider's working folder, so it has to exist first.
    platform::ForceDirectories(start);
    auto inStart = [&](const std::string& n) { return start + "/" + n; };
    const std::string big = Bytes(70000, 1), small = Bytes(10, 2);
    platform::WriteFileBytes(inStart("a.pdf"), big);
    platform::WriteFileBytes(inStart("c.txt"), small);

    // A missing file stops the list: the first is stored, the third not.
    EXPECT_EQ(q.SetAttachments("sales", "17", "a.pdf,missing.doc,c.txt"),
              "<error> File :" + inStart("missing.doc") + " does not exists.</error>");
    EXPECT_EQ(p.One("select count(*) n from salesattach where filename = 'a.pdf'"), "3");  // three pieces
    EXPECT_EQ(p.One("select count(*) n from salesattach where filename = 'c.txt'"), "0");
    // Storing a.pdf again replaces its earlier pieces: three rows plus one for c.txt make four,
    // not seven.
    EXPECT_EQ(q.SetAttachments("sales", "17", "a.pdf,c.txt"), "done");
    EXPECT_EQ(p.One("select count(*) n from salesattach"), "4");
    // The key is the record id, a dollar sign and the file name.
    EXPECT_EQ(p.One("select recid from salesattach where filename = 'c.txt'"), "17$c.txt");

    std::optional<platform::TXMLDocument> list = q.GetAttachments("sales", "17");
    // Must be an ASSERT: reading an empty optional in the lines below would be undefined, and this
    // one leaves the function.
    ASSERT_TRUE(list.has_value());
    // Four rows but two files: the pieces of one file are answered as one entry.
    EXPECT_EQ(list->DocumentElement().ChildCount(), 2);
    EXPECT_EQ(list->DocumentElement().Child(0).NodeName(), "a0");
    EXPECT_FALSE(q.GetAttachments("nosuch", "17").has_value());
    EXPECT_EQ(q.GetAttachmentAsStr("sales", 0), "");
    const std::string both = q.GetAttachmentAsStr("sales", 17);
    // Either order is accepted, as this call is not expected to sort the names.
    EXPECT_TRUE(both == "a.pdf,c.txt" || both == "c.txt,a.pdf") << both;
    platform::TXMLDocument host = platform::TXMLDocument::FromXML("<r/>");
    q.GetAttachments("sales", host.DocumentElement(), 17);
    EXPECT_EQ(host.DocumentElement().FindNode("Attachments").ChildCount(), 2);

    // Read back byte for byte, also by the other letter case and through the key lookup.
    platform::DeleteFile(inStart("a.pdf"));
    // The file is written under the name as asked for, not as stored, so the bytes are read from
    // A.PDF below.
    EXPECT_EQ(q.ViewAttachments("", "sales", "17", "A.PDF"), "A.PDF");
    EXPECT_EQ(platform::ReadFileBytes(inStart("A.PDF")), big);
    EXPECT_EQ(platform::ReadFileBytes(q.ViewAttachment("salesattach", "17", "c.txt")), small);

    // Names that reach outside the working folder and ids that are no numbers are refused.
    EXPECT_EQ(q.SetAttachments("sales", "17", "../x.txt"), "Invalid file name '../x.txt'");
    // Refusals take the form each call has for them: the attachment calls answer a message,
    // LoadImage throws and SaveImage answers false. A backslash counts as a folder separator just
    // as a slash does.
    EXPECT_EQ(q.ViewAttachments("", "sales", "17", "/etc/passwd"), "Invalid file name '/etc/passwd'");
    EXPECT_EQ(q.ViewAttachments("", "sales", "17 or 1=1", "c.txt"), "Invalid record id '17 or 1=1'");
    EXPECT_THROW(q.LoadImage("sales_image", "x", "m", "..\\boot.ini", 17), platform::Exception);
    EXPECT_FALSE(q.SaveImage("sales_photo", "sub/p.png", 17));

    // Removal ignores case and takes all three pieces of a.pdf; b.doc was never stored and does
    // not spoil the answer.
    EXPECT_EQ(q.RemoveAttachments("sales", "17", "A.PDF,b.doc"), "done");
    EXPECT_EQ(p.One("select count(*) n from salesattach"), "1");
    EXPECT_EQ(q.RemoveAttachments("sales", "17", "c.txt"), "done");
    EXPECT_EQ(p.One("select count(*) n from salesattach"), "0");

    // A single image: its extension is kept, the source deleted unless a caller collects it.
    const std::string photo = Bytes(40000, 3);
    platform::WriteFileBytes(inStart("photo.JPEG"), photo);
    EXPECT_TRUE(q.SaveImage("sales_photo", "photo.JPEG", 17));
    EXPECT_FALSE(platform::FileExists(inStart("photo.JPEG")));
    EXPECT_EQ(p.One("select ftype from sales_photo"), "JPEG");
    // The backslash before the underscore is dropped to find the table. The name returned is the
    // one given plus the kept extension.
    EXPECT_EQ(q.LoadImage("sales\\_photo", "pic", "i", "", 17), "pic.JPEG");
    EXPECT_EQ(platform::ReadFileBytes(inStart("pic.JPEG")), photo);
    platform::WriteFileBytes(inStart("scan"), small);
    // A value that is not empty tells SaveImage that a caller collects the paths, so the source
    // file stays and its path is appended with a comma.
    q.savedimages = ",";
    EXPECT_TRUE(q.SaveImage("sales_photo", "scan", 17));
    EXPECT_TRUE(platform::FileExists(inStart("scan")));
    EXPECT_EQ(q.savedimages, "," + platform::NativePath(inStart("scan")) + ",");
    // The second image replaced the first one of record 17.
    EXPECT_EQ(p.One("select count(*) n from sales_photo"), "1");
    // The file is named after the column plus the extension; scan had none, so the name ends in a
    // dot.
    EXPECT_EQ(q.GetObject("sales_photo", "img", "recordid = 17"),
              "openfile," + platform::NativePath(inStart("img.")));
    EXPECT_EQ(q.GetObject("sales_photo", "img", "recordid = 18"), "");

    // Images of a grid, in pieces; the source stays.
    platform::WriteFileBytes(inStart("g1.png"), big);
    q.SaveImage(start + "/", "g1.png", "sales_image", 17);
    EXPECT_EQ(p.One("select count(*) n from sales_image"), "3");
    // Deleted so that the bytes compared below must come from the table.
    platform::DeleteFile(inStart("g1.png"));
    // With a stored file name given, the file is written but the answer is empty.
    EXPECT_EQ(q.LoadImage("sales_image", "", "m", "g1.png", 17), "");
    EXPECT_EQ(platform::ReadFileBytes(inStart("g1.png")), big);
    // There is no separate attachment table for this name, so the rows come from the image table
    // itself.
    EXPECT_EQ(q.ViewAttachments("", "sales_image", "17", "G1.png"), "G1.png");
}

inline void MailSettingsRoundTrip(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    TGeneralFunctions& g = p.gf();
    // The baseline's properties hold an empty mail section.
    EXPECT_EQ(Norm(q.GetAppProps().Xml()),
              Norm("<root><row caption=\"Mail Settings\"><host></host><port></port><userid></userid>"
                   "<password></password></row></root>"));
    // A properties document without a mail section still yields the row, but without items. The
    // save that follows has to create the section.
    Exec(db, "update qoprops set props = '<root><props><envvar/></props></root>' where name = 'app'");
    EXPECT_EQ(Norm(q.GetAppProps().Xml()), Norm("<root><row caption=\"Mail Settings\"/></root>"));
    platform::TXMLDocument in = platform::TXMLDocument::FromXML(
        "<m><host>smtp.x</host><port>25</port><userid>mailer</userid><password>s3cret</password></m>");
    EXPECT_EQ(q.SetAppProps(in.DocumentElement()), "done");
    EXPECT_EQ(p.One("select updusername from qoprops where name = 'app'"), "admin");
    const std::string stored = p.One("select props from qoprops where name = 'app'");
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);  // enciphered
    // The mask has eight characters while the password has six, so its length gives nothing away.
    EXPECT_EQ(
        Norm(q.GetAppProps().Xml()),
        Norm("<root><row caption=\"Mail Settings\"><host>smtp.x</host><port>25</port><userid>mailer</userid>"
             "<password>********</password></row></root>"));
    // The mask keeps the stored password; a missing item is cleared.
    in = platform::TXMLDocument::FromXML(
        "<m><host>smtp.y</host><userid>m2</userid><password>********</password></m>");
    // Whether the mask kept the old password cannot be seen here, as the answer is masked again;
    // SetMailVars shows it below by yielding s3cret.
    EXPECT_EQ(q.SetAppProps(in.DocumentElement()), "done");
    platform::TXMLDocument back = q.GetAppProps();
    EXPECT_EQ(back.DocumentElement().Child(0).FindNode("port").InnerText(), "");
    EXPECT_EQ(back.DocumentElement().Child(0).FindNode("password").InnerText(), "********");

    Exec(db, "insert into qousers (username, email) values ('admin', 'admin@x'), ('ann', 'ann@x')");
    g.username = "ann";
    // Emptied so that the loop below looks at the lines traced from here on.
    p.trace.clear();
    platform::TXMLDocument action = platform::TXMLDocument::FromXML("<mail/>");
    q.SetMailVars(action.DocumentElement());
    EXPECT_EQ(g.MailHost, "smtp.y");
    EXPECT_EQ(g.MailUserId, "m2");
    EXPECT_EQ(g.MailPassword, "s3cret");
    EXPECT_EQ(g.MailFrom, "ann@x");
    EXPECT_EQ(g.GlobalProps.NodeName(), "props");
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("s3cret"), std::string::npos) << t;
    // A later call keeps the login the session holds; the sender of a Login service is admin's address.
    in = platform::TXMLDocument::FromXML(
        "<m><host>smtp.z</host><userid>m3</userid><password>other</password></m>");
    // Host, user and password all change in the store, yet the next SetMailVars takes over the
    // host alone, because the session already holds a login.
    q.SetAppProps(in.DocumentElement());
    g.ServiceName = "Login";
    q.SetMailVars(action.DocumentElement());
    EXPECT_EQ(g.MailHost, "smtp.z");
    EXPECT_EQ(g.MailUserId, "m2");
    EXPECT_EQ(g.MailFrom, "admin@x");
    // An address in the action itself wins, even though the service is still Login.
    action = platform::TXMLDocument::FromXML("<mail><mailfrom>me@x</mailfrom></mail>");
    q.SetMailVars(action.DocumentElement());
    EXPECT_EQ(g.MailFrom, "me@x");
    // A password stored in the clear is read as it stands.
    Exec(db,
         "update qoprops set props = '<app><props><mail><password>plain</password></mail></props></app>'");
    // Both must be emptied, or the login kept in the session would hide the stored password.
    g.MailUserId.clear();
    g.MailPassword.clear();
    q.SetMailVars(action.DocumentElement());
    EXPECT_EQ(g.MailPassword, "plain");
}

}  // namespace provtest
