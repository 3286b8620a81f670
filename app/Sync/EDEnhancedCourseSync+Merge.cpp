#include "Sync/EDEnhancedCourseSync+Merge.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Sync/EDSyncOperation.h"

#include "Categories/NSData+QVAdditions.h"
#include "Categories/NSURL+QVAdditions.h"
#include "Controllers/Notebook/EDCalendarUtil.h"
#include "CoreData/NSEntityDescription.h"
#include "Device/QVDevice.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"
#include "Library/EDUtil.h"
#include "Model/EDAssignment.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDMaterialAV.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialDocument.h"
#include "Model/EDMaterialImage.h"
#include "Model/EDMaterialLink.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"
#include "Sync/EDCoursePayload.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMissingService.h"
#include "Sync/EDWebViewCache.h"
#include "Text/NSString+QVAdditions.h"
#include "Text/QVHTMLStripper.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "Views/UIImage+QVAdditions.h"

#include <algorithm>
#include <limits>
#include <mutex>

using P = EDCoursePayload;

// What the merge keeps of the course's rows, by identifier, so that each record of a difference
// finds its row without a fetch of its own. Built on first use from one fetch each (unsaved
// changes included) and kept up to date as the merge inserts and deletes.
struct EDEnhancedCourseMergeIndex {
  bool materialsLoaded = false, postsLoaded = false, topicsLoaded = false, assignmentsLoaded = false;
  QHash<QString, EDMaterialPtr> materials;
  QHash<QString, EDPostPtr> posts;
  QHash<QString, EDTopicPtr> topics;
  // By post (its serial in the context) and assignment ID.
  QHash<QPair<quint64, QString>, EDAssignmentPtr> assignments;
};

using ED::logMissingServiceOnce;

namespace {

// Writes a value only when it differs from the stored one; a null text stores nil, so a value
// that is cleared twice stays unchanged.
void put(const NSManagedObjectPtr &object, const QString &name, const QVariant &value) {
  if (value.metaType().id() == QMetaType::QString && value.toString().isNull())
    object->setValue(QVariant(), name);
  else
    object->setValue(value, name);
}
void putText(const NSManagedObjectPtr &object, const QString &name, const QString &text) {
  put(object, name, text.isNull() ? QVariant() : QVariant(text));
}
void putDate(const NSManagedObjectPtr &object, const QString &name, const std::optional<NSDate> &date) {
  put(object, name, date ? QVariant::fromValue(*date) : QVariant());
}
// Booleans and integers are stored as given (false and 0 included), so the next merge of the same
// value finds it equal and writes nothing.
void putBool(const NSManagedObjectPtr &object, const QString &name, bool value) { object->setValue(value, name); }
void putInteger(const NSManagedObjectPtr &object, const QString &name, qint64 value) {
  object->setValue(QVariant(qlonglong(value)), name);
}
void putUnsigned64(const NSManagedObjectPtr &object, const QString &name, quint64 value) {
  object->setValue(QVariant(qulonglong(value)), name);
}

using ED::fetchRows;
template <class T>
std::shared_ptr<T> fetchFirst(const NSManagedObjectContextPtr &moc, const QString &entity,
                              const NSPredicatePtr &predicate) {
  auto rows = fetchRows<T>(moc, entity, predicate, 1);
  return rows.empty() ? nullptr : rows.back();
}

// Shown on the main queue: the merge runs on the sync's thread.
void showAlert(const QString &title, const QString &message, const QString &button) {
  dispatch_async(dispatch_get_main_queue(), [title, message, button] {
    auto alert = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(), button);
    alert->show();
  });
}

NSErrorPtr mergeError(EDEnhancedCourseMergeError code, const QString &reason) {
  return NSError::errorWithDomain(kEDEnhancedCourseMergeErrorDomain, code, {{NSLocalizedDescriptionKey, reason}});
}

// The picture extensions an instructor's picture may have.
bool isSupportedImageExtension(const QString &extension) {
  static const QStringList supported = {QStringLiteral("tiff"), QStringLiteral("tif"),  QStringLiteral("jpg"),
                                        QStringLiteral("jpeg"), QStringLiteral("gif"),  QStringLiteral("png"),
                                        QStringLiteral("bmp"),  QStringLiteral("bmpf"), QStringLiteral("ico"),
                                        QStringLiteral("cur"),  QStringLiteral("xbm")};
  return supported.contains(extension.toLower());
}

// How a material record becomes a row.
struct MaterialKind {
  QString entityName, type, uti, mimeType;
  bool podcastEpisode = false;
};

