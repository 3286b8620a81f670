#include "FixtureServer.h"
#include "LumoraTest.h"
#include "TeacherFixtureRoutes.h"
#include "UploadFixtureRoutes.h"

#include "Teacher/EDAssetUploadStream.h"
#include "Teacher/LMRUploadMaterialRequest.h"

#include "AssetsLibrary/ALAssetsLibrary.h"
#include "Foundation/NSInputStreamBodyDevice.h"
#include "Foundation/NSURLConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <cstring>

using namespace lumora::test;

namespace {

// File bytes from memory; a failure (-1) or an early end (0) at a given offset.
class EDUploadStreamTest_Bytes final : public EDUploadStream {
public:
  EDUploadStreamTest_Bytes(const QString &name, const QByteArray &bytes, long long stopAt = -1, bool fails = false)
      : EDUploadStream(name, QStringLiteral("application/octet-stream"), std::uint64_t(bytes.size())), m_bytes(bytes),
        m_stopAt(stopAt), m_fails(fails) {}

protected:
  NSInteger readBody(char *buffer, NSUInteger maxLength, NSErrorPtr *error) override {
    const long long offset = (long long)currentPartOffset();
    if (m_stopAt >= 0 && offset >= m_stopAt) {
      if (m_fails && error) *error = NSError::errorWithDomain(QStringLiteral("Bytes"), 5);
      return m_fails ? -1 : 0;
    }
    const long long end = m_stopAt >= 0 ? m_stopAt : m_bytes.size();
    const long long n = std::min<long long>((long long)maxLength, end - offset);
    std::memcpy(buffer, m_bytes.constData() + offset, size_t(n));
    return NSInteger(n);
  }

private:
  QByteArray m_bytes;
  long long m_stopAt;
  bool m_fails;
};

struct EDUploadStreamTest_Events final : NSStreamDelegate {
  std::vector<NSStreamEvent> events;
  void handleEvent(NSStream &, NSStreamEvent event) override { events.push_back(event); }
};

// Reads a stream to its end in pieces of `capacity`: every piece, as read.
std::vector<QByteArray> EDUploadStreamTest_readPieces(NSInputStream &stream, NSUInteger capacity) {
  std::vector<QByteArray> pieces;
  QByteArray buffer(qsizetype(capacity), '\0');
  for (;;) {
    const NSInteger n = stream.read(buffer.data(), capacity);
    if (n <= 0) break;
    pieces.push_back(buffer.left(qsizetype(n)));
  }
  return pieces;
}

QByteArray EDUploadStreamTest_sha256Hex(const QByteArray &bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Python's own multipart reader, as an independent check of the bytes: for the message made of
// `contentType` and `body`, each part's field name, file name and body digest.
QJsonArray EDUploadStreamTest_parseWithPython(const QByteArray &contentType, const QByteArray &body) {
  static const char kScript[] = R"(
import sys, json, hashlib, email, email.policy
# Header values as they came (UTF-8 names stay readable), parsed by the module's own rules.
class Raw(email.policy.Compat32):
    def header_fetch_parse(self, name, value):
        return value
def text(value):
    return None if value is None else value.encode('utf-8', 'surrogateescape').decode('utf-8')
message = email.message_from_bytes(sys.stdin.buffer.read(), policy=Raw())
parts = []
for part in message.get_payload():
    parts.append({'name': text(part.get_param('name', header='content-disposition')),
                  'filename': text(part.get_filename()),
                  'type': part.get_content_type(),
                  'headers': len(part.keys()),
                  'sha256': hashlib.sha256(part.get_payload(decode=True) or b'').hexdigest()})
print(json.dumps({'multipart': message.is_multipart(), 'parts': parts}))
)";
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript)});
  EXPECT_TRUE(python.waitForStarted());
  python.write("Content-Type: " + contentType + "\r\nMIME-Version: 1.0\r\n\r\n" + body);
  python.closeWriteChannel();
  EXPECT_TRUE(python.waitForFinished(60000));
  const QByteArray out = python.readAllStandardOutput();
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
  const QJsonObject answer = QJsonDocument::fromJson(out).object();
  EXPECT_TRUE(answer.value(QStringLiteral("multipart")).toBool()) << out.constData();
  return answer.value(QStringLiteral("parts")).toArray();
}

