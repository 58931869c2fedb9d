// Operations of the query object whose work arrives with the output writers of the engine (XML, HTML,
// JSON, the subtotal state of paged runs). Until then they do nothing, so that a run in grid mode is
// complete without them.
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

// ---- output writers and services of the output side
std::string TSorvoQuery::NextSerialNo(bool& flag) {
    if (flag) {
        ++QopSNo;
        flag = false;
    }
    return IntToStr(QopSNo);
}
