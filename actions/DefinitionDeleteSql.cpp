/*
 * Builds the SQL text that deletes form and iview definitions and classifies the errors such
 * statements raise; it runs nothing itself. Most lists come from WithName, which ends each text
 * with the same quoted name, and a list holding sub-selects has to run in the order given.
 * FormDesignerStatements also sends its statements through AliasedDelete to suit the database
 * kind. DropTableStatements turns a table list into drops, and MissingObject lets a caller tell an
 * absent table or column from other failures.
 */
#include "actions/DefinitionDeleteSql.h"

#include <cctype>

#include "data/drivers/DbDriver.h"
#include "foundation/DbKinds.h"
#include "platform/Strings.h"

using platform::QuotedStr;

namespace deletesql {

namespace {

// Each text followed by the quoted name, and by ")" when the text opens a sub-select.
std::vector<std::string> WithName(std::initializer_list<const char*> texts, const std::string& name) {
    // The name is quoted once and appended last, so every text has to end where a literal may
    // follow, such as "name = ".
    const std::string q = QuotedStr(name);
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const char* t : texts) {
        const std::string text = t;
        // The search is case-sensitive and adds a single bracket, so a text may open only one
        // sub-select, written "(select" in lower case. With the name f1, "... in (select id from h
        // where n = " ends as "n = 'f1')".
        out.push_back(text + q + (text.find("(select") != std::string::npos ? ")" : ""));
    }
    return out;
}

// An empty string is refused, which is how DropTableStatements loses the empty entries between
// neighbouring separators.
bool PlainIdentifier(const std::string& s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    // The cast above matters because isalnum is undefined for a negative char, which a byte above
    // 127 can be.
    return true;
}

}  // namespace

// Recognises a statement by its first five words: delete, from, table, alias, where. Anything else
// comes back unchanged, so "delete from t where n = 'f1'" passes through because its fifth word is
// "n".
std::string AliasedDelete(const std::string& kind, const std::string& sql) {
    if (!IsMySqlDialect(kind) && kind != "ms sql") return sql;
    std::vector<std::string> words;
    size_t at = 0;
    // Runs of blanks count as one separator, so "delete  from" is read correctly. A text that ends
    // before a blank follows the fifth word is returned as it is.
    while (words.size() < 5) {
        const size_t start = sql.find_first_not_of(' ', at);
        if (start == std::string::npos) return sql;
        at = sql.find(' ', start);
        if (at == std::string::npos) return sql;
        words.push_back(sql.substr(start, at - start));
    }
    if (platform::LowerCase(words[0]) != "delete" || platform::LowerCase(words[1]) != "from" ||
        platform::LowerCase(words[4]) != "where")
        return sql;
    // Here at stands on the blank after "where", so the rest of the condition is copied with its
    // spacing. "delete from t a where a.n = 'f1'" becomes "delete a from t a where a.n = 'f1'".
    return "delete " + words[3] + " from " + words[2] + " " + words[3] + " where" + sql.substr(at);
}

std::vector<std::string> FormAppStatements(const std::string& name) {
    return WithName(
        {"delete from qopdef_tstruct where ntransid = ",
         "delete from templates where type='Tstruct' and iviewid = ",
         "DELETE from QO_LAYOUTDESIGN_SAVED where transid = ", "DELETE from QO_LAYOUTDESIGN where transid = ",
         "delete from qotoolbar where stype = 'tstruct' and name = ", "delete from qopflds where tstruct = "},
        name);
}

// Order matters: the details of fill grids, gen maps, coretstructhdr and qopdef_tstruct are found
// by a sub-select on the header table. If the header rows went first, the sub-select would find
// nothing and the detail rows would stay behind.
std::vector<std::string> FormDesignerStatements(const std::string& kind, const std::string& name) {
    std::vector<std::string> statements = WithName(
        {"delete from tstruct_mst_details s where s.mastertransid = ",
         "delete from qopdef_fillgriddtl a where a.qopdef_fillgridid in (select a.qopdef_fillgridid from "
         "qopdef_fillgrid a where a.stransid = ",
         "delete from qopdef_fillgrid where stransid = ",
         "delete from qopdef_genmapdtl a where a.qopdef_genmapid in (select qopdef_genmapid from "
         "qopdef_genmap "
         "where stransid = ",
         "delete from qopdef_genmaprowctrl a where a.qopdef_genmapid in (select qopdef_genmapid from "
         "qopdef_genmap where stransid = ",
         "delete from qopdef_genmap where stransid = ",
         "delete  from qopdef_mdmap a where a.STRANSID = ",
         "delete from coretstructdtls d where d.CORETSTRUCTHDRID in (select coretstructhdrid from "
         "coretstructhdr "
         "where stransid = ",
         "delete from coretstructdtlsauto a where a.CORETSTRUCTHDRID in (select coretstructhdrid from "
         "coretstructhdr where stransid = ",
         "delete  from coretstructhdr where stransid = ",
         "delete from qopdef_dc where stransid = ",
         "delete from  qopdef_tstructfdtl a where a.qopdef_tstructid in (select b.qopdef_tstructid from "
         "qopdef_tstruct b where b.ntransid = ",
         "delete from qopdef_tstructudtl a where a.qopdef_tstructid in (select b.qopdef_tstructid from "
         "qopdef_tstruct b where b.ntransid = ",
         "delete from qopdef_tstruct where ntransid = ",
         "delete from qotoolbar where stype = 'tstruct' and name = ",
         "delete from qopdef_script where stransid = ",
         "delete from qodef_newfield where stransid = ",
         "delete from qopdef_toolbar_groups where stransid = ",
         "delete from qopdef_toolbar_buttons where gtransid = ",
         "delete from qopdef_toolbar where stransid = "},
        name);
    // The rewrite comes after the name is in place; it looks only at the leading words, so the
    // content of the name cannot affect it.
    for (std::string& sql : statements) sql = AliasedDelete(kind, sql);
    return statements;
}

