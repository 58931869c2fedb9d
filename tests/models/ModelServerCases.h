/*
 * Runs form and list-view definitions through a round trip on a database: a case stores XML with
 * SetStructure, then builds models by name or caption and checks what they read back. Stored
 * supplies the session, its start folder, the provider and a trace that one case searches for
 * executed queries. The case functions take the server settings and the database kind as
 * arguments, and the macro at the end turns them into tests of a suite. The TStructDefCache host
 * and the DefinitionServices hook outlive a case, so cases compare counter differences and reset
 * the hook.
 */
#pragma once
// Cases of the definition models on a real server, written once and run on each kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "models/StructDefCache.h"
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
        // CachePath rebuilds this folder and the AppName by hand, so a change to either one has to
        // be made there too.
        g.StartPath = (session.dir / "app") + "\\";
        g.AppName = "app1";
        g.connectionname = "app1";
        g.username = "alice";
        // The tracking checks need this group: the sales form lists it, and
        // ServiceModelsAreCopiesOfTheCurrentDefinition later switches to "buyers" to turn tracking
        // off.
        g.usergroup = "sales";
        // The callback captures this, so a Stored has to stay at the address where it was built.
        g.DoDebug->Msg = [this](const std::string& t) {
            trace.push_back(t);
            if (std::getenv("QO_MODELS_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
        };
        provider = std::make_unique<TQoProvider>(session.dbm.get());
    }
    TGeneralFunctions& gf() { return *session.dbm->gf; }
    // CachePath("sales", "branch") gives app/Structures/app1/sales_branch.cds under the session's
    // folder.
    std::string CachePath(const std::string& transid, const std::string& field) {
        return (session.dir.path() / "app" / "Structures" / "app1" / (transid + "_" + field + ".cds"))
            .string();
    }
    // Name and caption are fixed, so a second call on the same Stored changes the stored form,
    // which the cache cases rely on.
    void Store(const std::string& xml) {
        platform::TXMLDocument form = Doc(xml);
        provider->SetStructure("tstructs", "sales", "Sales invoice", form, false);
    }
    // The order of these members matters: trace is destroyed last, because the session can still
    // call the callback while it closes, and provider goes first, because it was given a pointer
    // to the session's manager.
    std::vector<std::string> trace;
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
};

// Neither pointer is tested, so the model must hold a "branch" field whose select list was loaded.
inline int ListRows(TStructDef& m) {
    return m.GetField("branch")->QSelect->CDS->RecordCount();
}

