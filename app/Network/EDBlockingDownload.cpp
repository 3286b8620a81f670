#include "Network/EDBlockingDownload.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLResponse.h"

namespace ED {

QByteArray blockingDownload(const NSURL &url, NSTimeInterval timeout, const QString &what) {
  NSURLResponsePtr response;
  NSErrorPtr error;
  QByteArray bytes = NSURLConnection::sendSynchronousRequest(
      NSURLRequest(url, NSURLRequestUseProtocolCachePolicy, timeout), &response, &error);
  const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
  if (error || (http && (http->statusCode() < 200 || http->statusCode() >= 300))) {
    NSLog(QStringLiteral("%1 download failed: %2")
              .arg(what, error ? error->localizedDescription() : QString::number(http->statusCode())));
    return QByteArray();
  }
  return bytes;
}

} // namespace ED
