#include "TeacherFixture.h"

namespace lumora::test {

TeacherFixtureAccount defaultTeacherFixtureAccount() {
  TeacherFixtureAccount t;
  t.store = {QStringLiteral("teacher@lumora.test"), QStringLiteral("chalk dust"), 5150, "token-5150"};
  t.username = QStringLiteral("ada");
  t.password = QStringLiteral("chalk dust");
  t.firstName = QStringLiteral("Ada");
  t.lastName = QStringLiteral("Lumen");
  t.salutation = QStringLiteral("Ms");
  return t;
}

TeacherFixture::TeacherFixture() { reset(); }

void TeacherFixture::reset() {
  std::lock_guard lock(m_mutex);
  m_teachers.clear();
  const auto t = defaultTeacherFixtureAccount();
  m_teachers[t.store.dsid] = Teacher{t, {}, 0};
  m_courses.clear();
  m_materials.clear();
  m_logins = 0;
  m_setCookieForm = TeacherSetCookieForm::Attributes;
  m_envNameForm = TeacherEnvNameForm::Dotted;
  m_envName = QStringLiteral("qa");
  m_propertiesNameOperations = true;
  m_termsText = QStringLiteral("Terms of use for teachers, version 2.");
}

namespace {
const QStringList kTextMembers{"storeName",    "storePassword", "storeToken",     "username",
                               "password",     "firstName",     "lastName",       "salutation",
                               "accountState", "agreedTermsId", "requiredTermsId"};

QString *textMember(TeacherFixtureAccount &t, const QString &name) {
  static const std::map<QString, QString TeacherFixtureAccount::*> plain{
      {"username", &TeacherFixtureAccount::username},
      {"password", &TeacherFixtureAccount::password},
      {"firstName", &TeacherFixtureAccount::firstName},
      {"lastName", &TeacherFixtureAccount::lastName},
      {"salutation", &TeacherFixtureAccount::salutation},
      {"accountState", &TeacherFixtureAccount::accountState},
      {"agreedTermsId", &TeacherFixtureAccount::agreedTermsId},
      {"requiredTermsId", &TeacherFixtureAccount::requiredTermsId}};
  if (name == QLatin1String("storeName")) return &t.store.name;
  if (name == QLatin1String("storePassword")) return &t.store.password;
  const auto it = plain.find(name);
  return it == plain.end() ? nullptr : &(t.*(it->second));
}
} // namespace

std::optional<TeacherFixture::Parsed> TeacherFixture::parse(const QVariantList &list, QString *error) {
  const auto fail = [&](const QString &why) {
    if (error) *error = why;
    return std::nullopt;
  };
  Parsed parsed;
  std::vector<TeacherFixtureAccount> &teachers = parsed.teachers;
  for (const QVariant &entry : list) {
    if (entry.typeId() != QMetaType::QVariantMap) return fail(QStringLiteral("holds a teacher that is no object"));
    const QVariantMap m = entry.toMap();
    bool ok = false;
    const qulonglong dsid = m.value(QStringLiteral("dsid")).toULongLong(&ok);
    if (!ok || dsid == 0) return fail(QStringLiteral("holds a teacher without a \"dsid\" number"));
    TeacherFixtureAccount t = defaultTeacherFixtureAccount();
    t.store.dsid = dsid;
    t.store.token = "token-" + QByteArray::number(dsid);
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
      const QString &key = it.key();
      const QVariant &v = it.value();
      const auto wrong = [&](const char *what) {
        return fail(QStringLiteral("teacher %1: \"%2\" %3").arg(dsid).arg(key, QLatin1String(what)));
      };
      if (key == QLatin1String("dsid")) continue;
      if (kTextMembers.contains(key)) {
        if (v.typeId() != QMetaType::QString) return wrong("is not a string");
        if (key == QLatin1String("storeToken"))
          t.store.token = v.toString().toUtf8();
        else
          *textMember(t, key) = v.toString();
      } else if (key == QLatin1String("podId")) {
        if (!v.canConvert<int>() || v.typeId() == QMetaType::QString) return wrong("is not a number");
        t.podId = v.toInt();
      } else if (key == QLatin1String("wakeNamesOperations")) {
        if (v.typeId() != QMetaType::Bool) return wrong("is not a boolean");
        t.wakeNamesOperations = v.toBool();
      } else if (key == QLatin1String("requiredTermsIdSentEmpty")) {
        if (v.typeId() != QMetaType::Bool) return wrong("is not a boolean");
        t.requiredTermsIdSentEmpty = v.toBool();
      } else if (key == QLatin1String("teacherFields")) {
        if (v.typeId() != QMetaType::QVariantMap) return wrong("is not an object");
        t.teacherFields = v.toMap();
      } else if (key == QLatin1String("courses")) {
        if (v.typeId() != QMetaType::QVariantList) return wrong("is not an array");
        for (const QVariant &course : v.toList()) {
          const QVariantMap record = course.toMap();
          if (course.typeId() != QMetaType::QVariantMap ||
              record.value(QStringLiteral("externalId")).toString().isEmpty())
            return wrong("holds a course without an \"externalId\"");
          parsed.courses.emplace_back(dsid, record);
        }
      } else if (key == QLatin1String("contributes")) {
        if (v.typeId() != QMetaType::QVariantList) return wrong("is not an array");
        for (const QVariant &id : v.toList()) {
          if (id.typeId() != QMetaType::QString) return wrong("holds an id that is not a string");
          t.contributes << id.toString();
        }
      } else {
        return wrong("is not a member of a teacher");
      }
    }
    teachers.push_back(std::move(t));
  }
  return parsed;
}