std::optional<MaterialKind> classify(const QString &origin, const QString &mediaType, const QString &fileName) {
  const QString audio = QStringLiteral("audio"), video = QStringLiteral("video"), book = QStringLiteral("book"),
                document = QStringLiteral("document");
  const QString publicAudio = QStringLiteral("public.audio"), publicMovie = QStringLiteral("public.movie"),
                epub = QStringLiteral("public.epub"), pdf = QStringLiteral("com.adobe.pdf"),
                pdfMime = QStringLiteral("application/pdf");
  if (origin == QLatin1String("web")) return MaterialKind{EDMaterialLink::entityName, QStringLiteral("link"), {}, {}};
  if (origin == QLatin1String("store")) {
    if (mediaType == QLatin1String("aud_epsd"))
      return MaterialKind{EDMaterialAV::entityName, audio, publicAudio, {}, true};
    if (mediaType == QLatin1String("audio") || mediaType == QLatin1String("audiobook"))
      return MaterialKind{EDMaterialAV::entityName, audio, publicAudio, {}};
    if (mediaType == QLatin1String("epub_epsd")) return MaterialKind{EDMaterialBook::entityName, book, epub, {}, true};
    if (mediaType == QLatin1String("book")) return MaterialKind{EDMaterialBook::entityName, book, epub, {}};
    if (mediaType == QLatin1String("pdf_epsd"))
      return MaterialKind{EDMaterialDocument::entityName, document, pdf, pdfMime, true};
    if (mediaType == QLatin1String("vid_epsd"))
      return MaterialKind{EDMaterialAV::entityName, video, publicMovie, {}, true};
    if (mediaType == QLatin1String("movie") || mediaType == QLatin1String("tv") ||
        mediaType == QLatin1String("musicvid"))
      return MaterialKind{EDMaterialAV::entityName, video, publicMovie, {}};
    if (mediaType == QLatin1String("software"))
      return MaterialKind{
          EDMaterialApp::entityName, QStringLiteral("app"), QStringLiteral("com.zelvar.application"), {}};
    return std::nullopt;
  }
  if (origin == QLatin1String("upload")) {
    if (mediaType == QLatin1String("audio")) return MaterialKind{EDMaterialAV::entityName, audio, publicAudio, {}};
    if (mediaType == QLatin1String("video")) return MaterialKind{EDMaterialAV::entityName, video, publicMovie, {}};
    if (mediaType == QLatin1String("image"))
      return MaterialKind{EDMaterialImage::entityName, QStringLiteral("image"), QStringLiteral("public.image"), {}};
    if (mediaType == QLatin1String("doc")) {
      const QString uti = EDUtil::utiFromFilename(fileName);
      if (uti.isEmpty()) return std::nullopt;
      return MaterialKind{EDMaterialDocument::entityName, document, uti, {}};
    }
    if (mediaType == QLatin1String("book")) {
      if (EDUtil::utiFromFilename(fileName) == pdf)
        return MaterialKind{EDMaterialDocument::entityName, document, pdf, pdfMime};
      return MaterialKind{EDMaterialBook::entityName, book, epub, QStringLiteral("application/epub+zip")};
    }
  }
  return std::nullopt;
}

// The name a document is saved under: the title with everything after the file name's first "."
// as its extension; the file name itself when it has no extension.
QString targetFilenameFor(const QString &fileName, const QString &title) {
  if (fileName.isEmpty()) return QString();
  const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
  if (dot < 0 || dot == fileName.size() - 1) return fileName;
  return title + QLatin1Char('.') + fileName.mid(dot + 1);
}

// A mark as stored: texts as given, numbers as their shortest decimal text.
QString markText(const QVariant &mark) { return mark.isValid() ? mark.toString() : QString(); }

QString stripSpaces(QString text) { return text.remove(QLatin1Char(' ')); }

} // namespace

EDEnhancedCourseMergeServices EDEnhancedCourseMergeServices::standardServices() {
  EDEnhancedCourseMergeServices services;
  // Pictures load like every blocking fetch of the sync threads (bounded on the one clock).
  services.fetchData = [](const NSURL &url) {
    return EDSyncOperation::synchronousDataWithURL(url).value_or(QByteArray());
  };
  services.presentAlert = showAlert;
  // The device calendar through the shared event store, committing each change.
  services.shouldAddAssignmentsToCalendar = [](const std::shared_ptr<EDEnhancedCourse> &course) {
    return EDCalendarUtil::shouldAddAssignmentsToCalendarForCourse(course, false);
  };
  services.updateCalendarForAssignment = [](const std::shared_ptr<EDAssignment> &assignment) {
    EDCalendarUtil::updateCalendarForAssignment(assignment);
  };
  services.removeAssignmentFromCalendar = [](const std::shared_ptr<EDAssignment> &assignment) {
    EDCalendarUtil::removeAssignmentFromCalendar(assignment);
  };
  EDCourseCoverCache::serveSyncCovers(services.hasCachedCovers, services.storeCover, false);
  return services;
}

EDEnhancedCourseMerge::EDEnhancedCourseMerge(NSManagedObjectContextPtr moc, std::shared_ptr<EDEnhancedCourse> course,
                                             EDEnhancedCourseMergeServices services)
    : m_moc(std::move(moc)), m_course(std::move(course)), m_services(std::move(services)),
      m_index(std::make_unique<EDEnhancedCourseMergeIndex>()) {}

EDEnhancedCourseMerge::~EDEnhancedCourseMerge() = default;

EDEnhancedCourseMergeResult EDEnhancedCourseMerge::finish(bool accepted, NSErrorPtr error, bool refresh) const {
  EDEnhancedCourseMergeResult result;
  result.accepted = accepted;
  result.error = std::move(error);
  result.changed = accepted && m_moc->hasChanges();
  result.refreshRequested = accepted && refresh;
  return result;
}

// ---- The course record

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

// ---- The difference

