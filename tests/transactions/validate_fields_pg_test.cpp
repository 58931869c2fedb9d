// The form runtime's field logic on the postgre test server.
#include "tests/transactions/ValidateFieldServerCases.h"

namespace {

using namespace fieldservertest;

TEST(ValidateFieldsPg, FieldQueriesAndFormulaCallbacks) {
    QO_REQUIRE_SERVER(s, "pg");
    FieldQueriesAndFormulaCallbacks(s, "postgre");
}

TEST(ValidateFieldsPg, PickListsAndSelects) {
    QO_REQUIRE_SERVER(s, "pg");
    PickListsAndSelects(s, "postgre");
}

TEST(ValidateFieldsPg, HeaderDuplicatesInTheTable) {
    QO_REQUIRE_SERVER(s, "pg");
    HeaderDuplicatesInTheTable(s, "postgre");
}

TEST(ValidateFieldsPg, DefinitionChecker) {
    QO_REQUIRE_SERVER(s, "pg");
    DefinitionChecker(s, "postgre");
}

TEST(ValidateFieldsPg, CallFormsRun) {
    QO_REQUIRE_SERVER(s, "pg");
    dbmtest::TestDb db(s, "postgre");
    storeservertest::MakeTables(db, "postgre", s.password, storetest::Form());
    db.admin().ExecuteDirect(
        "create procedure qo_addcustomer(i int) language sql as $$ insert into customer (customerid, "
        "custname) "
        "values (i, 'made') $$");
    db.admin().ExecuteDirect(
        "create function qo_twice(i int) returns int language sql as $$ select 2 * i $$");
    fieldservertest::Client c(db, "postgre", s.password);
    auto q = c.v.NewDataset();
    q->CDS->SetCommandText("callproc qo_addcustomer(7)");
    c.v.QueryOpen(*q, 1);
    EXPECT_EQ(One(db.admin(), "select custname from customer where customerid = 7"), "made");
    auto f = c.v.NewDataset();
    f->CDS->SetCommandText("call qo_twice(4)");
    EXPECT_NO_THROW(c.v.QueryOpen(*f, 1));
}

TEST(ValidateFieldsPg, DefinitionCheckerOnline) {
    QO_REQUIRE_SERVER(s, "pg");
    DefinitionCheckerOnline(s, "postgre");
}

}  // namespace