std::vector<std::string> IviewAppStatements(const std::string& name, const std::string& user) {
    std::vector<std::string> out = WithName(
        {"delete from dez_iviews where name = ", "delete from templates where type='Iview' and iviewid = "},
        name);
    // Built by hand because WithName can append only one literal, while this condition needs both
    // users and the name. The brackets keep the two user tests together, since "and" binds tighter
    // than "or".
    out.push_back("delete from qop_smartviews_config where (username = " + QuotedStr("all") +
                  " or username = " + QuotedStr(user) + ") and ivname = " + QuotedStr(name));
    return out;
}

// The dez_iviewcformatdtl rows go before dez_iviewcformat, because their sub-select reads the ids
// from that table. The last statement deletes from the same detail table by hiname and needs no
// header row.
std::vector<std::string> IviewDesignerStatements(const std::string& name) {
    return WithName(
        {"delete from dez_iviewbuttons where iname  = ",
         "delete from dez_iviewcformatdtl where dez_iviewcformatid  in (select dez_iviewcformatid "
         "from dez_iviewcformat where iname = ",
         "delete from dez_iviewcformat where iname = ", "delete from dez_iviewcols where iname = ",
         "delete from dez_iviewcomps where iname = ", "delete from dez_iviewhypparval where hiname = ",
         "delete from dez_iviewhyplink where iname = ", "delete from dez_iviewmain where iname = ",
         "delete from dez_iviewparams where iname = ", "delete from dez_iviews where name = ",
         "delete from dez_iviewsql where iname = ", "delete from dez_iviewsubtotals where iname = ",
         "delete from qotoolbar where stype = 'iview' and name = ",
         "delete from dez_iviewscripts where iname = ", "delete from dez_iviewsubtotalshdrs where hiname = ",
         "delete from dez_iviewcformatdtl where hiname = "},
        name);
}

std::vector<std::string> FlatStructStatements(const std::string& name) {
    return WithName({"delete from qoptstructs where tstruct = ", "delete from qopflds where tstruct = ",
                     "delete from qopdc where tstruct = ", "delete from qoppopdc where tstruct = ",
                     "delete from qopmdmaps where tstruct = ", "delete from qopgenmaps where tstruct = ",
                     "delete from qopgenmapdtl where tstruct = ", "delete from qopfillgrid where tstruct = ",
                     "delete from qopfgdtl where tstruct = "},
                    name);
}

// For "t1, t2" the entries are "t1", an empty one between comma and blank, and "t2", which gives
// two drops. An entry with a dot, such as a schema-qualified name, is left out whole.
std::vector<std::string> DropTableStatements(const std::string& kind, const std::string& tables) {
    const std::string verb = kind == "postgre" ? "DROP TABLE IF EXISTS " : "DROP TABLE ";
    std::vector<std::string> out;
    std::string entry;
    auto flush = [&] {
        if (PlainIdentifier(entry)) out.push_back(verb + entry);
        entry.clear();
    };
    for (const char c : tables) {
        if (c == ',' || c == ' ')
            flush();
        else
            entry += c;
    }
    // The last entry has no separator after it, so it is flushed here.
    flush();
    return out;
}

// An exception that is not a db::DbError gives false, and so does an unlisted kind. PostgreSQL is
// judged by SQLSTATE, the others by the numeric code. Outside PostgreSQL the drops carry no IF
// EXISTS, so a missing table shows up as an error: 1051 on MySQL and 3701 on MS SQL Server are the
// codes for a failed drop.
bool MissingObject(const std::string& kind, const std::exception& e) {
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    if (!d) return false;
    const int code = d->Code();
    if (kind == "postgre") return d->SqlState() == "42P01" || d->SqlState() == "42703";
    if (IsMySqlDialect(kind)) return code == 1146 || code == 1054 || code == 1051;
    if (kind == "oracle") return code == 942 || code == 904;
    if (kind == "ms sql") return code == 208 || code == 207 || code == 3701;
    return false;
}

}  // namespace deletesql
