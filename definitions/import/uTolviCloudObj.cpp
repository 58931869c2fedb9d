// The result lists of an import run.
#include "definitions/import/uTolviCloudObj.h"

void TTolviCloudObj::AddtoSuccessList(const std::string& str) {
    SuccessList.Add(str);
}

void TTolviCloudObj::AddtoFailedList(const std::string& str) {
    FailedList.Add(str);
}