inline void StoredFormLoadsByNameAndCaption(const testsupport::ServerSettings& s, const std::string& kind) {
    Stored st(s, kind);
    st.Store(Fixture("sales.xml"));
    // The upper-case name finds the form stored as "sales", and Transid then shows the stored
    // spelling.
    TStructDef byName(*st.provider, "SALES", "", "load");
    EXPECT_EQ(byName.Transid, "sales");
    EXPECT_EQ(byName.Caption, "Sales invoice");
    EXPECT_EQ(byName.rPurpose, "load");
    EXPECT_EQ(byName.flds.size(), 16u);
    // Each line reads table=kind,DC,first,last with inclusive indexes into flds: inv holds fields
    // 0 to 7, invdet 8 to 12 and invbatch 13 to 15, which adds up to the 16 fields above.
    EXPECT_EQ(byName.TableList.Text(), "inv=N,1,0,7\r\ninvdet=G,2,8,12\r\ninvbatch=G,3,13,15\r\n");
    EXPECT_FALSE(byName.QuickDataFlag);  // only a given document sets it
    // With an empty name the caption selects the form.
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
    // An assertion, because the count of queries below means nothing without a file to read.
    ASSERT_TRUE(platform::FileExists(st.CachePath("sales", "branch")));
    // A second model reads the file: the empty-list query does not run again.
    auto listQueries = [&] {
        int n = 0;
        // The comparison adds 0 or 1, so a trace entry counts once however often it holds the
        // text.
        for (const std::string& t : st.trace) n += t.find(" lval") != std::string::npos;
        return n;
    };
    // Taken after the first model has run its own query, so that only the second model can raise
    // the count.
    const int before = listQueries();
    {
        TStructDef second(*st.provider, "sales", "", "");
        EXPECT_EQ(ListRows(second), 3);
    }
    EXPECT_EQ(listQueries(), before);
    // Storing the form again drops its cache files; a service session builds the list from the document.
    std::string changed = Fixture("sales.xml");
    // 11 is the length of "<l>East</l>" (3 + 4 + 4); the replacement adds one item, so the list
    // grows from three rows to four.
    changed.replace(changed.find("<l>East</l>"), 11, "<l>East</l><l>West</l>");
    st.Store(changed);
    // No file may be left here, so that the absence check below can fail only if the service model
    // writes one.
    platform::DeleteFile(st.CachePath("sales", "branch"));
    // Has to be set before the model is built, since the list is filled and dcno is stamped during
    // loading.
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

// What loading fixes in a model, as text, to compare two models.
inline std::string Described(TStructDef& m) {
    // Any value that loading sets belongs in this text; one that is left out could differ between
    // a copy and a loaded model without a test noticing. Pointers are written as names or
    // contents, because two equal models never share them.
    std::string d =
        m.Transid + "|" + m.Caption + "|" + m.rPurpose + "|" + m.framenames + "|" + m.tables + "|" +
        m.gridstring + "|" + m.PrimaryTable + "|" + m.PrimaryFields + "|" + m.MastFrameNos + "|" +
        m.SearchCond + "|" + m.DynamicLabels + "|" + m.NoEmptyImgFlds + "|" + m.FgAutoShowMapFlds + "|" +
        std::to_string(m.track) + std::to_string(m.TrackAllFields) + std::to_string(m.track_chng) +
        std::to_string(m.HasAutoGenFields) + std::to_string(m.HasPickListFlds) +
        std::to_string(m.isPegAttached) + std::to_string(m.QuickDataFlag) + "|" + std::to_string(m.fcount) +
        "," + std::to_string(m.framecount) + "," + std::to_string(m.LastFieldNo) + "\n" +
        m.TrackFieldsList.Text() + m.TableList.Text() + m.ParentList.Text() + m.PopParentList.Text() +
        m.ImgFldList.Text() + m.ExprSetList.Text() + m.XML().Xml() + "\n";
    // Keeps a missing list ("-") apart from an empty one ("[]"), as the models treat them
    // differently.
    auto list = [](const std::unique_ptr<platform::TStringList>& l) {
        return l ? "[" + l->Text() + "]" : "-";
    };
    for (const auto& f : m.flds) {
        d += f->FieldName + "|" + f->Tablename + "|" + f->DataType + "|" + f->ModeofEntry + "|" + f->Caption +
             "|" + f->cexp + "|" + f->cvalexp + "|" + f->SelType + "|" + f->DepFrames + "|" + f->Separator +
             "|" + std::to_string(f->FrameNo) + "," + std::to_string(f->Width) + "," +
             std::to_string(f->Dec) + "," + std::to_string(f->orderno) + "," + std::to_string(f->searchcol) +
             "," + std::to_string(f->PopIndex) + "," + std::to_string(static_cast<double>(f->DepOrdNo)) +
             "," + std::to_string(f->Empty) + std::to_string(f->hidden) + std::to_string(f->readonly) +
             std::to_string(f->HasParams) + std::to_string(f->DynamicParams) + std::to_string(f->FromList) +
             std::to_string(f->Tabstop) + "|" + list(f->SQL) + list(f->deps) + list(f->Dependents) +
             list(f->prefixflds) + list(f->displaydetail) + list(f->pickfields) + list(f->DataRows) +
             list(f->FldUX) + "|" + (f->SequenceNode ? f->SequenceNode.Xml() : "-") + "|";
        // Only the command text and the row count go in; a renamed list item shows through the XML
        // text above.
        if (f->QSelect)
            d += f->QSelect->CDS->CommandText() + "#" + std::to_string(f->QSelect->CDS->RecordCount());
        d += "\n";
    }
    for (const auto& dc : m.frames)
        d += dc->TableName + "|" + dc->caption + "|" + std::to_string(dc->FrameNo) + "," +
             std::to_string(dc->StartIndex) + "," + std::to_string(dc->FieldCount) + "," +
             std::to_string(dc->PopIndex) + "," + std::to_string(dc->AsGrid) + "\n";
    for (const auto& g : m.fgs)
        d += g->fname + "|" + g->SQLText + "|" + list(g->Map) + "|" +
             (g->q ? g->q->CDS->CommandText() : "-") + "\n";
    for (const auto& p : m.popgrids) d += p->popname + "|" + p->Parent + "|" + list(p->AutoFill) + "\n";
    // The current field and DC are compared by name, since each model points into its own lists.
    d += std::string(m.fld ? m.fld->FieldName : "-") + "|" + (m.frm ? m.frm->TableName : "-");
    return d;
}

// A service session's models of a stored form: the first binding loads it, the next ones get copies of
// its prototype equal to a model loaded from the store (change tracking for the session's own user and
// group, datasets of their own); a stored change, also one to the same length, is loaded at the next
// binding.
inline void ServiceModelsAreCopiesOfTheCurrentDefinition(const testsupport::ServerSettings& s,
                                                         const std::string& kind) {
    Stored st(s, kind);
    st.gf().IsService = true;
    st.Store(Fixture("sales.xml"));
    TStructDefCache& cache = TStructDefCache::Host();
    ASSERT_TRUE(TStructDefCache::Serves(*st.provider));
    // The host may have served other cases in this process, so the checks below use differences
    // from these starting values.
    const uint64_t loads = cache.Loads(), copies = cache.Copies();
    const std::unique_ptr<TStructDef> first = cache.Definition(*st.provider, "sales");
    const std::unique_ptr<TStructDef> second = cache.Definition(*st.provider, "SALES");
    // Two bindings make one load and one copy: the first call counts as a load only, and "SALES"
    // finds the prototype stored for "sales".
    EXPECT_EQ(cache.Loads() - loads, 1u);
    EXPECT_EQ(cache.Copies() - copies, 1u);
    {
        // Built directly from the store as the yardstick; such models do not count in Loads, which
        // is still 1 after two of them.
        TStructDef loaded(*st.provider, "sales", "", "");
        EXPECT_EQ(Described(*first), Described(loaded));
        EXPECT_EQ(Described(*second), Described(loaded));
        EXPECT_TRUE(second->track);  // the group "sales" is listed
    }
    EXPECT_EQ(ListRows(*second), 3);
    // Shared datasets would share their cursor, so moving through the list in one model would move
    // it in the other.
    EXPECT_NE(second->GetField("branch")->QSelect.get(), first->GetField("branch")->QSelect.get());
    EXPECT_NE(second->GetField("docno")->SequenceNode, first->GetField("docno")->SequenceNode);
    // A copy of a session whose user and group are not listed tracks nothing.
    st.gf().usergroup = "buyers";
    {
        const std::unique_ptr<TStructDef> other = cache.Definition(*st.provider, "sales");
        EXPECT_FALSE(other->track);
        TStructDef loaded(*st.provider, "sales", "", "");
        EXPECT_EQ(Described(*other), Described(loaded));
    }
    EXPECT_EQ(cache.Loads() - loads, 1u);
    // Changes saved as a designer saves them.
    struct Change {
        const char* from;
        const char* to;
    };
    // The order matters, as the second change looks for the West item that the first one adds. The
    // second keeps the length of the form, so comparing lengths alone would miss it.
    const Change changes[] = {{"<l>East</l>", "<l>East</l><l>West</l>"}, {"<l>West</l>", "<l>Wes2</l>"}};
    std::string form = Fixture("sales.xml");
    for (const Change& c : changes) {
        form.replace(form.find(c.from), std::string(c.from).size(), c.to);
        st.Store(form);
        const uint64_t before = cache.Loads();
        const std::unique_ptr<TStructDef> next = cache.Definition(*st.provider, "sales");
        EXPECT_EQ(cache.Loads() - before, 1u) << c.to;
        TStructDef loaded(*st.provider, "sales", "", "");
        EXPECT_EQ(Described(*next), Described(loaded)) << c.to;
        EXPECT_EQ(ListRows(*next), 4) << c.to;
        // A further binding after the reload has to give the new definition too, not the earlier
        // prototype.
        EXPECT_EQ(Described(*cache.Definition(*st.provider, "sales")), Described(loaded)) << c.to;
    }
}

inline void StoredIviewLoadsByName(const testsupport::ServerSettings& s, const std::string& kind) {
    Stored st(s, kind);
    // The hook is shared by the whole process. The checks below are expectations, not assertions,
    // so a failed one still lets the function reach the reset at its end.
    DefinitionServices().NewTransactionEvaluator = [](TQoProvider&) {
        return std::make_unique<modeltest::RecordingEvaluator>();
    };
    platform::TXMLDocument iv = Doc(Fixture("stock.ivw.xml"));
    st.provider->SetStructure("iviews", "stock", "Stock list", iv, true);
    viewdef::TViewDef v(*st.provider, "stock", "", "");
    EXPECT_EQ(v.Name, "stock");
    EXPECT_EQ(v.cols.size(), 3u);
    // The blank line inside the query is kept, and each line ends in CR LF.
    EXPECT_EQ(v.sqls[0]->SqlText, "select item, qty\r\n\r\nfrom stock\r\n");
    // Unlike a form, an unknown view does not throw: it leaves a model without columns and with an
    // empty TransId.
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
                    SelectListCacheOutsideAndInsideAService, StoredIviewLoadsByName,       \
                    ServiceModelsAreCopiesOfTheCurrentDefinition)
