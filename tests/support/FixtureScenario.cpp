#include "FixtureScenario.h"

#include "TeacherFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace lumora::test {

namespace {

// Scenarios are small; anything larger is not one.
constexpr qint64 kMaximumFileSize = 16LL << 20;

} // namespace

FixtureScenario::FixtureScenario() : m_teachers(std::make_shared<TeacherFixture>()) {}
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

bool FixtureScenario::loadFromJSON(const QByteArray &json, const QString &path, QString *error) {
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
  std::optional<std::vector<TeacherFixtureAccount>> teachers;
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
      teachers = TeacherFixture::parse(value.toArray().toVariantList(), &why);
      if (!teachers) return wrong(why);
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
  return true;
}

void FixtureScenario::reset() {
  std::lock_guard lock(m_mutex);
  m_state = {};
  ++m_generation;
  m_catalogue->replace({});
  m_teachers->reset();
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
  return out;
}

} // namespace lumora::test
