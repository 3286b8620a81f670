#pragma once
// Detaching a delegate from every operation of a queue, e.g. when the delegate goes away.

#include "Foundation/NSOperation.h"

class QVOperationDelegate;

namespace QV {
// Clears the delegate of every QVOperation of the queue whose delegate is `delegate`.
void removeDelegate(NSOperationQueue &queue, const QVOperationDelegate *delegate);
} // namespace QV
