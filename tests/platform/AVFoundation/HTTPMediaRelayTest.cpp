// The loopback relay between the decoder's HTTP source and the platform's URL loading, driven by
// a plain socket client as the decoder would, against the fixture's media host over TLS.

#include "FixtureServer.h"
#include "LumoraTest.h"
#include "LoopbackHTTPServer.h"
#include "MediaFixtureRoutes.h"

#include "AVFoundation/HTTPMediaRelay.h"
#include "Foundation/NSHTTPCookie.h"
#include "Foundation/NSHTTPCookieStorage.h"
#include "Foundation/NSURLError.h"

#include <QTcpSocket>

using namespace lumora::test;

namespace {

struct RelayAnswer {
  int status = 0;
  QByteArray head;
  QByteArray body;
  QByteArray header(const QByteArray &name) const {
    for (const QByteArray &line : head.split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) return line.mid(colon + 1).trimmed();
    }
    return {};
  }
};

class HTTPMediaRelayTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    std::tie(server, media) = startMediaFixtureServer();
  }
  void TearDown() override {
    server->releaseHeldBodies();
    if (relay) relay->close();
    relay.reset();
    LumoraTest::TearDown();
    server.reset();
  }

  // A relay for /media/<name>, listening once this returns.
  void openRelay(const QString &name) {
    HTTPMediaRelay::Events events;
    events.listening = [this](const QUrl &url) { local = url; };
    events.failed = [this](const NSErrorPtr &error) { failures.push_back(error); };
    events.starved = [this](bool starved) { starvedEvents.push_back(starved); };
    relay = HTTPMediaRelay::open(NSURL::URLWithString(mediaFixtureURL(name)), std::move(events));
    ASSERT_TRUE(runUntil([&] { return local.isValid(); }, 0));
  }
  MediaFixtureFile generated(long long length, long long holdAt = -1) {
    MediaFixtureFile file;
    file.generatedLength = length;
    file.holdAt = holdAt;
    return file;
  }
  std::vector<FixtureRequest> mediaRequests() const { return server->requestsTo(QLatin1String(FixtureHost::kMedia)); }

  // Sends a request head to the relay and reads until it closes the connection.
  RelayAnswer ask(const QByteArray &requestLine, const QByteArray &fields = {}) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(local.port()));
    socket.write(requestLine + "\r\nHost: 127.0.0.1\r\n" + fields + "\r\n");
    QByteArray received;
    const bool closed = runUntil(
        [&] {
          received += socket.readAll();
          return socket.state() == QAbstractSocket::UnconnectedState;
        },
        0);
    received += socket.readAll();
    EXPECT_TRUE(closed);
    return parse(received);
  }
  RelayAnswer get(const QByteArray &range = {}) {
    return ask("GET " + local.path().toLatin1() + " HTTP/1.1", range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n");
  }
  static RelayAnswer parse(const QByteArray &received) {
    RelayAnswer answer;
    const qsizetype blank = received.indexOf("\r\n\r\n");
    if (blank < 0) return answer;
    answer.head = received.left(blank);
    answer.status = answer.head.split(' ').value(1).toInt();
    answer.body = received.mid(blank + 4);
    return answer;
  }
  bool refusesConnections() {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(local.port()));
    runUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState || socket.state() == QAbstractSocket::ConnectedState; }, 0);
    return socket.error() == QAbstractSocket::ConnectionRefusedError;
  }

  std::unique_ptr<FixtureServer> server;
  std::shared_ptr<MediaFixture> media;
  std::shared_ptr<HTTPMediaRelay> relay;
  QUrl local;
  std::vector<NSErrorPtr> failures;
  std::vector<bool> starvedEvents;
};

