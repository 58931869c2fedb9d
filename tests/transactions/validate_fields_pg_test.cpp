// The form runtime's field logic on the postgre test server.
#include "tests/transactions/ValidateFieldServerCases.h"

QO_VALIDATE_FIELD_SERVER_CASES(ValidateFieldsPg, "pg", "postgre")

namespace {

using fieldservertest::One;

// A field query "callproc p(...)" runs as PostgreSQL's "call p(...)" and "call f(...)" as "select
// f(...)". PostgreSQL only: the query open rewrites these forms for that kind alone; on the others the text
// runs as written.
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

}  // namespace