EDEnhancedCourseMergeResult EDEnhancedCourseMerge::syncParsedDiffData(const QVariantMap &payload) {
  if (isCancelled()) return finish(false, mergeError(EDEnhancedCourseMergeCancelled, QStringLiteral("cancelled")));
  if (!m_course->isEnrolled())
    return finish(false, mergeError(EDEnhancedCourseMergeNotEnrolled, QStringLiteral("the course is not enrolled")));
  const QVariantMap record = P::object(payload, QStringLiteral("course"));
  if (!record.isEmpty()) {
    NSErrorPtr error;
    if (!syncParsedCourseDataToCourse(record, &error)) return finish(false, error);
  }

  if (P::value(payload, QStringLiteral("deleted")).isValid()) {
    const QVariantMap deleted = P::object(payload, QStringLiteral("deleted"));
    const QStringList topics = P::stringList(deleted, QStringLiteral("topics"));
    deleteEntitiesNamed(EDTopic::entityName, QStringLiteral("topicID"), topics);
    if (!topics.isEmpty()) {
      m_moc->processPendingChanges();
      constructTopicsTreeForCourse();
    }
    removeInstructorsWithIDs(P::stringList(deleted, QStringLiteral("courseTeachers")));
    deleteEntitiesNamed(EDWebPage::entityName, QStringLiteral("pageID"),
                        P::stringList(deleted, QStringLiteral("pages")));
    deleteEntitiesNamed(EDPost::entityName, QStringLiteral("postID"), P::stringList(deleted, QStringLiteral("posts")));
    removeAssignmentsWithIDs(P::stringList(deleted, QStringLiteral("activities")));
    deleteEntitiesNamed(EDMaterial::entityName, QStringLiteral("materialID"),
                        P::stringList(deleted, QStringLiteral("materials")));
    // Relationships let go of the deleted rows before the modified records look for theirs.
    m_moc->processPendingChanges();
  }
  if (isCancelled()) return finish(false, mergeError(EDEnhancedCourseMergeCancelled, QStringLiteral("cancelled")));

  if (P::value(payload, QStringLiteral("modified")).isValid()) {
    const QVariantMap modified = P::object(payload, QStringLiteral("modified"));
    for (const QVariant &teacher : P::array(modified, QStringLiteral("courseTeachers")))
      syncParsedInstructorDataToCourse(teacher.toMap());
    QVariantList pages;
    if (P::value(modified, QStringLiteral("bodies")).isValid()) {
      if (!(m_course->miscFlags() & EDCourseMiscFlagNativeInfoPageData))
        m_course->setMiscFlags(m_course->miscFlags() | EDCourseMiscFlagNativeInfoPageData);
      pages = P::array(modified, QStringLiteral("bodies"));
    } else {
      pages = P::array(P::object(modified, QStringLiteral("pagesByVersion")), QStringLiteral("V2"));
    }
    for (const QVariant &page : pages)
      syncParsedPageDataToCourse(page.toMap());
    const QVariantList materialRecords = P::array(modified, QStringLiteral("materials"));
    QHash<QString, EDMaterialPtr> materials;
    materials.reserve(materialRecords.size());
    for (const QVariant &material : materialRecords)
      if (auto entry = syncParsedMaterialDataToCourse(material.toMap())) materials.insert(entry->first, entry->second);
    if (m_wholeCourse && P::value(modified, QStringLiteral("materials")).isValid())
      keepOnlyEntitiesNamed(EDMaterial::entityName, QStringLiteral("materialID"), materialRecords);
    const QVariantList topicRecords = P::array(modified, QStringLiteral("topics"));
    for (const QVariant &topic : topicRecords)
      syncParsedTopicDataToCourse(topic.toMap());
    if (m_wholeCourse && P::value(modified, QStringLiteral("topics")).isValid()) {
      // The announcements topic is the client's own; the server never lists it.
      QVariantList kept = topicRecords;
      kept.append(
          QVariantMap{{QStringLiteral("externalId"), EDPost::announcementTopicIDForCourseID(m_course->courseID())}});
      keepOnlyEntitiesNamed(EDTopic::entityName, QStringLiteral("topicID"), kept);
      m_moc->processPendingChanges();
    }
    constructTopicsTreeForCourse();
    const QVariantList postRecords = P::array(modified, QStringLiteral("posts"));
    QHash<QString, EDPostPtr> posts;
    posts.reserve(postRecords.size());
    for (const QVariant &post : postRecords)
      if (auto entry = syncParsedPostDataToCourse(post.toMap())) posts.insert(entry->first, entry->second);
    if (m_wholeCourse && P::value(modified, QStringLiteral("posts")).isValid()) {
      keepOnlyEntitiesNamed(EDPost::entityName, QStringLiteral("postID"), postRecords);
      m_moc->processPendingChanges();
    }
    m_course->countUnreadPosts();
    for (const QVariant &activity : P::array(modified, QStringLiteral("activities")))
      syncParsedAssignmentDataToCourse(activity.toMap(), materials, posts);
  }
  if (isCancelled()) return finish(false, mergeError(EDEnhancedCourseMergeCancelled, QStringLiteral("cancelled")));

  if (P::value(payload, QStringLiteral("locationUrl")).isValid())
    applyLocationURL(P::string(payload, QStringLiteral("locationUrl")));
  if (m_currentUserTeachesCourse && m_course->enrollState() == 0) m_course->setEnrollState(2);

  bool refresh = false;
  const QString version = m_course->versionSynced(), failedVersion = m_course->checksumFailedVersion();
  if (failedVersion.isNull() || failedVersion != version) {
    if (validateCourseAgainstServerCounts(P::object(payload, QStringLiteral("counts")))) {
      putText(m_course, QStringLiteral("checksumFailedVersion"), QString());
    } else {
      putText(m_course, QStringLiteral("checksumFailedVersion"), version);
      putText(m_course, QStringLiteral("versionSynced"), QString());
      refresh = true;
    }
  }
  // A difference that changed nothing leaves the course as it was, so that it saves nothing.
  if (m_moc->hasChanges() || !m_course->lastRemoteUpdateTime()) m_course->setLastRemoteUpdateTime(NSDate::date());
  return finish(true, nullptr, refresh);
}

