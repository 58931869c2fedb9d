// scratch (not committed): statement log of one 3-row save
#include "tests/servicehost/HostFormSaveServerCases.h"

namespace defmeasure {
inline void Measure(const testsupport::ServerSettings& s, const std::string& kind) {
    using namespace hostformsavetest;
    InvoiceHost h(s, kind);
    const auto save = [&] {
        return h.Call("SaveData", "",
                      Data(Header("100"), {{"pen", "2", "1.50", "3.00"}, {"ink", "3", "2.00", "6.00"},
                                           {"pad", "1", "4.00", "4.00"}}));
    };
    save();
    save();
    h.bed.db.admin().ExecuteDirect("alter system set log_statement = 'all'");
    h.bed.db.admin().ExecuteDirect("alter system set log_line_prefix = 'STMT %p %a: '");
    h.bed.db.admin().ExecuteDirect("select pg_reload_conf()");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    h.bed.db.admin().ExecuteDirect("select 'MARK-BEGIN'");
    std::string a = save();
    h.bed.db.admin().ExecuteDirect("select 'MARK-END'");
    h.bed.db.admin().ExecuteDirect("alter system reset log_statement");
    h.bed.db.admin().ExecuteDirect("select pg_reload_conf()");
    EXPECT_NE(a.find("success"), std::string::npos) << a;
}
}  // namespace defmeasure
QO_SERVER_CASES(DefMeasurePg, "pg", "postgre", defmeasure, Measure)
