#pragma once
// Media files on the fixture server's content host (cdn1.lumora-cdn.test, https), answered as a
// file server does: GET and HEAD /media/<name> with ETag and Last-Modified, Range ("bytes=a-",
// "bytes=a-b"; 206 with Content-Range, 416 past the end) and If-Range (an ETag or the
// Last-Modified date: a mismatch answers the whole file with 200). Unknown files answer an HTML
// 404 page; /errors/404 and /errors/500 are such error pages. A file can be slow: its answers stop
// after `holdAt` body bytes until FixtureServer::releaseHeldBodies(), or come in small chunks.
// Uploads on pod1.lumora.test: GET /uploads/<token> answers 302 to the media URL it was given.

#include "FixtureServer.h"

#include <QMap>

#include <memory>
#include <mutex>

namespace lumora::test {

struct MediaFixtureFile {
  QByteArray content;
  // A body of this many bytes of generatedBody() in place of `content` (large files).
  long long generatedLength = -1;
  QByteArray etag = "\"v1\"";
  QByteArray lastModified = "Sun, 02 Mar 2014 10:00:00 GMT";
  QByteArray contentType = "video/mp4";
  // Offset in the file at which answers stop until releaseHeldBodies() (-1: never).
  long long holdAt = -1;
  // Bounded chunks with a real pause between them (0: all at once).
  int chunkSize = 0;
  int chunkIntervalMs = 0;
  // The first this many GETs answer the error page of `failureStatus`, as a flaky server does.
  int failures = 0;
  int failureStatus = 500;

  long long length() const { return generatedLength >= 0 ? generatedLength : content.size(); }
  // The bytes the file holds (the generated pattern when generated).
  QByteArray bytes() const;
};

class MediaFixture {
public:
  // `name` is the part after /media/.
  void setFile(const QString &name, MediaFixtureFile file);
  void removeFile(const QString &name);
  MediaFixtureFile file(const QString &name) const;
  // GET https://pod1.lumora.test/uploads/<token> redirects to `target`.
  void setUpload(const QString &token, const QString &target);
  // Every file and upload replaced (a scenario's load); the failures count again.
  void replaceFiles(QMap<QString, MediaFixtureFile> files);

  HTTPScriptedResponse answerMedia(const FixtureRequest &request) const;
  HTTPScriptedResponse answerUpload(const FixtureRequest &request) const;
  static HTTPScriptedResponse errorPage(int status);

private:
  mutable std::mutex m_mutex;
  QMap<QString, MediaFixtureFile> m_files;
  QMap<QString, QString> m_uploads;
  mutable QMap<QString, int> m_failuresAnswered;
};

// https://cdn1.lumora-cdn.test/media/<name>, https://pod1.lumora.test/uploads/<token>,
// https://cdn1.lumora-cdn.test/errors/<status>.
QString mediaFixtureURL(const QString &name);
QString uploadFixtureURL(const QString &token);
QString errorPageFixtureURL(int status);

void addMediaRoutes(FixtureServer &server, const std::shared_ptr<MediaFixture> &media);
// A fixture server that the platform's URL loading goes through (proxy and trusted authority),
// with the media routes.
std::pair<std::unique_ptr<FixtureServer>, std::shared_ptr<MediaFixture>> startMediaFixtureServer();

} // namespace lumora::test