void EDEnhancedCourseMerge::applyLocationURL(const QString &locationURL) {
  const NSURL url = NSURL::URLWithString(locationURL);
  if (url.isNil()) return;
  QString text = locationURL;
  const QString query = url.query();
  if (!query.isNull()) {
    QVariantMap parameters = QV::dictionaryByDecomposingQueryStringWithURLDecode(query, true);
    parameters.remove(QStringLiteral("v"));
    const NSURL base = NSURL::URLWithString(url.scheme() + QStringLiteral("://") + url.host() + url.path());
    text = (parameters.isEmpty() ? base : QV::URLByAppendingQueryString(base, parameters)).absoluteString();
  }
  if (!P::isBlank(text)) putText(m_course, QStringLiteral("courseURL"), text);
}

bool EDEnhancedCourseMerge::validateCourseAgainstServerCounts(const QVariantMap &counts) const {
  auto matches = [&](const QString &name, const QString &entity) {
    auto expected = P::integer(counts, name);
    if (!expected) return true;
    auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), m_course));
    NSErrorPtr error;
    NSUInteger count = m_moc->countForFetchRequest(request, &error);
    QV::logRecursively(error);
    if (count == NSNotFound) count = 0;
    return qint64(count) == *expected;
  };
  return matches(QStringLiteral("materials"), EDMaterial::entityName) &&
         matches(QStringLiteral("posts"), EDPost::entityName);
}

void EDEnhancedCourseMerge::deleteEntitiesNamed(const QString &entityName, const QString &idName,
                                                const QStringList &ids) {
  if (ids.isEmpty() || entityName.isEmpty()) return;
  // Only this course's rows: another course may use the same identifiers.
  for (auto &row : fetchRows<NSManagedObject>(
           m_moc, entityName,
           NSPredicate::predicateWithFormat(QStringLiteral("%K IN %@ AND course == %@"), idName, ids, m_course))) {
    forgetIndexed(row);
    m_moc->deleteObject(row);
  }
}

void EDEnhancedCourseMerge::keepOnlyEntitiesNamed(const QString &entityName, const QString &idName,
                                                  const QVariantList &records) {
  // Every listed identifier counts, also of a record its merge skipped: the server still has it.
  QStringList ids;
  ids.reserve(records.size());
  for (const QVariant &record : records) {
    const QString id = P::string(record.toMap(), QStringLiteral("externalId"));
    if (!id.isEmpty()) ids.append(id);
  }
  for (auto &row :
       fetchRows<NSManagedObject>(m_moc, entityName,
                                  NSPredicate::predicateWithFormat(QStringLiteral("course == %@ AND NOT (%K IN %@)"),
                                                                   m_course, idName, ids))) {
    forgetIndexed(row);
    m_moc->deleteObject(row);
  }
}

void EDEnhancedCourseMerge::removeAssignmentsWithIDs(const QStringList &ids) {
  if (ids.isEmpty()) return;
  for (auto &assignment :
       fetchRows<EDAssignment>(m_moc, EDAssignment::entityName,
                               NSPredicate::predicateWithFormat(
                                   QStringLiteral("assignmentID IN %@ AND post.course == %@"), ids, m_course))) {
    if (m_services.removeAssignmentFromCalendar) m_services.removeAssignmentFromCalendar(assignment);
    forgetIndexed(assignment);
    m_moc->deleteObject(assignment);
  }
}

void EDEnhancedCourseMerge::removeInstructorsWithIDs(const QStringList &ids) {
  if (ids.isEmpty()) return;
  for (auto &instructor :
       fetchRows<EDInstructor>(m_moc, EDInstructor::entityName,
                               NSPredicate::predicateWithFormat(QStringLiteral("instructorID IN %@"), ids)))
    m_course->removeObjectForKey(instructor, QStringLiteral("instructors"));
}

// ---- Pages

NSUInteger EDEnhancedCourseMerge::orderFromPageType(const QString &pageType) {
  if (pageType == QLatin1String("desc")) return 0;
  if (pageType == QLatin1String("instructor")) return 1;
  if (pageType == QLatin1String("outline")) return 2;
  return 1000;
}

