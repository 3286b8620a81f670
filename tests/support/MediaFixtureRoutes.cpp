#include "MediaFixtureRoutes.h"

#include <QRegularExpression>

namespace lumora::test {

namespace {

const QString kMediaPrefix = QStringLiteral("/media/");
const QString kUploadPrefix = QStringLiteral("/uploads/");

struct ByteRange {
  long long first = 0;
  long long last = -1; // -1: to the end
};

// "bytes=a-" or "bytes=a-b"; anything else is no range (answered whole, as servers do).
std::optional<ByteRange> parseRange(const QByteArray &header) {
  static const QRegularExpression form(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
  const auto match = form.match(QString::fromLatin1(header.trimmed()));
  if (!match.hasMatch()) return std::nullopt;
  ByteRange range;
  range.first = match.captured(1).toLongLong();
  if (!match.captured(2).isEmpty()) range.last = match.captured(2).toLongLong();
  if (range.last >= 0 && range.last < range.first) return std::nullopt;
  return range;
}

} // namespace

QByteArray MediaFixtureFile::bytes() const {
  return generatedLength >= 0 ? generatedBody(0, generatedLength) : content;
}

void MediaFixture::setFile(const QString &name, MediaFixtureFile file) {
  std::lock_guard lock(m_mutex);
  m_files.insert(name, std::move(file));
}

void MediaFixture::removeFile(const QString &name) {
  std::lock_guard lock(m_mutex);
  m_files.remove(name);
}

MediaFixtureFile MediaFixture::file(const QString &name) const {
  std::lock_guard lock(m_mutex);
  return m_files.value(name);
}

void MediaFixture::replaceFiles(QMap<QString, MediaFixtureFile> files) {
  std::lock_guard lock(m_mutex);
  m_files = std::move(files);
  m_uploads.clear();
  m_failuresAnswered.clear();
}

void MediaFixture::setUpload(const QString &token, const QString &target) {
  std::lock_guard lock(m_mutex);
  m_uploads.insert(token, target);
}

HTTPScriptedResponse MediaFixture::errorPage(int status) {
  const QByteArray title = status == 404 ? "Not Found" : status == 500 ? "Internal Server Error" : "Error";
  return HTTPScriptedResponse::text(status,
                                    "<html><head><title>" + QByteArray::number(status) + ' ' + title +
                                        "</title></head><body><h1>" + title + "</h1></body></html>",
                                    "text/html; charset=utf-8");
}

HTTPScriptedResponse MediaFixture::answerMedia(const FixtureRequest &request) const {
  if (request.path.startsWith(QStringLiteral("/errors/")))
    return errorPage(request.path.mid(8).toInt() > 0 ? request.path.mid(8).toInt() : 404);
  if (!request.path.startsWith(kMediaPrefix)) return errorPage(404);
  std::optional<MediaFixtureFile> found;
  bool fails = false;
  {
    std::lock_guard lock(m_mutex);
    const QString name = request.path.mid(kMediaPrefix.size());
    const auto it = m_files.constFind(name);
    if (it != m_files.constEnd()) {
      found = *it;
      if (request.method == "GET" && m_failuresAnswered.value(name) < it->failures) {
        ++m_failuresAnswered[name];
        fails = true;
      }
    }
  }
  if (!found) return errorPage(404);
  if (fails) return errorPage(found->failureStatus);
  const MediaFixtureFile &file = *found;
  const long long length = file.length();

  HTTPScriptedResponse answer;
  answer.headers = {{"Content-Type", file.contentType}, {"Accept-Ranges", "bytes"}};
  if (!file.etag.isEmpty()) answer.headers.append({"ETag", file.etag});
  if (!file.lastModified.isEmpty()) answer.headers.append({"Last-Modified", file.lastModified});
  answer.chunkSize = file.chunkSize;
  answer.chunkIntervalMs = file.chunkIntervalMs;

  long long first = 0;
  long long last = length - 1;
  auto range = parseRange(request.header("Range"));
  const QByteArray ifRange = request.header("If-Range").trimmed();
  if (range && !ifRange.isEmpty() && ifRange != file.etag && ifRange != file.lastModified) range.reset();
  if (range) {
    if (range->first >= length) {
      HTTPScriptedResponse refused = HTTPScriptedResponse::text(416, {});
      refused.headers.append({"Content-Range", "bytes */" + QByteArray::number(length)});
      return refused;
    }
    first = range->first;
    if (range->last >= 0 && range->last < last) last = range->last;
    answer.status = 206;
    answer.headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) +
                                                '/' + QByteArray::number(length)});
  }
  const long long count = last - first + 1;
  if (file.generatedLength >= 0) {
    answer.generatedLength = count;
    answer.generatedOffset = first;
  } else {
    answer.body = file.content.mid(qsizetype(first), qsizetype(count));
  }
  if (file.holdAt >= first && file.holdAt < last + 1) answer.holdBodyAt = file.holdAt - first;
  return answer;
}

HTTPScriptedResponse MediaFixture::answerUpload(const FixtureRequest &request) const {
  QString target;
  {
    std::lock_guard lock(m_mutex);
    target = m_uploads.value(request.path.mid(kUploadPrefix.size()));
  }
  if (!request.path.startsWith(kUploadPrefix) || target.isEmpty()) return errorPage(404);
  HTTPScriptedResponse answer = HTTPScriptedResponse::text(302, {});
  answer.headers.append({"Location", target.toUtf8()});
  return answer;
}

QString mediaFixtureURL(const QString &name) {
  return QStringLiteral("https://%1/media/%2").arg(QLatin1String(FixtureHost::kMedia), name);
}

QString uploadFixtureURL(const QString &token) {
  return QStringLiteral("https://%1/uploads/%2").arg(QLatin1String(FixtureHost::kTeacherPod), token);
}

QString errorPageFixtureURL(int status) {
  return QStringLiteral("https://%1/errors/%2").arg(QLatin1String(FixtureHost::kMedia)).arg(status);
}

void addMediaRoutes(FixtureServer &server, const std::shared_ptr<MediaFixture> &media) {
  // The same files on a host outside the trusted patterns, as other servers hold them.
  for (const char *host : {FixtureHost::kMedia, FixtureHost::kFiles})
    server.route(QString::fromLatin1(host), "*", QStringLiteral("/*"),
                 [media](const FixtureRequest &request, FixtureScenario &) { return media->answerMedia(request); });
  server.route(QString::fromLatin1(FixtureHost::kTeacherPod), "GET", kUploadPrefix + QLatin1Char('*'),
               [media](const FixtureRequest &request, FixtureScenario &) { return media->answerUpload(request); });
}

std::pair<std::unique_ptr<FixtureServer>, std::shared_ptr<MediaFixture>> startMediaFixtureServer() {
  auto server = std::make_unique<FixtureServer>();
  server->useForURLLoading();
  auto media = std::make_shared<MediaFixture>();
  addMediaRoutes(*server, media);
  return {std::move(server), std::move(media)};
}

} // namespace lumora::test
