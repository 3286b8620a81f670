#include "LMRCourse.h"

#include "NSObject+PropertyCopying.h"
#include "NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNumber.h"
#include "Library/EDUtil.h"
#include "Model/EDPost.h"

#include <algorithm>

namespace {

bool earlier(const std::optional<NSDate> &a, const std::optional<NSDate> &b) {
  // Unset dates sort first, as nil compares before any date.
  if (!a || !b) return !a && b;
  return a->timeIntervalSinceReferenceDate() < b->timeIntervalSinceReferenceDate();
}

} // namespace

const LMRModelClass &LMRCourse::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls =
      LMRModelClass::make<LMRCourse>(QStringLiteral("LMRCourse"), nullptr,
                                     {number(QStringLiteral("tarvidId")),
                                      text(QStringLiteral("addToShelfUrl")),
                                      text(QStringLiteral("binderColor")),
                                      text(QStringLiteral("canDelete")),
                                      number(QStringLiteral("category")),
                                      text(QStringLiteral("courseUrl")),
                                      text(QStringLiteral("coverArtRef")),
                                      text(QStringLiteral("coverArtUrl")),
                                      text(QStringLiteral("originalFilename")),
                                      date(QStringLiteral("createDate")),
                                      text(QStringLiteral("description")),
                                      text(QStringLiteral("department")),
                                      text(QStringLiteral("duration")),
                                      text(QStringLiteral("eduLevel")),
                                      date(QStringLiteral("endDate")),
                                      text(QStringLiteral("enrollmentCode")),
                                      text(QStringLiteral("externalId")),
                                      number(QStringLiteral("inSession")),
                                      number(QStringLiteral("institutionTarvidId")),
                                      text(QStringLiteral("instructorZelvarId")),
                                      number(QStringLiteral("isExplicit")),
                                      text(QStringLiteral("language")),
                                      text(QStringLiteral("license")),
                                      text(QStringLiteral("location")),
                                      text(QStringLiteral("longName")),
                                      date(QStringLiteral("modifyDate")),
                                      text(QStringLiteral("outlineNumberFormat")),
                                      text(QStringLiteral("publishState")),
                                      text(QStringLiteral("shortName")),
                                      text(QStringLiteral("socialLinkUrl")),
                                      date(QStringLiteral("startDate")),
                                      text(QStringLiteral("storeUrl")),
                                      number(QStringLiteral("subCategory")),
                                      dictionary(QStringLiteral("transferRecipient")),
                                      text(QStringLiteral("versionValue")),
                                      text(QStringLiteral("visibility")),
                                      text(QStringLiteral("type")),
                                      number(QStringLiteral("allowNewStudents")),
                                      object(QStringLiteral("institution"), &LMRInstitution::modelClass),
                                      array(QStringLiteral("courseTeachers")),
                                      array(QStringLiteral("materials")),
                                      array(QStringLiteral("pages")),
                                      array(QStringLiteral("posts")),
                                      array(QStringLiteral("topics")),
                                      number(QStringLiteral("allowsDiscussion")),
                                      text(QStringLiteral("enrollmentType"))},
                                     {.collectionTypeMappings = QHash<QString, LMRModelClassRef>{
                                          {QStringLiteral("courseTeachers"), &LMRCourseTeacher::modelClass},
                                          {QStringLiteral("materials"), &LMRMaterial::modelClass},
                                          {QStringLiteral("pages"), &LMRPage::modelClass},
                                          {QStringLiteral("posts"), &LMRPost::modelClass},
                                          {QStringLiteral("topics"), &LMRTopic::modelClass}}});
  return cls;
}

LMRCoursePtr LMRCourse::initWithCourse(const LMRModelObjectPtr &other) {
  auto course = std::make_shared<LMRCourse>();
  if (other) LMR::setPropertiesFromObject(*course, *other);
  return course;
}