void EDEnhancedCourseMerge::syncParsedPageDataToCourse(const QVariantMap &page) {
  if (isCancelled()) return;
  const QString body = P::string(page, QStringLiteral("body"));
  const QString pageType = P::trimmedString(page, QStringLiteral("pageType"));
  const std::optional<NSDate> created = P::date(page, QStringLiteral("createDate"));
  if (P::isBlank(pageType)) return;
  QString pageID, title;
  if (pageType == QLatin1String("custom")) {
    pageID = P::string(page, QStringLiteral("externalId"));
    title = P::string(page, QStringLiteral("title"));
  } else {
    pageID = EDWebPage::standardPageIDWithCourseID(m_course->courseID(), pageType);
    if (pageType == QLatin1String("desc"))
      title = NSLocalizedString(QStringLiteral("Overview"));
    else if (pageType == QLatin1String("instructor"))
      title = NSLocalizedString(QStringLiteral("Instructor"));
    else if (pageType == QLatin1String("outline"))
      title = NSLocalizedString(QStringLiteral("Outline"));
  }
  if (P::isBlank(pageID) || P::isBlank(title)) return;
  auto row = fetchFirst<EDWebPage>(
      m_moc, EDWebPage::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("pageID == %@ AND course == %@"), pageID, m_course));
  if (!row) {
    row = NSEntityDescription::insertNewObjectForEntityForName<EDWebPage>(EDWebPage::entityName, m_moc);
    row->setPageID(pageID);
    row->setCourse(m_course);
  }
  putText(row, QStringLiteral("title"), title);
  putText(row, QStringLiteral("body"), body);
  putText(row, QStringLiteral("plainTextBody"), body.isNull() ? QString() : QVHTMLStripper::extractPlainTextBody(body));
  putInteger(row, QStringLiteral("order"), qint64(orderFromPageType(pageType)));
  putText(row, QStringLiteral("pageType"), pageType);
  putDate(row, QStringLiteral("dateCreated"), created);
  // Starts copying the page's pictures; the stored body keeps the addresses it came with.
  if (!body.isNull()) (void)EDWebViewCache::replaceAndCacheImagesInHTML(body, m_course);
}

// ---- The indexes of the course's rows

void EDEnhancedCourseMerge::forgetIndexed(const NSManagedObjectPtr &row) {
  if (auto material = std::dynamic_pointer_cast<EDMaterial>(row))
    m_index->materials.remove(material->materialID());
  else if (auto post = std::dynamic_pointer_cast<EDPost>(row)) {
    m_index->posts.remove(post->postID());
    // Its assignments go with it.
    for (auto &assignment : post->assignments())
      m_index->assignments.remove({post->serial(), assignment->assignmentID()});
  } else if (auto topic = std::dynamic_pointer_cast<EDTopic>(row))
    m_index->topics.remove(topic->topicID());
  else if (auto assignment = std::dynamic_pointer_cast<EDAssignment>(row)) {
    if (auto post = assignment->post()) m_index->assignments.remove({post->serial(), assignment->assignmentID()});
  }
}

namespace {

// The course's rows of an entity by their identifier (the first of each), read once.
template <class T, class Identifier>
std::shared_ptr<T> lookUp(QHash<QString, std::shared_ptr<T>> &table, bool &loaded, const NSManagedObjectContextPtr &moc,
                          const EDEnhancedCoursePtr &course, Identifier identifier, const QString &id) {
  if (!loaded) {
    loaded = true;
    const auto rows =
        fetchRows<T>(moc, T::entityName, NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), course));
    table.reserve(rows.size());
    for (auto &row : rows) {
      const QString rowID = identifier(*row);
      if (!table.contains(rowID)) table.insert(rowID, row); // the first row of an identifier stays
    }
  }
  return table.value(id);
}

} // namespace

std::shared_ptr<EDMaterial> EDEnhancedCourseMerge::findMaterialByID(const QString &materialID) {
  return lookUp(
      m_index->materials, m_index->materialsLoaded, m_moc, m_course,
      [](const EDMaterial &row) { return row.materialID(); }, materialID);
}

std::shared_ptr<EDPost> EDEnhancedCourseMerge::findPostByID(const QString &postID) {
  return lookUp(
      m_index->posts, m_index->postsLoaded, m_moc, m_course, [](const EDPost &row) { return row.postID(); }, postID);
}

std::shared_ptr<EDTopic> EDEnhancedCourseMerge::findTopicByID(const QString &topicID) {
  return lookUp(
      m_index->topics, m_index->topicsLoaded, m_moc, m_course, [](const EDTopic &row) { return row.topicID(); },
      topicID);
}

std::shared_ptr<EDAssignment> EDEnhancedCourseMerge::findAssignmentByID(const QString &assignmentID,
                                                                        const std::shared_ptr<EDPost> &post) {
  if (!m_index->assignmentsLoaded) {
    m_index->assignmentsLoaded = true;
    for (auto &row :
         fetchRows<EDAssignment>(m_moc, EDAssignment::entityName,
                                 NSPredicate::predicateWithFormat(QStringLiteral("post.course == %@"), m_course)))
      if (auto owner = row->post()) m_index->assignments.insert({owner->serial(), row->assignmentID()}, row);
  }
  return m_index->assignments.value({post->serial(), assignmentID});
}

// ---- Materials

