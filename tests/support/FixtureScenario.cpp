#include "FixtureScenario.h"

#include "CourseDirectoryFixture.h"
#include "MediaFixtureRoutes.h"
#include "StudentFixtureRoutes.h"
#include "TeacherFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace lumora::test {

namespace {

// Scenarios are small; anything larger is not one.
constexpr qint64 kMaximumFileSize = 16LL << 20;

// A member's text ("text") or the bytes of a file of the scenario's folder ("file"); a file
// outside the folder is refused.
bool FixtureScenario_content(const QVariantMap &entry, const QString &directory, QByteArray *out, QString *why) {
  if (entry.contains(QStringLiteral("text"))) {
    *out = entry.value(QStringLiteral("text")).toString().toUtf8();
    return true;
  }
  // A file a write made, kept in a saved state.
  if (entry.contains(QStringLiteral("base64"))) {
    auto decoded = QByteArray::fromBase64Encoding(entry.value(QStringLiteral("base64")).toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
      *why = QStringLiteral("has a \"base64\" that is not Base64");
      return false;
    }
    *out = std::move(*decoded);
    return true;
  }
  const QString name = entry.value(QStringLiteral("file")).toString();
  if (name.isEmpty()) {
    *why = QStringLiteral("needs a \"file\" or a \"text\"");
    return false;
  }
  const QString root = QFileInfo(directory).canonicalFilePath();
  const QString path = QFileInfo(QDir(directory).filePath(name)).canonicalFilePath();
  if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/'))) {
    *why = QStringLiteral("names a file \"%1\" that is not in the scenario's folder").arg(name);
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumFileSize) {
    *why = QStringLiteral("cannot read \"%1\"").arg(name);
    return false;
  }
  *out = file.readAll();
  return true;
}

bool FixtureScenario_onlyMembers(const QVariantMap &entry, const QStringList &known, QString *why) {
  for (auto it = entry.begin(); it != entry.end(); ++it)
    if (!known.contains(it.key())) {
      *why = QStringLiteral("has \"%1\", which it does not take").arg(it.key());
      return false;
    }
  return true;
}

struct FixtureScenario_Students {
  std::vector<StudentFixtureCourse> courses;
  struct Code {
    QString code, token;
    StudentFixtureAuditCourse course;
  };
  std::vector<Code> codes;
};

std::optional<FixtureScenario_Students> FixtureScenario_parseStudents(const QVariantMap &students, QString *why) {
  if (!FixtureScenario_onlyMembers(students, {"courses", "codes"}, why)) return std::nullopt;
  FixtureScenario_Students parsed;
  for (const QVariant &value : students.value(QStringLiteral("courses")).toList()) {
    const QVariantMap c = value.toMap();
    if (!FixtureScenario_onlyMembers(c, {"id", "name", "state", "url"}, why)) return std::nullopt;
    StudentFixtureCourse course;
    course.courseID = c.value(QStringLiteral("id")).toString();
    if (course.courseID.isEmpty()) {
      *why = QStringLiteral("holds a listed course without an \"id\"");
      return std::nullopt;
    }
    course.name = c.value(QStringLiteral("name")).toString();
    course.courseURL = c.value(QStringLiteral("url"), fixtureCourseURL(course.courseID)).toString();
    course.enrollmentState = c.value(QStringLiteral("state"), QStringLiteral("ENROLLED")).toString();
    parsed.courses.push_back(course);
  }
  for (const QVariant &value : students.value(QStringLiteral("codes")).toList()) {
    const QVariantMap c = value.toMap();
    if (!FixtureScenario_onlyMembers(c, {"code", "token", "id", "name"}, why)) return std::nullopt;
    FixtureScenario_Students::Code code;
    code.code = c.value(QStringLiteral("code")).toString();
    code.token = c.value(QStringLiteral("token")).toString();
    const QString id = c.value(QStringLiteral("id")).toString();
    if (code.code.isEmpty() || code.token.isEmpty() || id.isEmpty()) {
      *why = QStringLiteral("holds a code without its \"code\", \"token\" or \"id\"");
      return std::nullopt;
    }
    code.course = {c.value(QStringLiteral("name")).toString(), fixtureCourseURL(id), id};
    parsed.codes.push_back(code);
  }
  return parsed;
}

