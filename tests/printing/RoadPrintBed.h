#pragma once
// The road's print step on the record store's bed: the invoice form sinv (tests/fixtures/forms/sinv.xml)
// and its tables in a fresh baseline schema or database, its connection file in the session's folder, and
// two saved invoices with grid rows; the step prints the second.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "tests/road/RoadPrintStep.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreServerCases.h"

namespace roadprintbed {

// The members the step reads, over the bed.
struct Bed {
    Bed(const testsupport::ServerSettings& s, const std::string& kind_)
        : kind(kind_),
          db(s, kind),
          tables(Tables(db, kind, s.password)),
          c(db, kind, s.password, storetest::Form()) {
        folder = c.session.dir.path().string();
        namespace fs = std::filesystem;
        output =
            (fs::read_symlink("/proc/self/exe").parent_path() / "output" / ("road_print_" + kind)).string();
        fs::remove_all(output);
    }
    static bool Tables(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
        storeservertest::MakeTables(db, kind, password, storetest::Form());
        return true;
    }
    db::IDbConnection& admin() { return db.admin(); }
    // Saves an invoice with `rows` grid rows; answers its record id.
    double Save(const std::string& docno, const std::string& item, int rows) {
        c.FillNew(rows);
        c.sd->SubmitValue("docno", 1, docno, "", 0, 0, 0);
        for (int r = 1; r <= rows; ++r) c.sd->SubmitValue("item", r, item + std::to_string(r), "", 0, 0, 0);
        c.Save();
        return c.sd->PrimaryTableId;
    }

    std::string kind, folder, project = "app1", output;
    dbmtest::TestDb db;
    bool tables;
    storeservertest::Client c;
};

inline void PrintsOfASavedInvoice(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    bed.Save("RP-1001", "bolt", 1);
    const double id = bed.Save("RP-1002", "washer", 3);
    const roadprint::TRoadPrints made = roadprint::PrintsOfARecord(bed, id);
    std::cout << "Prints and page images kept in " << bed.output << "\n";
    for (const std::string& f : {made.formatPdf, made.reportPdf, made.formatPage, made.reportPage})
        EXPECT_TRUE(std::filesystem::exists(f)) << f;
}

}  // namespace roadprintbed

#define QO_ROAD_PRINT_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, roadprintbed, PrintsOfASavedInvoice)