void TeacherFixture::replaceTeachers(const std::vector<TeacherFixtureAccount> &teachers) {
  reset();
  std::lock_guard lock(m_mutex);
  m_teachers.clear();
  for (const auto &t : teachers)
    m_teachers[t.store.dsid] = Teacher{t, {}, 0};
}

void TeacherFixture::replaceTeachers(const Parsed &parsed) {
  replaceTeachers(parsed.teachers);
  for (const auto &[owner, record] : parsed.courses)
    putCourse(owner, record);
}

QVariantList TeacherFixture::toVariantList() const {
  std::lock_guard lock(m_mutex);
  QVariantList list;
  for (const auto &[dsid, entry] : m_teachers) {
    TeacherFixtureAccount t = entry.account;
    QVariantMap m{{QStringLiteral("dsid"), qulonglong(dsid)},
                  {QStringLiteral("storeToken"), QString::fromUtf8(t.store.token)},
                  {QStringLiteral("podId"), t.podId},
                  {QStringLiteral("wakeNamesOperations"), t.wakeNamesOperations}};
    if (t.requiredTermsIdSentEmpty) m.insert(QStringLiteral("requiredTermsIdSentEmpty"), true);
    for (const QString &key : kTextMembers)
      if (const QString *text = textMember(t, key)) m.insert(key, *text);
    if (!t.teacherFields.isEmpty()) m.insert(QStringLiteral("teacherFields"), t.teacherFields);
    if (!t.contributes.isEmpty()) m.insert(QStringLiteral("contributes"), t.contributes);
    QVariantList courses;
    for (const auto &[id, course] : m_courses)
      if (course.owner == dsid) courses.append(course.record);
    if (!courses.isEmpty()) m.insert(QStringLiteral("courses"), courses);
    list.append(m);
  }
  return list;
}

void TeacherFixture::addTeacher(const TeacherFixtureAccount &teacher) {
  std::lock_guard lock(m_mutex);
  m_teachers[teacher.store.dsid] = Teacher{teacher, {}, 0};
}

std::optional<TeacherFixtureAccount> TeacherFixture::teacher(std::uint64_t dsid) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_teachers.find(dsid);
  if (it == m_teachers.end()) return std::nullopt;
  return it->second.account;
}

std::vector<TeacherFixtureAccount> TeacherFixture::teachers() const {
  std::lock_guard lock(m_mutex);
  std::vector<TeacherFixtureAccount> all;
  for (const auto &[dsid, t] : m_teachers)
    all.push_back(t.account);
  return all;
}

bool TeacherFixture::editTeacher(std::uint64_t dsid, const std::function<void(TeacherFixtureAccount &)> &f) {
  std::lock_guard lock(m_mutex);
  const auto it = m_teachers.find(dsid);
  if (it == m_teachers.end()) return false;
  f(it->second.account);
  it->second.account.store.dsid = dsid; // the key stays the key
  return true;
}

std::vector<StoreFixtureAccount> TeacherFixture::storeAccounts() const {
  std::lock_guard lock(m_mutex);
  std::vector<StoreFixtureAccount> all;
  for (const auto &[dsid, t] : m_teachers)
    all.push_back(t.account.store);
  return all;
}

QByteArray TeacherFixture::issueToken(std::uint64_t dsid) {
  std::lock_guard lock(m_mutex);
  const auto it = m_teachers.find(dsid);
  if (it == m_teachers.end()) return {};
  ++m_logins;
  const QByteArray token = "qx" + QByteArray::number(qulonglong(dsid)) + "n" + QByteArray::number(++it->second.issued);
  it->second.tokens.append(token);
  return token;
}

QByteArray TeacherFixture::lastToken(std::uint64_t dsid) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_teachers.find(dsid);
  return it == m_teachers.end() || it->second.tokens.isEmpty() ? QByteArray() : it->second.tokens.last();
}

void TeacherFixture::endSessions(std::uint64_t dsid) {
  std::lock_guard lock(m_mutex);
  if (const auto it = m_teachers.find(dsid); it != m_teachers.end()) it->second.tokens.clear();
}

void TeacherFixture::endAllSessions() {
  std::lock_guard lock(m_mutex);
  for (auto &[dsid, t] : m_teachers)
    t.tokens.clear();
}

