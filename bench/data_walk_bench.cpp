// 100,000 rows x 10 columns walked through the dataset beside the loop a program writes with the client
// library instead, on PostgreSQL (libpq) and MariaDB (MariaDB Connector/C), in alternating rounds
// (bench/BenchRounds.h): medians, interquartile ranges and the ratio. Both sides read each value the way
// a program uses it: the four integer columns as integers, the two fractional ones as doubles, the texts
// and the timestamp as text (the raw side looks at the client library's bytes in place: PQgetvalue and
// PQgetlength; mysql_fetch_row and mysql_fetch_lengths; the numbers read with std::from_chars). Per
// server: the walk of a fetched result alone, and the whole job (statement, transfer and walk).
// Command line: --rounds=N, --iterations=N, --row=N to run one comparison (1 to 4). Needs the test
// servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <libpq-fe.h>
#include <mysql.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "bench/BenchRounds.h"
#include "bench/RawWalk.h"
#include "bench/XdsBenchSession.h"

namespace {

const char* kWidePg =
    "select g as c1, g * 2 as c2, g * 3 as c3, g % 7 as c4, 'name ' || g as c5, md5(g::text) as c6, "
    "'x' as c7, (g / 3.0)::numeric(12,2) as c8, timestamp '2024-01-01' + g * interval '1 minute' as c9, "
    "g / 7.0::float8 as c10 from generate_series(1, 100000) g";
const char* kWideMaria =
    "select seq as c1, seq * 2 as c2, seq * 3 as c3, seq % 7 as c4, concat('name ', seq) as c5, "
    "md5(seq) as c6, 'x' as c7, cast(seq / 3 as decimal(12,2)) as c8, "
    "timestamp '2024-01-01 00:00:00' + interval seq minute as c9, seq / 7e0 as c10 from seq_1_to_100000";
// The columns by the way they are read: integers, texts, fractions.
const char* kIntegers[] = {"c1", "c2", "c3", "c4"};
const char* kTexts[] = {"c5", "c6", "c7", "c9"};
const char* kFractions[] = {"c8", "c10"};

// What a walk read: the sums of the numbers (the same on both sides) and of the texts' lengths and first
// bytes (dates differ in form).
struct Sums {
    long long integers = 0;
    double fractions = 0;
    size_t text = 0;
    int rows = 0;
    bool operator==(const Sums& o) const {
        return integers == o.integers && fractions == o.fractions && rows == o.rows;
    }
};

using xdsbench::Env;
using xdsbench::Session;

[[gnu::noinline]] Sums WalkXds(TXDS& x) {
    Sums s;
    for (x.first(); !x.eof(); x.next()) {
        for (const char* n : kIntegers) s.integers += x.fieldbyname(n).AsInteger();
        for (const char* n : kTexts) {
            const std::string& v = x.fieldbyname(n).AsString();
            s.text += v.size() + (v.empty() ? 0 : static_cast<unsigned char>(v[0]));
        }
        for (const char* n : kFractions) s.fractions += x.fieldbyname(n).AsFloat();
        ++s.rows;
    }
    return s;
}

// ---- the client libraries

long long Integer(const char* v, size_t length) {
    long long n = 0;
    std::from_chars(v, v + length, n);
    return n;
}

double Fraction(const char* v, size_t length) {
    double d = 0;
    std::from_chars(v, v + length, d);
    return d;
}

PGconn* RawPg() {
    db::ConnectParams p;
    return Env("pg", p) ? benchraw::ConnectPg(p) : nullptr;
}

MYSQL* RawMaria() {
    db::ConnectParams p;
    return Env("mariadb", p) ? benchraw::ConnectMaria(p) : nullptr;
}

[[gnu::noinline]] Sums WalkPg(const PGresult* r) {
    int integers[4], texts[4], fractions[2];
    for (int k = 0; k < 4; ++k) integers[k] = PQfnumber(r, kIntegers[k]), texts[k] = PQfnumber(r, kTexts[k]);
    for (int k = 0; k < 2; ++k) fractions[k] = PQfnumber(r, kFractions[k]);
    Sums s;
    const int rows = PQntuples(r);
    for (int row = 0; row < rows; ++row) {
        for (int c : integers) s.integers += Integer(PQgetvalue(r, row, c), PQgetlength(r, row, c));
        for (int c : texts) {
            const std::string_view v(PQgetvalue(r, row, c), PQgetlength(r, row, c));
            s.text += v.size() + (v.empty() ? 0 : static_cast<unsigned char>(v[0]));
        }
        for (int c : fractions) s.fractions += Fraction(PQgetvalue(r, row, c), PQgetlength(r, row, c));
        ++s.rows;
    }
    return s;
}

[[gnu::noinline]] Sums WalkMaria(MYSQL_RES* r) {
    const MYSQL_FIELD* fields = mysql_fetch_fields(r);
    const unsigned count = mysql_num_fields(r);
    auto column = [&](const char* name) {
        for (unsigned c = 0; c < count; ++c)
            if (std::strcmp(fields[c].name, name) == 0) return c;
        return 0u;
    };
    unsigned integers[4], texts[4], fractions[2];
    for (int k = 0; k < 4; ++k) integers[k] = column(kIntegers[k]), texts[k] = column(kTexts[k]);
    for (int k = 0; k < 2; ++k) fractions[k] = column(kFractions[k]);
    Sums s;
    mysql_data_seek(r, 0);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        const unsigned long* length = mysql_fetch_lengths(r);
        for (unsigned c : integers)
            if (row[c]) s.integers += Integer(row[c], length[c]);
        for (unsigned c : texts)
            if (row[c]) s.text += length[c] + (length[c] == 0 ? 0 : static_cast<unsigned char>(row[c][0]));
        for (unsigned c : fractions)
            if (row[c]) s.fractions += Fraction(row[c], length[c]);
        ++s.rows;
    }
    return s;
}

