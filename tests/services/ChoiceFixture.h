#pragma once
// The sales order form with four fields over a 25-row region table: region (a select field whose
// choices carry the region id, filling the field rcode from the chosen row), rsearch (a pick list
// searched through a dynamic-filter marker on the name and the code) and rmacro (choices narrowed by the
// form's notes through a field macro). Five of the regions' names hold
// quotes, a percent sign, a backslash, a semicolon and a comment dash, for the searches that must match
// them literally.
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/services/FillGridServerCases.h"

namespace choicefixture {

inline std::string FieldNodes() {
    return "<region cat=\"field\" "
           "dcno=\"1\"><a1>region</a1><a2>Region</a2><a3>Character</a3><a4>40</a4><a5>0</a5>"
           "<a6>Select</a6><a7><a22>select regionid, rname, rcode, rnk from region order by regionid</a22>"
           "<a26 table=\"region\" "
           "stype=\"tstruct\">rname</a26><a20>0,120,60,40</a20></a7><a9>True</a9><a12>True"
           "</a12><a15>True</a15><a17>True</a17><a58>frcode</a58></region>"
           "<rcode cat=\"field\" "
           "dcno=\"1\"><a1>rcode</a1><a2>Code</a2><a3>Character</a3><a4>10</a4><a5>0</a5>"
           "<a6>Fill</a6><a7><a27>region</a27><a28>rcode</a28></a7><a9>True</a9><a12>True</a12><a15>True</"
           "a15>"
           "</rcode>"
           "<rsearch cat=\"field\" dcno=\"1\"><a1>rsearch</a1><a2>Find "
           "region</a2><a3>Character</a3><a4>40</a4>"
           "<a5>0</a5><a6>Select</a6><a7><a22 txt=\"t\">select rname, rcode from region {dynamicfilter "
           "rname,rcode~Name,Code} order by regionid</a22><a26 table=\"region\">rname</a26></a7><a9>True</a9>"
           "<a12>True</a12><a15>True</a15></rsearch>"
           "<rmacro cat=\"field\" dcno=\"1\"><a1>rmacro</a1><a2>Named "
           "region</a2><a3>Character</a3><a4>40</a4>"
           "<a5>0</a5><a6>Select</a6><a7><a22>select rname, rcode from region where rname = {notes} order by "
           "regionid</a22><a26>rname</a26></a7><a9>True</a9><a12>True</a12><a15>True</a15></rmacro>";
}

inline std::string Form() {
    std::string xml = fillgridservertest::SalesOrderWithFillGrid();
    xml.insert(xml.find("<dc2 "), FieldNodes());
    return xml;
}

// The names of the 25 regions, in id order.
inline std::string RegionName(int id) {
    static const char* special[] = {"O'Hara", "50% off", "back\\slash", "semi;colon", "dash--dash"};
    if (id > 20) return special[id - 21];
    return "Region " + std::string(id < 10 ? "0" : "") + std::to_string(id);
}

// The ids of the regions whose name holds text (ignoring case), or, with whole set, is text.
inline std::vector<int> Matching(const std::string& text, bool whole = false) {
    std::vector<int> ids;
    for (int id = 1; id <= 25; ++id) {
        const std::string name = platform::LowerCase(RegionName(id)), t = platform::LowerCase(text);
        if (whole ? name == t : name.find(t) != std::string::npos) ids.push_back(id);
    }
    return ids;
}

// The values that must match only as literals: quotes, an always-true tail, a statement end, a comment,
// a backslash, a percent sign (a like wildcard that matches here as itself), and two names.
inline std::vector<std::string> HostileValues() {
    return {"'", "' or '1'='1", ";", "--", "\\", "0% o", "O'Hara", "semi;colon"};
}

// The region table and its 25 rows.
inline void MakeRegions(dbmtest::TestDb& db) {
    db.admin().ExecuteDirect(
        "create table region (regionid integer, rname varchar(40), rcode varchar(10), rnk integer)");
    std::string values;
    for (int id = 1; id <= 25; ++id)
        values += std::string(id == 1 ? "" : ", ") + "(" + std::to_string(id) + ", '" +
                  platform::StringReplace(RegionName(id), "'", "''", platform::rfReplaceAll) + "', 'R" +
                  std::to_string(id) + "', " + std::to_string(100 - id) + ")";
    db.admin().ExecuteDirect("insert into region (regionid, rname, rcode, rnk) values " + values);
}

inline void MakeTables(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
    fillgridservertest::MakeSalesOrderTables(db, kind, password, Form());
    MakeRegions(db);
}

}  // namespace choicefixture