std::optional<std::uint64_t> TeacherFixture::sessionTeacher(const QByteArray &dsid, const QByteArray &token) const {
  // The token names its teacher; an X-Dsid the client sends along must name the same one (a first
  // wake goes out before the client knows the person id, so it has none).
  if (token.isEmpty()) return std::nullopt;
  std::optional<qulonglong> named;
  if (!dsid.isEmpty()) {
    bool ok = false;
    named = dsid.toULongLong(&ok);
    if (!ok) return std::nullopt;
  }
  std::lock_guard lock(m_mutex);
  for (const auto &[id, t] : m_teachers)
    if (t.tokens.contains(token)) return !named || *named == id ? std::optional<std::uint64_t>(id) : std::nullopt;
  return std::nullopt;
}

int TeacherFixture::loginCount() const {
  std::lock_guard lock(m_mutex);
  return m_logins;
}

TeacherSetCookieForm TeacherFixture::setCookieForm() const {
  std::lock_guard lock(m_mutex);
  return m_setCookieForm;
}

void TeacherFixture::setSetCookieForm(TeacherSetCookieForm form) {
  std::lock_guard lock(m_mutex);
  m_setCookieForm = form;
}

TeacherEnvNameForm TeacherFixture::envNameForm() const {
  std::lock_guard lock(m_mutex);
  return m_envNameForm;
}

void TeacherFixture::setEnvName(TeacherEnvNameForm form, const QString &name) {
  std::lock_guard lock(m_mutex);
  m_envNameForm = form;
  m_envName = name;
}

QString TeacherFixture::envName() const {
  std::lock_guard lock(m_mutex);
  return m_envName;
}

bool TeacherFixture::propertiesNameOperations() const {
  std::lock_guard lock(m_mutex);
  return m_propertiesNameOperations;
}

void TeacherFixture::setPropertiesNameOperations(bool names) {
  std::lock_guard lock(m_mutex);
  m_propertiesNameOperations = names;
}

void TeacherFixture::putCourse(std::uint64_t ownerDsid, const QVariantMap &fullCourse) {
  std::lock_guard lock(m_mutex);
  m_courses[fullCourse.value(QStringLiteral("externalId")).toString()] = Course{ownerDsid, fullCourse};
}

std::optional<QVariantMap> TeacherFixture::course(const QString &externalId) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_courses.find(externalId);
  if (it == m_courses.end()) return std::nullopt;
  return it->second.record;
}

void TeacherFixture::putMaterial(const QString &externalId, const TeacherFixtureMaterial &material) {
  std::lock_guard lock(m_mutex);
  m_materials[externalId] = material;
}

std::optional<TeacherFixtureMaterial> TeacherFixture::material(const QString &externalId) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_materials.find(externalId);
  if (it == m_materials.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint64_t> TeacherFixture::courseOwner(const QString &externalId) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_courses.find(externalId);
  if (it == m_courses.end()) return std::nullopt;
  return it->second.owner;
}

std::vector<QVariantMap> TeacherFixture::coursesOf(std::uint64_t dsid) const {
  std::lock_guard lock(m_mutex);
  std::vector<QVariantMap> all;
  for (const auto &[id, c] : m_courses)
    if (c.owner == dsid) all.push_back(c.record);
  return all;
}

std::vector<QVariantMap> TeacherFixture::contributedCoursesOf(std::uint64_t dsid) const {
  std::lock_guard lock(m_mutex);
  std::vector<QVariantMap> all;
  const auto teacher = m_teachers.find(dsid);
  if (teacher == m_teachers.end()) return all;
  for (const QString &id : teacher->second.account.contributes)
    if (const auto it = m_courses.find(id); it != m_courses.end() && it->second.owner != dsid)
      all.push_back(it->second.record);
  return all;
}

bool TeacherFixture::teachesCourse(std::uint64_t dsid, const QString &externalId) const {
  std::lock_guard lock(m_mutex);
  const auto course = m_courses.find(externalId);
  if (course == m_courses.end()) return false;
  if (course->second.owner == dsid) return true;
  const auto teacher = m_teachers.find(dsid);
  return teacher != m_teachers.end() && teacher->second.account.contributes.contains(externalId);
}

void TeacherFixture::setCourseVersion(const QString &externalId, const QString &version) {
  std::lock_guard lock(m_mutex);
  if (const auto it = m_courses.find(externalId); it != m_courses.end())
    it->second.record[QStringLiteral("versionValue")] = version;
}

bool TeacherFixture::editCourse(const QString &externalId, const std::function<void(QVariantMap &)> &f) {
  std::lock_guard lock(m_mutex);
  const auto it = m_courses.find(externalId);
  if (it == m_courses.end()) return false;
  f(it->second.record);
  return true;
}

bool TeacherFixture::removeCourse(const QString &externalId) {
  std::lock_guard lock(m_mutex);
  return m_courses.erase(externalId) > 0;
}

QString TeacherFixture::requiredTermsText() const {
  std::lock_guard lock(m_mutex);
  return m_termsText;
}

void TeacherFixture::setRequiredTermsText(const QString &text) {
  std::lock_guard lock(m_mutex);
  m_termsText = text;
}

QVariantMap TeacherFixture::localizations() const {
  return {{QStringLiteral("COURSE_STATE_DRAFT"), QStringLiteral("Draft")},
          {QStringLiteral("COURSE_STATE_PUBLISHED"), QStringLiteral("Published")}};
}

} // namespace lumora::test
