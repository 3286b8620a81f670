#pragma once
// A small download that blocks the calling (background) thread, bounded in time on the one clock.

#include "Foundation/NSDate.h"
#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QString>

namespace ED {

// The body of a 2xx answer; empty, logged once with `what`, on failure or time-out.
QByteArray blockingDownload(const NSURL &url, NSTimeInterval timeout, const QString &what);

} // namespace ED
