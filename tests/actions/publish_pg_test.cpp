// The publisher on PostgreSQL, with the designer-table triggers it keeps off during a run.
#include "tests/actions/PublishServerCases.h"

QO_PUBLISH_SERVER_CASES(PublishPg, "pg", "postgre")

namespace {

// The enabled flags of the nine designer-table triggers ("O" on, "D" off), in name order.
std::string TriggerStates(publishtest::Conn& c) {
    std::string out;
    for (const std::string& r :
         c.Rows("select tgenabled from pg_trigger where tgname in ('coretstructhdr_t1', 'insert_toolbar', "
                "'insert_ivtoolbar', 'trg_qopdef_toolbar', 'trg_upd_qopdef_toolbar', "
                "'trg_ins_qopdef_toolbar_btn', 'trg_upd_qopdef_toolbar_btn', 'trg_ins_qopdef_toolbar_grp', "
                "'trg_upd_qopdef_toolbar_grp') and tgrelid::regclass::text not like 'pg_%' order by tgname"))
        out += r;
    return out;
}

}  // namespace

// PostgreSQL only: the publisher turns the designer tables' triggers off and on again for that kind alone
// (its ALTER TABLE ... DISABLE TRIGGER form); on the other kinds a run leaves triggers as they are.
TEST(PublishPg, DesignerTriggersAreOffDuringTheRunAlsoWhenItFails) {
    QO_REQUIRE_SERVER(s, "pg");
    publishtest::Schema schema(s, "postgre", formdesigntest::kAppProps);
    publishtest::Conn c(schema, "postgre", s);
    formdesigntest::Connected(c);
    schema.Exec(
        "create function publish_noop() returns trigger language plpgsql as $$ begin return new; end $$");
    for (const std::string& sql : publishtest::TriggerFixtures()) schema.Exec(sql);
    ASSERT_EQ(TriggerStates(c), "OOOOOOOOO");
    // The states as each file is taken up.
    std::vector<std::string> during;
    c.gf().DoDebug->Msg = [&](const std::string& line) {
        if (line.rfind("Processing File ", 0) == 0) during.push_back(TriggerStates(c));
    };
    TDWBPublish p(c.provider.get());
    p.ProcessPublishStructure("tb#groups#qousergroups#admin.cds", publishtest::Folder());
    EXPECT_EQ(during, std::vector<std::string>{"DDDDDDDDD"});
    EXPECT_EQ(TriggerStates(c), "OOOOOOOOO");
    EXPECT_EQ(c.Count("qousergroups"), 2);

    // A form without designer rows cannot be rebuilt: the run fails, the triggers are on again.
    during.clear();
    try {
        p.ProcessPublishStructure("ts#sord#qopdef_tstruct#admin.cds", publishtest::Folder());
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error while saving structure : ", 0), 0u) << e.what();
    }
    EXPECT_EQ(during, std::vector<std::string>{"DDDDDDDDD"});
    EXPECT_EQ(TriggerStates(c), "OOOOOOOOO");
    EXPECT_EQ(p.slErrStructs.IndexOfName("ts#sord"), 0);
    EXPECT_EQ(c.Count("qopublishhistory", "transid = 'sord'"), 0);
}