std::optional<std::pair<QString, std::shared_ptr<EDMaterial>>>
EDEnhancedCourseMerge::syncParsedMaterialDataToCourse(const QVariantMap &record) {
  const std::optional<NSDate> addedDate = P::date(record, QStringLiteral("addedDate")),
                              createDate = P::date(record, QStringLiteral("createDate"));
  const QString artistName = P::trimmedString(record, QStringLiteral("artistName"));
  const QString category = P::trimmedString(record, QStringLiteral("category"));
  const QString contentReference = P::string(record, QStringLiteral("contentReference"));
  const QString description = P::string(record, QStringLiteral("description"));
  const double duration = P::number(record, QStringLiteral("duration")).value_or(0);
  const QString fileName = stripSpaces(P::string(record, QStringLiteral("fileName")));
  const bool isExplicit = P::boolean(record, QStringLiteral("isExplicit"));
  const QString origin = P::string(record, QStringLiteral("materialOrigin"));
  const QString materialID = P::string(record, QStringLiteral("externalId"));
  const QString mediaType = P::string(record, QStringLiteral("mediaType"));
  const QString name = P::trimmedString(record, QStringLiteral("name"));
  const qint64 rank = P::integer(record, QStringLiteral("rank")).value_or(std::numeric_limits<qint32>::max());
  const QString referenceLocation = P::string(record, QStringLiteral("referenceLocation"));
  const QString reportParams = P::string(record, QStringLiteral("reportParams"));

  if (P::isBlank(materialID) || P::isBlank(name)) return std::nullopt;
  const bool store = origin == QLatin1String("store"), upload = origin == QLatin1String("upload"),
             web = origin == QLatin1String("web");
  if (!store && !upload && !web) return std::nullopt;
  if ((web || store) && P::isBlank(contentReference)) return std::nullopt;
  if ((store || upload) && P::isBlank(referenceLocation)) return std::nullopt;
  const auto kind = classify(origin, mediaType, fileName);
  if (!kind) return std::nullopt;
  const QString feedName = P::string(record, QStringLiteral("feedName")),
                feedURL = P::string(record, QStringLiteral("feedUrl"));
  if (kind->podcastEpisode) {
    if ((!feedName.isNull() && P::isBlank(feedName)) || (!feedURL.isNull() && P::isBlank(feedURL))) return std::nullopt;
    if (!P::isBoolean(record, QStringLiteral("isLumora"))) return std::nullopt;
  }
  if (isCancelled()) return std::nullopt;

  auto material = findMaterialByID(materialID);
  if (!material) {
    material = std::dynamic_pointer_cast<EDMaterial>(
        NSEntityDescription::insertNewObjectForEntityForName(kind->entityName, m_moc));
    material->setMaterialID(materialID);
    material->setCourse(m_course);
    m_index->materials.insert(materialID, material);
    m_newlyAddedMaterials.push_back(material);
  }

  putText(material, QStringLiteral("attribution"), artistName);
  putText(material, QStringLiteral("category"), store ? category : QString());
  putDate(material, QStringLiteral("dateAdded"), createDate);
  putDate(material, QStringLiteral("dateCreated"), addedDate);
  putText(material, QStringLiteral("materialDescription"), description);
  putText(material, QStringLiteral("materialType"), kind->type);
  putInteger(material, QStringLiteral("rank"), rank);
  putText(material, QStringLiteral("reportingParameters"), reportParams);
  if (auto size = P::number(record, QStringLiteral("fileSize")); size && *size > 0)
    putUnsigned64(material, QStringLiteral("fileSize"), quint64(*size));
  putText(material, QStringLiteral("origin"), origin);
  putText(material, QStringLiteral("title"), name);
  putText(material, QStringLiteral("uti"), web ? QString() : kind->uti);
  // A book in the packaged format has a type of its own, whatever the table says; it follows the
  // flag on every merge, so a second merge of the same record writes nothing.
  auto book = std::dynamic_pointer_cast<EDMaterialBook>(material);
  if (book && kind->type != QLatin1String("book")) book = nullptr;
  const bool zelvarPub = P::boolean(record, QStringLiteral("isZelvarPub"));
  const QString paginet = QStringLiteral("application/x-paginet+zip");
  if (book && zelvarPub)
    putText(material, QStringLiteral("mimeType"), paginet);
  else if (book && book->valueForKey(QStringLiteral("mimeType")).toString() == paginet)
    putText(material, QStringLiteral("mimeType"), kind->mimeType);
  else if (!kind->mimeType.isNull())
    putText(material, QStringLiteral("mimeType"), kind->mimeType);
  putBool(material, QStringLiteral("isExplicit"), isExplicit);
  if (kind->type == QLatin1String("document")) {
    QString target = targetFilenameFor(fileName, name);
    // The name becomes a file in the course's folder: one that cannot stay inside it is dropped.
    if (!target.isNull() && EDUtil::pathForComponentInFolder(QStringLiteral("/course"), target).isNull()) {
      NSLog("EDEnhancedCourseMerge: material %@ has a file name that cannot be saved", materialID);
      target = QString();
    }
    putText(material, QStringLiteral("targetFilename"), target);
  }
  if (auto av = std::dynamic_pointer_cast<EDMaterialAV>(material)) {
    if (!store) putText(av, QStringLiteral("assetID"), materialID);
    if (duration > 0) put(av, QStringLiteral("duration"), duration);
  }
  const QString guid = P::string(record, QStringLiteral("podcastEpisodeGuid"));
  if (!guid.isNull()) putText(material, QStringLiteral("feedItemGUID"), guid);

  if (store) {
    const quint64 reference = P::unsigned64FromDecimalText(contentReference);
    if (kind->podcastEpisode) {
      const QString downloadURL = P::string(record, QStringLiteral("downloadUrl"));
      putText(material, QStringLiteral("downloadURL"), downloadURL);
      putText(material, QStringLiteral("streamURL"), downloadURL);
      putUnsigned64(material, QStringLiteral("podcastID"), reference);
      putText(material, QStringLiteral("podcastName"), feedName);
      putText(material, QStringLiteral("podcastFeedURL"), feedURL);
      putBool(material, QStringLiteral("podcastIsLumora"), P::boolean(record, QStringLiteral("isLumora")));
    } else if (reference != 0) {
      putUnsigned64(material, QStringLiteral("tarvidID"), reference);
    }
    putText(material, QStringLiteral("storeURL"), referenceLocation);
  } else if (upload) {
    putText(material, QStringLiteral("downloadURL"), referenceLocation);
    if (kind->type == QLatin1String("audio") || kind->type == QLatin1String("video"))
      putText(material, QStringLiteral("streamURL"), referenceLocation);
    if (!feedURL.isNull() && feedURL != m_course->feedURL()) m_course->setFeedURL(feedURL);
  } else if (auto link = std::dynamic_pointer_cast<EDMaterialLink>(material)) {
    putText(link, QStringLiteral("linkURL"), P::trimmedOfWhitespaceAndNewlines(contentReference));
  }

  if (book) {
    if (book->tarvidID() == 0) {
      const QString md5 = P::trimmedOfSpacesAndTabs(P::string(record, QStringLiteral("md5")));
      if (!P::isBlank(md5)) putText(book, QStringLiteral("assetID"), md5.toUpper());
    }
    putBool(book, QStringLiteral("isZelvarPub"), zelvarPub);
  }

  const QString thumbnailURL = P::trimmedString(record, QStringLiteral("thumbnailUrl"));
  if (!thumbnailURL.isEmpty() && !NSURL::URLWithString(thumbnailURL).isNil())
    putText(material, QStringLiteral("thumbnailURL"), thumbnailURL);
  return std::make_pair(materialID, material);
}

