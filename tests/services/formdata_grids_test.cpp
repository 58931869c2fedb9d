// The row renderers of the form-data JSON without a server: golden texts of grid DCs, DCs of a loaded
// record, popup grids, dependents and the repair of a grid DC node, on the order form of the test support.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "tests/services/FormDataTestSupport.h"

namespace {

using formdatatest::Bound;

// Lines of the order form: item and qty on rows 1 .. n (item "i<r>", qty r).
void Lines(Bound& b, int n) {
    for (int r = 1; r <= n; ++r) {
        b.sd().SubmitValue(&b.fld("item"), "item", r, "i" + std::to_string(r), "", 0, 0, 0);
        b.sd().SubmitValue(&b.fld("qty"), "qty", r, std::to_string(r), "", 0, 0, 0);
    }
}

TEST(FormDataGrids, GridToJSON) {
    {
        Bound b;  // no rows: the blank row has no values, and only the DC's flag is asked about
        EXPECT_EQ(b.obj.GridToJSON(2, false, false, -1), b.dc(2).StartIndex + b.dc(2).FieldCount);
        EXPECT_EQ(b.dc(2).jsonstr, "");
        EXPECT_TRUE(b.Traced("Grid To JSON 2"));
    }
    {
        Bound b;
        Lines(b, 3);
        b.obj.GridToJSON(2, false, false, -1);
        EXPECT_EQ(
            b.dc(2).jsonstr,
            R"({"n":"DC2","v":"3","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"})"
            R"(,{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"qop_recid2","v":"0","r":"3","t":"s"},{"n)"
            R"(":"item","v":"i1","r":"1","idcol":"no","id":"0","oldid":"0","mr":"1","t":"c"},{"n":"qty",")"
            R"(v":"1","r":"1","t":"s"},{"n":"item","v":"i2","r":"2","idcol":"no","id":"0","oldid":"0","mr)"
            R"(":"1","t":"c"},{"n":"qty","v":"2","r":"2","t":"s"},{"n":"item","v":"i3","r":"3","idcol":"n)"
            R"(o","id":"0","oldid":"0","mr":"1","t":"c"},{"n":"qty","v":"3","r":"3","t":"s"},)");
    }
    {
        Bound b;  // a deleted row is renumbered away
        Lines(b, 3);
        b.sd().DeleteRow(2, 2);
        b.obj.GridToJSON(2, false, false, -1);
        EXPECT_EQ(
            b.dc(2).jsonstr,
            R"({"n":"DC2","v":"2","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"})"
            R"(,{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"item","v":"i1","r":"1","idcol":"no","id")"
            R"(:"0","oldid":"0","mr":"1","t":"c"},{"n":"qty","v":"1","r":"1","t":"s"},{"n":"item","v":"i3)"
            R"(","r":"2","idcol":"no","id":"0","oldid":"0","mr":"1","t":"c"},{"n":"qty","v":"3","r":"2",")"
            R"(t":"s"},)");
    }
    {
        Bound b;  // from row 3 of five; only changed values
        Lines(b, 5);
        b.obj.GridToJSON(2, false, false, 3);
        EXPECT_EQ(
            b.dc(2).jsonstr,
            R"({"n":"DC2","v":"5","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"})"
            R"(,{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"qop_recid2","v":"0","r":"3","t":"s"},{"n)"
            R"(":"qop_recid2","v":"0","r":"4","t":"s"},{"n":"qop_recid2","v":"0","r":"5","t":"s"},{"n":"i)"
            R"(tem","v":"i3","r":"3","idcol":"no","id":"0","oldid":"0","mr":"1","t":"c"},{"n":"qty","v":")"
            R"(3","r":"3","t":"s"},{"n":"item","v":"i4","r":"4","idcol":"no","id":"0","oldid":"0","mr":"1)"
            R"(","t":"c"},{"n":"qty","v":"4","r":"4","t":"s"},{"n":"item","v":"i5","r":"5","idcol":"no",")"
            R"(id":"0","oldid":"0","mr":"1","t":"c"},{"n":"qty","v":"5","r":"5","t":"s"},)");
        b.dc(2).jsonstr.clear();
        b.obj.GridToJSON(2, false, false, 6);
        EXPECT_EQ(b.dc(2).jsonstr, "");
        b.sd().GetFieldRec("qty", 4)->ClientNotify = true;
        b.obj.GridToJSON(2, false, true, 3);
        EXPECT_EQ(
            b.dc(2).jsonstr,
            R"({"n":"DC2","v":"5","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"})"
            R"(,{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"qop_recid2","v":"0","r":"3","t":"s"},{"n)"
            R"(":"qop_recid2","v":"0","r":"4","t":"s"},{"n":"qop_recid2","v":"0","r":"5","t":"s"},{"n":"q)"
            R"(ty","v":"4","r":"4","t":"s"},)");
    }
}

