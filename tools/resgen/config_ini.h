#pragma once

#include <string>

#include "stage.h"

namespace resgen {

// The shipped config.ini: every parameter set, the start-up keys, the
// default car's tuning, bindings, and the stage's surfaces and splat.
std::string MakeConfigIni(const StageInfo& stage);

// The one text form of numbers in INI files: "%f" without trailing zeros and point.
std::string ConfigNumber(float value);

} // namespace resgen
