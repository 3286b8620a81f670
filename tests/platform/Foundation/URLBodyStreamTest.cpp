#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Foundation/NSInputStreamBodyDevice.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLConnectionUploadDelegate.h"
#include "Foundation/NSURLError.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

using namespace lumora::test;

namespace {

// The generated pattern as a stream of its own, read on whatever thread asks; it can fail (-1 with
// an error of its own) or end early (0) at a given offset.
class URLBodyStreamTest_PatternStream final : public NSInputStream {
public:
  URLBodyStreamTest_PatternStream(long long length, long long failAt, bool failWithError)
      : m_length(length), m_failAt(failAt), m_failWithError(failWithError) {}

  void open() override {
    m_status = NSStreamStatusOpen;
    ++opens;
  }
  void close() override { m_status = NSStreamStatusClosed; }
  NSStreamStatus streamStatus() const override { return m_status; }
  NSErrorPtr streamError() const override { return m_error; }
  bool hasBytesAvailable() const override { return m_status == NSStreamStatusOpen && m_offset < m_length; }
  NSInteger read(char *buffer, NSUInteger maxLength) override {
    readThread = NSThread::currentThread().get();
    largestRead = std::max<long long>(largestRead, (long long)maxLength);
    if (m_status != NSStreamStatusOpen) return -1;
    const long long end = m_failAt >= 0 ? m_failAt : m_length;
    if (m_offset >= end) {
      if (m_failAt < 0) return 0;
      if (!m_failWithError) return 0;
      m_error = NSError::errorWithDomain(QStringLiteral("PatternStream"), 7);
      m_status = NSStreamStatusError;
      return -1;
    }
    const long long n = std::min<long long>((long long)maxLength, end - m_offset);
    const QByteArray bytes = generatedBody(m_offset, n);
    std::memcpy(buffer, bytes.constData(), size_t(n));
    m_offset += n;
    bytesRead = m_offset;
    return NSInteger(n);
  }

  std::atomic<int> opens{0};
  std::atomic<long long> bytesRead{0};
  std::atomic<long long> largestRead{0};
  NSThread *readThread = nullptr;

private:
  long long m_length;
  long long m_failAt;
  bool m_failWithError;
  long long m_offset = 0;
  NSStreamStatus m_status = NSStreamStatusNotOpen;
  NSErrorPtr m_error;
};

struct URLBodyStreamTest_Delegate final : NSURLConnectionDelegate, NSURLConnectionUploadDelegate {
  std::shared_ptr<URLBodyStreamTest_PatternStream> stream;
  std::vector<std::array<long long, 3>> progress; // written, total written, expected
  long long readAtFirstProgress = -1;
  QByteArray data;
  NSErrorPtr error;
  int endings = 0;

  void didSendBodyData(const std::shared_ptr<NSURLConnection> &, long long written, long long total,
                       long long expected) override {
    if (progress.empty()) readAtFirstProgress = stream->bytesRead;
    progress.push_back({written, total, expected});
  }
  void didReceiveData(const NSURLConnectionPtr &, const QByteArray &d) override { data += d; }
  void connectionDidFinishLoading(const NSURLConnectionPtr &) override { ++endings; }
  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &e) override {
    error = e;
    ++endings;
  }
};

} // namespace

class URLBodyStreamTest : public LumoraTest {
protected:
  std::shared_ptr<URLBodyStreamTest_Delegate> post(long long length, long long failAt, bool failWithError) {
    auto delegate = std::make_shared<URLBodyStreamTest_Delegate>();
    delegate->stream = std::make_shared<URLBodyStreamTest_PatternStream>(length, failAt, failWithError);
    NSMutableURLRequest request(NSURL::URLWithString(server.urlString(QStringLiteral("/upload"))));
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setHTTPBodyStream(std::make_shared<NSInputStreamBodyDevice>(delegate->stream, length, request.URL()));
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    EXPECT_TRUE(runUntil([&] { return delegate->endings > 0; }, 0));
    waitForOtherThreads();
    return delegate;
  }
  LoopbackHTTPServer server;
};

// A body larger than the socket buffers goes out as the stream is read, on the loading thread,
// with the progress of every piece sent.
TEST_F(URLBodyStreamTest, AStreamIsSentAsItIsReadWithProgress) {
  server.onHandler("POST", "/upload", [](const HTTPRequestRecord &r) {
    const bool same = r.body == generatedBody(0, r.body.size());
    return HTTPScriptedResponse::text(200, QByteArray::number(r.body.size()) + (same ? " same" : " differs"));
  });
  constexpr long long kLength = 24LL << 20;
  auto delegate = post(kLength, -1, false);
  ASSERT_EQ(delegate->error, nullptr);
  EXPECT_EQ(delegate->endings, 1);
  EXPECT_EQ(delegate->data, QByteArray::number(kLength) + " same");
  EXPECT_EQ(delegate->stream->opens, 1);
  EXPECT_EQ(delegate->stream->readThread, NSThread::mainThread().get());
  EXPECT_LE(delegate->stream->largestRead, 1LL << 20);
  ASSERT_GT(delegate->progress.size(), 2u);
  EXPECT_LT(delegate->readAtFirstProgress, kLength);
  long long sum = 0, last = 0;
  for (const auto &[written, total, expected] : delegate->progress) {
    sum += written;
    EXPECT_GT(total, last);
    EXPECT_EQ(total, sum);
    EXPECT_EQ(expected, kLength);
    last = total;
  }
  EXPECT_EQ(last, kLength);
}

// A stream that fails or ends before its length ends the load once, with the stream's own error
// where it has one; the server never gets a whole request.
TEST_F(URLBodyStreamTest, AStreamThatCannotFillItsLengthFailsTheLoad) {
  server.on("POST", "/upload", HTTPScriptedResponse::text(200, "stored"));
  struct Case {
    const char *name;
    long long failAt;
    bool withError;
    QString domain;
    NSInteger code;
  } cases[] = {
      {"read of -1", 1 << 20, true, QStringLiteral("PatternStream"), 7},
      {"early end", 1 << 20, false, NSURLErrorDomain, NSURLErrorRequestBodyStreamExhausted},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    auto delegate = post(4 << 20, c.failAt, c.withError);
    ASSERT_NE(delegate->error, nullptr);
    EXPECT_EQ(delegate->endings, 1);
    EXPECT_EQ(delegate->error->domain(), c.domain);
    EXPECT_EQ(delegate->error->code(), c.code);
    EXPECT_EQ(server.requestCount(), 0);
  }
}