// Only the one address with its token is answered, and only GET; nothing else reaches the host.
TEST_F(HTTPMediaRelayTest, OnlyItsOwnAddressIsAnsweredAndNothingElseIsFetched) {
  media->setFile(QStringLiteral("a.mp4"), generated(1000));
  openRelay(QStringLiteral("a.mp4"));
  EXPECT_EQ(local.host(), QStringLiteral("127.0.0.1"));
  const QByteArray path = local.path().toLatin1();
  EXPECT_GE(path.size(), 33) << "an unguessable token";
  QByteArray otherToken = path;
  otherToken.back() = path.back() == '0' ? '1' : '0';

  struct Case {
    QByteArray requestLine;
    QByteArray fields;
    int status;
  };
  const std::vector<Case> refused = {
      {"GET / HTTP/1.1", {}, 404},
      {"GET " + otherToken + " HTTP/1.1", {}, 404},
      {"GET " + path + "/../x HTTP/1.1", {}, 404},
      {"GET " + path + "?x=1 HTTP/1.1", {}, 404},
      {"GET https://cdn1.lumora-cdn.test/media/a.mp4 HTTP/1.1", {}, 404},
      {"POST " + path + " HTTP/1.1", "Content-Length: 0\r\n", 405},
      {"GET " + path, {}, 400},
      {"GET " + path + " HTTP/1.1", "Range: bytes=-100\r\n", 416},
      {"GET " + path + " HTTP/1.1", "Range: bytes=5-2\r\n", 416},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.requestLine.toStdString() + " " + c.fields.toStdString());
    EXPECT_EQ(ask(c.requestLine, c.fields).status, c.status);
  }
  EXPECT_TRUE(mediaRequests().empty());

  const RelayAnswer whole = get();
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.header("Content-Length"), QByteArray("1000"));
  EXPECT_EQ(whole.header("Content-Type"), QByteArray("video/mp4"));
  EXPECT_EQ(whole.body, generatedBody(0, 1000));
  EXPECT_EQ(mediaRequests().size(), 1u);
  EXPECT_TRUE(failures.empty());
}

// A range is asked upstream with the first answer's validator and passed on as 206; the requests
// go encrypted, without the device's cookies for the host. A range past the end is answered
// without asking.
TEST_F(HTTPMediaRelayTest, RangesGoUpstreamWithIfRangeAndComeBackAsAsked) {
  NSHTTPCookieStorage::sharedHTTPCookieStorage().setCookie(NSHTTPCookie::cookieWithProperties(
      {{NSHTTPCookieName, "session"}, {NSHTTPCookieValue, "s3cret"}, {NSHTTPCookieDomain, FixtureHost::kMedia},
       {NSHTTPCookiePath, "/"}}));
  media->setFile(QStringLiteral("r.mp4"), generated(100000));
  openRelay(QStringLiteral("r.mp4"));
  ASSERT_EQ(get().status, 200);

  struct Case {
    QByteArray range;
    long long from, to;
  };
  for (const Case &c : {Case{"bytes=1000-1999", 1000, 1999}, Case{"bytes=99000-", 99000, 99999},
                        Case{"bytes=0-9", 0, 9}, Case{"bytes=50000-200000", 50000, 99999}}) {
    SCOPED_TRACE(c.range.toStdString());
    const RelayAnswer answer = get(c.range);
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.header("Content-Range"),
              "bytes " + QByteArray::number(c.from) + '-' + QByteArray::number(c.to) + "/100000");
    EXPECT_EQ(answer.body, generatedBody(c.from, c.to - c.from + 1));
    const FixtureRequest sent = mediaRequests().back();
    EXPECT_EQ(sent.header("Range"), c.range);
    EXPECT_EQ(sent.header("If-Range"), QByteArray("\"v1\""));
  }
  const size_t asked = mediaRequests().size();
  const RelayAnswer past = get("bytes=100000-");
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(past.header("Content-Range"), QByteArray("bytes */100000"));
  EXPECT_EQ(mediaRequests().size(), asked);

  for (const auto &r : mediaRequests()) {
    EXPECT_TRUE(r.tls);
    for (const QByteArray field : {"Cookie", "Authorization", "X-Store-DSID", "X-Store-Token"})
      EXPECT_TRUE(r.header(field).isEmpty()) << field.toStdString();
  }
  EXPECT_TRUE(failures.empty());
}

