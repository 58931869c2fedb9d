#pragma once
// Cases of the relational copies of form definitions that run alike on every real server; the per-server
// test files call them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definitions/uGetDependencies.h"

#include "definitions/uStructInTable.h"
#include "models/uStructDef.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/definitions/IviewServerCases.h"
#include "tests/support/ServerCase.h"

namespace sttest {

using namespace ivtest;

// The lines of the progress log so far: "dataupd.txt" in the session's start folder, a folder of each case's
// own (the cases of one program run side by side).
inline std::vector<std::string> ProgressLog(Conn& c) {
    std::vector<std::string> lines =
        platform::SplitString(platform::ReadFileBytes(DataUpdateLogPath(c.gf())), "\r\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The lines of `log` that begin with `prefix`.
inline std::vector<std::string> LinesStarting(const std::vector<std::string>& log,
                                              const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// The sales model without its radio-group display (a display kind wider than its one-letter column).
inline std::string SalesXml() {
    std::string x = platform::ReadFileBytes(std::string(QO_SOURCE_DIR) + "/tests/fixtures/models/sales.xml");
    const size_t a31 = x.find("<a31 ctype=");
    if (a31 != std::string::npos) x.erase(a31, x.find("/>", a31) + 2 - a31);
    return x;
}

// A dependency analysis that succeeds without changing anything.
class NoDependencies : public TGetDependencies {
public:
    using TGetDependencies::TGetDependencies;
    void GetDependencies() override { ErrStr.clear(); }
};

inline void UseNoDependencies(TstructInTable& t) {
    t.NewDependencies = [](TQoProvider* q, const std::string& n, const platform::TXMLDocument& x) {
        return std::make_unique<NoDependencies>(q, n, x);
    };
}

inline void StoreForm(Conn& c, const std::string& name, const std::string& xml) {
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML(xml);
    c.provider->SetStructure("tstructs", name, "", doc, false);
}

inline const char* const kFormTables[] = {"qoptstructs",  "qopflds",     "qopdc",
                                          "qoppopdc",     "qopmdmaps",   "qopgenmaps",
                                          "qopgenmapdtl", "qopfillgrid", "qopfgdtl"};

inline int FormRows(Conn& c, const std::string& name) {
    int n = 0;
    for (const char* t : kFormTables) n += c.Count(t, "tstruct = '" + name + "'");
    return n;
}

inline void DeleteSixTables(Conn& c, const std::string& name) {
    for (const char* t : {"qopflds", "qopdc", "qoppopdc", "qopmdmaps", "qopgenmaps", "qopgenmapdtl"})
        c.provider->ExecSQL(std::string("delete from ") + t + " where tstruct = '" + name + "'", "", "",
                            false);
}

// The single steps on the sales model: fields (auto-generated, list and SQL fields), DCs with a pop DC,
// an MD map, a gen map and a fill grid whose map captions are partly given.
inline void RowsOfAFormModel(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    StoreForm(c, "sales", SalesXml());
    TStructDef model(*c.provider, "sales", "", "");
    // Rows of an earlier copy go first, in each of the six tables the steps write.
    schema.Exec("insert into qoppopdc (tstruct, dcname) values ('sales', 'old')");
    schema.Exec("insert into qopflds (tstruct, fname) values ('sales', 'old')");
    {
        TstructInTable t(c.provider.get());
        t.sdef = &model;
        DeleteSixTables(c, "sales");
        t.saveflds("sales");
        t.saveDC("sales");
        t.saveMDMaps("sales");
        t.saveGenmaps("sales");
        EXPECT_EQ(t.ErrMsg, "");
        t.xnode = model.XML().DocumentElement();
        t.SaveTStruct("sales");
        t.saveFillgrid("sales");
        EXPECT_EQ(t.ErrMsg, "");
    }
    // The progress log: a line per item, in the order of the steps.
    std::vector<std::string> lines;
    for (const auto& f : model.flds) lines.push_back(" Updating Field :" + f->FieldName);
    for (const auto& f : model.frames) lines.push_back("  Updating DC: dc" + std::to_string(f->FrameNo));
    lines.insert(lines.end(), {"  Updating mdmap: md1", "  Updating GenMap: gm1", " Updating TStruct :sales",
                               "  Updating Fillgrid: Pick items" /* a grid by its caption */});
    EXPECT_EQ(ProgressLog(c), lines);
    EXPECT_EQ(c.Count("qopflds", "tstruct = 'sales'"), static_cast<int>(model.flds.size()));
    EXPECT_EQ(c.Count("qopflds", "fname = 'old'"), 0);
    EXPECT_EQ(
        c.Rows("select datawidth, dcname, frmno, modeofentry, autogendet from qopflds where fname = 'docno'"),
        std::vector<std::string>{"20|dc1|1|autogenerate|INV| branch ||||~#@~|||||"});
    EXPECT_EQ(c.One("select listvalues from qopflds where fname = 'branch'"), "North|South|East");
    EXPECT_EQ(c.One("select autogendet from qopflds where fname = 'branch'"), "");
    EXPECT_EQ(c.One("select fldsql from qopflds where fname = 'customer'"),
              "select name from customers\r\nwhere active = :act\r\n");
    EXPECT_EQ(c.Rows("select dname, popup from qopdc where tstruct = 'sales' order by dname"),
              (std::vector<std::string>{"dc1|F", "dc2|F", "dc3|T"}));
    EXPECT_EQ(
        c.Rows("select dcname, parent, parentfield, heading, autoshow, firmbind, addrow, keycols, autofill "
               "from qoppopdc"),
        std::vector<std::string>{"dc3|dc2|item|Batch list|t|t|t|batch|batch\r\nbqty\r\n"});
    EXPECT_EQ(c.Rows("select mname, mastrans, initondel from qopmdmaps"),
              std::vector<std::string>{"md1|customer|F"});
    EXPECT_EQ(c.Rows("select gname, targettstr, active from qopgenmaps"),
              std::vector<std::string>{"gm1|stock|F"});
    EXPECT_EQ(c.Count("qopgenmapdtl"), 0);
    EXPECT_EQ(
        c.Rows("select caption, savectrlfld, attach, listview, schemaname, trackchanges, allflds, trackflds, "
               "trackusers from qoptstructs"),
        std::vector<std::string>{"Sales invoice|savectl|T|T|sales|T|F|amount,qty|bob,SALES"});
    EXPECT_EQ(
        c.Rows("select fgname, caption, tardc, srcdc, multiselect, gfld, plist, fgsql from qopfillgrid"),
        std::vector<std::string>{"fgitems|Pick items|2|1|T|item|customer|select itemcode, qtyv from stock\r\n"
                                 "where cust = :customer\r\n"});
    // Each map line takes its own element's caption; the one without gets none.
    EXPECT_EQ(c.Rows("select tarfld, srcfld, caption from qopfgdtl order by tarfld"),
              (std::vector<std::string>{"item|itemcode|Item", "qty|qtyv|"}));
}

inline std::string SmallForm(const std::string& caption) {
    return "<root><hdr cat=\"tstruct\"><a1>x</a1><a2>" + caption +
           "</a2></hdr>"
           "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Header</a2><a3>1</a3><a5>t1</a5><a6>False</a6></dc1>"
           "<f1 cat=\"field\" dcno=\"1\"><a1>f1</a1><a2>F1</a2><a3>Character</a3><a4>10</a4><a5>0</a5>"
           "<a6>Accept</a6><a7/></f1></root>";
}

// The whole rewrite: one transaction, the old rows kept when it fails.
inline void StructwiseRewritesInOneTransaction(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    StoreForm(c, "f1", SmallForm("First"));
    TstructInTable t(c.provider.get());
    UseNoDependencies(t);
    t.Structwise("f1");
    EXPECT_EQ(t.ErrMsg, "");
    const std::vector<std::string> rewrite{"Updating tstruct f1", " Updating TStruct :f1",
                                           " Updating Field :f1", "  Updating DC: dc1"};
    EXPECT_EQ(ProgressLog(c), rewrite);
    EXPECT_EQ(c.Rows("select caption from qoptstructs where tstruct = 'f1'"),
              std::vector<std::string>{"First"});
    const int rows = FormRows(c, "f1");
    EXPECT_EQ(rows, 3);  // header, field, DC
    t.Structwise("f1");
    EXPECT_EQ(FormRows(c, "f1"), rows);

    // A 51-character caption fails the header row: the old rows stay.
    StoreForm(c, "f1", SmallForm(std::string(51, 'c')));
    t.Structwise("f1");
    EXPECT_EQ(t.ErrMsg.rfind("Error in - f1: save tstruct - ", 0), 0u) << t.ErrMsg;
    EXPECT_EQ(c.Rows("select caption from qoptstructs where tstruct = 'f1'"),
              std::vector<std::string>{"First"});
    EXPECT_EQ(FormRows(c, "f1"), rows);
    // Two rewrites, then the failed one: its header line, the step's error and the form's.
    std::vector<std::string> log = ProgressLog(c);
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 8),
              (std::vector<std::string>{rewrite[0], rewrite[1], rewrite[2], rewrite[3], rewrite[0],
                                        rewrite[1], rewrite[2], rewrite[3]}));
    EXPECT_EQ(log[8], rewrite[0]);
    EXPECT_EQ(log[9], rewrite[1]);
    EXPECT_EQ(log[10].rfind("Error in tstruct - f1: ", 0), 0u) << log[10];
    EXPECT_EQ(log[11], t.ErrMsg);

    // A failing dependency analysis fails the rewrite and keeps the old rows too.
    std::string unknown = SmallForm("Second");
    unknown.replace(unknown.find("<a7/>"), 5,
                    "<a7><a22><l>select a from t where b = {nosuch}</l></a22></a7>");
    StoreForm(c, "f1", unknown);
    c.gf().AppVars = std::make_unique<platform::TStringList>();  // loaded, and naming no variable
    TstructInTable plain(c.provider.get());
    plain.Structwise("f1");
    EXPECT_EQ(plain.ErrMsg, "Error in - f1: Invalid FieldName nosuch");
    EXPECT_EQ(c.Rows("select caption from qoptstructs where tstruct = 'f1'"),
              std::vector<std::string>{"First"});
    EXPECT_EQ(FormRows(c, "f1"), rows);
    c.gf().AppVars.reset();

    // A form without a stored definition fails; nothing is written for it.
    t.Structwise("nodef");
    EXPECT_EQ(t.ErrMsg.rfind("Error in - nodef: ", 0), 0u) << t.ErrMsg;
    EXPECT_EQ(FormRows(c, "nodef"), 0);

    // A transaction the caller left open is committed first.
    c.session.dbm->StartTransaction("app1");
    c.provider->ExecSQL("insert into qopagedetail (name, sname, stype) values ('kept', 'kept', 'i')", "", "",
                        false);
    t.Structwise("f1");
    c.session.dbm->RollBack("app1");
    EXPECT_EQ(c.Count("qopagedetail", "name = 'kept'"), 1);
}

inline void SaveAllStructWithOneFailingForm(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    {
        TstructInTable t(c.provider.get());
        EXPECT_EQ(t.saveallstruct(), "Data generated successfully");  // no forms
    }
    StoreForm(c, "f1", SmallForm("One"));
    StoreForm(c, "f2", SmallForm(std::string(51, 'x')));
    StoreForm(c, "f3", SmallForm("Three"));
    TstructInTable t(c.provider.get());
    UseNoDependencies(t);
    EXPECT_EQ(t.saveallstruct(), "Error in data generation. Please refer 'dataupd.txt' file.");
    EXPECT_EQ(FormRows(c, "f1"), 3);
    EXPECT_EQ(FormRows(c, "f2"), 0);
    EXPECT_EQ(FormRows(c, "f3"), 3);
    EXPECT_FALSE(c.One("select updatedon from qoptstructs where tstruct = 'f3'").empty());
    // Every form is tried; the failing one leaves its error line.
    const std::vector<std::string> log = ProgressLog(c);
    std::vector<std::string> forms = LinesStarting(log, "Updating tstruct ");
    std::sort(forms.begin(), forms.end());  // in the order the table gives them
    EXPECT_EQ(forms, (std::vector<std::string>{"Updating tstruct f1", "Updating tstruct f2",
                                               "Updating tstruct f3"}));
    const std::vector<std::string> failed = LinesStarting(log, "Error in - ");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].rfind("Error in - f2: save tstruct - ", 0), 0u) << failed[0];
}

}  // namespace sttest

// Every case above as a test of `Suite`.
#define QO_STRUCTINTABLE_SERVER_CASES(Suite, key, kind)                                             \
    QO_SERVER_CASES(Suite, key, kind, sttest, RowsOfAFormModel, StructwiseRewritesInOneTransaction, \
                    SaveAllStructWithOneFailingForm)
