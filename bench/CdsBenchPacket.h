#pragma once
// The data packet the client dataset benchmarks load: `rows` rows of 10 columns of mixed types (texts with
// non-ASCII letters, integers, floats, decimals, Booleans, dates and date-times, a memo on every third
// row), written by the dataset itself; and the names a walk asks its fields by.
#include <map>
#include <string>

#include "platform/ClientDataSet.h"
#include "platform/Concat.h"

namespace cdsbench {

using namespace platform;

// A packet of `rows` rows and 10 columns of mixed types.
inline const std::string& PacketOf(int rows) {
    static std::map<int, std::string> cache;
    auto it = cache.find(rows);
    if (it != cache.end()) return it->second;
    TClientDataSet ds;
    ds.AddFieldDef("ItemId", TFieldType::ftInteger);
    ds.AddFieldDef("Code", TFieldType::ftString, 20);
    ds.AddFieldDef("Name", TFieldType::ftString, 60);
    ds.AddFieldDef("Qty", TFieldType::ftLargeint);
    ds.AddFieldDef("Price", TFieldType::ftFloat);
    ds.AddFieldDef("Amount", TFieldType::ftBCD);
    ds.AddFieldDef("Active", TFieldType::ftBoolean);
    ds.AddFieldDef("Created", TFieldType::ftDateTime);
    ds.AddFieldDef("Due", TFieldType::ftDate);
    ds.AddFieldDef("Notes", TFieldType::ftMemo);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
    for (int i = 0; i < rows; ++i) {
        ds.Append();
        ds.Fields(0).SetAsInteger(i + 1);
        ds.Fields(1).SetAsString(platform::Concat("C", std::to_string(i % 997)));
        ds.Fields(2).SetAsString("Item number " + std::to_string(i) + " – Grüße");
        ds.Fields(3).SetAsLargeInt(int64_t{i} * 1000);
        ds.Fields(4).SetAsFloat(i * 0.25);
        ds.Fields(5).SetAsString(std::to_string(i % 100) + ".50");
        ds.Fields(6).SetAsBoolean(i % 2 == 0);
        ds.Fields(7).SetAsDateTime(45306.5 + i / 1440.0);
        ds.Fields(8).SetAsDateTime(45306 + i % 365);
        if (i % 3 == 0) ds.Fields(9).SetAsString("note for row " + std::to_string(i));
        ds.Post();
    }
    const std::string& xml = cache.emplace(rows, ds.XMLData()).first->second;
    TClientDataSet warm;  // touches the heap once, so that iterations reuse its pages
    warm.SetXMLData(xml, "bench");
    return xml;
}

inline const char* const kNames[] = {"itemid", "code",   "name",    "qty", "price",
                                     "amount", "active", "created", "due", "notes"};

}  // namespace cdsbench
