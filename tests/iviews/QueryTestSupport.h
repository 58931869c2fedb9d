#pragma once
// Helpers of the iview query engine tests: a session on a scripted driver connection of any database kind
// (statements recorded, answers scripted), iview definition texts built from parts, and the data rows a
// report grid shows.
#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"

namespace ivq {

// A session whose connection is a scripted driver of `kind` (ODBC for "ms sql" and "oracle", the native
// driver otherwise); trace and error-log lines are kept.
struct FakeSession {
    explicit FakeSession(const std::string& kind = "postgre") {
        record.ConnectionName = "test";
        record.DbType = kind;
        auto conn = std::make_unique<xdstest::FakeConnection>(kind);
        fake = conn.get();
        if (kind == "ms sql" || kind == "oracle") {
            record.Driver = "ado";
            record.ado = std::move(conn);
        } else {
            record.Driver = "dbx";
            record.dbx = std::move(conn);
        }
        dbm = std::make_unique<TDBManager>(dir.path().string());
        dbm->Connection = &record;
        TGeneralFunctions& g = *dbm->gf;
        g.StartPath = (dir / "app") + "\\";
        platform::ForceDirectories(g.StartPath);  // the application folder of an installed platform
        g.ZantroPath = (dir / "zantro") + "\\";
        g.AppName = "app1";
        g.connectionname = "test";
        g.DoDebug->Msg = [this](const std::string& s) { trace.push_back(s); };
        g.DoDebug->writelog = true;
        provider = std::make_unique<TQoProvider>(dbm.get());
    }
    TGeneralFunctions& gf() { return *dbm->gf; }
    bool Traced(const std::string& text) const {
        for (const auto& t : trace)
            if (platform::ContainsStr(t, text)) return true;
        return false;
    }
    bool Logged(const std::string& text) const {
        for (const auto& t : dbm->gf->DoDebug->tracefile)
            if (platform::ContainsStr(t, text)) return true;
        return false;
    }
    // The statements sent to the driver, in order, without the line break the statement list ends with.
    std::vector<std::string> Sent() const {
        std::vector<std::string> out;
        for (const auto& c : fake->calls) out.push_back(platform::TrimRight(c.sql));
        return out;
    }

    std::vector<std::string> trace;  // first: the session traces until it is gone
    TempFolder dir;
    TConnection record;
    xdstest::FakeConnection* fake = nullptr;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
};

// An iview definition: the header with `headerCodes` (the codes a32 "1" and the name are added), then
// the parts as given.
inline std::string IviewXml(const std::string& name, const std::string& headerCodes,
                            const std::string& parts) {
    return "<root><" + name + " cat=\"iview\"><a0>" + name + "</a0><a2>" + name + " report</a2><a32>1</a32>" +
           headerCodes + "</" + name + ">" + parts + "</root>";
}

inline std::string SqlNode(const std::string& element, const std::string& query, const std::string& kind,
                           const std::string& sqlText, const std::string& relation = "") {
    return "<" + element + " cat=\"sql\"><a1>" + query + "</a1><a2>" + sqlText + "</a2><a4>" + kind +
           "</a4>" + (relation.empty() ? "" : "<a3>" + relation + "</a3>") + "</" + element + ">";
}

// A query column: name, caption, data type word, decimals, width and further codes.
inline std::string QueryCol(const std::string& query, const std::string& name, const std::string& type,
                            int decimals = 0, int width = 100, const std::string& more = "") {
    return "<" + name + " cat=\"querycol\"><a1>" + query + "</a1><a2>" + name + "</a2><a3>" + name +
           "</a3><a4>" + type + "</a4><a5>" + std::to_string(decimals) + "</a5><a17>" +
           std::to_string(width) + "</a17>" + more + "</" + name + ">";
}

inline std::string ComputedCol(const std::string& name, const std::string& type, const std::string& expr,
                               int decimals = 0, const std::string& more = "") {
    return "<" + name + " cat=\"column\"><a2>" + name + "</a2><a3>" + name + "</a3><a4>" + type +
           "</a4><a5>" + std::to_string(decimals) + "</a5><a17>100</a17><a6>" + expr + "</a6>" + more + "</" +
           name + ">";
}

// A query object that works on `xmlText` as its definition (no store read).
inline std::unique_ptr<TSorvoQuery> OpenedQuery(TQoProvider& provider, const std::string& xmlText,
                                                const std::string& name = "rep") {
    auto q = std::make_unique<TSorvoQuery>(&provider);
    q->xml = platform::TXMLDocument::FromXML(xmlText);
    q->Open(name, "");
    return q;
}

// The rows of `sql` run directly on the session, each column as the dataset reads it.
inline std::vector<std::vector<std::string>> QueryRows(TDBManager& dbm, const std::string& sql) {
    std::unique_ptr<TXDS> d(dbm.GetXDS(nullptr));
    d->SetSqlText(sql);
    d->open();
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> names = d->Fields();
    for (; !d->eof(); d->next()) {
        std::vector<std::string> row;
        for (const auto& n : names) row.push_back(d->fieldbyname(std::string_view(n)).AsString());
        rows.push_back(row);
    }
    return rows;
}

// One data row of a report grid: the value of every report column as the line shows it (continuation
// lines joined, as RegisterRow reads them), and the row marker.
struct GridRow {
    std::vector<std::string> cells;
    std::string marker;
};

inline std::vector<GridRow> DataRows(const platform::TStringGrid& grid, int columns) {
    std::vector<GridRow> rows;
    const int markerCol = grid.ColCount() - 1;
    for (int r = grid.FixedRows; r < grid.RowCount(); ++r) {
        const std::string& m = grid.Cell(markerCol, r);
        if (!platform::ContainsStr(m, "[v]")) continue;
        GridRow row;
        row.marker = m;
        for (int c = 1; c <= columns; ++c) {
            std::string v = grid.Cell(c, r);
            for (int k = r + 1; k < grid.RowCount() && platform::StartsStr("1", grid.Cell(markerCol, k)); ++k)
                if (!platform::Trim(grid.Cell(c, k)).empty()) v += grid.Cell(c, k);
            row.cells.push_back(platform::Trim(v));
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace ivq
