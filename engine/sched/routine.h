#pragma once
// Routines are declared with the component that starts them; the scheduler runs them.
#include "engine/core/routine.h"