struct EDUploadStreamTest_Load final : NSURLConnectionDelegate {
  NSURLResponsePtr response;
  QByteArray data;
  NSErrorPtr error;
  int endings = 0;
  void didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &r) override { response = r; }
  void didReceiveData(const NSURLConnectionPtr &, const QByteArray &d) override { data += d; }
  void connectionDidFinishLoading(const NSURLConnectionPtr &) override { ++endings; }
  void didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &e) override {
    error = e;
    ++endings;
  }
  int status() const {
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    return http ? int(http->statusCode()) : 0;
  }
};

long long EDUploadStreamTest_residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

} // namespace

class EDUploadStreamTest : public LumoraTest {};

// The head in pieces of the capacity, never mixed with file bytes; the file bytes; the tail; then
// the end once: status 5, one end event, 0 from every further read, and bytes still "available".
TEST_F(EDUploadStreamTest, PartsComeOneAtATimeAndTheEndOnce) {
  auto stream = std::make_shared<EDUploadStreamTest_Bytes>(QStringLiteral("a.txt"), QByteArray("0123456789"));
  auto events = std::make_shared<EDUploadStreamTest_Events>();
  stream->setDelegate(events);
  const QByteArray b = stream->boundary().toUtf8();
  const QByteArray head = "--" + b +
                          "\r\nContent-Disposition: form-data; name=\"uploadMaterialInputName\"; filename=\"a.txt\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n";
  const QByteArray tail = "\r\n--" + b + "--\r\n";
  EXPECT_EQ(stream->contentLength(), std::uint64_t(10 + head.size() + tail.size()));
  EXPECT_EQ(stream->contentLengthValueForHeader(), QString::number(10 + head.size() + tail.size()));
  EXPECT_EQ(stream->contentTypeValueForHeader(), "multipart/form-data; boundary=" + stream->boundary());
  EXPECT_FALSE(stream->hasBytesAvailable());

  stream->open();
  EXPECT_EQ(stream->streamStatus(), NSStreamStatusOpen);
  const auto pieces = EDUploadStreamTest_readPieces(*stream, 4);
  QByteArray whole;
  qsizetype at = 0;
  for (const QByteArray &piece : pieces) {
    // Each piece lies in one part only.
    const bool inHead = at + piece.size() <= head.size();
    const bool inBody = at >= head.size() && at + piece.size() <= head.size() + 10;
    const bool inTail = at >= head.size() + 10;
    EXPECT_TRUE(inHead || inBody || inTail) << "piece at " << at;
    EXPECT_LE(piece.size(), 4);
    whole += piece;
    at += piece.size();
  }
  EXPECT_EQ(whole, head + "0123456789" + tail);
  EXPECT_EQ(stream->streamStatus(), NSStreamStatusAtEnd);
  char c;
  EXPECT_EQ(stream->read(&c, 1), 0);
  EXPECT_TRUE(stream->hasBytesAvailable());
  EXPECT_EQ(events->events, (std::vector<NSStreamEvent>{NSStreamEventOpenCompleted, NSStreamEventEndEncountered}));
  stream->close();
  EXPECT_EQ(stream->streamStatus(), NSStreamStatusClosed);

  // An empty file still has its head and tail, and no read of 0 before the end.
  auto empty = std::make_shared<EDUploadStreamTest_Bytes>(QStringLiteral("e"), QByteArray());
  empty->open();
  QByteArray all;
  for (const QByteArray &piece : EDUploadStreamTest_readPieces(*empty, 1 << 16))
    all += piece;
  EXPECT_EQ(all.size(), qsizetype(empty->contentLength()));
  EXPECT_EQ(empty->streamStatus(), NSStreamStatusAtEnd);
}

