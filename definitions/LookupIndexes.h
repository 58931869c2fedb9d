#pragma once
// The indexes that keep a form's look-ups by key as fast on a full table as on an empty one: one on the
// parent id of every detail table (a load and an iview join the lines by it) and one on every field that
// allows no duplicates or is numbered by the server's sequence rows (a save reads the form's table by its
// value: the duplicate check, the check that a drawn number is free).
//
//   FormLookupIndexes(sdef)                  the indexes the form wants, in frame and field order
//   CreateLookupIndexSql(kind, schema, ix)   its "create index" ("if not exists" where the server has it)
//   LookupIndexProbeSql(kind, schema, ix)    a read that answers a row when the index is there
//
// A character field compared as lower(column) (one that allows no duplicates and is not numbered) is indexed
// by lower(column) where the server indexes expressions (PostgreSQL, Oracle); elsewhere the plain column
// serves the look-up, which compares the column itself under its case-insensitive collation. Character fields
// wider than kLookupIndexWidth get none: their keys could pass the servers' key size limits (MariaDB's 3072
// bytes are 768 characters of utf8mb4; PostgreSQL's b-tree entries about 2700 bytes), so that a long value
// would fail its insert. Names are "qx_<table>_<column>", cut to 30 characters (every kind's limit) with a
// hash of the whole.
#include <cstddef>
#include <string>
#include <vector>

class TStructDef;

inline constexpr int kLookupIndexWidth = 255;

struct TLookupIndex {
    std::string name;      // lower-case identifier of at most 30 characters
    std::string table;     // the table, without schema
    std::string column;    // the indexed column
    bool lowered = false;  // indexed as lower(column) where the server indexes expressions
};

std::vector<TLookupIndex> FormLookupIndexes(const TStructDef& sdef);
std::string LookupIndexName(const std::string& table, const std::string& column);
// Whether the create statement of `kind` passes over an index that is there already.
bool LookupIndexCreatesIfMissing(const std::string& kind);
std::string CreateLookupIndexSql(const std::string& kind, const std::string& schema, const TLookupIndex& ix);
std::string LookupIndexProbeSql(const std::string& kind, const std::string& schema, const TLookupIndex& ix);
