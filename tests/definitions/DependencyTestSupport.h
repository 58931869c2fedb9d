#pragma once
// A session for the field dependency analysis without a server (the scripted model session with the
// application variables loaded, so that names that are neither fields nor variables are told apart), and
// small builders of form definition XML.
#include <memory>
#include <string>

#include "definitions/uGetDependencies.h"
#include "platform/Files.h"
#include "platform/StringList.h"
#include "platform/Xml.h"
#include "tests/models/ScriptedModelSession.h"

namespace deptest {

struct DependencySession : modeltest::ScriptedModelSession {
    DependencySession() {
        TGeneralFunctions& g = *dbm->gf;
        g.AppVars = std::make_unique<platform::TStringList>();
        g.AppVars->Add("region=North");
        g.username = "alice";
    }
    TGeneralFunctions& gf() { return *dbm->gf; }
    // The analysis of document `doc` on the XML path.
    std::unique_ptr<TGetDependencies> Analyse(const platform::TXMLDocument& doc) {
        auto d = std::make_unique<TGetDependencies>(provider.get(), "ord", doc);
        d->GetDependencies();
        return d;
    }
};

inline std::string Fixture(const std::string& name) {
    return platform::ReadFileBytes(std::string(QO_SOURCE_DIR) + "/tests/fixtures/definitions/" + name);
}

// ---- definition XML builders

inline std::string Dc(int n, const std::string& caption = "", bool grid = false,
                      const std::string& extra = "") {
    const std::string e = "dc" + std::to_string(n);
    return "<" + e + " cat=\"dc\"><a1>" + e + "</a1><a2>" + caption + "</a2><a3>" + std::to_string(n) +
           "</a3><a5>t" + std::to_string(n) + "</a5><a6>" + (grid ? "True" : "False") + "</a6>" + extra +
           "</" + e + ">";
}

// A field element; `a7` is the inner XML of its "a7", `expr` its expression "a13".
inline std::string Fld(const std::string& name, int dc = 1, const std::string& type = "Character",
                       const std::string& mode = "Accept", const std::string& a7 = "",
                       const std::string& expr = "") {
    return "<" + name + " cat=\"field\" dcno=\"" + std::to_string(dc) + "\"><a1>" + name + "</a1><a2>" +
           name + "</a2><a3>" + type + "</a3><a4>10</a4><a5>0</a5><a6>" + mode + "</a6><a7>" + a7 +
           "</a7><a12>True</a12>" + (expr.empty() ? "" : "<a13>" + expr + "</a13>") + "</" + name + ">";
}

// "a7" of a field selected by SQL.
inline std::string SelectSql(const std::string& sql) {
    return "<a22><l>" + sql + "</l></a22>";
}

inline std::string Form(const std::string& body) {
    return "<root pform=\"yes\"><ord cat=\"tstruct\"><a1>ord</a1><a2>Orders</a2></ord>" + body + "</root>";
}

}  // namespace deptest
