#pragma once
// Cases of the field dependency analysis that run alike on every real server: the dependency columns of
// the field rows written by the relational copy, and expressions whose functions would act outside the
// evaluation. The per-server test files call them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "definitions/uGetDependencies.h"
#include "definitions/uStructInTable.h"
#include "platform/Files.h"
#include "tests/definitions/DependencyTestSupport.h"
#include "tests/definitions/StructInTableServerCases.h"
#include "tests/platform/LocalHttpServer.h"
#include "tests/support/ServerCase.h"

namespace deptest {

using namespace sttest;

inline void StructwiseWritesTheDependencyColumns(const testsupport::ServerSettings& s,
                                                 const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    c.gf().AppVars = std::make_unique<platform::TStringList>();
    c.gf().AppVars->Add("region=North");
    StoreForm(c, "ord", Fixture("deps_order.xml"));
    TstructInTable t(c.provider.get());
    t.Structwise("ord");
    ASSERT_EQ(t.ErrMsg, "");
    // The ordered dependents and the complete parents; a field with neither keeps its row as written.
    EXPECT_EQ(c.Rows("select fname, depflds, parentflds from qopflds where tstruct = 'ord' order by fname"),
              (std::vector<std::string>{
                  "amount|etotal|qty,rate,discount",
                  "batch||",
                  "bqty||",
                  "branch|$1,adocno,scustcode,fcustname,gdc2,sitem,d4|",
                  "custcode|fcustname,gdc2,sitem,d4,$1|branch",
                  "custname|$1|custcode,branch",
                  "discount|eamount,etotal|rate",
                  "docno|sitem,d4|branch",
                  "item|d4|docno,branch,custcode",
                  "note||",
                  "qty|eamount,etotal|",
                  "rate|ediscount,eamount,etotal|",
                  "total||amount,qty,rate,discount",
              }));
    // The table road leaves the stored definition as it was.
    const platform::TXMLDocument stored = c.Stored("tstructs", "ord");
    EXPECT_FALSE(stored.DocumentElement().FindNode("branch").FindNode("a66"));
    EXPECT_FALSE(stored.DocumentElement().FindNode("ord").HasAttribute("wsflds"));
}

// Expressions that would call a web API, write a file or change rows are analysed on both roads; the
// fake peer gets no request, the file is not made and the row keeps its value.
inline void AnalysedExpressionsChangeNothing(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    c.gf().AppVars = std::make_unique<platform::TStringList>();
    schema.Exec("insert into qopagedetail (name, sname, stype) values ('kept', 'kept', 'i')");
    testhttp::LocalHttpServer peer(
        [](const testhttp::Request&) { return testhttp::Respond(200, "OK", "x"); });
    const std::string file = c.work / "made.txt";
    const std::string exprs[] = {
        "executeapi({r1},{" + peer.Url("/hook") + "},{svc},{post},{},{},{body},{scr},{},{}) + a",
        "createfile({" + file + "},{text},{}) + a",
        "firesql({q},{update qopagedetail set sname = 'gone' where name = 'kept'}) + a",
        "sqlregvar({update qopagedetail set sname = 'gone' where name = 'kept'},{}) + a",
        "bulkexecute({delete from qopagedetail where name = 'kept'}) + a",
    };
    std::string body = Dc(1) + Fld("a");
    int i = 0;
    for (const std::string& e : exprs)
        body += Fld("e" + std::to_string(++i), 1, "Character", "Calculate", "", e);
    StoreForm(c, "ord", Form(body));
    TstructInTable t(c.provider.get());
    t.Structwise("ord");
    EXPECT_EQ(t.ErrMsg, "");
    EXPECT_EQ(c.One("select depflds from qopflds where tstruct = 'ord' and fname = 'a'"),
              "ee1,ee2,ee3,ee4,ee5");
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML(Form(body));
    TGetDependencies(c.provider.get(), "ord", doc).GetDependencies();
    EXPECT_EQ(doc.DocumentElement().FindNode("a").FindNode("a58").Text(), "ee1,ee2,ee3,ee4,ee5");
    EXPECT_TRUE(peer.Requests().empty());
    EXPECT_FALSE(platform::FileExists(file));
    EXPECT_EQ(c.Rows("select sname from qopagedetail where name = 'kept'"), std::vector<std::string>{"kept"});
}

}  // namespace deptest

// Every case above as a test of `Suite`.
#define QO_DEPENDENCY_SERVER_CASES(Suite, key, kind)                                 \
    QO_SERVER_CASES(Suite, key, kind, deptest, StructwiseWritesTheDependencyColumns, \
                    AnalysedExpressionsChangeNothing)