// File bytes that fail (-1) or stop short (0) give one error event and -1, with the error kept for
// the loading; the stream stays where it was.
TEST_F(EDUploadStreamTest, ABodyThatFailsOrStopsShortIsAnError) {
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "fails" : "stops short");
    auto stream = std::make_shared<EDUploadStreamTest_Bytes>(QStringLiteral("f"), QByteArray(100, 'x'), 40, fails);
    auto events = std::make_shared<EDUploadStreamTest_Events>();
    stream->setDelegate(events);
    stream->open();
    const auto pieces = EDUploadStreamTest_readPieces(*stream, 1 << 10);
    ASSERT_EQ(pieces.size(), 2u); // the head, then the 40 bytes
    EXPECT_EQ(pieces[1], QByteArray(40, 'x'));
    char buffer[16];
    EXPECT_EQ(stream->read(buffer, sizeof buffer), -1);
    EXPECT_EQ(events->events.back(), NSStreamEventErrorOccurred);
    EXPECT_EQ(std::count(events->events.begin(), events->events.end(), NSStreamEventErrorOccurred), 2);
    ASSERT_NE(stream->streamError(), nullptr);
    if (fails) {
      EXPECT_EQ(stream->streamError()->domain(), "Bytes");
    }
    EXPECT_EQ(stream->currentPart(), 1);
    EXPECT_EQ(stream->currentPartOffset(), 40u);
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusOpen);
  }
}

// A stream without a delegate of its own is its own delegate, also after one is set and cleared.
TEST_F(EDUploadStreamTest, AStreamIsItsOwnDelegateUnlessGivenOne) {
  auto stream = std::make_shared<EDUploadStreamTest_Bytes>(QStringLiteral("d"), QByteArray("x"));
  EXPECT_EQ(stream->delegate().lock().get(), static_cast<NSStreamDelegate *>(stream.get()));
  auto events = std::make_shared<EDUploadStreamTest_Events>();
  stream->setDelegate(events);
  EXPECT_EQ(stream->delegate().lock(), events);
  stream->setDelegate({});
  EXPECT_EQ(stream->delegate().lock().get(), static_cast<NSStreamDelegate *>(stream.get()));
}

