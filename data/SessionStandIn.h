#pragma once
// A minimal session object with the fields and helpers the dataset reads, until the session context
// object of foundation/ is available; it then replaces this header. Kept in its own namespace so that it
// can never clash with the real class at link time.
#include <cstdint>
#include <string>

#include "foundation/uDoDebug.h"
#include "platform/DateTime.h"
#include "platform/FieldType.h"
#include "platform/FormatSettings.h"

namespace xds_standin {

using TUpdateChanges = std::function<void(const std::string& SqlText)>;

class TGeneralFunctions {
public:
    TGeneralFunctions();

    TDoDebug DoDebug;

    // Connection and dialect.
    std::string AppName, SessionId, URL;
    std::string dbdateformat;
    std::string DbDateString;
    std::string datemode = "8909mode";
    std::string MsSql_Unicode_Char;
    bool lowercase_tablenames = false;
    bool RemoteLogin = false;
    bool IsService = false;
    bool ReConnectDB = true;
    bool ServiceReconnected = false;
    bool RaiseErrOnDBReconnect = false;
    bool SysCrossDate = false;
    double AppVarsLoadDateTime = 0;
    int32_t dbtimetaken = 0;
    int32_t sqltimetaken = 0;
    std::string sql_query;
    std::string Qop_logstr;

    // Locale.
    std::string LocDecimalSeparator = ".";
    platform::TFormatSettings ShortDateFormat;
    std::string DummyDate;

    // The date-time as text in the database kind's own format.
    std::string ConvertToDBDateTime(const std::string& dbtype, platform::TDateTime Dt) const;
    // The type group of a column type ("Character", "Numeric", "Date", "Text", "Image", "Unknown", "").
    std::string GetDataType(platform::TFieldType fldDataType) const;
};

}  // namespace xds_standin

using TGeneralFunctions = xds_standin::TGeneralFunctions;
using TUpdateChanges = xds_standin::TUpdateChanges;
