// A formula session for the fuzz targets: a provider on a database session whose connection is never
// opened (statements fail), in a folder of its own, with the trace swallowed.
#pragma once

#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "platform/FormatSettings.h"
#include "provider/uQoProvider.h"
#include "tests/foundation/TempFolder.h"

struct TFormulaFuzzSession {
    // fixedFormats: dates and numbers in the fixed format, so inputs read the same on every machine.
    // service: message boxes go to the trace, never to a console.
    TFormulaFuzzSession(bool fixedFormats, bool service) {
        conn.ConnectionName = "fuzz";
        conn.DbType = "postgre";
        conn.Driver = "dbx";
        dbm.Connection = &conn;
        if (fixedFormats) {
            dbm.gf->ShortDateFormat = platform::FixedFormatSettings();
            dbm.gf->LocDecimalSeparator = '.';
        }
        dbm.gf->DoDebug->Msg = [](const std::string&) {};
        dbm.gf->IsService = service;
        provider = std::make_unique<TQoProvider>(&dbm);
    }
    ~TFormulaFuzzSession() {
        provider.reset();
        dbm.Connection = nullptr;
    }
    TConnection conn;
    TempFolder dir;
    TDBManager dbm{dir.path().string()};
    std::unique_ptr<TQoProvider> provider;
};
