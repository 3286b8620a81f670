#include "Shell/Categories/NSError+EDErrorExtensions.h"

#include "Library/EDError.h"

namespace ED {
bool isErrorPresentedToUser(const NSErrorPtr &error) {
  const EDError *own = EDError::fromError(error.get());
  return own && own->isErrorPresentedToUser();
}
} // namespace ED