// ---- Topics

void EDEnhancedCourseMerge::syncParsedTopicDataToCourse(const QVariantMap &record) {
  if (isCancelled()) return;
  const QString courseID = P::string(record, QStringLiteral("course")),
                topicID = P::string(record, QStringLiteral("externalId"));
  const QString name = P::trimmedString(record, QStringLiteral("name"));
  if (P::isBlank(topicID) || courseID != m_course->courseID()) return;
  const qint64 indent = std::max<qint64>(0, P::integer(record, QStringLiteral("indentationLevel")).value_or(0));
  const qint64 rank = P::integer(record, QStringLiteral("rank")).value_or(0);
  auto topic = findTopicByID(topicID);
  if (!topic) {
    topic = NSEntityDescription::insertNewObjectForEntityForName<EDTopic>(EDTopic::entityName, m_moc);
    topic->setTopicID(topicID);
    topic->setCourse(m_course);
    m_index->topics.insert(topicID, topic);
  }
  putText(topic, QStringLiteral("name"), name);
  putInteger(topic, QStringLiteral("indentLevel"), indent);
  putInteger(topic, QStringLiteral("rank"), rank);
}

void EDEnhancedCourseMerge::constructTopicsTreeForCourse() {
  auto topics = m_course->topics();
  std::stable_sort(topics.begin(), topics.end(), [](auto &a, auto &b) { return a->rank() < b->rank(); });
  if (topics.empty() || topics.front()->indentLevel() != 0) return;
  // The walk runs on a copy of the links; only the links that end up different are written, so a
  // tree that is already right records no change.
  const size_t n = topics.size();
  QHash<const NSManagedObject *, size_t> position;
  for (size_t i = 0; i < n; ++i)
    position.insert(topics[i].get(), i);
  constexpr size_t none = std::numeric_limits<size_t>::max();
  std::vector<size_t> parent(n, none), root(n, none);
  std::vector<bool> outside(n, false); // linked to a topic of another course: left alone
  for (size_t i = 0; i < n; ++i) {
    auto p = topics[i]->parentTopic(), r = topics[i]->rootTopic();
    if (p) {
      if (position.contains(p.get()))
        parent[i] = position.value(p.get());
      else
        outside[i] = true;
    }
    if (r && position.contains(r.get())) root[i] = position.value(r.get());
  }
  size_t current = 0, currentRoot = 0;
  NSInteger depth = 0;
  for (size_t i = 0; i < n; ++i) {
    if (isCancelled()) break;
    const NSInteger level = topics[i]->indentLevel();
    if (level == 0) {
      parent[i] = none;
      root[i] = none;
      for (size_t j = 0; j < n; ++j) {
        if (parent[j] == i) parent[j] = none;
        if (root[j] == i) root[j] = none;
      }
      current = currentRoot = i;
      depth = 0;
      continue;
    }
    while (depth >= level && parent[current] != none) {
      current = parent[current];
      --depth;
    }
    while (depth >= level) // a current topic without a parent: the walk cannot climb further
      --depth;
    if (level == depth + 1) {
      parent[i] = current;
      root[i] = currentRoot;
      current = i;
      depth = level;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    auto wantParent = parent[i] == none ? nullptr : topics[parent[i]];
    auto wantRoot = root[i] == none ? nullptr : topics[root[i]];
    if (!outside[i] && topics[i]->parentTopic() != wantParent) topics[i]->setParentTopic(wantParent);
    if (topics[i]->rootTopic() != wantRoot) topics[i]->setRootTopic(wantRoot);
  }
}

// ---- Posts

QString EDEnhancedCourseMerge::monthIdentifierForDate(const NSDate &date) {
  auto parts = NSCalendar::currentCalendar()->components(NSCalendarUnitYear | NSCalendarUnitMonth, date);
  return QString::number(qint64(parts->year()) * 1000 + parts->month());
}

std::optional<std::pair<QString, std::shared_ptr<EDPost>>>
EDEnhancedCourseMerge::syncParsedPostDataToCourse(const QVariantMap &record) {
  if (isCancelled()) return std::nullopt;
  QString title = P::trimmedString(record, QStringLiteral("title"));
  const QString message = P::trimmedString(record, QStringLiteral("message"));
  const QString courseID = P::string(record, QStringLiteral("course")),
                postID = P::string(record, QStringLiteral("externalId"));
  const std::optional<NSDate> published = P::date(record, QStringLiteral("publishDate"));
  if (P::isBlank(title)) title = NSLocalizedString(QStringLiteral("Assignment"));
  if (courseID != m_course->courseID()) return std::nullopt;
  auto author = m_course->findPrimaryInstructor();
  if (!author || postID.isEmpty()) return std::nullopt;
  QString topicID = P::string(record, QStringLiteral("topic"));
  if (topicID.isNull()) {
    const QStringList topics = P::stringList(record, QStringLiteral("topics"));
    if (!topics.isEmpty()) topicID = topics.front();
  }
  auto topic = topicID.isNull() ? nullptr : findTopicByID(topicID);
  if (!topic || isCancelled()) topic = announcementsTopic();
  if (isCancelled()) return std::nullopt;

  auto post = findPostByID(postID);
  if (!post) {
    post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, m_moc);
    post->setPostID(postID);
    post->setCourse(m_course);
    m_index->posts.insert(postID, post);
  }
  putText(post, QStringLiteral("title"), title);
  putText(post, QStringLiteral("message"), message);
  const NSDate publishTime = published ? *published : post->publishTime().value_or(NSDate::date());
  putDate(post, QStringLiteral("publishTime"), publishTime);
  if (post->author() != author) post->setAuthor(author);
  if (auto rank = P::integer(record, QStringLiteral("rankForTopic")))
    putInteger(post, QStringLiteral("rankForTopic"), *rank);
  if (post->topic() != topic) post->setTopic(topic);
  putText(post, QStringLiteral("monthIdentifier"), monthIdentifierForDate(publishTime));
  putText(post, QStringLiteral("weekIdentifier"), EDPost::weekIdentifierForDate(publishTime));
  return std::make_pair(postID, post);
}

