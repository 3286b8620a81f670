// The course record, its owner and teachers, its cover and the announcements topic.
#include "Sync/EDEnhancedCourseMerge+Writes.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"

#include "Categories/NSURL+QVAdditions.h"
#include "CoreData/NSEntityDescription.h"
#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Library/EDUtil.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"
#include "Sync/EDCoursePayload.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMissingService.h"
#include "Text/NSString+QVAdditions.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "Views/UIImage+QVAdditions.h"

#include <algorithm>
#include <mutex>

using namespace EDEnhancedCourseMergeWrites;
using P = EDCoursePayload;
using ED::logMissingServiceOnce;

namespace {

// The picture extensions an instructor's picture may have.
bool isSupportedImageExtension(const QString &extension) {
  static const QStringList supported = {QStringLiteral("tiff"), QStringLiteral("tif"),  QStringLiteral("jpg"),
                                        QStringLiteral("jpeg"), QStringLiteral("gif"),  QStringLiteral("png"),
                                        QStringLiteral("bmp"),  QStringLiteral("bmpf"), QStringLiteral("ico"),
                                        QStringLiteral("cur"),  QStringLiteral("xbm")};
  return supported.contains(extension.toLower());
}

} // namespace

std::optional<NSInteger> EDEnhancedCourseMerge::publishStateFromServerValue(const QString &value) {
  if (value == QLatin1String("none")) return 1;
  if (value == QLatin1String("marked")) return 2;
  if (value == QLatin1String("instore")) return 3;
  return std::nullopt;
}

NSInteger EDEnhancedCourseMerge::outlineNumberFormatFromServerValue(const QString &value) {
  if (value == QLatin1String("mla")) return 1;
  if (value == QLatin1String("none")) return 2;
  return 0;
}

EDEnhancedCourseMergeResult EDEnhancedCourseMerge::syncParsedShelfData(const QVariantMap &payload) {
  if (isCancelled()) return finish(false, mergeError(EDEnhancedCourseMergeCancelled, QStringLiteral("cancelled")));
  const QVariantMap record = P::object(payload, QStringLiteral("course"));
  if (record.isEmpty()) return finish(true, nullptr);
  NSErrorPtr error;
  if (!syncParsedCourseDataToCourse(record, &error)) return finish(false, error);
  return finish(true, nullptr);
}