// Without `faults` every file is served whole and at once: no cut, hold, pacing or failures.
std::optional<QMap<QString, MediaFixtureFile>>
FixtureScenario_parseMedia(const QVariantMap &media, const QString &directory, bool faults, QString *why) {
  QMap<QString, MediaFixtureFile> files;
  for (auto it = media.begin(); it != media.end(); ++it) {
    const QVariantMap entry = it.value().toMap();
    QString problem;
    auto fail = [&](const QString &what) {
      *why = QStringLiteral("file \"%1\" %2").arg(it.key(), what);
      return std::nullopt;
    };
    if (!FixtureScenario_onlyMembers(entry,
                                     {"file", "text", "base64", "contentType", "bytes", "holdAt", "chunkSize", "chunkIntervalMs",
                                      "failures", "failureStatus"},
                                     &problem))
      return fail(problem);
    MediaFixtureFile file;
    if (!FixtureScenario_content(entry, directory, &file.content, &problem)) return fail(problem);
    if (faults && entry.contains(QStringLiteral("bytes")))
      file.content.truncate(entry.value(QStringLiteral("bytes")).toInt());
    file.contentType =
        entry.value(QStringLiteral("contentType"), QStringLiteral("application/octet-stream")).toString().toLatin1();
    file.holdAt = entry.value(QStringLiteral("holdAt"), -1).toLongLong();
    file.chunkSize = entry.value(QStringLiteral("chunkSize"), 0).toInt();
    file.chunkIntervalMs = entry.value(QStringLiteral("chunkIntervalMs"), 0).toInt();
    file.failures = entry.value(QStringLiteral("failures"), 0).toInt();
    file.failureStatus = entry.value(QStringLiteral("failureStatus"), 500).toInt();
    if (file.chunkSize < 0 || file.chunkIntervalMs < 0 || file.failures < 0 || file.failureStatus < 400 ||
        file.failureStatus > 599)
      return fail(QStringLiteral("has a value out of range"));
    if (!faults) {
      file.holdAt = -1;
      file.chunkSize = file.chunkIntervalMs = file.failures = 0;
    }
    files.insert(it.key(), std::move(file));
  }
  return files;
}

// A teacher's course given as {"file": NAME} becomes the JSON object that file holds.
bool FixtureScenario_readTeacherCourseFiles(QVariantList &teachers, const QString &directory, QString *why) {
  for (QVariant &teacher : teachers) {
    QVariantMap entry = teacher.toMap();
    if (teacher.typeId() != QMetaType::QVariantMap || !entry.contains(QStringLiteral("courses"))) continue;
    QVariantList courses = entry.value(QStringLiteral("courses")).toList();
    for (QVariant &course : courses) {
      const QVariantMap c = course.toMap();
      if (!c.contains(QStringLiteral("file"))) continue;
      QByteArray bytes;
      QString problem;
      if (!FixtureScenario_onlyMembers(c, {"file"}, &problem) ||
          !FixtureScenario_content(c, directory, &bytes, &problem)) {
        *why = QStringLiteral("holds a teacher's course that %1").arg(problem);
        return false;
      }
      const QJsonDocument document = QJsonDocument::fromJson(bytes);
      if (!document.isObject()) {
        *why = QStringLiteral("holds a teacher's course file \"%1\" that is no JSON object")
                   .arg(c.value(QStringLiteral("file")).toString());
        return false;
      }
      course = document.object().toVariantMap();
    }
    entry.insert(QStringLiteral("courses"), courses);
    teacher = entry;
  }
  return true;
}

} // namespace

FixtureScenario::FixtureScenario()
    : m_teachers(std::make_shared<TeacherFixture>()), m_students(std::make_shared<StudentFixture>()),
      m_media(std::make_shared<MediaFixture>()) {}
FixtureScenario::~FixtureScenario() = default;

FixtureCourse FixtureScenario::Course::snapshot() const {
  std::lock_guard lock(m_scenario->m_mutex);
  return m_scenario->m_state.courses.try_emplace(m_id, m_id).first->second;
}

