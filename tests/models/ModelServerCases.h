#pragma once
// Cases of the definition models on a real server, written once and run on each kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "models/uStructDef.h"
#include "models/uViewDef.h"
#include "platform/Files.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/models/ModelTestSupport.h"
#include "tests/support/ServerCase.h"

namespace modelservertest {

using modeltest::Doc;
using modeltest::Fixture;

// A session on a baseline schema with a provider and a start folder of its own.
struct Stored {
    Stored(const testsupport::ServerSettings& s, const std::string& kind)
        : db(s, kind), session(db, kind, s.password) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = (session.dir / "app") + "\\";
        g.AppName = "app1";
        g.connectionname = "app1";
        g.username = "alice";
        g.usergroup = "sales";
        g.DoDebug->Msg = [this](const std::string& t) {
            trace.push_back(t);
            if (std::getenv("QO_MODELS_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
        };
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    TGeneralFunctions& gf() { return *session.dbm->gf; }
    std::string CachePath(const std::string& transid, const std::string& field) {
        return (session.dir.path() / "app" / "Structures" / "app1" / (transid + "_" + field + ".cds"))
            .string();
    }
    void Store(const std::string& xml) {
        platform::TXMLDocument form = Doc(xml);
        provider->SetStructure("tstructs", "sales", "Sales invoice", form, false);
    }
    std::vector<std::string> trace;
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
};

inline int ListRows(TStructDef& m) {
    return m.GetField("branch")->QSelect->CDS->RecordCount();
}

inline void StoredFormLoadsByNameAndCaption(const testsupport::ServerSettings& s, const std::string& kind) {
    Stored st(s, kind);
    st.Store(Fixture("sales.xml"));
    TStructDef byName(*st.provider, "SALES", "", "load");
    EXPECT_EQ(byName.Transid, "sales");
    EXPECT_EQ(byName.Caption, "Sales invoice");
    EXPECT_EQ(byName.rPurpose, "load");
    EXPECT_EQ(byName.flds.size(), 16u);
    EXPECT_EQ(byName.TableList.Text(), "inv=N,1,0,7\r\ninvdet=G,2,8,12\r\ninvbatch=G,3,13,15\r\n");
    EXPECT_FALSE(byName.QuickDataFlag);  // only a given document sets it
    TStructDef byCaption(*st.provider, "", "Sales invoice", "");
    EXPECT_EQ(byCaption.Transid, "sales");
    EXPECT_EQ(byCaption.GetField("qty")->deps->Text(), byName.GetField("qty")->deps->Text());
    EXPECT_THROW(TStructDef(*st.provider, "nosuch", "", ""), EStructDefError);
}

inline void SelectListCacheOutsideAndInsideAService(const testsupport::ServerSettings& s,
                                                    const std::string& kind) {
    Stored st(s, kind);
    st.Store(Fixture("sales.xml"));
    {
        TStructDef first(*st.provider, "sales", "", "");
        EXPECT_EQ(ListRows(first), 3);
    }
    ASSERT_TRUE(platform::FileExists(st.CachePath("sales", "branch")));
    // A second model reads the file: the empty-list query does not run again.
    auto listQueries = [&] {
        int n = 0;
        for (const std::string& t : st.trace) n += t.find(" lval") != std::string::npos;
        return n;
    };
    const int before = listQueries();
    {
        TStructDef second(*st.provider, "sales", "", "");
        EXPECT_EQ(ListRows(second), 3);
    }
    EXPECT_EQ(listQueries(), before);
    // Storing the form again drops its cache files; a service session builds the list from the document.
    std::string changed = Fixture("sales.xml");
    changed.replace(changed.find("<l>East</l>"), 11, "<l>East</l><l>West</l>");
    st.Store(changed);
    platform::DeleteFile(st.CachePath("sales", "branch"));
    st.gf().IsService = true;
    TStructDef service(*st.provider, "sales", "", "");
    EXPECT_EQ(ListRows(service), 4);
    EXPECT_FALSE(platform::FileExists(st.CachePath("sales", "branch")));
    for (const platform::TXMLNode& c : service.XML().DocumentElement().ChildElements())
        if (c.Attribute("cat") == "field" && c.NodeName() != "iframes") {
            EXPECT_FALSE(c.Attribute("dcno").empty()) << c.NodeName();
        }
    EXPECT_EQ(service.XML().DocumentElement().FindNode("batch").Attribute("dcno"), "3");
}

inline void StoredIviewLoadsByName(const testsupport::ServerSettings& s, const std::string& kind) {
    Stored st(s, kind);
    DefinitionServices().NewTransactionEvaluator = [](TQoProvider&) {
        return std::make_unique<modeltest::RecordingEvaluator>();
    };
    platform::TXMLDocument iv = Doc(Fixture("stock.ivw.xml"));
    st.provider->SetStructure("iviews", "stock", "Stock list", iv, true);
    viewdef::TViewDef v(*st.provider, "stock", "", "");
    EXPECT_EQ(v.Name, "stock");
    EXPECT_EQ(v.cols.size(), 3u);
    EXPECT_EQ(v.sqls[0]->SqlText, "select item, qty\r\n\r\nfrom stock\r\n");
    viewdef::TViewDef none(*st.provider, "nosuch", "", "");
    EXPECT_TRUE(none.cols.empty());
    EXPECT_EQ(none.TransId, "");
    DefinitionServices().NewTransactionEvaluator = nullptr;
}

}  // namespace modelservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_MODELS_SERVER_CASES(Suite, server, kind)                                        \
    QO_SERVER_CASES(Suite, server, kind, modelservertest, StoredFormLoadsByNameAndCaption, \
                    SelectListCacheOutsideAndInsideAService, StoredIviewLoadsByName)
