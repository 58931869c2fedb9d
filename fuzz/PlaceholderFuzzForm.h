#pragma once
// The form of the fuzz targets that put record values into statements: a header DC with a text field docno
// and a numeric field num, and a grid DC with a text field item and a numeric field qty.

namespace fuzzforms {

inline constexpr const char* kPlaceholderForm =
    "<root><f cat=\"tstruct\"><a1>f</a1><a2>F</a2></f>"
    "<dc1 cat=\"dc\"><a1>dc1</a1><a2>H</a2><a3>1</a3><a5>ft</a5><a6>False</a6></dc1>"
    "<docno cat=\"field\" dcno=\"1\"><a1>docno</a1><a2>No</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></docno>"
    "<num cat=\"field\" dcno=\"1\"><a1>num</a1><a2>Num</a2><a3>Numeric</a3><a4>12</a4><a5>2</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></num>"
    "<dc2 cat=\"dc\"><a1>dc2</a1><a2>L</a2><a3>2</a3><a5>ftdet</a5><a6>True</a6></dc2>"
    "<item cat=\"field\" dcno=\"2\"><a1>item</a1><a2>Item</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></item>"
    "<qty cat=\"field\" dcno=\"2\"><a1>qty</a1><a2>Qty</a2><a3>Numeric</a3><a4>10</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></qty>"
    "</root>";

}  // namespace fuzzforms
