/*
 * Compares delegates by address and clears the matching ones; the cast yields null for other kinds
 * of operation, which are skipped.
 */
#include "NSOperationQueue+QVOperationAdditions.h"

#include "QVOperation.h"

namespace QV {

void removeDelegate(NSOperationQueue &queue, const QVOperationDelegate *delegate) {
  for (const auto &operation : queue.operations()) {
    auto qvOperation = std::dynamic_pointer_cast<QVOperation>(operation);
    if (qvOperation && qvOperation->delegate().get() == delegate) qvOperation->setDelegate(nullptr);
  }
}

} // namespace QV