// ---- Assignments

void EDEnhancedCourseMerge::syncParsedAssignmentDataToCourse(const QVariantMap &record,
                                                             const QHash<QString, EDMaterialPtr> &materials,
                                                             const QHash<QString, EDPostPtr> &posts) {
  if (isCancelled()) return;
  const QString assignmentID = P::string(record, QStringLiteral("externalId")),
                postID = P::string(record, QStringLiteral("post"));
  QString message = P::trimmedString(record, QStringLiteral("message"));
  if (P::isBlank(message)) message = QStringLiteral("");
  if (P::isBlank(assignmentID) || P::isBlank(postID)) return;
  auto post = posts.value(postID);
  if (!post) post = findPostByID(postID);
  if (!post) return;
  const QStringList materialIDs = P::stringList(record, QStringLiteral("materials"));
  EDMaterialPtr material;
  if (!materialIDs.isEmpty() && !isCancelled()) {
    material = materials.value(materialIDs.front());
    if (!material) material = findMaterialByID(materialIDs.front());
  }
  const quint16 order = quint16(P::integer(record, QStringLiteral("rank")).value_or(0));
  std::optional<NSDate> due;
  if (m_course->inSession()) due = P::date(record, QStringLiteral("dueDate"));
  if (isCancelled()) return;

  auto assignment = findAssignmentByID(assignmentID, post);
  if (!assignment) {
    assignment = NSEntityDescription::insertNewObjectForEntityForName<EDAssignment>(EDAssignment::entityName, m_moc);
    assignment->setAssignmentID(assignmentID);
    assignment->setPost(post);
    m_index->assignments.insert({post->serial(), assignmentID}, assignment);
  }
  if (assignment->material() != material) assignment->setMaterial(material);
  putText(assignment, QStringLiteral("message"), message);
  putInteger(assignment, QStringLiteral("order"), order);
  putText(assignment, QStringLiteral("startMark"), markText(P::value(record, QStringLiteral("startMarker"))));
  putText(assignment, QStringLiteral("endMark"), markText(P::value(record, QStringLiteral("endMarker"))));
  // The due time is written once, after the test of its year: one before 2000 means none.
  const std::optional<NSDate> dueTime = due ? due : assignment->dueTime();
  const NSInteger year =
      dueTime
          ? NSCalendar::currentCalendar()->components(NSCalendarUnitYear | NSCalendarUnitWeekOfYear, *dueTime)->year()
          : 0;
  if (year >= 2000) {
    putDate(assignment, QStringLiteral("dueTime"), dueTime);
    putText(assignment, QStringLiteral("weekIdentifier"), EDPost::weekIdentifierForDate(*dueTime));
  } else {
    putDate(assignment, QStringLiteral("dueTime"), EDAssignment::unspecifiedDueTime());
    putText(assignment, QStringLiteral("weekIdentifier"), QStringLiteral("0"));
  }
  if (m_services.shouldAddAssignmentsToCalendar && m_services.updateCalendarForAssignment &&
      m_services.shouldAddAssignmentsToCalendar(m_course))
    m_services.updateCalendarForAssignment(assignment);
}
