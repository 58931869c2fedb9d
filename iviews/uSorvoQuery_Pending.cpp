// The serial number the output writers give their rows.
#include "iviews/uSorvoQuery.h"

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

std::string TSorvoQuery::NextSerialNo(bool& flag) {
    if (flag) {
        ++QopSNo;
        flag = false;
    }
    return IntToStr(QopSNo);
}
