#pragma once
// Test set-up of the record store without a server: a session on a scripted driver connection of a chosen
// database kind, a provider on it, and a small form with a header frame (table sinv) and a grid frame
// (table sinvdet).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "models/uStructDef.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/FormTables.h"
#include "transactions/uStoreData.h"

namespace storetest {

// A scripted result of text columns.
inline std::unique_ptr<xdstest::FakeResult> Rows(const std::vector<std::string>& columns,
                                                 const std::vector<std::vector<std::string>>& rows) {
    auto r = std::make_unique<xdstest::FakeResult>();
    for (const std::string& c : columns) {
        db::Column col;
        col.name = c;
        col.type = platform::TFieldType::ftString;
        r->columns.push_back(col);
    }
    for (const auto& row : rows) r->rows.emplace_back(row.begin(), row.end());
    return r;
}

// The store's test form (tests/fixtures/forms/sinv.xml): header docno, docdate, amount (2 decimals), customer
// (source key on the customer form's table), note (enciphered), rate, qopcurrencydec; grid item, qty (no
// decimals), price, the row column sinvdetrow; a no-save field oldqty.
inline const std::string& Form() {
    static const std::string xml = platform::ReadFileBytes(testsupport::FormFixture("sinv.xml"));
    return xml;
}

// The test form with docno numbered from the sequence table.
inline std::string NumberedForm() {
    std::string x = Form();
    const std::string from = "<a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></docno>";
    x.replace(x.find(from), from.size(), "<a5>0</a5><a6>AutoGenerate</a6><a7/><a12>True</a12></docno>");
    return x;
}

// A session on a scripted connection of `kind`, with a provider.
struct Session {
    explicit Session(const std::string& kind = "postgre") {
        record.ConnectionName = "test";
        record.Driver = "dbx";
        record.DbType = kind;
        record.ConnectNo = 12;
        auto conn = std::make_unique<xdstest::FakeConnection>(kind);
        fake = conn.get();
        record.dbx = std::move(conn);
        dbm = std::make_unique<TDBManager>(dir.path().string());
        dbm->Connection = &record;
        TGeneralFunctions& g = *dbm->gf;
        g.StartPath = (dir / "app") + "\\";
        g.AppName = "app1";
        g.username = "alice";
        g.Qop_logstr = "LOG";
        g.MaxRecid = 15;
        g.SQLLower = "lower";
        g.forupdate = kind == "ms sql" ? " with(holdlock,rowlock) " : " for update ";
        g.DoDebug->Msg = [this](const std::string& s) { trace.push_back(s); };
        g.DoDebug->Qop_logfname = dir / "error.log";
        provider = std::make_unique<TQoProvider>(dbm.get());
    }
    TGeneralFunctions& gf() { return *dbm->gf; }
    // The statements the connection received, in order, without the line end of the statement text.
    std::vector<std::string> Sql() const {
        std::vector<std::string> out;
        for (const auto& c : fake->calls) {
            std::string s = c.sql;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            out.push_back(s);
        }
        return out;
    }

    std::vector<std::string> trace;
    TempFolder dir;
    TConnection record;
    xdstest::FakeConnection* fake = nullptr;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
};

// The test form and a store on it.
struct Store {
    explicit Store(Session& s, const std::string& xml = Form())
        : def(*s.provider, "sinv", "", "", platform::TXMLDocument::FromXML(xml)), sd(&def, "sinv") {}
    TStructDef def;
    TStoreData sd;
    // Stores a header value (row 1) and grid values through the definition.
    void Put(const std::string& field, int row, const std::string& value) {
        sd.SubmitValue(field, row, value, "", 0, 0, 0);
    }
};

}  // namespace storetest
