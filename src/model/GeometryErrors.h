#pragma once
// Errors raised by the buffer and geometry operations.
#include "model/Exception.h"

OSTREL_DECLARE_ERROR(NoBufferResultShapeList, Exception)
OSTREL_DECLARE_ERROR(RadiusError, Exception)
