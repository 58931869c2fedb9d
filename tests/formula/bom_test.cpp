// Statement texts of the bill-of-materials objects that differ by database kind.
#include <gtest/gtest.h>

#include "formula/uBOM.h"

namespace {

TEST(Bom, WorkingTableOfAPreparationPerKind) {
    struct Case {
        const char* kind;
        const char* create;
        const char* add;
    };
    const Case cases[] = {
        {"postgre", "create table btemp7 as select * from bomtree where 1=0",
         "alter table btemp7 add connectno numeric(5)"},
        {"mariadb", "create table btemp7 as select * from bomtree where 1=0",
         "alter table btemp7 add connectno numeric(5)"},
        {"oracle", "create table btemp7 as select * from bomtree where 1=0",
         "alter table btemp7 add connectno numeric(5)"},
        {"ms sql", "select * into btemp7 from bomtree where 1=0",
         "alter table btemp7 add connectno numeric(5)"},
        {"access", "select * into btemp7 from bomtree where 1=0", "alter table btemp7 add connectno integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(TBOM::CreateWorkTableText(c.kind, "btemp7"), c.create);
        EXPECT_EQ(TBOM::AddConnectNoText(c.kind, "btemp7"), c.add);
    }
}

TEST(Bom, PreparationRefusesATableNameThatIsNoName) {
    TBOM b;
    EXPECT_THROW(b.PrepareBOM("bomprep; drop table x", "1", 0), std::exception);
}

}  // namespace
