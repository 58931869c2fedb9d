#pragma once
// The dataset works on the session settings object of foundation/.
#include <functional>
#include <string>

#include "foundation/uGeneralFunctions.h"

using TUpdateChanges = std::function<void(const std::string& SqlText)>;