bool FixtureScenario::loadFromDirectory(const QString &directory, QString *error) {
  auto fail = [&](const QString &message) {
    if (error) *error = message;
    return false;
  };
  const QString path = QDir(directory).filePath(QStringLiteral("scenario.json"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
  if (file.size() > kMaximumFileSize) return fail(QStringLiteral("%1: larger than a scenario can be").arg(path));
  return loadFromJSON(file.read(kMaximumFileSize + 1), path, error);
}

bool FixtureScenario::loadFromJSON(const QByteArray &json, const QString &path, QString *error,
                                   const QString &filesDirectory) {
  auto fail = [&](const QString &message) {
    if (error) *error = message;
    return false;
  };
  if (json.size() > kMaximumFileSize) return fail(QStringLiteral("%1: larger than a scenario can be").arg(path));
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (parseError.error != QJsonParseError::NoError)
    return fail(QStringLiteral("%1: %2 at offset %3").arg(path, parseError.errorString()).arg(parseError.offset));
  if (!document.isObject()) return fail(QStringLiteral("%1: not a JSON object").arg(path));

  State state;
  StoreFixtureCatalogue::Contents store;
  std::optional<TeacherFixture::Parsed> teachers;
  FixtureScenario_Students students;
  QMap<QString, MediaFixtureFile> media;
  const QString directory = filesDirectory.isEmpty() ? QFileInfo(path).absolutePath() : filesDirectory;
  const QJsonObject root = document.object();
  for (auto it = root.begin(); it != root.end(); ++it) {
    const QString member = it.key();
    const QJsonValue value = it.value();
    auto wrong = [&](const QString &what) { return fail(QStringLiteral("%1: \"%2\" %3").arg(path, member, what)); };
    if (member == QLatin1String("name")) {
      if (!value.isString()) return wrong(QStringLiteral("is not a string"));
      state.name = value.toString();
    } else if (member == QLatin1String("kv")) {
      if (!value.isObject()) return wrong(QStringLiteral("is not an object"));
      state.kv = value.toObject().toVariantMap();
    } else if (member == QLatin1String("courses")) {
      if (!value.isArray()) return wrong(QStringLiteral("is not an array"));
      for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject()) return wrong(QStringLiteral("holds a course that is no object"));
        QString why;
        auto course = FixtureCourse::fromVariantMap(entry.toObject().toVariantMap(), &why);
        if (!course) return wrong(why);
        if (state.courses.count(course->id()))
          return wrong(QStringLiteral("holds course \"%1\" twice").arg(course->id()));
        state.courses.emplace(course->id(), std::move(*course));
      }
    } else if (member == QLatin1String("store")) {
      if (!value.isObject()) return wrong(QStringLiteral("is not an object"));
      QString why;
      auto contents = StoreFixtureCatalogue::parse(value.toObject().toVariantMap(), &why);
      if (!contents) return wrong(why);
      store = std::move(*contents);
    } else if (member == QLatin1String("teachers")) {
      if (!value.isArray()) return wrong(QStringLiteral("is not an array"));
      QString why;
      QVariantList list = value.toArray().toVariantList();
      if (!FixtureScenario_readTeacherCourseFiles(list, directory, &why)) return wrong(why);
      teachers = TeacherFixture::parse(list, &why);
      if (!teachers) return wrong(why);
    } else if (member == QLatin1String("students")) {
      if (!value.isObject()) return wrong(QStringLiteral("is not an object"));
      QString why;
      state.sourceStudents = value.toObject().toVariantMap();
      auto parsed = FixtureScenario_parseStudents(state.sourceStudents, &why);
      if (!parsed) return wrong(why);
      students = std::move(*parsed);
    } else if (member == QLatin1String("media")) {
      if (!value.isObject()) return wrong(QStringLiteral("is not an object"));
      QString why;
      state.sourceMedia = value.toObject().toVariantMap();
      auto parsed = FixtureScenario_parseMedia(state.sourceMedia, directory, servesMediaFaults(), &why);
      if (!parsed) return wrong(why);
      media = std::move(*parsed);
    } else if (member == QLatin1String("feeds") || member == QLatin1String("web")) {
      if (!value.isObject()) return wrong(QStringLiteral("is not an object"));
      const bool feeds = member == QLatin1String("feeds");
      QVariantMap &source = feeds ? state.sourceFeeds : state.sourceWeb;
      source = value.toObject().toVariantMap();
      for (auto document = source.begin(); document != source.end(); ++document) {
        const QVariantMap entry = document.value().toMap();
        QString why;
        Feed parsed;
        if (!document.key().startsWith(QLatin1Char('/')))
          return wrong(QStringLiteral("holds \"%1\", which is no path").arg(document.key()));
        QStringList allowed{"file", "text", "contentType"};
        if (!feeds) allowed << QStringLiteral("status");
        if (!FixtureScenario_onlyMembers(entry, allowed, &why) ||
            !FixtureScenario_content(entry, directory, &parsed.body, &why))
          return wrong(QStringLiteral("%1 \"%2\" %3")
                           .arg(feeds ? QStringLiteral("feed") : QStringLiteral("page"), document.key(), why));
        parsed.contentType =
            entry
                .value(QStringLiteral("contentType"),
                       feeds ? QStringLiteral("application/rss+xml") : QStringLiteral("text/html; charset=utf-8"))
                .toString()
                .toLatin1();
        parsed.status = entry.value(QStringLiteral("status"), 200).toInt();
        if (parsed.status < 200 || parsed.status > 599)
          return wrong(QStringLiteral("page \"%1\" has a status out of range").arg(document.key()));
        (feeds ? state.feeds : state.web).emplace(document.key(), std::move(parsed));
      }
    } else {
      return wrong(QStringLiteral("is not a member of a scenario"));
    }
  }
  std::lock_guard lock(m_mutex);
  m_state = std::move(state);
  ++m_generation;
  m_catalogue->replace(std::move(store));
  if (teachers)
    m_teachers->replaceTeachers(*teachers);
  else
    m_teachers->reset();
  m_students->reset();
  for (const auto &course : students.courses)
    m_students->listCourse(course);
  for (const auto &code : students.codes) {
    m_students->addEnrollmentCode(code.code, enrollmentFixtureURL(code.token));
    m_students->addEnrollmentCourse(code.token, code.course);
  }
  m_media->replaceFiles(std::move(media));
  return true;
}

