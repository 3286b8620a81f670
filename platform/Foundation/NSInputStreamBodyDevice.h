#pragma once
// An input stream as a request's body stream (NSMutableURLRequest::setHTTPBodyStream), of a known
// 64-bit length, the request's Content-Length: read on the loading thread as the body goes out,
// never held whole. A read of -1, or the stream's end before that length, fails the load with the
// stream's error (or NSURLErrorRequestBodyStreamExhausted when it has none).

#include "NSError.h"
#include "NSStream.h"
#include "NSURL.h"

#include <QIODevice>

// Not in NSURLError.h, which nearly every source includes.
inline constexpr NSInteger NSURLErrorRequestBodyStreamExhausted = -1021;

class NSInputStreamBodyDevice final : public QIODevice {
public:
  // `url`: what a failure names.
  NSInputStreamBodyDevice(NSInputStreamPtr stream, long long length, NSURL url = {});

  // Opens the stream too, when it is not open yet.
  bool open(OpenMode mode) override;
  void close() override;
  bool isSequential() const override { return false; }
  qint64 size() const override { return m_length; }
  // Why the body could not be read to its length, once it could not.
  NSErrorPtr failure() const { return m_failure; }
  const NSInputStreamPtr &stream() const { return m_stream; }

protected:
  qint64 readData(char *data, qint64 maxSize) override;
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  NSInputStreamPtr m_stream;
  qint64 m_length;
  qint64 m_read = 0;
  NSURL m_url;
  NSErrorPtr m_failure;
};
