// The step log is kept by the match driver (match/step_log.h); the program's
// flow names the file here, where --step-log is taken.
#pragma once

#include "match/step_log.h"
