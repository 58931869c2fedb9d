// Statement texts of the bill-of-materials and planning objects that differ by database kind, and the lot
// rounding of the planning run.
#include <gtest/gtest.h>

#include "formula/uBOM.h"
#include "formula/uMRPRun.h"

namespace {

// The working table starts as an empty copy of bomtree: the condition 1=0 takes the columns and no
// rows. SQL Server and Access write this as select into, the others as create table as. Access
// also differs in the added column, an integer in place of numeric(5).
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
    // The table name is placed in statement text, as the two texts above show, and cannot be bound
    // as a parameter, so it has to be a single plain name.
    EXPECT_THROW(b.PrepareBOM("bomprep; drop table x", "1", 0), std::exception);
}

// A sum over no rows is null, and each dialect turns it into 0 in its own way: nvl, coalesce, or
// IIf with IsNull, which has to repeat the sum. The date range leaves out :s and takes in :e, so
// periods that follow each other count a day once. For stock, 'p' adds and the rest subtracts: 10
// in and 4 out give 6.
TEST(Mrp, DefaultStatementsPerKind) {
    struct Case {
        const char* kind;
        const char* schrec;
        const char* stock;
    };
    const Case cases[] = {
        {"oracle",
         "Select Nvl(Sum(RecQty-IssQty),0) FROM SCHREC WHERE Itemid = :i and RecDate > :s and RecDate <= :e",
         "Select nvl(sum(decode(plusorminus, 'p', qty, 0-qty)), 0) sumqty from stockvalue where sitemid = "
         ":i"},
        {"ms sql",
         "Select Coalesce(Sum(RecQty-IssQty),0) FROM SCHREC WHERE Itemid = :i and RecDate > :s and RecDate "
         "<= :e",
         "Select coalesce(sum(case when plusorminus = 'p' then qty else 0-qty end), 0) as sumqty from "
         "stockvalue "
         "where sitemid = :i"},
        {"postgre",
         "Select Coalesce(Sum(RecQty-IssQty),0) FROM SCHREC WHERE Itemid = :i and RecDate > :s and RecDate "
         "<= :e",
         "Select coalesce(sum(case when plusorminus = 'p' then qty else 0-qty end), 0) as sumqty from "
         "stockvalue "
         "where sitemid = :i"},
        {"access",
         "Select IIf(IsNull(Sum(RecQty-IssQty)),0,Sum(RecQty-IssQty)) FROM SCHREC WHERE Itemid = :i and "
         "RecDate > :s "
         "and RecDate <= :e",
         "Select IIf(IsNull(sum(IIf(plusorminus = 'p', qty, 0-qty))), 0, sum(IIf(plusorminus = 'p', qty, "
         "0-qty))) as "
         "sumqty from stockvalue where sitemid = :i"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(TMRPRun::DefaultSchRecSQL(c.kind), c.schrec);
        EXPECT_EQ(TMRPRun::DefaultStockSQL(c.kind), c.stock);
        // These two texts are the same for all kinds, so they stand here and not in the table.
        EXPECT_EQ(TMRPRun::DefaultLoadBOMSQL(c.kind),
                  "Select * from BOMTree where BOMId = :BOMID order by mtreeid");
        EXPECT_EQ(TMRPRun::DefaultStockParamSQL(c.kind),
                  "Select SafetyStock, LotSize from itemmaster where itemmasterid = :i");
    }
}

TEST(Mrp, QuantitiesAreRoundedUpToWholeLots) {
    struct Case {
        double qty, lot, rounded;
    };
    // 23 in lots of 10 needs three lots, 30, while 20 already fills two and stays. A need of 0
    // orders nothing, not one lot. A lot size of 0 means no rounding and must not be divided by. A
    // need below one lot, 0.5, still takes a whole 25.
    const Case cases[] = {{23, 10, 30}, {20, 10, 20}, {0, 10, 0}, {23, 0, 23}, {0.5, 25, 25}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TMRPRun::RoundToLot(c.qty, c.lot), c.rounded) << c.qty << " " << c.lot;
}

}  // namespace
