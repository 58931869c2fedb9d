// The XML result of the iview query engine on MariaDB.
#include "tests/iviews/IviewXmlServerCases.h"

QO_IVIEW_XML_CASES(IviewXmlMariaDb, "mariadb", "mariadb")