// The upload address's redirect is followed for the first answer and for each range.
TEST_F(HTTPMediaRelayTest, TheUploadAddressIsFollowedToTheMediaForEachRequest) {
  media->setFile(QStringLiteral("u.mp4"), generated(3000));
  media->setUpload(QStringLiteral("t0k"), mediaFixtureURL(QStringLiteral("u.mp4")));
  HTTPMediaRelay::Events events;
  events.listening = [this](const QUrl &url) { local = url; };
  events.failed = [this](const NSErrorPtr &error) { failures.push_back(error); };
  relay = HTTPMediaRelay::open(NSURL::URLWithString(uploadFixtureURL(QStringLiteral("t0k"))), std::move(events));
  ASSERT_TRUE(runUntil([&] { return local.isValid(); }, 0));

  EXPECT_EQ(get().body, generatedBody(0, 3000));
  const RelayAnswer part = get("bytes=2000-");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, generatedBody(2000, 1000));
  const auto uploads = server->requestsTo(QLatin1String(FixtureHost::kTeacherPod));
  const auto fetched = mediaRequests();
  ASSERT_EQ(uploads.size(), 2u);
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_EQ(fetched[1].header("Range"), QByteArray("bytes=2000-"));
  EXPECT_EQ(fetched[1].header("If-Range"), QByteArray("\"v1\""));
  EXPECT_TRUE(failures.empty());
}

// An answer that is not the file the first one described fails the relay once: the decoder hears
// a status, the relay stops listening and asks nothing more.
TEST_F(HTTPMediaRelayTest, AnAnswerThatIsNotTheFileFailsTheRelayAndItStops) {
  struct Case {
    const char *name;
    std::function<void(MediaFixture &)> change; // after the first answer
    int status;
    QString description;
  };
  const std::vector<Case> cases = {
      {"missing", [](MediaFixture &m) { m.removeFile(QStringLiteral("f.mp4")); }, 404,
       QStringLiteral("The media server answered 404")},
      {"changed",
       [](MediaFixture &m) {
         MediaFixtureFile other;
         other.generatedLength = 5000;
         other.etag = "\"v2\"";
         m.setFile(QStringLiteral("f.mp4"), other);
       },
       502, QStringLiteral("The media changed on the server while it played")},
      {"shorter",
       [](MediaFixture &m) {
         MediaFixtureFile other;
         other.generatedLength = 4000;
         m.setFile(QStringLiteral("f.mp4"), other);
       },
       502, QStringLiteral("The media changed on the server while it played")},
      {"error page", [](MediaFixture &m) {
         MediaFixtureFile broken;
         broken.content = "x";
         broken.failures = 1000;
         m.setFile(QStringLiteral("f.mp4"), broken);
       },
       500, QStringLiteral("The media server answered 500")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    failures.clear();
    local = QUrl();
    media->setFile(QStringLiteral("f.mp4"), generated(5000));
    openRelay(QStringLiteral("f.mp4"));
    ASSERT_EQ(get("bytes=0-99").status, 206);
    c.change(*media);
    EXPECT_EQ(get("bytes=2000-").status, c.status);
    ASSERT_TRUE(runUntil([&] { return !failures.empty(); }, 0));
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0]->domain(), NSURLErrorDomain);
    EXPECT_EQ(failures[0]->code(), NSURLErrorBadServerResponse);
    EXPECT_EQ(failures[0]->localizedDescription(), c.description);
    EXPECT_EQ(relay->error(), failures[0]);
    const size_t asked = mediaRequests().size();
    EXPECT_TRUE(refusesConnections());
    EXPECT_EQ(mediaRequests().size(), asked);
    relay->close();
    processEvents();
    EXPECT_EQ(failures.size(), 1u);
  }
}