bool EDEnhancedCourseMerge::syncParsedCourseDataToCourse(const QVariantMap &record, NSErrorPtr *error) {
  auto refuse = [&](EDEnhancedCourseMergeError code, const QString &reason) {
    NSLog("EDEnhancedCourseMerge: course record refused: %@", reason);
    if (error) *error = mergeError(code, reason);
    return false;
  };
  auto &course = m_course;
  if (isCancelled()) return refuse(EDEnhancedCourseMergeCancelled, QStringLiteral("cancelled"));
  const QString externalID = P::string(record, QStringLiteral("externalId"));
  const QString storedID = course->courseID();
  if (!storedID.isEmpty()) {
    if (externalID.isNull() || externalID.compare(storedID, Qt::CaseInsensitive) != 0)
      return refuse(EDEnhancedCourseMergeWrongCourseID,
                    QStringLiteral("the record names course \"%1\", not \"%2\"").arg(externalID, storedID));
  } else if (P::isBlank(externalID)) {
    return refuse(EDEnhancedCourseMergeWrongCourseID, QStringLiteral("the record names no course"));
  } else if (EDUtil::pathForComponentInFolder(QStringLiteral("/courses"), externalID).isNull()) {
    // The course ID names the course's folders: one that cannot stay inside them is refused.
    return refuse(EDEnhancedCourseMergeUnsafeCourseID, QStringLiteral("the course ID cannot name a folder"));
  }
  const QString longName = P::string(record, QStringLiteral("longName")),
                shortName = P::string(record, QStringLiteral("shortName"));
  if (P::isBlank(longName) && P::isBlank(shortName))
    return refuse(EDEnhancedCourseMergeNoName, QStringLiteral("no name"));
  const bool isExplicit = P::boolean(record, QStringLiteral("isExplicit"));
  if (isExplicit && m_syncedShelfPayloadOnly && !EDUtil::allowExplicitMaterial()) {
    if (m_showDialogs && m_services.presentAlert) {
      const QString title = NSLocalizedString(QVDeviceIsPadIdiom() ? QStringLiteral("Explicit course title iPad")
                                                                   : QStringLiteral("Explicit course title iPhone"));
      m_services.presentAlert(title, NSLocalizedString(QStringLiteral("Explicit course body")),
                              NSLocalizedString(QStringLiteral("OK")));
    }
    return refuse(EDEnhancedCourseMergeExplicitRefused, QStringLiteral("explicit content is not allowed"));
  }

  putBool(course, QStringLiteral("isExplicit"), isExplicit);
  if (storedID.isEmpty()) course->setCourseID(externalID);
  putText(course, QStringLiteral("enrollmentCode"),
          P::trimmedOfSpacesAndTabs(P::string(record, QStringLiteral("enrollmentCode"))));
  if (!P::isBlank(shortName)) putText(course, QStringLiteral("shortName"), shortName);
  putText(course, QStringLiteral("longName"), P::isBlank(longName) ? shortName : longName);
  const QString category = P::string(record, QStringLiteral("categoryName"));
  if (!P::isBlank(category)) putText(course, QStringLiteral("category"), category);
  putBool(course, QStringLiteral("allowsDiscussion"), P::boolean(record, QStringLiteral("allowsDiscussion")));
  putBool(course, QStringLiteral("inSession"), P::boolean(record, QStringLiteral("inSession")));
  // An owner's institution replaces the course's; the value is written once, so a record that
  // brings nothing new changes nothing.
  const QVariantMap owner = P::object(record, QStringLiteral("owner"));
  const bool ownerMerges = !P::string(owner, QStringLiteral("externalId")).isEmpty() &&
                           !P::string(owner, QStringLiteral("personId")).isEmpty();
  const QString institution = P::string(record, QStringLiteral("institutionName"));
  if (!P::isBlank(institution) && !ownerMerges) putText(course, QStringLiteral("institutionName"), institution);
  for (const QString &name : {QStringLiteral("startDate"), QStringLiteral("endDate"), QStringLiteral("createDate"),
                              QStringLiteral("modifyDate")})
    if (auto date = P::date(record, name)) putDate(course, name, date);
  const QString department = P::string(record, QStringLiteral("department"));
  if (!P::isBlank(department)) putText(course, QStringLiteral("departmentName"), department);
  if (auto duration = P::integer(record, QStringLiteral("duration"), true); duration && *duration != 0)
    putInteger(course, QStringLiteral("duration"), *duration);
  putInteger(course, QStringLiteral("outlineNumberFormat"),
             outlineNumberFormatFromServerValue(P::string(record, QStringLiteral("outlineNumberFormat"))));

  const QString coverArtURL = P::string(record, QStringLiteral("coverArtUrl"));
  if (!P::isBlank(coverArtURL)) syncCoverArt(coverArtURL);

  if (auto tarvid = P::integer(record, QStringLiteral("tarvidId")))
    putUnsigned64(course, QStringLiteral("tarvidID"), quint64(*tarvid));
  if (auto state = publishStateFromServerValue(P::string(record, QStringLiteral("publishState"))))
    putInteger(course, QStringLiteral("publishState"), *state);
  const QString version = P::string(record, QStringLiteral("versionValue"));
  if (!m_syncedShelfPayloadOnly && !P::isBlank(version)) putText(course, QStringLiteral("versionSynced"), version);
  const QString storeURL = P::string(record, QStringLiteral("storeUrl"));
  if (!storeURL.isNull()) putText(course, QStringLiteral("storeURL"), storeURL);
  const QString socialURL = P::string(record, QStringLiteral("socialLinkUrl"));
  if (!socialURL.isNull()) putText(course, QStringLiteral("socialURL"), socialURL);
  const QString reportParams = P::string(record, QStringLiteral("reportParams"));
  if (!P::isBlank(reportParams)) putText(course, QStringLiteral("reportingParameters"), reportParams);

  if (!owner.isEmpty()) syncParsedCourseOwnerDataToCourse(owner);

  if (course->instructors().empty()) {
    auto placeholder =
        NSEntityDescription::insertNewObjectForEntityForName<EDInstructor>(EDInstructor::entityName, m_moc);
    placeholder->setInstructorID(QStringLiteral("0"));
    placeholder->setRole(QStringLiteral("owner"));
    placeholder->setFirstName(QStringLiteral(""));
    course->addObjectForKey(placeholder, QStringLiteral("instructors"));
    const QString teacherImageURL = P::string(record, QStringLiteral("teacherImageUrl"));
    if (!P::isBlank(teacherImageURL)) syncInstructorPicture(placeholder, teacherImageURL, false);
  }
  ensureAnnouncementsTopicExists();
  return true;
}

