#pragma once
// Uploads on the fixture server. A teacher's session asks for a signed upload URL:
//   POST pod<N>.lumora.test/Servalon/QXTeacher.svx/ra/courses/<externalId>/uploads  (the owner's)
//   POST pod<N>.lumora.test/Servalon/QXTeacher.svx/ra/teachers/<dsid>/uploads       (one's own)
// answered as text: "https://uploads.other.test/u/<token>", one token per request. The upload host
// takes a multipart form POSTed there as it arrives (CRLF or bare LF lines), never holding it:
// each part's head, field and file names, size and SHA-256, and the request's cookies are recorded.
// A whole form of one file part under a live token creates a material, answered as its JSON
// ({"externalId", "name", "materialType", "size", ...}); the token is then spent. Anything else
// is 400 (not multipart, another count of parts, no closing delimiter) or 404 (unknown or spent
// token); a body cut short creates nothing and leaves the token live.

#include "FixtureServer.h"
#include "TeacherFixture.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumora::test {

struct UploadFixturePart {
  QByteArray name;  // the field name
  QString filename; // unescaped
  QByteArray contentType;
  QList<QByteArray> headLines;
  long long size = 0;
  QByteArray sha256; // hex
};

struct UploadFixtureUpload {
  QString token;
  std::uint64_t teacherDsid = 0;
  QString courseId; // empty for the teacher's library
  QList<QPair<QByteArray, QByteArray>> cookies;
  QByteArray authorization;
  std::vector<UploadFixturePart> parts;
  bool complete = false; // the closing delimiter arrived
  long long bodyLength = 0;
};

class UploadFixture {
public:
  // A new signed URL's token for the teacher and course.
  QString issueToken(std::uint64_t teacher, const QString &courseId);
  // Every upload that reached its end, in arrival order, and the materials made of them.
  std::vector<UploadFixtureUpload> uploads() const;
  QVariantList materials() const;
  int liveTokenCount() const;

  // The route's part: the upload at its end made into a material, or the refusal.
  HTTPScriptedResponse receive(const FixtureRequest &request);
  // Told of every material an upload makes (the server's thread, no lock held), with the teacher
  // and the course (empty for the teacher's library) it was provisioned in.
  using MaterialSink = std::function<void(const QVariantMap &material, std::uint64_t teacher, const QString &courseId)>;
  void setMaterialSink(MaterialSink sink);

private:
  struct Token {
    std::uint64_t teacher;
    QString courseId;
  };
  mutable std::mutex m_mutex;
  QMap<QString, Token> m_tokens;
  std::vector<UploadFixtureUpload> m_uploads;
  QVariantList m_materials;
  int m_next = 1;
  MaterialSink m_sink;
};

// The three routes above over `teachers` (default: the scenario's) and `uploads`.
void addUploadRoutes(FixtureServer &server, const std::shared_ptr<UploadFixture> &uploads,
                     std::shared_ptr<TeacherFixture> teachers = nullptr);

} // namespace lumora::test
