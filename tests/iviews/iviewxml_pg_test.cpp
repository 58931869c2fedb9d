// The XML result of the iview query engine on PostgreSQL.
#include "tests/iviews/IviewXmlServerCases.h"

QO_IVIEW_XML_CASES(IviewXmlPg, "pg", "postgre")
