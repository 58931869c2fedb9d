#pragma once
// Helpers shared by the provider's source files; not part of the provider's interface.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

namespace qoprov {

// A record id as the number it must be: digits with an optional sign and decimal point.
inline std::string RecordNumber(const std::string& text) {
    const std::string t = platform::Trim(text);
    double v = 0;
    bool digit = false;
    for (char c : t) digit = digit || (c >= '0' && c <= '9');
    if (!digit || t.find_first_not_of("+-.0123456789") != std::string::npos || !platform::TryStrToFloat(t, v))
        throw platform::Exception("Invalid record id '" + text + "'");
    return t;
}

inline std::string RecordNumber(double recid) {
    return platform::FloatToStr(recid);
}

// Runs `work` inside a transaction of `dbm`: the caller's when it holds one, else one of its own that is
// committed when `work` returns and rolled back when it raises.
inline void InTransaction(TDBManager& dbm, const std::function<void()>& work) {
    if (dbm.InTransaction() || !dbm.Connection) {
        work();
        return;
    }
    const std::string name = dbm.Connection->ConnectionName;
    dbm.StartTransaction(name);
    platform::ScopeExit rollBack([&] { dbm.RollBack(name); });  // unless committed
    work();
    rollBack.Release();
    dbm.Commit(name);
}

// A fresh dataset of `dbm` reading in buffered mode.
inline std::unique_ptr<TXDS> Snapshot(TDBManager& dbm, const std::string& sql) {
    std::unique_ptr<TXDS> d(dbm.GetXDS(nullptr));
    d->setbuffered(true);
    SetStatement(*d, sql);
    d->open();
    return d;
}

// Runs one statement on a fresh dataset of `dbm`.
inline void Run(TDBManager& dbm, const std::string& sql) {
    std::unique_ptr<TXDS> d(dbm.GetXDS(nullptr));
    SetStatement(*d, sql);
    d->execsql();
    d->close();
}

// The values of columns `a` and `b` of every row of the open dataset `d`.
inline std::vector<std::pair<std::string, std::string>> Pairs(TXDS& d, const char* a, const char* b) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (d.first(); !d.eof(); d.next()) {
        // One field object serves every column: each value is copied before the next is read.
        std::string first = d.fieldbyname(a).AsString();
        rows.emplace_back(std::move(first), d.fieldbyname(b).AsString());
    }
    return rows;
}

// The "target" of a menu entry by its page type: "i", "t" (and "n" when `interactive`) followed by a
// name open that object; any other page type opens the entry's link.
inline std::string MenuTarget(const std::string& pagetype, const std::string& link, bool interactive) {
    const std::string rest = pagetype.empty() ? std::string() : pagetype.substr(1);
    if (!pagetype.empty()) {
        if (pagetype[0] == 'i') return "iview.aspx?ivname=" + rest;
        if (pagetype[0] == 't') return "tstruct.aspx?transid=" + rest;
        if (pagetype[0] == 'n' && interactive) return "iviewInteractive.aspx?ivname=" + rest;
    }
    return link;
}

}  // namespace qoprov