// A decoder that stops reading makes the relay drop its load upstream past its bound; once the
// decoder reads again, the load goes on from there with a range, and every byte comes as stored.
TEST_F(HTTPMediaRelayTest, ADecoderThatFallsBehindIsFedOnFromWhereTheLoadStopped) {
  constexpr long long kLength = 24LL << 20;
  // The held part keeps the first answer open unless the relay drops it.
  media->setFile(QStringLiteral("big.mp4"), generated(kLength, 20LL << 20));
  openRelay(QStringLiteral("big.mp4"));
  QTcpSocket socket;
  socket.setReadBufferSize(64 << 10);
  socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(local.port()));
  socket.write("GET " + local.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // Bytes have come (so the first answer had begun), and the answer has gone from the server.
  ASSERT_TRUE(runUntil([&] { return socket.bytesAvailable() >= (64 << 10) && server->pendingCount() == 0; }, 0))
      << "the first load was not dropped";
  EXPECT_EQ(mediaRequests().size(), 1u);

  socket.setReadBufferSize(0);
  QByteArray received;
  ASSERT_TRUE(runUntil(
      [&] {
        server->releaseHeldBodies();
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      0));
  received += socket.readAll();
  const RelayAnswer answer = parse(received);
  EXPECT_EQ(answer.status, 200);
  ASSERT_EQ(answer.body.size(), kLength);
  EXPECT_TRUE(answer.body == generatedBody(0, kLength));
  const auto requests = mediaRequests();
  ASSERT_GE(requests.size(), 2u);
  const long long resumedAt = requests[1].header("Range").mid(6).split('-').value(0).toLongLong();
  EXPECT_GT(resumedAt, 0);
  EXPECT_LT(resumedAt, 20LL << 20);
  EXPECT_EQ(requests[1].header("If-Range"), QByteArray("\"v1\""));
  EXPECT_TRUE(failures.empty());
}

// Bytes owed that do not come are told as starving; their coming as fed again.
TEST_F(HTTPMediaRelayTest, AHeldBodyIsToldAsStarvingAndItsReleaseAsFedAgain) {
  constexpr long long kLength = 1 << 20;
  media->setFile(QStringLiteral("held.mp4"), generated(kLength, kLength / 4));
  openRelay(QStringLiteral("held.mp4"));
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(local.port()));
  socket.write("GET " + local.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // A slow first byte may be told as well: what counts is starving once the held part is here.
  QByteArray received;
  ASSERT_TRUE(runUntil(
      [&] {
        received += socket.readAll();
        return received.size() >= kLength / 4 && starvedEvents.size() % 2 == 1;
      },
      0));
  EXPECT_LT(received.size(), kLength / 4 + 1000);

  server->releaseHeldBodies();
  ASSERT_TRUE(runUntil(
      [&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      0));
  received += socket.readAll();
  ASSERT_FALSE(starvedEvents.empty());
  for (size_t i = 0; i < starvedEvents.size(); ++i)
    EXPECT_EQ(starvedEvents[i], i % 2 == 0) << "starving and fed again take turns";
  EXPECT_FALSE(starvedEvents.back());
  EXPECT_LE(starvedEvents.size(), 4u);
  EXPECT_EQ(parse(received).body, generatedBody(0, kLength));
}

} // namespace

// Local connections that ask for nothing are bounded: a few at once, more refused, and each closed
// once it has been quiet for the time-out (on the one clock). The relay still answers afterwards.
TEST_F(HTTPMediaRelayTest, QuietLocalConnectionsAreBoundedInNumberAndTime) {
  media->setFile(QStringLiteral("a.mp4"), generated(1000));
  openRelay(QStringLiteral("a.mp4"));
  std::vector<std::unique_ptr<QTcpSocket>> quiet;
  for (std::size_t i = 0; i < HTTPMediaRelay::kMaxConnections + 2; ++i) {
    quiet.push_back(std::make_unique<QTcpSocket>());
    quiet.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(local.port()));
  }
  const auto inState = [&](QAbstractSocket::SocketState state) {
    return long(std::count_if(quiet.begin(), quiet.end(), [state](const auto &s) { return s->state() == state; }));
  };
  const auto open = [&] { return inState(QAbstractSocket::ConnectedState); };
  // The ones past the bound are closed by the relay at once.
  ASSERT_TRUE(runUntil([&] { return inState(QAbstractSocket::UnconnectedState) == 2; }, 0));
  advance(HTTPMediaRelay::kIdleTimeout - 1);
  processEvents();
  EXPECT_EQ(open(), long(HTTPMediaRelay::kMaxConnections));
  ASSERT_TRUE(runUntil([&] { return open() == 0; }, 1.0, 10));
  EXPECT_TRUE(mediaRequests().empty());
  EXPECT_EQ(get().status, 200);
  EXPECT_TRUE(failures.empty());
}