LMRModelObjectPtr LMRCourse::copyObject() const {
  auto course = std::make_shared<LMRCourse>();
  LMR::setPropertiesFromObject(*course, *this);
  return course;
}

QList<LMRMaterialPtr> LMRCourse::materialsSortedByRank() const {
  QList<LMRMaterialPtr> sorted = materials();
  std::stable_sort(sorted.begin(), sorted.end(), [](const LMRMaterialPtr &a, const LMRMaterialPtr &b) {
    return NSNumber::compare(a->rank(), b->rank()) == NSOrderedAscending;
  });
  return sorted;
}

QVariant LMRCourse::lowestMaterialRank() const {
  const auto sorted = materialsSortedByRank();
  return sorted.isEmpty() ? QVariant() : sorted.first()->rank();
}

QList<LMRMaterialPtr> LMRCourse::rssMaterials() const {
  QList<LMRMaterialPtr> result;
  for (const auto &material : materials())
    if (material->isRSS()) result.append(material);
  return result;
}

bool LMRCourse::isMaterialInCourseMaterials(const LMRMaterialPtr &material) const {
  if (!material) return false;
  const QVariant id = material->valueForKey(QStringLiteral("externalId"));
  const auto all = materials();
  return id.isValid() && std::any_of(all.cbegin(), all.cend(), [&](const LMRMaterialPtr &candidate) {
           return candidate->valueForKey(QStringLiteral("externalId")) == id;
         });
}

LMRMaterialPtr LMRCourse::lookupMaterialByExternalID(const QString &externalId) const {
  LMRMaterialPtr found;
  for (const auto &material : materials())
    if (material->externalId() == externalId) found = material;
  return found;
}

QList<LMRPagePtr> LMRCourse::pagesSortedByCreatDate() const {
  QList<LMRPagePtr> sorted = pages();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const LMRPagePtr &a, const LMRPagePtr &b) { return earlier(a->createDate(), b->createDate()); });
  return sorted;
}

QList<LMRPagePtr> LMRCourse::defaultPages() {
  auto instructor = std::make_shared<LMRPage>();
  instructor->setTitle(NSLocalizedString(QStringLiteral("Instructor")));
  instructor->setPageType(QStringLiteral("instructor"));
  auto outline = std::make_shared<LMRPage>();
  outline->setTitle(NSLocalizedString(QStringLiteral("Outline")));
  outline->setPageType(QStringLiteral("outline"));
  return {instructor, outline};
}

QList<LMRPagePtr> LMRCourse::pagesWithDefaultCreatedPages() const {
  QList<LMRPagePtr> result = defaultPages();
  result += pagesSortedByCreatDate();
  const auto overview =
      std::find_if(result.begin(), result.end(), [](const LMRPagePtr &page) { return page->isOverviewPage(); });
  if (overview != result.end()) {
    LMRPagePtr page = *overview;
    result.erase(overview);
    result.prepend(page);
  }
  return result;
}

LMRPagePtr LMRCourse::overviewPage() const {
  for (const auto &page : pages())
    if (page->isOverviewPage()) return page;
  return nullptr;
}

LMRCourseTeacherPtr LMRCourse::courseOwner() const {
  for (const auto &teacher : courseTeachers())
    if (teacher->role() == QLatin1String("owner")) return teacher;
  return nullptr;
}

QStringList LMRCourse::contributorLists() const {
  QStringList names;
  const auto teachers = courseTeachers();
  if (teachers.size() < 2) return names;
  // The name composed from its parts (the server's display name where it has none); a contributor
  // without any name is left out rather than shown as an empty entry.
  for (const auto &teacher : teachers) {
    if (teacher->teacherRoleType() != 1) continue;
    const QString name = teacher->fullName().trimmed();
    if (!name.isEmpty()) names.append(name);
  }
  return names;
}

QString LMRCourse::localizedCourseTypeTitle() const {
  return isInSession() ? NSLocalizedString(QStringLiteral("In-Session"))
                       : NSLocalizedString(QStringLiteral("Self-Paced"));
}

