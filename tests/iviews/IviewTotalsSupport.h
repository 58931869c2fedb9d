#pragma once
// Definition parts and grid readers of the totals, headings, parameter and pivot tests.
#include <string>
#include <vector>

#include "platform/Grid.h"
#include "platform/Strings.h"

namespace ivtot {

// A subtotal entry breaking on `column`, its caption written into that column.
inline std::string Subtotal(const std::string& element, const std::string& column, int order,
                            const std::string& header, const std::string& footer,
                            const std::string& attributes = "") {
    return "<" + element + " cat=\"subtotals\"" + attributes + "><a1>" + column + "</a1><a13>" +
           std::to_string(order) + "</a13><a4>" + header + "</a4><a5>" + footer + "</a5><a12>" + column +
           "</a12></" + element + ">";
}

inline std::string Param(const std::string& name, const std::string& type, const std::string& more = "") {
    return "<" + name + " cat=\"params\"><a0>" + name + "</a0><a4>" + type + "</a4>" + more + "</" + name +
           ">";
}

// The kind of a grid line from its markers: H header, F footer, D data, G grand total, "" other.
inline std::string LineKind(const std::string& marker) {
    if (platform::ContainsStr(marker, "[GT]")) return "G";
    if (platform::ContainsStr(marker, "[TP][ST]")) return "H";
    if (platform::ContainsStr(marker, "[T][ST]")) return "F";
    if (platform::ContainsStr(marker, "[v]")) return "D";
    return "";
}

// Every line below the fixed rows as kind|cell1|cell2|..., cells of columns 1..columns.
inline std::vector<std::string> Lines(const platform::TStringGrid& grid, int columns) {
    std::vector<std::string> out;
    const int markerCol = grid.ColCount() - 1;
    for (int r = grid.FixedRows; r < grid.RowCount(); ++r) {
        std::string line = LineKind(grid.Cell(markerCol, r));
        for (int c = 1; c <= columns; ++c) line += "|" + grid.Cell(c, r);
        out.push_back(line);
    }
    // The grid keeps one empty line below the last one written.
    while (!out.empty() && out.back().find_first_not_of('|') == std::string::npos) out.pop_back();
    return out;
}

}  // namespace ivtot
