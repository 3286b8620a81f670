#include "FixtureCourse.h"
#include "LoopbackHTTPServer.h"

#include <QTimeZone>

#include <set>

namespace lumora::test {

namespace {

const QString kPut = QStringLiteral("put");
const QString kModify = QStringLiteral("modify");
const QString kDelete = QStringLiteral("delete");
const QString kCourse = QStringLiteral("course");
const QString kRecord = QStringLiteral("record");
const QString kFields = QStringLiteral("fields");
const QString kID = QStringLiteral("id");
const QString kExternalID = QStringLiteral("externalId");
const QString kPageType = QStringLiteral("pageType");

bool isNull(const QVariant &value) { return !value.isValid() || value.isNull(); }

// Times become the directory's date texts, at any depth.
QVariant normalized(const QVariant &value) {
  if (value.typeId() == QMetaType::QDateTime) return courseServerDate(value.toDateTime());
  if (value.typeId() == QMetaType::QVariantMap) {
    QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
      *it = normalized(*it);
    return map;
  }
  if (value.typeId() == QMetaType::QVariantList) {
    QVariantList list = value.toList();
    for (QVariant &v : list)
      v = normalized(v);
    return list;
  }
  return value;
}

// Fields set on a record; a null one removes its key.
void setFields(QVariantMap &record, const QVariantMap &fields) {
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (isNull(*it))
      record.remove(it.key());
    else
      record.insert(it.key(), *it);
  }
}

bool isStandardPageType(const QString &type) {
  return type == QLatin1String("desc") || type == QLatin1String("instructor") || type == QLatin1String("outline");
}

} // namespace

QString courseListKey(CourseList list) {
  switch (list) {
  case CourseList::Topics: return QStringLiteral("topics");
  case CourseList::CourseTeachers: return QStringLiteral("courseTeachers");
  case CourseList::Pages: return QStringLiteral("pages");
  case CourseList::Posts: return QStringLiteral("posts");
  case CourseList::Activities: return QStringLiteral("activities");
  case CourseList::Materials: return QStringLiteral("materials");
  }
  return {};
}

std::optional<CourseList> courseListForKey(const QString &key) {
  for (const CourseList list : kCourseLists)
    if (courseListKey(list) == key) return list;
  return std::nullopt;
}

