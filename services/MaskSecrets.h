#pragma once
// The one list of secret values that no trace, log, stored request or echoed request may hold: the values
// named password, dbpwd, appsessionkey, seed, redispwd and pwd, and the Cookie and Set-Cookie headers.
// MaskSecrets writes each such value as "***" wherever it stands in XML (attributes and elements), JSON
// (members), form or query text (name=value) and header lines ("Name: value" or "Name=value"); an
// Authorization header keeps its scheme word only.
#include <string>

std::string MaskSecrets(const std::string& text);
