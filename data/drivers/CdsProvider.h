#pragma once
// Driver results as client-dataset packets, so that a buffered dataset gets its rows from a driver query.
#include "data/drivers/DbDriver.h"
#include "platform/ClientDataSet.h"
#include "platform/DataPacket.h"

namespace db {

// One packet field per result column (type, size; decimals: Size the scale, Precision the digits) and
// each value in the packet's text form. Raises DbError for a date or time the packet cannot hold.
platform::TDataPacket ResultToDataPacket(const IDbResult& result);

// The driver parameters of client-dataset parameters, by name: numeric types travel as floating point,
// byte and blob types as bytes, every other type as text; a parameter without value as null.
Params ParamsFromCds(const platform::TParams& params);

// A provider that fetches and executes the client dataset's commands on `connection`, which must outlive
// it.
platform::TCdsProvider MakeCdsProvider(IDbConnection& connection);

}  // namespace db