void EDEnhancedCourseMerge::syncCoverArt(const QString &coverArtURL) {
  static std::once_flag told;
  if (!m_services.storeCover) return logMissingServiceOnce(told, "the shelf's cover cache");
  const QString courseID = m_course->courseID();
  if (coverArtURL == m_course->coverArtURL() && m_services.hasCachedCovers && m_services.hasCachedCovers(courseID))
    return;
  const NSURL url = NSURL::URLWithString(coverArtURL);
  if (url.isNil()) return;
  const QByteArray data = download(url);
  if (data.isEmpty()) return;
  auto cover = UIImage::imageWithData(data);
  if (!cover) return;
  m_services.storeCover(m_course, cover);
  putText(m_course, QStringLiteral("coverArtURL"), coverArtURL);
  putInteger(m_course, QStringLiteral("coverArtSource"), 2);
}

QByteArray EDEnhancedCourseMerge::download(const NSURL &url) const {
  static std::once_flag told;
  if (!m_services.fetchData) {
    logMissingServiceOnce(told, "picture downloads");
    return {};
  }
  return m_services.fetchData(url);
}

std::shared_ptr<EDInstructor> EDEnhancedCourseMerge::instructorForPerson(const QString &personID,
                                                                         const QString &instructorID) {
  auto found = fetchRows<EDInstructor>(
      m_moc, EDInstructor::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("personID == %@ OR instructorID == %@"), personID, instructorID));
  const auto current = m_course->instructors();
  for (auto &candidate : found)
    if (std::find(current.begin(), current.end(), candidate) != current.end()) return candidate;
  if (!found.empty()) return found.front();
  return NSEntityDescription::insertNewObjectForEntityForName<EDInstructor>(EDInstructor::entityName, m_moc);
}

void EDEnhancedCourseMerge::replacePlaceholderInstructorWith(const std::shared_ptr<EDInstructor> &instructor) {
  const auto current = m_course->instructors();
  if (current.size() != 1 || current.front()->instructorID() != QLatin1String("0") || current.front() == instructor)
    return;
  auto placeholder = current.front();
  for (auto &post : placeholder->posts())
    post->setAuthor(instructor);
  m_course->removeObjectForKey(placeholder, QStringLiteral("instructors"));
  m_moc->deleteObject(placeholder);
}

void EDEnhancedCourseMerge::linkInstructor(const std::shared_ptr<EDInstructor> &instructor) {
  const auto current = m_course->instructors();
  if (std::find(current.begin(), current.end(), instructor) != current.end()) return;
  m_course->addObjectForKey(instructor, QStringLiteral("instructors"));
  m_addedCourseInstructor = true;
}

void EDEnhancedCourseMerge::syncParsedCourseOwnerDataToCourse(const QVariantMap &owner) {
  if (owner.isEmpty() || isCancelled()) return;
  const QString instructorID = P::string(owner, QStringLiteral("externalId")),
                personID = P::string(owner, QStringLiteral("personId"));
  if (instructorID.isEmpty() || personID.isEmpty()) return;
  auto instructor = instructorForPerson(personID, instructorID);
  putText(m_course, QStringLiteral("institutionName"),
          P::string(P::object(owner, QStringLiteral("institution")), QStringLiteral("name")));
  replacePlaceholderInstructorWith(instructor);
  linkInstructor(instructor);
  putText(instructor, QStringLiteral("personID"), personID);
  putText(instructor, QStringLiteral("instructorID"), instructorID);
  putText(instructor, QStringLiteral("firstName"), P::string(owner, QStringLiteral("firstName")));
  putText(instructor, QStringLiteral("lastName"), P::string(owner, QStringLiteral("lastName")));
  putText(instructor, QStringLiteral("role"), QStringLiteral("owner"));
  putText(instructor, QStringLiteral("honorific"), P::string(owner, QStringLiteral("salutation")));
  putText(instructor, QStringLiteral("title"), P::string(owner, QStringLiteral("title")));
  putText(instructor, QStringLiteral("displayName"), P::string(owner, QStringLiteral("userFriendlyFullName")));
  putText(instructor, QStringLiteral("email"), P::string(owner, QStringLiteral("email")));
  syncInstructorPicture(instructor, P::string(owner, QStringLiteral("imageUrl")), true);
  if (!m_currentStudentPersonID.isEmpty() && m_currentStudentPersonID == personID) m_currentUserTeachesCourse = true;
  // The course always has an outline page; one that exists keeps its content (a difference brings
  // the page's body only when it changed).
  const QString outlineID = EDWebPage::standardPageIDWithCourseID(m_course->courseID(), QStringLiteral("outline"));
  if (!fetchFirst<EDWebPage>(
          m_moc, EDWebPage::entityName,
          NSPredicate::predicateWithFormat(QStringLiteral("pageID == %@ AND course == %@"), outlineID, m_course)))
    syncParsedPageDataToCourse({{QStringLiteral("pageType"), QStringLiteral("outline")}});
}

