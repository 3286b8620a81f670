#pragma once

#include "dispatch.h"

namespace platform {
// Runs `block` at once on the main thread; from any other thread queues it on the main queue.
// (For the waiting form, dispatch_sync onto the main queue already runs at once on the main thread.)
void runOnMain(dispatch_block_t block);
} // namespace platform
