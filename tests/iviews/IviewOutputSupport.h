#pragma once
// Parts shared by the tests of the output writers on scripted sessions: whole-document goldens under
// tests/fixtures (QO_UPDATE_GOLDEN=1 rewrites them), scripted fields and rows, and the region, city and
// amount iview with its two subtotal levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/data/XdsFakeConnection.h"
#include "tests/iviews/IviewTotalsSupport.h"
#include "tests/iviews/QueryTestSupport.h"

namespace ivout {

// `actual` compared whole with tests/fixtures/<folder>/<name> (plus a final line break).
inline void ExpectGolden(const std::string& folder, const std::string& name, const std::string& actual) {
    const std::string path = std::string(QO_SOURCE_DIR) + "/tests/fixtures/" + folder + "/" + name;
    if (std::getenv("QO_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual << "\n";
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(actual + "\n", golden.str()) << "golden " << path;
}

inline db::Column Field(const std::string& name, platform::TFieldType type = platform::TFieldType::ftString) {
    db::Column c;
    c.name = name;
    c.type = type;
    return c;
}

using RowList = std::vector<std::vector<std::optional<std::string>>>;

inline const RowList kRows = {{"N", "A", "10"}, {"N", "A", "20"}, {"N", "B", "0"}, {"S", "C", "1.5"}};

inline std::string Columns(const std::string& cityMore = "", const std::string& amountMore = "") {
    return ivq::SqlNode("sql1", "q1", "ReportSql", "select region, city, amount from t") +
           ivq::QueryCol("q1", "region", "Character") +
           ivq::QueryCol("q1", "city", "Character", 0, 100, cityMore) +
           ivq::QueryCol("q1", "amount", "Numeric", 2, 100, "<a8>True</a8>" + amountMore);
}

inline std::string RegionCity(const std::string& regionAttributes, const std::string& cityAttributes,
                              const std::string& regionMore = "") {
    std::string region = ivtot::Subtotal("st1", "region", 0, "{region}", "Total {region}", regionAttributes);
    region.insert(region.rfind("</st1>"), regionMore);
    return region + ivtot::Subtotal("st2", "city", 1, "{city}", "Total of {city}", cityAttributes);
}

}  // namespace ivout
