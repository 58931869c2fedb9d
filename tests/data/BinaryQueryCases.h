#pragma once
// The parameterised read-only query in binary form, written once and run on each server's driver: it
// answers exactly what Query answers for the same statement and values (bytes, texts, nulls, column
// kinds), whether the columns cross in binary form or not.
#include <gtest/gtest.h>

#include <string>

#include "data/drivers/DbDriver.h"
#include "tests/support/DbTestSupport.h"

namespace binaryquerytest {

inline void ExpectSameResults(const db::IDbResult& got, const db::IDbResult& want) {
    ASSERT_EQ(got.RowCount(), want.RowCount());
    ASSERT_EQ(got.ColumnCount(), want.ColumnCount());
    for (int c = 0; c < want.ColumnCount(); ++c) EXPECT_EQ(got.ColumnAt(c).type, want.ColumnAt(c).type) << c;
    for (int64_t r = 0; r < want.RowCount(); ++r)
        for (int c = 0; c < want.ColumnCount(); ++c) {
            EXPECT_EQ(got.IsNull(r, c), want.IsNull(r, c)) << r << "," << c;
            EXPECT_TRUE(got.Value(r, c) == want.Value(r, c)) << r << "," << c;
        }
}

// `blobType` is the server's type of a column of any length of bytes.
inline void BinaryQueriesWithParametersAnswerQuerysValues(db::IDbConnection& conn,
                                                          const std::string& blobType) {
    using db::Param;
    conn.ExecuteDirect("create table bq (no integer, b " + blobType + ", t varchar(40))");
    const std::string bytes = testsupport::AllBytes(70000);
    const std::string small("\0\\'\"\xff", 5);
    conn.Execute("insert into bq values (1, :b, :t)",
                 {Param::Blob("b", bytes), Param::Text("t", "Grüße 'x'")});
    conn.ExecuteDirect("insert into bq values (2, null, '')");
    conn.Execute("insert into bq values (3, :b, null)", {Param::Blob("b", small)});

    const std::string portable = "select b, t from bq where no >= :no order by no";
    const db::Params from1{Param::Integer("no", "1")};
    auto bin = conn.QueryBinary(portable, from1);
    ExpectSameResults(*bin, *conn.Query(portable, from1));
    ASSERT_EQ(bin->RowCount(), 3);
    EXPECT_TRUE(bin->Value(0, 0) == bytes);
    EXPECT_TRUE(bin->IsNull(1, 0));
    EXPECT_EQ(bin->Value(1, 1), "");
    EXPECT_TRUE(bin->Value(2, 0) == small);
    EXPECT_TRUE(bin->IsNull(2, 1));

    // A text parameter, matched by name in any letter case, and no row.
    const db::Params named{Param::Text("T", "Grüße 'x'")};
    ExpectSameResults(*conn.QueryBinary("select b from bq where t = :t", named),
                      *conn.Query("select b from bq where t = :t", named));
    EXPECT_EQ(conn.QueryBinary("select b from bq where no = :no", {Param::Integer("no", "9")})->RowCount(),
              0);

    // A column of a type whose binary form is not its text comes as Query gives it.
    const db::Params two{Param::Integer("no", "2")};
    auto mixed = conn.QueryBinary("select no, b from bq where no = :no", two);
    ExpectSameResults(*mixed, *conn.Query("select no, b from bq where no = :no", two));
    EXPECT_EQ(mixed->Value(0, 0), "2");

    // A missing value and a statement the server refuses raise, as Query does.
    EXPECT_THROW(conn.QueryBinary("select b from bq where no = :no", {}), db::DbError);
    EXPECT_THROW(conn.QueryBinary("select nothing from bq where no = :no", from1), db::DbError);
}

}  // namespace binaryquerytest