void FixtureScenario::reset() {
  std::lock_guard lock(m_mutex);
  m_state = {};
  ++m_generation;
  m_catalogue->replace({});
  m_teachers->reset();
  m_students->reset();
  m_media->replaceFiles({});
}

namespace {

// A feed or a web page by its path.
std::optional<FixtureScenario::Feed> FixtureScenario_document(const std::map<QString, FixtureScenario::Feed> &documents,
                                                              const QString &path) {
  const auto it = documents.find(path);
  if (it == documents.end()) return std::nullopt;
  return it->second;
}

QStringList FixtureScenario_paths(const std::map<QString, FixtureScenario::Feed> &documents) {
  QStringList paths;
  for (const auto &[path, document] : documents)
    paths << path;
  return paths;
}

} // namespace

std::optional<FixtureScenario::Feed> FixtureScenario::feed(const QString &path) const {
  std::lock_guard lock(m_mutex);
  return FixtureScenario_document(m_state.feeds, path);
}

std::optional<FixtureScenario::Feed> FixtureScenario::webPage(const QString &path, const QString &query) const {
  std::lock_guard lock(m_mutex);
  if (!query.isEmpty())
    if (auto page = FixtureScenario_document(m_state.web, path + QLatin1Char('?') + query)) return page;
  return FixtureScenario_document(m_state.web, path);
}

QStringList FixtureScenario::webPaths() const {
  std::lock_guard lock(m_mutex);
  return FixtureScenario_paths(m_state.web);
}

void FixtureScenario::setServesMediaFaults(bool serves) {
  std::lock_guard lock(m_mutex);
  m_mediaFaults = serves;
}

bool FixtureScenario::servesMediaFaults() const {
  std::lock_guard lock(m_mutex);
  return m_mediaFaults;
}

QStringList FixtureScenario::feedPaths() const {
  std::lock_guard lock(m_mutex);
  return FixtureScenario_paths(m_state.feeds);
}

QString FixtureScenario::name() const {
  std::lock_guard lock(m_mutex);
  return m_state.name;
}

FixtureScenario::Course FixtureScenario::course(const QString &id) {
  std::lock_guard lock(m_mutex);
  m_state.courses.try_emplace(id, id);
  return Course(this, id);
}

QStringList FixtureScenario::courseIDs() const {
  std::lock_guard lock(m_mutex);
  QStringList ids;
  for (const auto &[id, course] : m_state.courses)
    ids.append(id);
  return ids;
}

bool FixtureScenario::hasCourse(const QString &id) const {
  std::lock_guard lock(m_mutex);
  return m_state.courses.count(id) > 0;
}

std::uint64_t FixtureScenario::generation() const {
  std::lock_guard lock(m_mutex);
  return m_generation;
}

QVariant FixtureScenario::kvValue(const QString &key) const {
  std::lock_guard lock(m_mutex);
  return m_state.kv.value(key);
}

void FixtureScenario::setKVValue(const QString &key, const QVariant &value) {
  std::lock_guard lock(m_mutex);
  if (value.isValid())
    m_state.kv.insert(key, value);
  else
    m_state.kv.remove(key);
}

QVariantMap FixtureScenario::toVariantMap() const {
  std::lock_guard lock(m_mutex);
  QVariantMap out;
  if (!m_state.name.isEmpty()) out.insert(QStringLiteral("name"), m_state.name);
  if (!m_state.kv.isEmpty()) out.insert(QStringLiteral("kv"), m_state.kv);
  QVariantList courses;
  for (const auto &[id, course] : m_state.courses)
    courses.append(course.toVariantMap());
  if (!courses.isEmpty()) out.insert(QStringLiteral("courses"), courses);
  const QVariantMap store = m_catalogue->toVariantMap();
  if (!store.isEmpty()) out.insert(QStringLiteral("store"), store);
  out.insert(QStringLiteral("teachers"), m_teachers->toVariantList());
  if (!m_state.sourceStudents.isEmpty()) out.insert(QStringLiteral("students"), m_state.sourceStudents);
  if (!m_state.sourceMedia.isEmpty()) out.insert(QStringLiteral("media"), m_state.sourceMedia);
  if (!m_state.sourceFeeds.isEmpty()) out.insert(QStringLiteral("feeds"), m_state.sourceFeeds);
  if (!m_state.sourceWeb.isEmpty()) out.insert(QStringLiteral("web"), m_state.sourceWeb);
  return out;
}

} // namespace lumora::test
