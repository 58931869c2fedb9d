#pragma once
// The result lists of an import run: one entry per file imported and per file whose import failed. The
// caller makes and frees the object; the engine only appends to it.
#include <string>

#include "platform/StringList.h"

class TTolviCloudObj {
public:
    platform::TStringList SuccessList;
    platform::TStringList FailedList;

    void AddtoSuccessList(const std::string& str);
    void AddtoFailedList(const std::string& str);
};