// ---- the comparisons

// Runs one comparison after checking that both sides read the same numbers.
int CompareWalks(const char* label, const benchrounds::Options& options, const std::function<Sums()>& ours,
                 const std::function<Sums()>& raw) {
    const Sums o = ours(), w = raw();
    if (!(o == w)) {
        std::printf("%s: the dataset read %d rows, %lld, %.17g; the client library %d rows, %lld, %.17g\n",
                    label, o.rows, o.integers, o.fractions, w.rows, w.integers, w.fractions);
        return 1;
    }
    volatile size_t sink = 0;
    benchrounds::Compare(
        label, options, 3, [&] { sink = sink + ours().text; }, [&] { sink = sink + raw().text; });
    return 0;
}

int RunPg(const benchrounds::Options& options, int only) {
    Session s("pg");
    PGconn* c = RawPg();
    if (!s.ok || !c || PQstatus(c) != CONNECTION_OK) {
        std::printf("PostgreSQL test server not running\n");
        return 1;
    }
    int failures = 0;
    TXDS x("bench", &s.record, &s.gf);
    x.SetSqlText(kWidePg);
    if (only == 0 || only == 1) {
        x.open();
        PGresult* r = PQexec(c, kWidePg);
        failures += CompareWalks(
            "PostgreSQL, walk of the fetched rows", options, [&] { return WalkXds(x); },
            [&] { return WalkPg(r); });
        PQclear(r);
        x.close();
    }
    if (only == 0 || only == 2)
        failures += CompareWalks(
            "PostgreSQL, statement, transfer and walk", options,
            [&] {
                x.close();
                x.open();
                return WalkXds(x);
            },
            [&] {
                PGresult* r = PQexec(c, kWidePg);
                const Sums sums = WalkPg(r);
                PQclear(r);
                return sums;
            });
    PQfinish(c);
    return failures;
}

int RunMaria(const benchrounds::Options& options, int only) {
    Session s("mariadb");
    MYSQL* m = RawMaria();
    if (!s.ok || !m) {
        std::printf("MariaDB test server not running\n");
        return 1;
    }
    int failures = 0;
    TXDS x("bench", &s.record, &s.gf);
    x.SetSqlText(kWideMaria);
    auto fetch = [&] {
        mysql_real_query(m, kWideMaria, std::strlen(kWideMaria));
        return mysql_store_result(m);
    };
    if (only == 0 || only == 3) {
        x.open();
        MYSQL_RES* r = fetch();
        failures += CompareWalks(
            "MariaDB, walk of the fetched rows", options, [&] { return WalkXds(x); },
            [&] { return WalkMaria(r); });
        mysql_free_result(r);
        x.close();
    }
    if (only == 0 || only == 4)
        failures += CompareWalks(
            "MariaDB, statement, transfer and walk", options,
            [&] {
                x.close();
                x.open();
                return WalkXds(x);
            },
            [&] {
                MYSQL_RES* r = fetch();
                const Sums sums = WalkMaria(r);
                mysql_free_result(r);
                return sums;
            });
    mysql_close(m);
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    const benchrounds::Options options = benchrounds::ParseOptions(argc, argv);
    int only = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--row=", 6) == 0) only = std::atoi(argv[i] + 6);
    std::printf("times per walk of 100,000 rows x 10 columns\n");
    int failures = 0;
    if (only == 0 || only == 1 || only == 2) failures += RunPg(options, only);
    if (only == 0 || only == 3 || only == 4) failures += RunMaria(options, only);
    return failures;
}