QString courseServerDate(const QDateTime &time) {
  const int offset = time.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz ")) + (offset < 0 ? u'-' : u'+') +
         QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

FixtureCourse::FixtureCourse(QString id) : m_id(std::move(id)) {
  m_initialRecord = defaultRecord(m_id);
  m_current.course = m_initialRecord;
}

QVariantMap FixtureCourse::defaultRecord(const QString &id) {
  const QTimeZone pacific(-8 * 3600);
  const QDateTime created(QDate(2014, 2, 1), QTime(8, 30), pacific);
  return normalized(QVariantMap{
                        {kExternalID, id},
                        {QStringLiteral("longName"), QStringLiteral("Course %1").arg(id)},
                        {QStringLiteral("shortName"), id.toUpper()},
                        {QStringLiteral("isExplicit"), false},
                        {QStringLiteral("enrollmentCode"), QStringLiteral("CODE-%1").arg(id.toUpper())},
                        {QStringLiteral("categoryName"), QStringLiteral("Science")},
                        {QStringLiteral("allowsDiscussion"), true},
                        {QStringLiteral("inSession"), false},
                        {QStringLiteral("institutionName"), QStringLiteral("Lumora Institute")},
                        {QStringLiteral("createDate"), created},
                        {QStringLiteral("modifyDate"), created.addDays(3)},
                        {QStringLiteral("department"), QStringLiteral("Physics")},
                        {QStringLiteral("outlineNumberFormat"), QStringLiteral("none")},
                        {QStringLiteral("publishState"), QStringLiteral("instore")},
                        {QStringLiteral("owner"),
                         QVariantMap{{kExternalID, QStringLiteral("i-%1").arg(id)},
                                     {QStringLiteral("personId"), QStringLiteral("person-%1").arg(id)},
                                     {QStringLiteral("firstName"), QStringLiteral("Ada")},
                                     {QStringLiteral("lastName"), QStringLiteral("Teacher")},
                                     {QStringLiteral("salutation"), QStringLiteral("Dr.")},
                                     {QStringLiteral("userFriendlyFullName"), QStringLiteral("Dr. Ada Teacher")},
                                     {QStringLiteral("email"), QStringLiteral("ada@lumora.test")},
                                     {QStringLiteral("institution"),
                                      QVariantMap{{QStringLiteral("name"), QStringLiteral("Lumora Institute")}}}}},
                    })
      .toMap();
}

QVariantMap FixtureCourse::record() const { return m_current.course; }

QString FixtureCourse::recordKey(CourseList list, const QVariantMap &record) const {
  if (list == CourseList::Pages) {
    const QString type = record.value(kPageType).toString().trimmed();
    if (isStandardPageType(type)) return m_id + type;
  }
  return record.value(kExternalID).toString();
}

// Every check comes before the state changes, so a change that fails leaves it as it was.
std::optional<FixtureCourse::Touch> FixtureCourse::apply(State &state, const QVariantMap &change,
                                                         QString *error) const {
  auto wrong = [&](const QString &what) {
    fail(error, what);
    return std::nullopt;
  };
  if (change.size() == 1 && change.contains(kCourse)) {
    if (change.value(kCourse).typeId() != QMetaType::QVariantMap)
      return wrong(QStringLiteral("a course change needs an object of fields"));
    setFields(state.course, change.value(kCourse).toMap());
    return Touch{};
  }
  const QString verb = change.contains(kPut) ? kPut : change.contains(kModify) ? kModify : kDelete;
  const auto list = courseListForKey(change.value(verb).toString());
  if (!list) return wrong(QStringLiteral("a change needs \"course\", or \"put\", \"modify\" or \"delete\" of a list"));
  List &records = state.lists[size_t(*list)];
  const QStringList allowed = verb == kPut      ? QStringList{kPut, kRecord}
                              : verb == kModify ? QStringList{kModify, kID, kFields}
                                                : QStringList{kDelete, kID};
  for (auto it = change.begin(); it != change.end(); ++it)
    if (!allowed.contains(it.key())) return wrong(QStringLiteral("\"%1\" has no place in a %2").arg(it.key(), verb));

  if (verb == kPut) {
    if (change.value(kRecord).typeId() != QMetaType::QVariantMap)
      return wrong(QStringLiteral("a put needs a \"record\" object"));
    QVariantMap record = change.value(kRecord).toMap();
    if ((*list == CourseList::Topics || *list == CourseList::Posts) && !record.contains(kCourse))
      record.insert(kCourse, m_id);
    const QString key = recordKey(*list, record);
    if (key.isEmpty()) return wrong(QStringLiteral("a %1 record needs a key").arg(courseListKey(*list)));
    if (const auto it = records.index.constFind(key); it != records.index.cend()) {
      records.records[size_t(*it)].second = record;
    } else {
      records.index.insert(key, int(records.records.size()));
      records.records.emplace_back(key, record);
    }
    return Touch{list, key};
  }

  const QString key = change.value(kID).toString();
  const auto found = records.index.constFind(key);
  if (found == records.index.cend())
    return wrong(QStringLiteral("no %1 record \"%2\" to %3").arg(courseListKey(*list), key, verb));
  if (verb == kModify) {
    if (change.value(kFields).typeId() != QMetaType::QVariantMap)
      return wrong(QStringLiteral("a modify needs a \"fields\" object"));
    QVariantMap record = records.records[size_t(*found)].second;
    setFields(record, change.value(kFields).toMap());
    if (recordKey(*list, record) != key) return wrong(QStringLiteral("a modify cannot change a record's key"));
    records.records[size_t(*found)].second = std::move(record);
    return Touch{list, key};
  }
  const int position = *found;
  records.records.erase(records.records.begin() + position);
  records.index.remove(key);
  for (auto it = records.index.begin(); it != records.index.end(); ++it)
    if (*it > position) --*it;
  return Touch{list, key};
}

int FixtureCourse::appendChange(const QVariantMap &change, QString *error) {
  const QVariantMap stored = normalized(change).toMap();
  if (!apply(m_current, stored, error)) return 0;
  m_changes.append(stored);
  return version();
}

int FixtureCourse::setCourseFields(const QVariantMap &fields) { return appendChange({{kCourse, fields}}); }

int FixtureCourse::putRecord(CourseList list, const QVariantMap &record) {
  return appendChange({{kPut, courseListKey(list)}, {kRecord, record}});
}

int FixtureCourse::modifyRecord(CourseList list, const QString &id, const QVariantMap &fields) {
  // Null values must reach the change so that they remove their field.
  QVariantMap kept;
  for (auto it = fields.begin(); it != fields.end(); ++it)
    kept.insert(it.key(), isNull(*it) ? QVariant::fromValue(nullptr) : *it);
  return appendChange({{kModify, courseListKey(list)}, {kID, id}, {kFields, kept}});
}

int FixtureCourse::deleteRecord(CourseList list, const QString &id) {
  return appendChange({{kDelete, courseListKey(list)}, {kID, id}});
}

QVariantList FixtureCourse::records(CourseList list) const {
  QVariantList out;
  for (const auto &[key, record] : m_current.lists[size_t(list)].records)
    out.append(record);
  return out;
}

std::optional<QVariantMap> FixtureCourse::record(CourseList list, const QString &id) const {
  const List &records = m_current.lists[size_t(list)];
  const auto it = records.index.constFind(id);
  if (it == records.index.cend()) return std::nullopt;
  return records.records[size_t(*it)].second;
}

void FixtureCourse::setCounts(std::optional<int> materials, std::optional<int> posts) {
  m_materialCount = materials;
  m_postCount = posts;
}

FixtureCourse::State FixtureCourse::stateAt(int changes) const {
  State state;
  state.course = m_initialRecord;
  for (int i = 0; i < changes; ++i)
    (void)apply(state, m_changes[i].toMap(), nullptr); // every logged change applied once already
  return state;
}

QVariantMap FixtureCourse::payloadRecord(const State &state) const {
  QVariantMap course = state.course;
  course.insert(QStringLiteral("versionValue"), versionName());
  switch (m_rejects) {
  case RejectedPayload::None: break;
  case RejectedPayload::Explicit: course.insert(QStringLiteral("isExplicit"), true); break;
  case RejectedPayload::WrongCourseID: course.insert(kExternalID, m_id + QStringLiteral("-other")); break;
  case RejectedPayload::NoName:
    course.remove(QStringLiteral("longName"));
    course.remove(QStringLiteral("shortName"));
    break;
  }
  return course;
}

QVariantMap FixtureCourse::shelfPayload() const {
  return {{QStringLiteral("type"), QStringLiteral("s")}, {kCourse, payloadRecord(m_current)}};
}

QVariantMap FixtureCourse::differencePayload(const QString &sinceVersion, bool reloadPages,
                                             const QString &locationURL) const {
  // A version of this course is the text of a change number, nothing else.
  bool known = false;
  const int since = sinceVersion.toInt(&known);
  known = known && since >= 0 && since <= version() && QString::number(since) == sinceVersion;

  // What the changes after the version touched, by list; everything when the version is unknown.
  std::array<std::set<QString>, kCourseLists.size()> touched;
  State before;
  if (known) {
    before = stateAt(since);
    State replay = before;
    for (int i = since; i < version(); ++i)
      if (const auto touch = apply(replay, m_changes[i].toMap(), nullptr); touch && touch->list)
        touched[size_t(*touch->list)].insert(touch->key);
  } else {
    for (const CourseList list : kCourseLists)
      for (const auto &[key, record] : m_current.lists[size_t(list)].records)
        touched[size_t(list)].insert(key);
  }
  if (reloadPages)
    for (const auto &[key, record] : m_current.lists[size_t(CourseList::Pages)].records)
      touched[size_t(CourseList::Pages)].insert(key);

  // A touched record that is there now is sent whole as it stands; one the client had at its
  // version and that is gone now is deleted; one that came and went since is left out.
  QVariantMap deleted, modified;
  for (const CourseList list : kCourseLists) {
    const List &now = m_current.lists[size_t(list)];
    const List &then = before.lists[size_t(list)];
    QVariantList changed;
    for (const auto &[key, record] : now.records)
      if (touched[size_t(list)].count(key)) changed.append(record);
    QStringList gone;
    for (const auto &[key, record] : then.records)
      if (!now.index.contains(key)) gone.append(key);
    deleted.insert(courseListKey(list), gone);
    if (list != CourseList::Pages)
      modified.insert(courseListKey(list), changed);
    else if (m_pagesForm == PagesForm::Bodies)
      modified.insert(QStringLiteral("bodies"), changed);
    else
      modified.insert(QStringLiteral("pagesByVersion"), QVariantMap{{QStringLiteral("V2"), changed}});
  }

  const auto count = [&](CourseList list) { return int(m_current.lists[size_t(list)].records.size()); };
  const QVariantMap counts{{QStringLiteral("materials"), m_materialCount.value_or(count(CourseList::Materials))},
                           {QStringLiteral("posts"), m_postCount.value_or(count(CourseList::Posts))}};
  return {{QStringLiteral("type"), QStringLiteral("v")}, {kCourse, payloadRecord(m_current)},
          {QStringLiteral("deleted"), deleted},          {QStringLiteral("modified"), modified},
          {QStringLiteral("locationUrl"), locationURL},  {QStringLiteral("counts"), counts}};
}

QVariantMap FixtureCourse::toVariantMap() const {
  QVariantMap out{{kID, m_id}};
  if (m_initialRecord != defaultRecord(m_id)) out.insert(kCourse, m_initialRecord);
  if (!m_changes.isEmpty()) out.insert(QStringLiteral("changes"), m_changes);
  switch (m_rejects) {
  case RejectedPayload::None: break;
  case RejectedPayload::Explicit: out.insert(QStringLiteral("rejects"), QStringLiteral("explicit")); break;
  case RejectedPayload::WrongCourseID: out.insert(QStringLiteral("rejects"), QStringLiteral("wrongId")); break;
  case RejectedPayload::NoName: out.insert(QStringLiteral("rejects"), QStringLiteral("noName")); break;
  }
  if (m_pagesForm == PagesForm::PagesByVersion) out.insert(QStringLiteral("pages"), QStringLiteral("pagesByVersion"));
  QVariantMap counts;
  if (m_materialCount) counts.insert(QStringLiteral("materials"), *m_materialCount);
  if (m_postCount) counts.insert(QStringLiteral("posts"), *m_postCount);
  if (!counts.isEmpty()) out.insert(QStringLiteral("counts"), counts);
  return out;
}

std::optional<FixtureCourse> FixtureCourse::fromVariantMap(const QVariantMap &map, QString *error) {
  const QString id = map.value(kID).toString();
  if (id.isEmpty()) {
    fail(error, QStringLiteral("a course without an id"));
    return std::nullopt;
  }
  auto wrong = [&](const QString &what) {
    fail(error, QStringLiteral("course \"%1\" %2").arg(id, what));
    return std::nullopt;
  };
  FixtureCourse course(id);
  for (auto it = map.begin(); it != map.end(); ++it) {
    const QString &member = it.key();
    const QVariant &value = *it;
    if (member == kID) continue;
    if (member == kCourse) {
      if (value.typeId() != QMetaType::QVariantMap) return wrong(QStringLiteral("has a \"course\" that is no object"));
      course.m_initialRecord = normalized(value).toMap();
    } else if (member == QLatin1String("rejects")) {
      const QString v = value.toString();
      if (v == QLatin1String("explicit"))
        course.m_rejects = RejectedPayload::Explicit;
      else if (v == QLatin1String("wrongId"))
        course.m_rejects = RejectedPayload::WrongCourseID;
      else if (v == QLatin1String("noName"))
        course.m_rejects = RejectedPayload::NoName;
      else
        return wrong(QStringLiteral("rejects \"%1\", not \"explicit\", \"wrongId\" or \"noName\"").arg(v));
    } else if (member == QLatin1String("pages")) {
      const QString v = value.toString();
      if (v != QLatin1String("bodies") && v != QLatin1String("pagesByVersion"))
        return wrong(QStringLiteral("has pages \"%1\", not \"bodies\" or \"pagesByVersion\"").arg(v));
      course.m_pagesForm = v == QLatin1String("bodies") ? PagesForm::Bodies : PagesForm::PagesByVersion;
    } else if (member == QLatin1String("counts")) {
      const QVariantMap counts = value.toMap();
      if (value.typeId() != QMetaType::QVariantMap) return wrong(QStringLiteral("has \"counts\" that is no object"));
      for (auto c = counts.begin(); c != counts.end(); ++c) {
        bool ok = false;
        const int n = c->toInt(&ok);
        if (!ok || c->typeId() == QMetaType::QString) return wrong(QStringLiteral("has a count that is no number"));
        if (c.key() == QLatin1String("materials"))
          course.m_materialCount = n;
        else if (c.key() == QLatin1String("posts"))
          course.m_postCount = n;
        else
          return wrong(QStringLiteral("has an unknown count \"%1\"").arg(c.key()));
      }
    } else if (member != QLatin1String("changes")) {
      return wrong(QStringLiteral("has an unknown member \"%1\"").arg(member));
    }
  }
  course.m_current = course.stateAt(0);
  if (map.contains(QStringLiteral("changes"))) {
    if (map.value(QStringLiteral("changes")).typeId() != QMetaType::QVariantList)
      return wrong(QStringLiteral("has \"changes\" that is no array"));
    const QVariantList changes = map.value(QStringLiteral("changes")).toList();
    for (int i = 0; i < changes.size(); ++i) {
      QString why;
      if (changes[i].typeId() != QMetaType::QVariantMap || !course.appendChange(changes[i].toMap(), &why))
        return wrong(QStringLiteral("change %1: %2").arg(i + 1).arg(why.isEmpty() ? QStringLiteral("no object") : why));
    }
  }
  return course;
}

} // namespace lumora::test