void EDEnhancedCourseMerge::syncParsedInstructorDataToCourse(const QVariantMap &teacher) {
  if (isCancelled()) return;
  const QString instructorID = P::string(teacher, QStringLiteral("externalId")),
                personID = P::string(teacher, QStringLiteral("teacherDsId"));
  const QString firstName = P::trimmedString(teacher, QStringLiteral("firstName")),
                lastName = P::trimmedString(teacher, QStringLiteral("lastName")),
                role = P::trimmedString(teacher, QStringLiteral("role"));
  if (instructorID.isEmpty() || personID.isEmpty() || role.isEmpty()) return;
  if (role != QLatin1String("owner") && role != QLatin1String("editor")) return;
  if (firstName.isEmpty() && lastName.isEmpty()) return;
  auto instructor = instructorForPerson(personID, instructorID);
  replacePlaceholderInstructorWith(instructor);
  linkInstructor(instructor);
  putText(instructor, QStringLiteral("personID"), personID);
  putText(instructor, QStringLiteral("firstName"), firstName);
  putText(instructor, QStringLiteral("lastName"), lastName);
  putText(instructor, QStringLiteral("role"), role);
  putText(instructor, QStringLiteral("instructorID"), instructorID);
  syncInstructorPicture(instructor, P::string(teacher, QStringLiteral("imageUrl")), true);
}

void EDEnhancedCourseMerge::syncInstructorPicture(const std::shared_ptr<EDInstructor> &instructor,
                                                  const QString &urlText, bool requireImageExtension) {
  const QString text = P::trimmedOfWhitespaceAndNewlines(urlText);
  if (text.isEmpty() || text == instructor->pictureURL()) return;
  const NSURL url = NSURL::URLWithString(text);
  if (url.isNil()) return;
  if (requireImageExtension && !isSupportedImageExtension(url.pathExtension())) return;
  const QByteArray data = download(url);
  if (data.isEmpty()) return;
  auto picture = UIImage::imageWithData(data, UIScreen::mainScreen()->scale());
  auto filled = picture ? QV::imageWithSize(picture, CGSizeMake(140, 140), 2) : nullptr;
  if (!filled) return;
  instructor->setPictureData(UIImagePNGRepresentation(filled));
  instructor->setPictureURL(text);
}

std::shared_ptr<EDTopic> EDEnhancedCourseMerge::announcementsTopic() {
  if (!m_announcementsTopicLookedUp) {
    m_announcementsTopicLookedUp = true;
    m_announcementsTopic = fetchFirst<EDTopic>(
        m_moc, EDTopic::entityName,
        NSPredicate::predicateWithFormat(QStringLiteral("topicID == %@"),
                                         EDPost::announcementTopicIDForCourseID(m_course->courseID())));
  }
  return m_announcementsTopic;
}

void EDEnhancedCourseMerge::ensureAnnouncementsTopicExists() {
  if (announcementsTopic()) return;
  auto topic = NSEntityDescription::insertNewObjectForEntityForName<EDTopic>(EDTopic::entityName, m_moc);
  topic->setIndentLevel(0);
  topic->setName(QStringLiteral("Announcements"));
  topic->setRank(-1);
  topic->setTopicID(EDPost::announcementTopicIDForCourseID(m_course->courseID()));
  topic->setCourse(m_course);
  m_announcementsTopic = topic;
  if (m_index->topicsLoaded) m_index->topics.insert(topic->topicID(), topic);
}
