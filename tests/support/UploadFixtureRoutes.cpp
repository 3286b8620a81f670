#include "UploadFixtureRoutes.h"

#include "FixtureRefusals.h"
#include "HTTPBodySink.h"
#include "TeacherFixtureRoutes.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace lumora::test {

namespace {

constexpr qsizetype kUploadFixtureMaximumHead = 16 << 10;

QByteArray UploadFixture_boundaryOf(const QByteArray &contentType) {
  const qsizetype at = contentType.toLower().indexOf("boundary=");
  if (!contentType.trimmed().toLower().startsWith("multipart/form-data") || at < 0) return {};
  QByteArray value = contentType.mid(at + 9);
  if (const qsizetype semicolon = value.indexOf(';'); semicolon >= 0) value.truncate(semicolon);
  value = value.trimmed();
  if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
  return value;
}

// A quoted-string parameter of a head line, unescaped; or a bare token.
QByteArray UploadFixture_parameter(const QByteArray &line, const QByteArray &name) {
  const QByteArray lower = line.toLower();
  qsizetype at = 0;
  while ((at = lower.indexOf(name + "=", at)) >= 0) {
    const bool starts = at == 0 || lower[at - 1] == ' ' || lower[at - 1] == ';';
    at += name.size() + 1;
    if (!starts) continue;
    QByteArray value;
    if (at < line.size() && line[at] == '"') {
      for (qsizetype i = at + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          value += line[++i];
        } else if (line[i] == '"') {
          return value;
        } else {
          value += line[i];
        }
      }
      return value; // unterminated: what there is
    }
    for (qsizetype i = at; i < line.size() && line[i] != ';'; ++i)
      value += line[i];
    return value.trimmed();
  }
  return {};
}

// Reads a multipart body piece by piece: heads are kept (bounded), file bytes only counted and
// hashed. Delimiters are found across piece boundaries by holding back at most a delimiter's
// length.
class UploadFixture_MultipartSink final : public HTTPBodySink {
public:
  explicit UploadFixture_MultipartSink(const QByteArray &boundary) : m_delimiter("--" + boundary) {}

  void consume(const char *data, qsizetype size) override {
    m_length += size;
    if (m_state == State::Failed || m_state == State::Done) return;
    m_pending.append(data, size);
    process();
  }

  QVariantMap finish() override {
    QVariantList parts;
    for (const UploadFixturePart &p : m_parts) {
      QVariantList lines;
      for (const QByteArray &l : p.headLines)
        lines.append(QString::fromUtf8(l));
      parts.append(QVariantMap{{"name", QString::fromUtf8(p.name)},
                               {"filename", p.filename},
                               {"contentType", QString::fromUtf8(p.contentType)},
                               {"headLines", lines},
                               {"size", p.size},
                               {"sha256", QString::fromLatin1(p.sha256)}});
    }
    return {{"parts", parts}, {"complete", m_state == State::Done}, {"length", m_length}};
  }

private:
  enum class State { Preamble, Head, Body, AfterDelimiter, Done, Failed };

