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
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"
#include "transactions/uStoreData.h"

namespace storetest {

// The store's test form: header docno, docdate, amount (2 decimals), customer (source key), note
// (enciphered), qopcurrencydec; grid item, qty (no decimals), price, the row column sinvdetrow; a no-save field oldqty.
inline const char* kForm = R"(<root>
<sinv cat="tstruct"><a1>sinv</a1><a2>Sales</a2></sinv>
<dc1 cat="dc"><a1>dc1</a1><a2>Header</a2><a3>1</a3><a5>sinv</a5><a6>False</a6></dc1>
<docno cat="field" dcno="1"><a1>docno</a1><a2>Number</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></docno>
<docdate cat="field" dcno="1"><a1>docdate</a1><a2>Date</a2><a3>Date/Time</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></docdate>
<amount cat="field" dcno="1"><a1>amount</a1><a2>Amount</a2><a3>Numeric</a3><a4>12</a4><a5>2</a5><a6>Accept</a6><a7/><a12>True</a12></amount>
<customer cat="field" dcno="1"><a1>customer</a1><a2>Customer</a2><a3>Character</a3><a4>40</a4><a5>0</a5><a6>Select</a6><a7><a22>select name from customers</a22><a26 table="customers">name</a26></a7><a12>True</a12><a17>True</a17></customer>
<note cat="field" dcno="1" encrypted="T"><a1>note</a1><a2>Note</a2><a3>Character</a3><a4>40</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></note>
<rate cat="field" dcno="1"><a1>rate</a1><a2>Rate</a2><a3>Numeric</a3><a4>10</a4><a5>2</a5><a6>Accept</a6><a7/><a12>True</a12></rate>
<qopcurrencydec cat="field" dcno="1"><a1>qopcurrencydec</a1><a2>Dec</a2><a3>Character</a3><a4>40</a4><a5>0</a5><a6>Accept</a6><a7/><a12>False</a12></qopcurrencydec>
<dc2 cat="dc"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>sinvdet</a5><a6>True</a6></dc2>
<item cat="field" dcno="2"><a1>item</a1><a2>Item</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></item>
<qty cat="field" dcno="2"><a1>qty</a1><a2>Qty</a2><a3>Numeric</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></qty>
<price cat="field" dcno="2"><a1>price</a1><a2>Price</a2><a3>Numeric</a3><a4>10</a4><a5>2</a5><a6>Accept</a6><a7/><a12>True</a12></price>
<sinvdetrow cat="field" dcno="2"><a1>sinvdetrow</a1><a2>Row</a2><a3>Numeric</a3><a4>5</a4><a5>0</a5><a6>Accept</a6><a7/><a8>True</a8><a12>True</a12></sinvdetrow>
<oldqty cat="field" dcno="2"><a1>oldqty</a1><a2>Old qty</a2><a3>Numeric</a3><a4>10</a4><a5>0</a5><a6>Calculate</a6><a7/><a12>False</a12></oldqty>
</root>)";

// The test form with docno numbered from the sequence table.
inline std::string NumberedForm() {
    std::string x = kForm;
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
    explicit Store(Session& s, const std::string& xml = kForm)
        : def(*s.provider, "sinv", "", "", platform::TXMLDocument::FromXML(xml)), sd(&def, "sinv") {}
    TStructDef def;
    TStoreData sd;
    // Stores a header value (row 1) and grid values through the definition.
    void Put(const std::string& field, int row, const std::string& value) {
        sd.SubmitValue(field, row, value, "", 0, 0, 0);
    }
};

}  // namespace storetest