// Both upload forms, read back by Python's own multipart reader: one part, the field name, the
// file name as given less its control characters (quotes and backslashes escaped on the wire), and
// the file bytes exactly; the in-memory form with its bare line feeds and six-hyphen delimiter.
TEST_F(EDUploadStreamTest, BothBodiesReadBackWithHostileNames) {
  QByteArray bytes;
  for (int i = 0; i < 70000; ++i)
    bytes += char(i * 7 + i / 256);
  bytes += "\r\n--"; // what looks like the start of a delimiter inside the file
  struct Case {
    QString name;
    QString expected;
  } cases[] = {
      {QStringLiteral("plain.pdf"), QStringLiteral("plain.pdf")},
      {QStringLiteral("say \"hi\" \\ bye.txt"), QStringLiteral("say \"hi\" \\ bye.txt")},
      {QStringLiteral("evil\r\nContent-Type: text/html\r\n\r\nx.txt"),
       QStringLiteral("evilContent-Type: text/htmlx.txt")},
      {QStringLiteral("na\u00efve r\u00e9sum\u00e9 \u4e2d\u6587.doc"),
       QStringLiteral("na\u00efve r\u00e9sum\u00e9 \u4e2d\u6587.doc")},
      {QString::fromUtf8("\xF0\x9F\x98\x80 smile\tname.png"), QString::fromUtf8("\xF0\x9F\x98\x80 smilename.png")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    auto stream = std::make_shared<EDUploadStreamTest_Bytes>(c.name, bytes);
    stream->open();
    QByteArray streamed;
    for (const QByteArray &piece : EDUploadStreamTest_readPieces(*stream, 4096))
      streamed += piece;
    ASSERT_EQ(streamed.size(), qsizetype(stream->contentLength()));

    LMRUploadMaterialRequest job(bytes, c.name, LMRUploadContentTypePNG, true);
    const QString boundary = QStringLiteral("ProjectGryphelFormBoundaryAbCdEf0123456789");
    const QByteArray inMemory = job.multipartBodyWithBoundary(boundary);
    EXPECT_TRUE(inMemory.startsWith("------" + boundary.toUtf8() + "\n"));
    EXPECT_FALSE(inMemory.left(inMemory.indexOf("\n\n")).contains('\r'));
    EXPECT_TRUE(inMemory.endsWith("\n------" + boundary.toUtf8() + "--\n"));

    const std::pair<QByteArray, QByteArray> forms[] = {
        {stream->contentTypeValueForHeader().toUtf8(), streamed},
        {LMRUploadMaterialRequest::multipartContentTypeWithBoundary(boundary).toUtf8(), inMemory},
    };
    for (const auto &[type, body] : forms) {
      const QJsonArray parts = EDUploadStreamTest_parseWithPython(type, body);
      ASSERT_EQ(parts.size(), 1);
      const QJsonObject part = parts[0].toObject();
      EXPECT_EQ(part.value("name").toString(), "uploadMaterialInputName");
      EXPECT_EQ(part.value("filename").toString(), c.expected);
      EXPECT_EQ(part.value("headers").toInt(), 2);
      EXPECT_EQ(part.value("sha256").toString().toLatin1(), EDUploadStreamTest_sha256Hex(bytes));
    }
  }
}

// Extensions in any case; "jpg" is a JPEG; anything unknown is sent as plain bytes.
TEST_F(EDUploadStreamTest, ContentTypesByExtension) {
  struct Case {
    const char *extension;
    NSUInteger code;
    const char *mediaType;
  } cases[] = {
      {"pdf", 11, "application/pdf"},
      {"PDF", 11, "application/pdf"},
      {"jpeg", 0, "image/jpeg"},
      {"jpg", 0, "image/jpeg"},
      {"JPG", 0, "image/jpeg"},
      {"png", 1, "image/png"},
      {"xls", 3, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"doc", 6, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"ppt", 5, "application/vnd.ms-powerpoint"},
      {"txt", 8, "text/plain"},
      {"rtf", 9, "text/rtf"},
      {"epub", 12, "application/epub+zip"},
      {"movique", 13, "video/movique"},
      {"tabulon", 2, "application/octet-stream"},
      {"exe", 14, "application/octet-stream"},
      {"", 14, "application/octet-stream"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.extension);
    const NSUInteger code = LMRUploadMaterialRequest::contentTypeFromFileExtension(QString::fromLatin1(c.extension));
    EXPECT_EQ(code, c.code);
    LMRUploadMaterialRequest job(QByteArray("x"), QStringLiteral("f"), code, false);
    EXPECT_EQ(job.contentTypeString(), QString::fromLatin1(c.mediaType));
  }
  LMRUploadMaterialRequest beyond(QByteArray("x"), QStringLiteral("f"), 99, false);
  EXPECT_EQ(beyond.contentTypeString(), "application/octet-stream");
}

// A sparse video over 4 GiB: a 64-bit length in its header, and read through to the tail with
// memory that stays flat.
TEST_F(EDUploadStreamTest, AnAssetOverFourGigabytesStreamsWhole) {
  const QString path = ALAssetsLibrary::assetsDirectory() + "/100VIDEO/LONG.MOV";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  constexpr long long kSize = (4LL << 30) + 12345;
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kSize));
    ASSERT_TRUE(file.seek(kSize - 4));
    ASSERT_EQ(file.write("TAIL"), 4);
  }
  ALAssetPtr asset;
  ALAssetsLibrary().assetForURL(
      ALAssetsLibrary::assetURLForPath("100VIDEO/LONG.MOV"), [&](const ALAssetPtr &a) { asset = a; },
      [](const NSErrorPtr &) {});
  ASSERT_TRUE(runUntil([&] { return asset != nullptr; }));
  auto stream = std::make_shared<EDAssetUploadStream>(asset);
  auto job = std::make_shared<LMRUploadMaterialRequest>(stream, true);
  EXPECT_EQ(job->serverFilename(), "LONG.MOV");
  EXPECT_EQ(stream->bodyLength(), std::uint64_t(kSize));
  const std::uint64_t length = stream->header().size() + std::uint64_t(kSize) + stream->footer().size();
  EXPECT_EQ(stream->contentLength(), length);
  EXPECT_EQ(stream->contentLengthValueForHeader(), QString::number(length));

  stream->open();
  constexpr NSUInteger kCapacity = 4 << 20;
  QByteArray buffer(kCapacity, '\0');
  const long long before = EDUploadStreamTest_residentBytes();
  long long peak = before;
  std::uint64_t total = 0;
  QByteArray last;
  for (int i = 0;; ++i) {
    const NSInteger n = stream->read(buffer.data(), kCapacity);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    total += std::uint64_t(n);
    if (stream->currentPart() == 2 && last.isEmpty()) last = buffer.left(n).right(4);
    if (i % 64 == 0) peak = std::max(peak, EDUploadStreamTest_residentBytes());
  }
  EXPECT_EQ(total, length);
  EXPECT_EQ(last, "TAIL");
  EXPECT_EQ(stream->streamStatus(), NSStreamStatusAtEnd);
  EXPECT_LT(peak - before, 64LL << 20) << "memory grew with the file";
}

