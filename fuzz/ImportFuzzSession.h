#pragma once
// A session for the importer's fuzz targets: a scripted postgre connection on which every statement
// answers no rows, and a provider on it.
#include <memory>

#include "data/uDBManager.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"

struct TImportFuzzSession {
    TImportFuzzSession() {
        record.ConnectionName = "fuzz";
        record.Driver = "dbx";
        record.DbType = "postgre";
        record.dbx = std::make_unique<xdstest::FakeConnection>("postgre");
        dbm.Connection = &record;
        provider = std::make_unique<TQoProvider>(&dbm);
    }
    TConnection record;
    TDBManager dbm;
    std::unique_ptr<TQoProvider> provider;
};