QString LMRCourse::formatedDuration() const {
  if (isInSession()) {
    const auto start = startDate();
    const auto end = endDate();
    return start && end ? EDUtil::localizedSessionDateString(*start, *end) : QString();
  }
  return EDUtil::localizedWeekString(NSNumber::integerValue(valueForKey(QStringLiteral("duration"))));
}

const QHash<QString, NSInteger> &LMRCourse::eduLevelFormattedMap() {
  static const QHash<QString, NSInteger> map = {
      {QStringLiteral("100"), 1}, {QStringLiteral("101"), 2}, {QStringLiteral("102"), 3}, {QStringLiteral("103"), 4},
      {QStringLiteral("104"), 5}, {QStringLiteral("105"), 6}, {QStringLiteral("106"), 7}, {QStringLiteral("107"), 8}};
  return map;
}

NSInteger LMRCourse::formattedEduLevel() const {
  const QString level = eduLevel();
  if (const auto it = eduLevelFormattedMap().constFind(level); it != eduLevelFormattedMap().cend()) return *it;
  return NSNumber::integerValue(valueForKey(QStringLiteral("eduLevel")));
}

void LMRCourse::didUnmarshall(const QVariantMap &) {
  QHash<QString, LMRMaterialPtr> index;
  const auto courseMaterials = materials();
  for (const auto &material : courseMaterials) {
    const QVariant id = material->valueForKey(QStringLiteral("externalId"));
    if (!LMR::isEmptyString(id)) index.insert(id.toString(), material);
  }
  const auto coursePosts = posts();
  if (!index.isEmpty()) {
    for (const auto &post : coursePosts) {
      for (const auto &activity : post->activities()) {
        const QVariant listed = activity->valueForKey(QStringLiteral("materialsList"));
        if (listed.typeId() != QMetaType::QVariantList) continue;
        QVariantList elements = listed.toList();
        bool changed = false;
        for (auto &element : elements) {
          const auto material = unwrap(element);
          if (!material) continue;
          const QVariant id = material->valueForKey(QStringLiteral("externalId"));
          if (LMR::isEmptyString(id)) continue;
          if (const auto own = index.value(id.toString()); own && own != material) {
            element = wrap(own);
            changed = true;
          }
        }
        if (changed) activity->setValueForKey(QStringLiteral("materialsList"), elements);
      }
    }
  }
  if (!isInSession()) return;
  const QString announcementID = EDPost::announcementTopicIDForCourseID(externalId());
  auto announcements = std::make_shared<LMRTopic>();
  announcements->setName(NSLocalizedString(QStringLiteral("Announcements")));
  announcements->setExternalId(announcementID);
  announcements->setRank(-1);
  announcements->setIndentationLevel(0);
  QVariantList allTopics = valueForKey(QStringLiteral("topics")).toList();
  allTopics.prepend(wrap(announcements));
  setValueForKey(QStringLiteral("topics"), allTopics);
  for (const auto &post : coursePosts)
    if (LMR::isEmptyString(post->valueForKey(QStringLiteral("topic")))) post->setTopic(announcementID);
}

void LMRCourse::willMarshall() {
  if (!isInSession()) return;
  const QString announcementID = EDPost::announcementTopicIDForCourseID(externalId());
  QVariantList allTopics = valueForKey(QStringLiteral("topics")).toList();
  for (auto it = allTopics.begin(); it != allTopics.end(); ++it) {
    const auto topic = unwrap(*it);
    if (topic && topic->valueForKey(QStringLiteral("externalId")).toString() == announcementID) {
      allTopics.erase(it);
      setValueForKey(QStringLiteral("topics"), allTopics);
      break;
    }
  }
  for (const auto &post : posts())
    if (post->topic() == announcementID) post->setTopic(QString());
}

void LMRCourse::didMarshall() { didUnmarshall({}); }
