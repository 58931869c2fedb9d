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
void TSorvoQuery::CopyNewValuesToJSON() {}
void TSorvoQuery::DisplayHeaderJSON(int) {}
void TSorvoQuery::PrintFirstHeadingJSON() {}
void TSorvoQuery::DisplayGrandTotalJSON() {}
void TSorvoQuery::AddColJSON() {}
void TSorvoQuery::CreateColumnsJSON() {}
void TSorvoQuery::DisplayFooterJSON(int) {}
void TSorvoQuery::DispAdvLineJSON(TXMLNode) {}
void TSorvoQuery::CopyNewValuesToJSONForWeb() {}
void TSorvoQuery::DisplayHeaderJSONForWeb(int) {}
void TSorvoQuery::PrintFirstHeadingJSONForWeb() {}
void TSorvoQuery::DisplayGrandTotalJSONForWeb() {}
void TSorvoQuery::AddColJSONForWeb() {}
void TSorvoQuery::CreateColumnsJSONForWeb() {}
void TSorvoQuery::DisplayFooterJSONForWeb(int) {}
void TSorvoQuery::DispAdvLineJSONForWeb(TXMLNode) {}
void TSorvoQuery::SetHeadRowJSON() {}
void TSorvoQuery::SetHeadRowJSONForWeb() {}

std::string TSorvoQuery::NextSerialNo(bool& flag) {
    if (flag) {
        ++QopSNo;
        flag = false;
    }
    return IntToStr(QopSNo);
}
