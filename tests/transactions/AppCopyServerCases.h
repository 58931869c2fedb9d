#pragma once
// The controller's application-schema copy on a real server: saves and deletions of the variables form
// (qovar), the HTML page form (sect) and the form designer's rows (ad_nf) in a design schema, mirrored
// into an application schema reached through the session's application connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/ProvideLinkServerCases.h"

namespace appcopyservertest {

using storeservertest::One;

// A controller on the design schema bound to `form`, with `app` as its application schema.
struct Designer {
    Designer(dbmtest::TestDb& db, dbmtest::TestDb& app, const std::string& kind, const std::string& password,
             const std::string& form, const std::string& xml)
        : session(db, kind, password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          doc(platform::TXMLDocument::FromXML(xml)) {
        TGeneralFunctions& g = storeservertest::TestApp(session, "alice", &trace);
        g.actionName = "isave";
        g.WebAppConXML = platform::TXMLDocument::FromXML(dbmtest::RegistryEntry(
            "appschema", app.DbUser(), kind, app.DbCon(), dbmtest::Scramble(password)));
        session.dbm->webAppCon = "appschema";
        call = std::make_unique<TDbCall>();
        call->Dbm = session.dbm.get();
        call->qoprovider = provider.get();
        call->sxml = &doc;
        call->Settransid(form);
    }
    template <class Work>
    void InTransaction(Work work) {
        TDBManager& dbm = *session.dbm;
        dbm.StartTransaction("app1");
        try {
            work();
            dbm.Commit("app1");
        } catch (...) {
            if (dbm.InTransaction()) dbm.RollBack("app1");
            throw;
        }
    }
    std::string Save() {
        std::string r;
        InTransaction([&] {
            r = call->ValidateAndSave();
            if (!call->ErrorStr.empty()) throw platform::Exception(call->ErrorStr);
        });
        return r;
    }
    bool Traced(const std::string& line) const {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    }
    std::vector<std::string> trace;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    platform::TXMLDocument doc;
    std::unique_ptr<TDbCall> call;
};

// The application variable `name` in the properties document stored in `c`'s qoprops ("" when absent).
inline std::string StoredVariable(db::IDbConnection& c, const std::string& name) {
    const std::string props = One(c, "select props from qoprops where name = 'app' order by blobno");
    if (props.empty()) return "";
    const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(props);
    const std::vector<platform::TXMLNode> kids = doc.DocumentElement().ChildElements();
    if (kids.empty()) return "";
    const platform::TXMLNode vars = kids.front().FindNode("appvars");
    const platform::TXMLNode v = vars ? vars.FindNode(name) : platform::TXMLNode();
    return v ? v.Xml() : "";
}

inline void CopiesReachTheApplicationSchema(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    dbmtest::TestDb app(s, kind);
    for (dbmtest::TestDb* d : {&db, &app})
        providelinkservertest::MakeForms(*d, kind, s.password, {"qovar.xml", "sect.xml"});
    db::IDbConnection& a = db.admin();
    db::IDbConnection& b = app.admin();

    {  // A variable reaches appvars in both qoprops rows; its rows are copied.
        Designer d(db, app, kind, s.password, "qovar", providelinkservertest::Fixture("qovar.xml"));
        TDbCall& call = *d.call;
        call.SubmitValue("vpname", "taxrate", "", 0, 0, 0);
        call.SubmitValue("vpvalue", "18", "", 0, 0, 0);
        call.SubmitValue("vscript", "a := 1\r\nb := 2\r\nc := 3", "", 0, 0, 0);
        call.SubmitValue("isparam", "F", "", 0, 0, 0);
        d.Save();
        const std::string want =
            "<taxrate value=\"18\" param=\"f\" hidden=\"false\"><l>a := 1</l><l>b := 2</l><l>c := "
            "3</l></taxrate>";
        EXPECT_EQ(StoredVariable(a, "taxrate"), want);
        EXPECT_EQ(StoredVariable(b, "taxrate"), want);
        EXPECT_EQ(One(b, "select vpvalue from qop_vp where vpname = 'taxrate'"), "18");
        EXPECT_EQ(One(b, "select qop_vpid from qop_vp"), One(a, "select qop_vpid from qop_vp"));
    }
    {  // A page gives HP12 in both schemas, and its deletion removes it there.
        Designer d(db, app, kind, s.password, "sect", providelinkservertest::Fixture("sect.xml"));
        TDbCall& call = *d.call;
        call.SubmitValue("pageno", "12", "", 0, 0, 0);
        call.SubmitValue("caption", "Home", "", 0, 0, 0);
        d.Save();
        const double id = call.LastSavedId;
        EXPECT_EQ(One(a, "select caption from qopages where name = 'HP12'"), "Home");
        EXPECT_EQ(One(b, "select caption from qopages where name = 'HP12'"), "Home");
        EXPECT_EQ(One(b, "select count(*) from qopsect"), "1");
        d.InTransaction([&] { call.DeleteData(id); });
        EXPECT_EQ(One(a, "select count(*) from qopages where name = 'HP12'"), "0");
        EXPECT_EQ(One(b, "select count(*) from qopages where name = 'HP12'"), "0");
        EXPECT_EQ(One(b, "select count(*) from qopsect"), "0");
    }
    {  // The form designer's record copies its qopdef_tstruct rows.
        const std::string xml =
            "<root><ad_nf cat=\"tstruct\"><a1>ad_nf</a1><a2>Forms</a2></ad_nf><dc1 cat=\"dc\"><a1>dc1</a1>"
            "<a2>F</a2><a3>1</a3><a5>qopdef_tstruct</a5><a6>False</a6></dc1><ntransid cat=\"field\" "
            "dcno=\"1\">"
            "<a1>ntransid</a1><a2>N</a2><a3>Character</a3><a4>30</a4><a5>0</a5><a6>Accept</a6><a7/>"
            "<a12>True</a12></ntransid></root>";
        Designer d(db, app, kind, s.password, "ad_nf", xml);
        a.ExecuteDirect("insert into qopdef_tstruct (qopdef_tstructid, ntransid) values (9001, 'frm1')");
        d.call->SaveDataToAppDB("ad_nf", 9001, "");
        EXPECT_EQ(One(b, "select ntransid from qopdef_tstruct where qopdef_tstructid = 9001"), "frm1");
        a.ExecuteDirect("update qopdef_tstruct set ntransid = 'frm2'");
        d.call->SaveDataToAppDB("ad_nf", 9001, "");
        EXPECT_EQ(One(b, "select ntransid from qopdef_tstruct where qopdef_tstructid = 9001"), "frm2");
        EXPECT_EQ(One(b, "select count(*) from qopdef_tstruct"), "1");
    }
    {  // An unreachable application schema fails the save before any post-save hook.
        Designer d(db, app, kind, s.password, "sect", providelinkservertest::Fixture("sect.xml"));
        d.session.dbm->gf->WebAppConXML = platform::TXMLDocument::FromXML(dbmtest::RegistryEntry(
            "appschema", app.DbUser(), kind, app.DbCon(), dbmtest::Scramble(s.password + "x")));
        TDbCall& call = *d.call;
        call.SubmitValue("pageno", "13", "", 0, 0, 0);
        try {
            d.Save();
            ADD_FAILURE() << "saved";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Error in SaveDataToAppDB.", 0), 0u) << e.what();
        }
        EXPECT_FALSE(d.Traced("DbCall/Executing ProcessDataExch..."));
        EXPECT_EQ(One(a, "select count(*) from qopsect"), "0");
        EXPECT_EQ(One(a, "select count(*) from qopages where name = 'HP13'"), "0");
    }
    {  // The mail password goes into the properties document enciphered; an unchanged value changes nothing.
        Designer d(db, app, kind, s.password, "sect", providelinkservertest::Fixture("sect.xml"));
        TDbCall& call = *d.call;
        TGeneralFunctions& g = *d.session.dbm->gf;
        g.AppXML = platform::TXMLDocument::FromXML("<root><app/></root>");
        for (const auto& [n, v] : std::vector<std::pair<std::string, std::string>>{
                 {"smtphost", "mail.local"}, {"smtpport", "25"}, {"smtpuser", "bot"}, {"smtppwd", "s3cret"}})
            call.Parser->RegisterVar(n, 'c', v);
        EXPECT_TRUE(call.CreateAndSaveAppProps());
        const platform::TXMLNode pw =
            g.AppXML.DocumentElement().FindNode("app").FindNode("mail").FindNode("password");
        ASSERT_TRUE(pw);
        EXPECT_NE(pw.Text(), "s3cret");
        EXPECT_EQ(g.DecryptFldValue(pw.Text(), "c"), "s3cret");
        EXPECT_FALSE(call.CreateAndSaveAppProps());  // every section now stands as the form has it
        call.Parser->RegisterVar("smtppwd", 'c', "other");
        EXPECT_TRUE(call.CreateAndSaveAppProps());
        EXPECT_EQ(g.DecryptFldValue(pw.Text(), "c"), "other");
    }
}

}  // namespace appcopyservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_APPCOPY_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, appcopyservertest, CopiesReachTheApplicationSchema)