TEST(FormDataGrids, GridToJSONNew) {
    Bound b;
    Lines(b, 5);
    b.obj.existing_gridrows = 3;
    b.obj.GridToJSONNew(2, false, false);
    // Rows after those the client holds, numbered from its first new row; the DC node counts the new rows.
    EXPECT_EQ(b.dc(2).jsonstr,
              R"({"n":"DC2","v":"2","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"})"
              R"(,{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"item","v":"i4","r":"1","idcol":"no","id")"
              R"(:"0","oldid":"0","mr":"1","t":"c"},{"n":"qty","v":"4","r":"1","t":"s"},{"n":"item","v":"i5)"
              R"(","r":"2","idcol":"no","id":"0","oldid":"0","mr":"1","t":"c"},{"n":"qty","v":"5","r":"2",")"
              R"(t":"s"},)");
}

TEST(FormDataGrids, PopDCAndSubGrid) {
    Bound b;
    b.sd().ins_del_rows.Add("DC3=i2,d3,");
    b.sd().subgrid_del_recid_list.Add("DC3=301,302,");
    b.obj.PopDCToJSON(3, 2);
    EXPECT_EQ(b.dc(3).jsonstr,
              R"({"n":"DC3","v":"2","cr":"i2,d3","dr":"301,302","t":"dc","hasdatarows":"no"},)");
    Bound c;
    c.obj.LoadSubGridToJSON(3);
    EXPECT_EQ(c.dc(3).jsonstr,
              R"({"n":"DC3","v":"1","t":"dc","hasdatarows":"no"},{"n":"qop_recid3","v":"0","r":"1","t":"s"})"
              R"(,)");
    EXPECT_TRUE(c.dc(3).HasDataRows);
}

TEST(FormDataGrids, QuickChangeHasDataRowStatus) {
    Bound b("postgre",
            platform::StringReplace(formdatatest::OrderForm(), "</root>",
                                    formdatatest::Field("validrow2", 2, "Character", "Accept") + "</root>"));
    TFrm& fm = b.dc(2);
    fm.jsonstr =
        R"({"n":"DC2","c":"no rows","v":"2","t":"dc","hasdatarows":"no"},{"n":"item","v":"x","r":"1"},)";
    b.sd().SubmitValue("validrow2", 1, "t", "", 0, 0, 0);
    b.obj.QuickChangeHasDataRowStatus(&fm);
    EXPECT_EQ(
        fm.jsonstr,
        R"({"n":"DC2","c":"no rows","v":"2","cr":"i1","t":"dc","hasdatarows":"yes"},{"n":"item","v":"x","r":"1"},)");
    EXPECT_FALSE(fm.HasDataRows);
    b.obj.QuickChangeHasDataRowStatus(&fm);  // a node with "cr" gets no second one
    EXPECT_EQ(
        fm.jsonstr,
        R"({"n":"DC2","c":"no rows","v":"2","cr":"i1","t":"dc","hasdatarows":"yes"},{"n":"item","v":"x","r":"1"},)");
    b.dc(1).jsonstr = R"({"n":"DC1","v":"1","t":"dc"},)";
    b.obj.QuickChangeHasDataRowStatus(&b.dc(1));  // not a grid
    EXPECT_EQ(b.dc(1).jsonstr, R"({"n":"DC1","v":"1","t":"dc"},)");
}

TEST(FormDataGrids, DependentsAndLoadDC) {
    Bound b;
    Lines(b, 2);
    b.sd().SubmitValue(&b.fld("docno"), "docno", 1, "D1", "", 0, 0, 0);
    b.obj.GridDependentsToJSON("qty,nosuch,docno");
    // Row 1 of each listed field, in definition order; a name of no field skipped.
    EXPECT_EQ(b.dc(1).jsonstr,
              R"({"n":"DC1","v":"1","t":"dc"},{"n":"qop_recid1","v":"0","r":"0","t":"s"},{"n":"docno","v":")"
              R"(D1","r":"0","t":"s"},)");
    EXPECT_EQ(b.dc(2).jsonstr,
              R"({"n":"DC2","v":"2","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"})"
              R"(,{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"qty","v":"1","r":"1","t":"s"},)");
    Bound c;
    Lines(c, 2);
    c.dc(2).HasDataRows = true;
    c.obj.LOadDCToJSON(2);
    // A marked DC: the drop-down field of each row is sent, the plain entry field without an expression not.
    const std::string& ld = c.dc(2).jsonstr;
    EXPECT_EQ(ld.rfind(R"({"n":"DC2","v":"2","t":"dc","hasdatarows":"yes"},)", 0), 0u) << ld;
    EXPECT_NE(ld.find(R"({"n":"item","v":"i2","r":"2")"), std::string::npos) << ld;
    EXPECT_EQ(ld.find(R"("n":"qty")"), std::string::npos) << ld;
    EXPECT_TRUE(c.Traced("Load DC To JSON 2"));
}

}  // namespace
