// The record renderer and the grid renderers over a grid of a thousand rows: the texts as written, pinned
// by length, a hash of the whole text and the texts at both ends (a text this long is not kept whole).
// The grid has a deleted row and a last row that holds one field only, so row counts, the index of
// records by row and the fallback look-up of a record the index does not hold are all on the path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "models/uStructDef.h"
#include "tests/services/FormDataTestSupport.h"

namespace {

using formdatatest::LoadedRecord;

// FNV-1a over the text.
uint64_t Hash(std::string_view s) {
    uint64_t h = 1469598103934665603ULL;
    for (const char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

struct Pin {
    size_t size;
    uint64_t hash;
    std::string head, tail;  // the first and last characters of the text
};

void ExpectPinned(const std::string& text, const Pin& pin) {
    EXPECT_EQ(text.size(), pin.size);
    EXPECT_EQ(Hash(text), pin.hash);
    EXPECT_EQ(text.substr(0, pin.head.size()), pin.head);
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), pin.tail.size())), pin.tail);
}

// A thousand rows; row 700 deleted (the rows after it move up), then a row 1000 with only t0.
struct ThousandRows : LoadedRecord {
    ThousandRows() : LoadedRecord(1000) {
        sd().DeleteRow(2, 700);
        TFld& t0 = *service.dbCall->Struct->GetField("t0");
        sd().SubmitValue(&t0, "t0", 1000, "last", "", 0, 0, 0);
    }
};

TEST(FormDataLoadData, ThousandRowRecord) {
    ThousandRows rec;
    const Pin pin{
        468066, 5123324696770616684ULL,
        R"({"data":[{"n":"DC1","v":"1","t":"dc"},{"n":"qop_recid1","v":"0","r":"0","t":"s"},{"n":"docno","v":"D1","r":"0","t":"s"},{"n":"DC2","v":"1000","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"},{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n)",
        R"("text 1000","r":"999","t":"s"},{"n":"n7","v":"12.50","r":"999","t":"s"},{"n":"t8","v":"text 1000","r":"999","t":"s"},{"n":"n9","v":"12.50","r":"999","t":"s"},{"n":"t0","v":"last","r":"1000","t":"s"}]})"};
    ExpectPinned(rec.Render(), pin);
    ExpectPinned(rec.Render(), pin);  // a second render writes the same text
}

TEST(FormDataLoadData, ThousandRowGrid) {
    {
        ThousandRows rec;
        rec.data().GridToJSON(2, true, false, -1);
        ExpectPinned(
            rec.service.dbCall->Struct->frames[1]->jsonstr,
            {467945, 17605623457542175949ULL,
             R"({"n":"DC2","v":"1000","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"},{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"qop_recid2","v":"0","r":"3","t":"s"},{"n":"qop_)",
             R"(:"text 1000","r":"999","t":"s"},{"n":"n7","v":"12.50","r":"999","t":"s"},{"n":"t8","v":"text 1000","r":"999","t":"s"},{"n":"n9","v":"12.50","r":"999","t":"s"},{"n":"t0","v":"last","r":"1000","t":"s"},)"});
    }
    {
        ThousandRows rec;  // from row 995
        rec.data().GridToJSON(2, true, false, 995);
        ExpectPinned(
            rec.service.dbCall->Struct->frames[1]->jsonstr,
            {47115, 11881038175656193574ULL,
             R"({"n":"DC2","v":"1000","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"},{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"qop_recid2","v":"0","r":"3","t":"s"},{"n":"qop_)",
             R"(:"text 1000","r":"999","t":"s"},{"n":"n7","v":"12.50","r":"999","t":"s"},{"n":"t8","v":"text 1000","r":"999","t":"s"},{"n":"n9","v":"12.50","r":"999","t":"s"},{"n":"t0","v":"last","r":"1000","t":"s"},)"});
    }
    {
        ThousandRows rec;  // the rows after the 990 the client holds
        rec.data().existing_gridrows = 990;
        rec.data().GridToJSONNew(2, true, false);
        ExpectPinned(
            rec.service.dbCall->Struct->frames[1]->jsonstr,
            {4169, 1636140018630311695ULL,
             R"({"n":"DC2","v":"10","t":"dc","hasdatarows":"no"},{"n":"qop_recid2","v":"0","r":"1","t":"s"},{"n":"qop_recid2","v":"0","r":"2","t":"s"},{"n":"qop_recid2","v":"0","r":"3","t":"s"},{"n":"qop_re)",
             R"(":"t6","v":"text 1000","r":"9","t":"s"},{"n":"n7","v":"12.50","r":"9","t":"s"},{"n":"t8","v":"text 1000","r":"9","t":"s"},{"n":"n9","v":"12.50","r":"9","t":"s"},{"n":"t0","v":"last","r":"10","t":"s"},)"});
    }
}

}  // namespace
