// The exception classes are header-only; this unit keeps the header/source pair
// of the unit and anchors nothing else.
#include "core/Exceptions.h"
