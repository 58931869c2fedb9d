// The pending DC table changes a form definition carries (its working element's change list, which a
// release file or the designer hands in): the list is split into entries, and every entry that names a
// change of the form reaches a copy and a drop statement. The fake server holds each entry as a pending
// change, so only the builder's own checks stand between the text and the statements; a statement that
// carries anything but table and column names aborts. The first line of the input is also a field name
// removed from the query text of the rest (a user's list view copy).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "definitions/uCreateStructure.h"
#include "definitions/uListView.h"
#include "platform/StringList.h"
#include "tests/definitions/FakeProviderSession.h"

struct TCreateStructureTestAccess {
    static void DropDCTables(TCreateStructure& b, const std::string& list) { b.DropDCTables(list); }
};

namespace {

bool OnlyNames(const std::string& sql) {
    for (char ch : sql) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                        ch == '_' || ch == ' ' || ch == ',' || ch == '.' || ch == '(' || ch == ')' ||
                        ch == '=' || ch == '1' || ch == '\n' || ch == '\r';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static deftest::FakeProviderSession session("postgre", "lower");  // one session for every input
    deftest::FakeProviderSession* s = &session;
    s->fake->calls.clear();
    s->trace.clear();
    platform::TStringList entries;
    entries.SetDelimiter(',');
    entries.SetDelimitedText(text);
    s->fake->onQuery = [&entries](const std::string& sql,
                                  const db::Params&) -> std::unique_ptr<db::IDbResult> {
        if (sql.rfind("select tablename,oldtablename from qopdef_dc", 0) == 0) {
            std::vector<std::vector<std::optional<std::string>>> rows;
            for (int i = 0; i < entries.Count(); ++i) {
                const std::vector<std::string> p = platform::SplitString(entries[i], "~");
                rows.push_back({p.size() > 1 ? p[1] : std::string(), p[0]});
            }
            return xdstest::Rows({deftest::TextColumn("tablename"), deftest::TextColumn("oldtablename")},
                                 rows);
        }
        const std::string head = "select * from ";
        if (sql.rfind(head, 0) == 0) {
            const std::string table = sql.substr(head.size(), sql.find(' ', head.size()) - head.size());
            return xdstest::Rows(
                {deftest::TextColumn(table + "id"), deftest::TextColumn("a"), deftest::TextColumn("b")}, {});
        }
        return nullptr;
    };
    TCreateStructure b(s->provider.get());
    b.FName = "cust";
    TCreateStructureTestAccess::DropDCTables(b, text);
    for (const auto& c : s->fake->calls) {
        const std::string& sql = c.sql;
        if ((sql.rfind("INSERT INTO ", 0) == 0 || sql.rfind("DROP TABLE ", 0) == 0) && !OnlyNames(sql))
            std::abort();
    }
    const size_t eol = text.find('\n');
    const std::string field = text.substr(0, eol == std::string::npos ? text.size() : eol);
    const std::string query = eol == std::string::npos ? std::string() : text.substr(eol + 1);
    const std::string cut = RemoveColumnFromQuery(query, field);
    if (cut != query && cut.size() + field.size() + 5 != query.size()) std::abort();
    return 0;
}
