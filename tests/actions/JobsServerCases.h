#pragma once
// The scheduled jobs of the action engine on a real server, written once and run on each kind: the form
// cache of the mail and report jobs, bulk approvals, overdue tasks and bulk mails. The forms are those of
// the importer's cases (customer form cust with Acme 55 and Bolt 56, import form simp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "provider/uQoProvider.h"
#include "tests/dataexchange/ImportServerCases.h"
#include "transactions/uStoreData.h"

namespace jobstest {

using importservertest::ImportDb;

// An engine on the importer's session.
struct Jobs {
    Jobs(const testsupport::ServerSettings& s, const std::string& kind) : d(s, kind) {
        engine = std::make_unique<TDoCoreAction>(d.provider.get());
    }
    ~Jobs() { engine.reset(); }
    TDoCoreAction& e() { return *engine; }
    void Exec(const std::string& sql) { d.db.admin().ExecuteDirect(sql); }

    ImportDb d;
    std::unique_ptr<TDoCoreAction> engine;
};

// ---- the form cache

inline void FormCacheKeepsOneEntryPerFormAndLoadsEachRow(const testsupport::ServerSettings& s,
                                                         const std::string& kind) {
    Jobs t(s, kind);
    t.Exec(
        "insert into qop_mailjobs (jobid, transid, recordid, status) values (1, ' cust ', 55, 0), "
        "(2, 'cust', 56, 0)");
    TDoCoreAction& e = t.e();
    TSorvoEVAL* own = e.CoreParser;
    SetStatement(*e.cxds, "select * from qop_mailjobs order by jobid");
    e.cxds->open();
    e.cxds->first();
    e.LoadFormRecord();
    EXPECT_EQ(e.stype, "tstructs");
    EXPECT_EQ(e.sName, "cust");
    EXPECT_EQ(e.RecId, "55");
    ASSERT_EQ(e.DbObjs.size(), 1u);
    const pDbObj first = e.Dbobj;
    EXPECT_EQ(first->name, "cust");
    EXPECT_EQ(e.StoreData, first->sd.get());
    EXPECT_EQ(e.CoreParser, first->parser.get());
    EXPECT_EQ(first->val->Parser, first->parser.get());
    EXPECT_EQ(e.CoreParser->GetVarValue("custname"), "Acme");

    // The second row of the same form replaces the record in the shared entry.
    e.cxds->next();
    e.LoadFormRecord();
    EXPECT_EQ(e.DbObjs.size(), 1u);
    EXPECT_EQ(e.Dbobj, first);
    EXPECT_EQ(e.RecId, "56");
    EXPECT_EQ(e.CoreParser->GetVarValue("custname"), "Bolt");
    e.cxds->close();

    // Another name is another entry; the same name finds the first again.
    EXPECT_NE(e.GetDbObj("simp"), first);
    EXPECT_EQ(e.GetDbObj("cust"), first);
    EXPECT_EQ(e.DbObjs.size(), 2u);

    // Freed together: nothing the engine holds points into the cache afterwards.
    e.FreeDbObjs();
    EXPECT_TRUE(e.DbObjs.empty());
    EXPECT_EQ(e.Dbobj, nullptr);
    EXPECT_EQ(e.StoreData, nullptr);
    EXPECT_EQ(e.CoreParser, own);
}

}  // namespace jobstest

#define QO_JOBS_SERVER_CASES(Suite, server, kind)                        \
    TEST(Suite, FormCacheKeepsOneEntryPerFormAndLoadsEachRow) {          \
        QO_REQUIRE_SERVER(s, server);                                    \
        jobstest::FormCacheKeepsOneEntryPerFormAndLoadsEachRow(s, kind); \
    }
