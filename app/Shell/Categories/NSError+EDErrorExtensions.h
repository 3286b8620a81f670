#pragma once
// Whether the user has already been shown an error.

#include "Foundation/NSError.h"

namespace ED {
// Only an EDError whose flag is set says YES; every other error NO.
bool isErrorPresentedToUser(const NSErrorPtr &error);
} // namespace ED
