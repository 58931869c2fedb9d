#pragma once
// The result lists of an import run: one entry per file imported and per file that failed.
#include <string>

#include "platform/StringList.h"

class TTolviCloudObj {
public:
    platform::TStringList SuccessList;
    platform::TStringList FailedList;

    void AddtoSuccessList(const std::string& str) { SuccessList.Add(str); }
    void AddtoFailedList(const std::string& str) { FailedList.Add(str); }
};