// The upload host over TLS through the fixture's proxy: a streamed form and an in-memory one
// arrive whole and are parsed as they come (one part, its names, size and digest); a stream cut
// short creates nothing and leaves its signed URL live.
TEST_F(EDUploadStreamTest, TheUploadHostReadsFormsAsTheyArrive) {
  FixtureServer server;
  server.useForURLLoading();
  auto uploads = std::make_shared<UploadFixture>();
  addUploadRoutes(server, uploads);
  QByteArray bytes;
  for (int i = 0; i < (3 << 20); ++i)
    bytes += char((i * 131) >> 3);
  const QString name = QStringLiteral("r\u00e9sum\u00e9 \"final\".pdf");
  auto load = [&](const QString &token, const std::function<void(NSMutableURLRequest &)> &body) {
    NSMutableURLRequest request(NSURL::URLWithString("https://uploads.other.test/u/" + token));
    request.setHTTPMethod(QStringLiteral("POST"));
    body(request);
    auto delegate = std::make_shared<EDUploadStreamTest_Load>();
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    EXPECT_TRUE(runUntil([&] { return delegate->endings > 0; }, 0));
    return delegate;
  };
  auto streamed = [&](long long stopAt) {
    auto stream = std::make_shared<EDUploadStreamTest_Bytes>(name, bytes, stopAt, true);
    return [stream](NSMutableURLRequest &request) {
      request.setValueForHTTPHeaderField(stream->contentTypeValueForHeader(), QStringLiteral("Content-Type"));
      request.setValueForHTTPHeaderField(stream->contentLengthValueForHeader(), QStringLiteral("Content-Length"));
      request.setHTTPBodyStream(
          std::make_shared<NSInputStreamBodyDevice>(stream, (long long)stream->contentLength(), request.URL()));
    };
  };

  const QString first = uploads->issueToken(7, QStringLiteral("C1"));
  auto done = load(first, streamed(-1));
  ASSERT_EQ(done->error, nullptr);
  EXPECT_EQ(done->status(), 200);
  EXPECT_EQ(QJsonDocument::fromJson(done->data).object().value("name").toString(), name);

  const QString second = uploads->issueToken(7, QString());
  LMRUploadMaterialRequest job(bytes, name, LMRUploadContentTypePDF, false);
  const QString boundary = QStringLiteral("ProjectGryphelFormBoundary0123456789abcdef");
  done = load(second, [&](NSMutableURLRequest &request) {
    request.setValueForHTTPHeaderField(LMRUploadMaterialRequest::multipartContentTypeWithBoundary(boundary),
                                       QStringLiteral("Content-Type"));
    request.setHTTPBody(job.multipartBodyWithBoundary(boundary));
  });
  ASSERT_EQ(done->error, nullptr);
  EXPECT_EQ(done->status(), 200);

  const auto received = uploads->uploads();
  ASSERT_EQ(received.size(), 2u);
  for (const UploadFixtureUpload &upload : received) {
    SCOPED_TRACE(upload.token.toStdString());
    EXPECT_TRUE(upload.complete);
    ASSERT_EQ(upload.parts.size(), 1u);
    EXPECT_EQ(upload.parts[0].name, "uploadMaterialInputName");
    EXPECT_EQ(upload.parts[0].filename, name);
    EXPECT_EQ(upload.parts[0].size, bytes.size());
    EXPECT_EQ(upload.parts[0].sha256, EDUploadStreamTest_sha256Hex(bytes));
    EXPECT_EQ(upload.parts[0].headLines.size(), 2);
  }
  EXPECT_EQ(received[0].courseId, "C1");
  EXPECT_EQ(received[1].parts[0].contentType, "application/pdf");
  EXPECT_EQ(uploads->materials().size(), 2);
  EXPECT_EQ(uploads->liveTokenCount(), 0);

  const QString third = uploads->issueToken(7, QStringLiteral("C1"));
  auto cut = load(third, streamed(1 << 20));
  ASSERT_NE(cut->error, nullptr);
  waitForOtherThreads();
  EXPECT_EQ(uploads->uploads().size(), 2u);
  EXPECT_EQ(uploads->materials().size(), 2);
  EXPECT_EQ(uploads->liveTokenCount(), 1);
}

