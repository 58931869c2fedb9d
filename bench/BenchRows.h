// The rows the print benchmarks read: table benchrows (id 1..n, label "label <id>", amount id * 1.5) on
// the PostgreSQL test server.
#pragma once

#include <string>

#include "tests/data/DbManagerTestSupport.h"

namespace benchrows {

inline void Create(dbmtest::TestDb& db, int rows) {
    db.admin().ExecuteDirect("create table benchrows (id integer, label varchar(40), amount float8)");
    db.admin().ExecuteDirect(
        "insert into benchrows select g, 'label ' || g, g * 1.5 from generate_series(1, " +
        std::to_string(rows) + ") g");
}

}  // namespace benchrows
