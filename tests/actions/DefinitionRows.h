/*
 * Builds seed data as plain values: a form or iview name and a numeric id go in, and a list of
 * rows comes out, with no database access here. InsertStatement turns a row into the SQL that
 * plants it, and RowCondition turns the same row into the condition that finds it again. Both
 * write values through Literal, so what was inserted and what is looked up are spelled alike. The
 * letters in removedBy tell which rows should be gone after an operation and which should remain.
 */
#pragma once
// Rows of a form and an iview in every table the definition delete services touch, each marked with the
// operations that remove it.
#include <string>
#include <utility>
#include <vector>

#include "platform/Strings.h"

namespace deltest {

// The operations: A DeleteTStructDef on the application schema, D on the developer schema, S
// DeleteStructure, W DeleteStructureWithDC, I DeleteIviewDef on the application schema, J on the developer
// schema, V DeleteIview.
struct SeedRow {
    std::string table;
    // Both the inserted columns and the lookup key, so the values must be enough to tell this row
    // from others in its table.
    std::vector<std::pair<std::string, std::string>> values;  // column, value (numbers as digits)
    // One letter per operation, so "ASW" means any one of the three removes the row; empty means
    // the row outlives them all.
    std::string removedBy;                                    // the operations that remove the row
};

// Column widths of the baseline that a name must fit in.
constexpr size_t kFlatWidth = 5;   // tstruct of the flattened form tables
constexpr size_t kPageWidth = 15;  // qopages.name, qouseraccess.sname

// Detail rows such as qopdef_genmapdtl carry only the id, not the form name. Two forms seeded
// together therefore need different ids, or their detail rows cannot be told apart.
inline std::vector<SeedRow> FormRows(const std::string& f, int id) {
    const std::string n = std::to_string(id);
    std::vector<SeedRow> rows = {
        {"tstructs", {{"name", f}, {"blobno", "1"}}, "ASW"},
        {"qo_layoutdesign", {{"transid", f}}, "ASW"},
        {"qo_layoutdesign_saved", {{"transid", f}}, "ASW"},
        {"qopdef_tstruct", {{"qopdef_tstructid", n}, {"ntransid", f}}, "ADSW"},
        {"templates", {{"type", "Tstruct"}, {"iviewid", f}}, "A"},
        {"qotoolbar", {{"stype", "tstruct"}, {"name", f}}, "AD"},
        {"tstruct_mst_details", {{"mastertransid", f}}, "DSW"},
        {"qopdef_fillgrid", {{"qopdef_fillgridid", n}, {"stransid", f}}, "DSW"},
        {"qopdef_fillgriddtl", {{"qopdef_fillgridid", n}}, "DSW"},
        {"qopdef_genmap", {{"qopdef_genmapid", n}, {"stransid", f}}, "DSW"},
        {"qopdef_genmapdtl", {{"qopdef_genmapid", n}}, "DSW"},
        {"qopdef_genmaprowctrl", {{"qopdef_genmapid", n}}, "DSW"},
        {"qopdef_mdmap", {{"stransid", f}}, "DSW"},
        {"coretstructhdr", {{"coretstructhdrid", n}, {"stransid", f}}, "DSW"},
        {"coretstructdtls", {{"coretstructhdrid", n}}, "DSW"},
        {"coretstructdtlsauto", {{"coretstructhdrid", n}}, "DSW"},
        {"qopdef_dc", {{"stransid", f}}, "DSW"},
        {"qopdef_tstructfdtl", {{"qopdef_tstructid", n}}, "DSW"},
        {"qopdef_tstructudtl", {{"qopdef_tstructid", n}}, "DSW"},
        {"qopdef_script", {{"stransid", f}}, "D"},
        {"qodef_newfield", {{"stransid", f}}, "D"},
        {"qopdef_toolbar_groups", {{"stransid", f}}, "D"},
        {"qopdef_toolbar_buttons", {{"gtransid", f}}, "D"},
        {"qopdef_toolbar", {{"stransid", f}}, "D"},
        // rows of the form that no delete touches
        {"qouseraccess", {{"rname", "admin"}, {"sname", f.substr(0, kPageWidth)}, {"stype", "t"}}, ""},
        {"qoscripts", {{"stype", "tstruct"}, {"sname", f}}, ""},
    };
    for (const std::string& page : {"ts_" + f, "PageTs" + f}) {
        // The prefixes differ in length, so one page may fit where the other does not: a
        // 12-character name gives "ts_" 15 characters and keeps it, while "PageTs" reaches 18 and
        // is skipped.
        if (page.size() > kPageWidth) continue;
        rows.push_back({"qopages", {{"name", page}, {"blobno", "1"}}, "ASW"});
        rows.push_back({"qouseraccess", {{"rname", "admin"}, {"sname", page}, {"stype", "p"}}, "ASW"});
    }
    // A longer name gets no flattened rows at all; it is not cut to fit.
    if (f.size() <= kFlatWidth) {
        for (const char* t : {"qoptstructs", "qopdc", "qoppopdc", "qopmdmaps", "qopgenmaps", "qopgenmapdtl",
                              "qopfillgrid", "qopfgdtl"})
            rows.push_back({t, {{"tstruct", f}}, "SW"});
        // Kept out of the loop above because operation A removes this row too.
        rows.push_back({"qopflds", {{"tstruct", f}}, "ASW"});
    }
    return rows;
}

// The name goes uncut into qouseraccess.sname, so it must be no longer than kPageWidth. The id
// links dez_iviewcformat to one of its detail rows; the other detail row is tied by hiname alone,
// so both ways of reaching it are covered.
inline std::vector<SeedRow> IviewRows(const std::string& i, int id) {
    const std::string n = std::to_string(id);
    std::vector<SeedRow> rows = {
        {"iviews", {{"name", i}, {"blobno", "1"}}, "IV"},
        {"qouseraccess", {{"rname", "admin"}, {"sname", i}, {"stype", "i"}}, "IV"},
        {"qoscripts", {{"stype", "iview"}, {"sname", i}}, "IV"},
        {"dez_iviews", {{"dez_iviewsid", n}, {"name", i}}, "IJ"},
        {"templates", {{"type", "Iview"}, {"iviewid", i}}, "I"},
        {"qop_smartviews_config", {{"username", "all"}, {"ivname", i}}, "I"},
        {"qop_smartviews_config", {{"username", "admin"}, {"ivname", i}}, "I"},
        {"qop_smartviews_config", {{"username", "other"}, {"ivname", i}}, ""},
        {"qotoolbar", {{"stype", "iview"}, {"name", i}}, "J"},
        {"dez_iviewcformat", {{"dez_iviewcformatid", n}, {"iname", i}}, "J"},
        {"dez_iviewcformatdtl", {{"dez_iviewcformatid", n}}, "J"},
        {"dez_iviewcformatdtl", {{"hiname", i}}, "J"},
        {"dez_iviewhypparval", {{"hiname", i}}, "J"},
        {"dez_iviewsubtotalshdrs", {{"hiname", i}}, "J"},
        {"iviewmain", {{"iname", i}}, "V"},
        {"iviewcols", {{"iname", i}}, "V"},
        {"iviewsql", {{"iname", i}}, "V"},
    };
    for (const char* t :
         {"dez_iviewbuttons", "dez_iviewcols", "dez_iviewcomps", "dez_iviewhyplink", "dez_iviewmain",
          "dez_iviewparams", "dez_iviewsql", "dez_iviewsubtotals", "dez_iviewscripts"})
        rows.push_back({t, {{"iname", i}}, "J"});
    // With "iv_" a name of up to 12 characters fits, with "PageIv" one of up to 9.
    for (const std::string& page : {"iv_" + i, "PageIv" + i}) {
        if (page.size() > kPageWidth) continue;
        rows.push_back({"qopages", {{"name", page}, {"blobno", "1"}}, "IV"});
        rows.push_back({"qouseraccess", {{"rname", "admin"}, {"sname", page}, {"stype", "p"}}, "IV"});
    }
    return rows;
}

// Digits-only text is written bare, so id "7" becomes 7; everything else is quoted, including "-7"
// and "1.5". A form or iview name made only of digits would also come out as a number.
inline std::string Literal(const std::string& value) {
    // The empty check is needed because the search finds no non-digit in an empty string either,
    // and a bare empty value would break the SQL.
    const bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    return number ? value : platform::QuotedStr(value);
}

// A qopdef_genmapdtl row with id 7 gives: insert into qopdef_genmapdtl (qopdef_genmapid) values
// (7).
inline std::string InsertStatement(const SeedRow& r) {
    std::string cols, vals;
    for (const auto& [col, value] : r.values) {
        cols += (cols.empty() ? "" : ", ") + col;
        vals += (vals.empty() ? "" : ", ") + Literal(value);
    }
    return "insert into " + r.table + " (" + cols + ") values (" + vals + ")";
}

// The where-condition that finds the row.
inline std::string RowCondition(const SeedRow& r) {
    // Stays empty for a row without values, so a caller needs at least one pair for a usable
    // condition.
    std::string where;
    for (const auto& [col, value] : r.values)
        where += (where.empty() ? "" : " and ") + col + " = " + Literal(value);
    return where;
}

}  // namespace deltest