// Signed upload URLs for a live session only: the owner's course or one's own library.
TEST_F(EDUploadStreamTest, SignedUploadURLsNeedTheOwnersSession) {
  FixtureServer server;
  server.useForURLLoading();
  auto teachers = std::make_shared<TeacherFixture>();
  TeacherFixtureAccount other = defaultTeacherFixtureAccount();
  other.store.dsid = 6160;
  teachers->addTeacher(other);
  teachers->putCourse(5150, {{"externalId", "C1"}, {"versionValue", "1"}});
  teachers->putCourse(6160, {{"externalId", "C2"}, {"versionValue", "1"}});
  auto uploads = std::make_shared<UploadFixture>();
  addUploadRoutes(server, uploads, teachers);
  const QByteArray token = teachers->issueToken(5150);
  struct Case {
    const char *path;
    bool session;
    int status;
  } cases[] = {
      {"/courses/C1/uploads", true, 200},    {"/teachers/5150/uploads", true, 200}, {"/courses/C2/uploads", true, 403},
      {"/teachers/6160/uploads", true, 403}, {"/courses/C9/uploads", true, 404},    {"/courses/C1/uploads", false, 403},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.session ? "" : " without a session"));
    NSMutableURLRequest request(NSURL::URLWithString(teacherPodFixtureURL(1, QString::fromLatin1(c.path))));
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setHTTPShouldHandleCookies(false);
    if (c.session)
      request.setValueForHTTPHeaderField("qxauth=" + QString::fromLatin1(token) + "; X-Dsid=5150",
                                         QStringLiteral("Cookie"));
    auto delegate = std::make_shared<EDUploadStreamTest_Load>();
    auto connection = NSURLConnection::connectionWithRequest(request, delegate);
    ASSERT_TRUE(runUntil([&] { return delegate->endings > 0; }, 0));
    ASSERT_EQ(delegate->error, nullptr);
    EXPECT_EQ(delegate->status(), c.status);
    if (c.status == 200) {
      EXPECT_TRUE(delegate->data.startsWith("https://uploads.other.test/u/")) << delegate->data.constData();
    }
  }
  EXPECT_EQ(uploads->liveTokenCount(), 2);
}