  void process() {
    for (;;) {
      switch (m_state) {
      case State::Preamble: {
        // The first delimiter opens the body or follows a line break.
        if (m_pending.startsWith(m_delimiter)) {
          m_pending.remove(0, m_delimiter.size());
        } else if (const qsizetype at = m_pending.indexOf("\n" + m_delimiter); at >= 0) {
          m_pending.remove(0, at + 1 + m_delimiter.size());
        } else {
          if (m_pending.size() > kUploadFixtureMaximumHead) m_state = State::Failed;
          return;
        }
        m_state = State::AfterDelimiter;
        break;
      }
      case State::AfterDelimiter: {
        if (m_pending.size() < 2) return;
        if (m_pending.startsWith("--")) {
          m_state = State::Done;
          return;
        }
        const qsizetype eol = m_pending.indexOf('\n');
        if (eol < 0) {
          if (m_pending.size() > 64) m_state = State::Failed;
          return;
        }
        m_pending.remove(0, eol + 1);
        m_parts.push_back({});
        m_state = State::Head;
        break;
      }
      case State::Head: {
        qsizetype end = -1, skip = 0;
        if (const qsizetype crlf = m_pending.indexOf("\r\n\r\n"); crlf >= 0) end = crlf, skip = 4;
        if (const qsizetype lf = m_pending.indexOf("\n\n"); lf >= 0 && (end < 0 || lf < end)) end = lf, skip = 2;
        if (end < 0) {
          if (m_pending.size() > kUploadFixtureMaximumHead) m_state = State::Failed;
          return;
        }
        UploadFixturePart &part = m_parts.back();
        for (QByteArray line : m_pending.left(end).split('\n')) {
          if (line.endsWith('\r')) line.chop(1);
          part.headLines.append(line);
          const qsizetype colon = line.indexOf(':');
          const QByteArray key = line.left(colon).trimmed().toLower();
          if (key == "content-disposition") {
            part.name = UploadFixture_parameter(line, "name");
            part.filename = QString::fromUtf8(UploadFixture_parameter(line, "filename"));
          } else if (key == "content-type") {
            part.contentType = line.mid(colon + 1).trimmed();
          }
        }
        m_pending.remove(0, end + skip);
        m_hash.reset();
        m_state = State::Body;
        break;
      }
      case State::Body: {
        const QByteArray needle = "\n" + m_delimiter;
        const qsizetype at = m_pending.indexOf(needle);
        if (at < 0) {
          // Keep what could still begin a delimiter, and a CR before it.
          const qsizetype keep = std::min<qsizetype>(m_pending.size(), needle.size() + 1);
          take(m_pending.size() - keep);
          return;
        }
        take(at > 0 && m_pending[at - 1] == '\r' ? at - 1 : at);
        m_pending.remove(0, (m_pending.startsWith('\r') ? 1 : 0) + needle.size());
        m_parts.back().sha256 = m_hash.result().toHex();
        m_state = State::AfterDelimiter;
        break;
      }
      case State::Done:
      case State::Failed: return;
      }
    }
  }

  // The first `count` pending bytes are file bytes.
  void take(qsizetype count) {
    if (count <= 0) return;
    m_hash.addData(QByteArrayView(m_pending.constData(), count));
    m_parts.back().size += count;
    m_pending.remove(0, count);
  }

  QByteArray m_delimiter;
  QByteArray m_pending;
  State m_state = State::Preamble;
  std::vector<UploadFixturePart> m_parts;
  QCryptographicHash m_hash{QCryptographicHash::Sha256};
  long long m_length = 0;
};

// Takes nothing: for a request that is no multipart form.
class UploadFixture_DiscardSink final : public HTTPBodySink {
public:
  void consume(const char *, qsizetype size) override { m_length += size; }
  QVariantMap finish() override { return {{"notMultipart", true}, {"length", m_length}}; }

private:
  long long m_length = 0;
};

HTTPScriptedResponse UploadFixture_signedURL(UploadFixture &uploads, std::uint64_t teacher, const QString &courseId) {
  return HTTPScriptedResponse::text(
      200, QStringLiteral("https://%1/u/%2\n")
               .arg(QLatin1String(FixtureHost::kUploads), uploads.issueToken(teacher, courseId))
               .toUtf8());
}

} // namespace

QString UploadFixture::issueToken(std::uint64_t teacher, const QString &courseId) {
  const QString token = QUuid::createUuid().toString(QUuid::Id128);
  std::lock_guard lock(m_mutex);
  m_tokens.insert(token, {teacher, courseId});
  return token;
}

std::vector<UploadFixtureUpload> UploadFixture::uploads() const {
  std::lock_guard lock(m_mutex);
  return m_uploads;
}

QVariantList UploadFixture::materials() const {
  std::lock_guard lock(m_mutex);
  return m_materials;
}

void UploadFixture::setMaterialSink(MaterialSink sink) {
  std::lock_guard lock(m_mutex);
  m_sink = std::move(sink);
}

int UploadFixture::liveTokenCount() const {
  std::lock_guard lock(m_mutex);
  return int(m_tokens.size());
}

