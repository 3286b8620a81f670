#include "NSInputStreamBodyDevice.h"

#include "NSURLConnection.h"
#include "NSURLError.h"

#include <algorithm>

NSInputStreamBodyDevice::NSInputStreamBodyDevice(NSInputStreamPtr stream, long long length, NSURL url)
    : m_stream(std::move(stream)), m_length(std::max(length, 0LL)), m_url(std::move(url)) {}

bool NSInputStreamBodyDevice::open(OpenMode mode) {
  if (m_stream->streamStatus() == NSStreamStatusNotOpen) m_stream->open();
  return QIODevice::open(mode | QIODevice::Unbuffered);
}

void NSInputStreamBodyDevice::close() {
  m_stream->close();
  QIODevice::close();
}

qint64 NSInputStreamBodyDevice::readData(char *data, qint64 maxSize) {
  const qint64 wanted = std::min(maxSize, m_length - m_read);
  if (wanted <= 0) return 0;
  if (m_failure) return -1;
  const NSInteger got = m_stream->read(data, NSUInteger(wanted));
  if (got > 0) {
    m_read += got;
    return got;
  }
  if (got < 0) m_failure = m_stream->streamError();
  if (!m_failure)
    m_failure = platform::urlError(NSURLErrorRequestBodyStreamExhausted, m_url,
                                   got < 0 ? QStringLiteral("The request's body stream failed.")
                                           : QStringLiteral("The request's body stream ended before its length."));
  return -1;
}
