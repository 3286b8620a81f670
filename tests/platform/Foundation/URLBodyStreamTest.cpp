#include "FixtureServer.h"
#include "HTTPBodySink.h"
#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"

#include "Foundation/NSHTTPCookieStorage.h"
#include "Foundation/NSInputStreamBodyDevice.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLConnectionUploadDelegate.h"
#include "Foundation/NSURLError.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>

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

namespace {

QByteArray URLBodyStreamTest_digest(long long length) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (long long at = 0; at < length; at += 1 << 20)
    hash.addData(generatedBody(at, std::min<long long>(1 << 20, length - at)));
  return hash.result().toHex();
}

} // namespace

// Streamed bodies to an https host through the application's proxy, over the fixture server's
// tunnel and TLS, the way uploads go.
class URLBodyStreamTunnelTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSHTTPCookieStorage::sharedHTTPCookieStorage().removeAllCookies();
    fixture.useForURLLoading();
    streamFixtureBodies(fixture, kHost, "POST", "/put",
                        [](const FixtureRequest &) { return std::make_shared<DigestBodySink>(); });
    fixture.route(kHost, "POST", "/put", [](const FixtureRequest &r, FixtureScenario &) {
      return HTTPScriptedResponse::text(200, r.body).withHeader("Set-Cookie", "upload=seen; Path=/");
    });
  }
  std::shared_ptr<URLBodyStreamTest_Delegate> post(long long length, long long failAt = -1,
                                                   bool failWithError = false) {
    auto delegate = std::make_shared<URLBodyStreamTest_Delegate>();
    delegate->stream = std::make_shared<URLBodyStreamTest_PatternStream>(length, failAt, failWithError);
    NSMutableURLRequest request(NSURL::URLWithString(QStringLiteral("https://") + kHost + QStringLiteral("/put?n=1")));
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setValueForHTTPHeaderField(QStringLiteral("application/octet-stream"), QStringLiteral("Content-Type"));
    request.setHTTPBodyStream(std::make_shared<NSInputStreamBodyDevice>(delegate->stream, length, request.URL()));
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    EXPECT_TRUE(runUntil([&] { return delegate->endings > 0; }, 0));
    waitForOtherThreads();
    return delegate;
  }
  const QString kHost = QLatin1String(FixtureHost::kFiles);
  FixtureServer fixture;
};

// A body many times the read-ahead arrives whole and byte-exact, read on the loading thread with
// the progress of every piece; the answer's cookie is stored and goes with the next upload.
TEST_F(URLBodyStreamTunnelTest, ABodyGoesWholeThroughTheTunnelAndCookiesBothWays) {
  constexpr long long kLength = 24LL << 20;
  auto delegate = post(kLength);
  ASSERT_EQ(delegate->error, nullptr);
  EXPECT_EQ(delegate->endings, 1);
  const QVariantMap received = QJsonDocument::fromJson(delegate->data).toVariant().toMap();
  EXPECT_EQ(received.value("size").toLongLong(), kLength);
  EXPECT_EQ(received.value("sha256").toByteArray(), URLBodyStreamTest_digest(kLength));
  EXPECT_EQ(delegate->stream->opens, 1);
  EXPECT_EQ(delegate->stream->readThread, NSThread::mainThread().get());
  ASSERT_GT(delegate->progress.size(), 2u);
  long long sum = 0;
  for (const auto &[written, total, expected] : delegate->progress) {
    sum += written;
    EXPECT_EQ(total, sum);
    EXPECT_EQ(expected, kLength);
  }
  EXPECT_EQ(sum, kLength);
  auto requests = fixture.requestsTo(kHost);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].tls);
  EXPECT_EQ(requests[0].query, QStringLiteral("n=1"));
  EXPECT_EQ(requests[0].header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(requests[0].header("Content-Length"), QByteArray::number(kLength));

  auto second = post(1024);
  ASSERT_EQ(second->error, nullptr);
  requests = fixture.requestsTo(kHost);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].cookie("upload"), "seen");
}

// A stream that fails, a connection the server drops after the body and an error status: the load
// ends once, with the stream's error, a lost connection or the answer; a body goes at most once.
TEST_F(URLBodyStreamTunnelTest, FailuresEndTheLoadOnceAndNoBodyGoesTwice) {
  constexpr long long kLength = 4LL << 20;
  struct Case {
    const char *name;
    long long failAt;
    bool withError;
    std::optional<FixtureFault> fault;
    QString domain; // empty: no error
    NSInteger code;
    int requests; // what the server took whole
  } cases[] = {
      {"read of -1", 1 << 20, true, std::nullopt, QStringLiteral("PatternStream"), 7, 0},
      {"early end", 1 << 20, false, std::nullopt, NSURLErrorDomain, NSURLErrorRequestBodyStreamExhausted, 0},
      {"dropped", -1, false, FixtureFault::drop(), NSURLErrorDomain, NSURLErrorNetworkConnectionLost, 1},
      {"500", -1, false, FixtureFault::withStatus(500, "busy"), QString(), 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fixture.clearRequests();
    fixture.clearFaults();
    if (c.fault) fixture.setFault(kHost, "POST", "/put", *c.fault);
    auto delegate = post(kLength, c.failAt, c.withError);
    EXPECT_EQ(delegate->endings, 1);
    EXPECT_EQ(delegate->stream->opens, 1);
    if (c.domain.isEmpty()) {
      EXPECT_EQ(delegate->error, nullptr);
      EXPECT_EQ(delegate->data, "busy");
    } else {
      ASSERT_NE(delegate->error, nullptr);
      EXPECT_EQ(delegate->error->domain(), c.domain);
      EXPECT_EQ(delegate->error->code(), c.code);
    }
    // Once the load has ended nothing more goes out.
    waitForOtherThreads();
    EXPECT_EQ(fixture.requestCount(), c.requests);
    if (c.failAt < 0) {
      EXPECT_EQ(delegate->stream->bytesRead, kLength);
    }
  }
}

// Answers several times the read-ahead, by their length or up to the close, come whole through
// the tunnel however the delegate takes them.
TEST_F(URLBodyStreamTunnelTest, AnswersComeWholeByTheirLengthOrUpToTheClose) {
  constexpr long long kAnswer = 3LL << 20;
  for (const bool closeDelimited : {false, true}) {
    SCOPED_TRACE(closeDelimited ? "up to the close" : "by length");
    HTTPScriptedResponse answer;
    answer.generatedLength = kAnswer;
    answer.closeDelimited = closeDelimited;
    fixture.route(kHost, "POST", "/answer", answer);
    auto delegate = std::make_shared<URLBodyStreamTest_Delegate>();
    delegate->stream = std::make_shared<URLBodyStreamTest_PatternStream>(1024, -1, false);
    NSMutableURLRequest request(NSURL::URLWithString(QStringLiteral("https://") + kHost + QStringLiteral("/answer")));
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setHTTPBodyStream(std::make_shared<NSInputStreamBodyDevice>(delegate->stream, 1024, request.URL()));
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->endings > 0; }, 0));
    ASSERT_EQ(delegate->error, nullptr);
    EXPECT_EQ(delegate->endings, 1);
    ASSERT_EQ(delegate->data.size(), kAnswer);
    EXPECT_TRUE(delegate->data == generatedBody(0, kAnswer));
  }
}