HTTPScriptedResponse UploadFixture::receive(const FixtureRequest &request) {
  const QString token = request.path.section(QLatin1Char('/'), 2, 2);
  const QVariantMap streamed = streamedBody(request);
  UploadFixtureUpload upload;
  upload.token = token;
  upload.cookies = request.cookies();
  upload.authorization = request.header("Authorization");
  upload.bodyLength = streamed.value("length").toLongLong();
  upload.complete = streamed.value("complete").toBool();
  for (const QVariant &v : streamed.value("parts").toList()) {
    const QVariantMap m = v.toMap();
    UploadFixturePart part;
    part.name = m.value("name").toByteArray();
    part.filename = m.value("filename").toString();
    part.contentType = m.value("contentType").toByteArray();
    for (const QVariant &l : m.value("headLines").toList())
      part.headLines.append(l.toByteArray());
    part.size = m.value("size").toLongLong();
    part.sha256 = m.value("sha256").toByteArray();
    upload.parts.push_back(std::move(part));
  }
  std::unique_lock lock(m_mutex);
  const auto live = m_tokens.find(token);
  if (live != m_tokens.end()) {
    upload.teacherDsid = live->teacher;
    upload.courseId = live->courseId;
  }
  m_uploads.push_back(upload);
  if (live == m_tokens.end()) return HTTPScriptedResponse::text(404, "no such upload");
  if (streamed.value("notMultipart").toBool() || !upload.complete || upload.parts.size() != 1 ||
      upload.parts[0].name != "uploadMaterialInputName")
    return HTTPScriptedResponse::text(400, "one file part expected");
  m_tokens.erase(live);
  const UploadFixturePart &part = upload.parts[0];
  const QVariantMap material{{"externalId", QStringLiteral("upload-%1").arg(m_next++)},
                             {"name", part.filename},
                             {"title", part.filename},
                             {"materialType", QStringLiteral("DOCUMENT")},
                             {"size", part.size},
                             {"course", upload.courseId}};
  m_materials.append(material);
  const MaterialSink sink = m_sink;
  const std::uint64_t teacher = upload.teacherDsid;
  const QString courseId = upload.courseId;
  lock.unlock();
  if (sink) sink(material, teacher, courseId);
  return HTTPScriptedResponse::text(
      200, QJsonDocument(QJsonObject::fromVariantMap(material)).toJson(QJsonDocument::Compact), "application/json");
}

void addUploadRoutes(FixtureServer &server, const std::shared_ptr<UploadFixture> &uploads,
                     std::shared_ptr<TeacherFixture> teachers) {
  if (!teachers) teachers = server.scenario().teachers();
  // An upload refused or dropped makes no material.
  refuseFaultedFixtureRequests(server, QLatin1String(FixtureHost::kUploads));
  for (const QLatin1String host : {QLatin1String(FixtureHost::kTeacherPod), QLatin1String(FixtureHost::kTeacher)}) {
    addTeacherRoute(server, teachers, host, "POST", "/courses/*/uploads",
                    [uploads](const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &t) {
                      const QString id = request.path.section(QLatin1Char('/'), -2, -2);
                      if (!t.course(id)) return HTTPScriptedResponse::text(404, "no such course");
                      if (t.courseOwner(id) != teacher) return HTTPScriptedResponse::text(403, "");
                      return UploadFixture_signedURL(*uploads, teacher, id);
                    });
    addTeacherRoute(server, teachers, host, "POST", "/teachers/*/uploads",
                    [uploads](const FixtureRequest &request, std::uint64_t teacher, TeacherFixture &) {
                      if (request.path.section(QLatin1Char('/'), -2, -2) != QString::number(teacher))
                        return HTTPScriptedResponse::text(403, "");
                      return UploadFixture_signedURL(*uploads, teacher, QString());
                    });
  }
  const QString host = QLatin1String(FixtureHost::kUploads);
  streamFixtureBodies(server, host, "POST", "/u/*", [](const FixtureRequest &head) -> std::shared_ptr<HTTPBodySink> {
    const QByteArray boundary = UploadFixture_boundaryOf(head.header("Content-Type"));
    if (boundary.isEmpty()) return std::make_shared<UploadFixture_DiscardSink>();
    return std::make_shared<UploadFixture_MultipartSink>(boundary);
  });
  server.route(host, "POST", "/u/*",
               [uploads](const FixtureRequest &request, FixtureScenario &) { return uploads->receive(request); });
}

} // namespace lumora::test
