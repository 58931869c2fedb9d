#pragma once
// The benchmarks' grid form "bgr": a header frame with docno, and a grid frame of `fields` fields on table
// bgrdet (the row field bgrdetrow, then f1, f2, ...: even ones numbers of 2 decimals, odd ones texts).
#include <string>
#include "platform/Concat.h"

namespace benchgrid {

inline std::string GridForm(int fields) {
    std::string x =
        "<root><bgr cat=\"tstruct\"><a1>bgr</a1><a2>Bench</a2></bgr>"
        "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>bgr</a5><a6>False</a6></dc1>"
        "<docno cat=\"field\" dcno=\"1\"><a1>docno</a1><a2>No</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
        "<a6>Accept</a6><a7/><a12>True</a12></docno>"
        "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>bgrdet</a5><a6>True</a6></dc2>"
        "<bgrdetrow cat=\"field\" dcno=\"2\"><a1>bgrdetrow</a1><a2>Row</a2><a3>Numeric</a3><a4>5</a4>"
        "<a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></bgrdetrow>";
    for (int i = 1; i < fields; ++i) {
        const std::string n = platform::Concat("f", std::to_string(i));
        const bool number = i % 2 == 0;
        x += "<" + n + " cat=\"field\" dcno=\"2\"><a1>" + n + "</a1><a2>" + n + "</a2><a3>" +
             (number ? "Numeric" : "Character") + "</a3><a4>20</a4><a5>" + (number ? "2" : "0") +
             "</a5><a6>Accept</a6><a7/><a12>True</a12></" + n + ">";
    }
    return x + "</root>";
}

}  // namespace benchgrid
