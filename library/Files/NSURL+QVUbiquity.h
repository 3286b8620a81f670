#pragma once
// Files of the cloud document storage: coordinated reads and writes, and what the platform says
// about a file's cloud state (NO whenever a value cannot be read).

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Services/Cloud/NSFileCoordinator.h"

namespace QV {

// The accessor runs under a file coordinator (no presenter). Coordination blocks, so a read from
// the main thread is logged (and still done).
void coordinateReadingItemAtURL(const NSURL &url, unsigned options, NSErrorPtr *error,
                                const NSFileCoordinator::Accessor &accessor);
void coordinateWritingItemAtURL(const NSURL &url, unsigned options, NSErrorPtr *error,
                                const NSFileCoordinator::Accessor &accessor);

bool isUbiquitous(const NSURL &url);
bool hasUnresolvedConflicts(const NSURL &url);
bool isDownloaded(const NSURL &url);
bool isDownloading(const NSURL &url);
bool isUploaded(const NSURL &url);
bool isUploading(const NSURL &url);

} // namespace QV
