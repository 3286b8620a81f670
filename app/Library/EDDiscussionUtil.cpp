#include "Library/EDDiscussionUtil.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDDiscussion.h"
#include "Model/EDDiscussionReply.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDPost.h"
#include "Model/EDStudent.h"
#include "Network/EDDiscussionResponse.h"
#include "Network/EDReplyResponse.h"
#include "Network/EDURLTemplate.h"
#include "Network/LMRImageUtils.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDSyncOperation.h"
#include "Teacher/LMRTeacher.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIImage.h"

#include <deque>

namespace {

const QString kHostname = QStringLiteral("$HOSTNAME");
const QString kCourseID = QStringLiteral("$COURSE_ID");
const QString kPostID = QStringLiteral("$POST_ID");
const QString kDiscussionID = QStringLiteral("$DISCUSSION_ID");
const QString kReplyID = QStringLiteral("$REPLY_ID");

using Values = std::vector<std::pair<QString, std::optional<QString>>>;

NSURL builtURL(const QString &key, const QString &courseID, const QString &hostname, Values ids, bool isTeacher) {
  Values values{{kHostname, ED::trustedHostname(hostname)}, {kCourseID, ED::pathIdentifier(courseID)}};
  values.insert(values.end(), ids.begin(), ids.end());
  const auto text = ED::filledBagTemplate(key, values);
  if (!text) return NSURL();
  const NSURL url = NSURL::URLWithString(*text);
  if (url.isNil()) return url;
  return isTeacher ? ED::URLByReplacingQXStudentWithQXTeacher(url) : url;
}

template <class T>
std::shared_ptr<T> fetchOne(const NSManagedObjectContextPtr &moc, const QString &entity, const QString &format,
                            const QString &value) {
  auto rows = ED::fetchRows<T>(moc, entity, NSPredicate::predicateWithFormat(format, value), 1);
  return rows.empty() ? nullptr : rows.front();
}

// The rows one answer list looks up by an identifier, read together: what a list names is fetched
// with one request a kind, a name that fetch did not find names no row, and each row the sync makes
// is noted as it is made. A name never read, or a row since deleted here, is fetched alone.
class RowLookup {
public:
  explicit RowLookup(NSManagedObjectContextPtr moc) : m_moc(std::move(moc)) {}

  void read(const QString &entity, const QString &key, QStringList values) {
    values.removeAll(QString()); // nil matches rows without a value: never read together
    values.removeDuplicates();
    auto &known = rowsOf(entity, key);
    const auto keyPath = NSExpression::expressionForKeyPath(key);
    constexpr qsizetype kChunk = 500;
    for (qsizetype at = 0; at < values.size(); at += kChunk) {
      const QStringList chunk = values.mid(at, kChunk);
      // "key IN chunk", made directly: the format would be parsed again for every list.
      const auto rows = ED::fetchRows<NSManagedObject>(
          m_moc, entity,
          NSComparisonPredicate::predicateWithLeftExpression(keyPath, NSExpression::expressionForConstantValue(chunk),
                                                             NSDirectPredicateModifier, NSInPredicateOperatorType, 0));
      for (const QString &value : chunk)
        if (!known.contains(value)) known.insert(value, nullptr);
      // A name's rows come in row order: its first is the one a fetch of that name alone answers.
      for (const auto &row : rows)
        if (auto it = known.find(row->valueForKey(key).toString()); it != known.end() && !it.value()) it.value() = row;
    }
  }

  template <class T> std::shared_ptr<T> find(const QString &entity, const QString &key, const QString &value) {
    auto &known = rowsOf(entity, key);
    if (!value.isNull())
      if (auto it = known.constFind(value); it != known.cend() && (!it.value() || !it.value()->isDeleted()))
        return std::dynamic_pointer_cast<T>(it.value());
    auto row = fetchOne<T>(m_moc, entity, key + QStringLiteral(" == %@"), value);
    if (!value.isNull()) known.insert(value, row);
    return row;
  }

  void made(const QString &entity, const QString &key, const QString &value, const NSManagedObjectPtr &row) {
    if (!value.isNull()) rowsOf(entity, key).insert(value, row);
  }

private:
  using Rows = QHash<QString, NSManagedObjectPtr>; // by value
  struct Kind {
    QString entity, key;
    Rows rows;
  };

  // A list names a handful of kinds, looked up for every row it syncs: found by comparing names,
  // with no name made to look them up.
  Rows &rowsOf(const QString &entity, const QString &key) {
    for (auto &kind : m_kinds)
      if (kind.entity == entity && kind.key == key) return kind.rows;
    m_kinds.push_back({entity, key, {}});
    return m_kinds.back().rows;
  }

  NSManagedObjectContextPtr m_moc;
  std::deque<Kind> m_kinds; // in place as it grows
};

// Through the lookup when there is one, else one fetch.
template <class T>
std::shared_ptr<T> findRow(RowLookup *rows, const NSManagedObjectContextPtr &moc, const QString &entity,
                           const QString &key, const QString &value) {
  if (rows) return rows->find<T>(entity, key, value);
  return fetchOne<T>(moc, entity, key + QStringLiteral(" == %@"), value);
}

void noteMade(RowLookup *rows, const QString &entity, const QString &key, const QString &value,
              const NSManagedObjectPtr &row) {
  if (rows) rows->made(entity, key, value, row);
}

struct AuthorInfo {
  QString personID;
  qint32 role;
  QString firstName;
  QString lastName;
  NSURL imageURL;
};

void updatePerson(const std::shared_ptr<EDPerson> &person, const AuthorInfo &info) {
  if (!info.firstName.isEmpty() && info.firstName != person->discussionFirstName())
    person->setDiscussionFirstName(info.firstName);
  if (!info.lastName.isEmpty() && info.lastName != person->discussionLastName())
    person->setDiscussionLastName(info.lastName);
  const QString imageText = info.imageURL.isNil() ? QString() : info.imageURL.absoluteString();
  if (imageText.isEmpty()) {
    if (!person->discussionAvatarImage().isEmpty()) person->setDiscussionAvatarImage(QByteArray());
    return;
  }
  if (!person->discussionAvatarImage().isEmpty() && person->discussionAvatarURL() == imageText) return;
  person->setDiscussionAvatarURL(imageText);
  // Blocking on the sync thread, bounded by the sync frame's 30 s wait on the one clock.
  person->setDiscussionAvatarImage(EDSyncOperation::synchronousDataWithURL(info.imageURL).value_or(QByteArray()));
}

// The author row of the answer (made when new), or nil for a role the store does not link.
const QString kPersonIDKey = QStringLiteral("personID");

template <class Person>
std::shared_ptr<Person> authorRow(RowLookup *rows, const NSManagedObjectContextPtr &moc, const QString &personID) {
  auto person = findRow<Person>(rows, moc, Person::entityName, kPersonIDKey, personID);
  if (!person) {
    person = NSEntityDescription::insertNewObjectForEntityForName<Person>(Person::entityName, moc);
    person->setPersonID(personID);
    noteMade(rows, Person::entityName, kPersonIDKey, personID, person);
  }
  return person;
}

template <class Row>
void linkAuthor(const Row &row, const NSManagedObjectContextPtr &moc, const AuthorInfo &info, RowLookup *rows) {
  if (info.role == EDDiscussionUserRoleStudent) {
    auto student = authorRow<EDStudent>(rows, moc, info.personID);
    updatePerson(student, info);
    if (row->studentAuthor() != student) row->setStudentAuthor(student);
  } else if (info.role == EDDiscussionUserRoleOwner || info.role == EDDiscussionUserRoleEditor) {
    auto instructor = authorRow<EDInstructor>(rows, moc, info.personID);
    updatePerson(instructor, info);
    if (row->instructorAuthor() != instructor) row->setInstructorAuthor(instructor);
  }
}

template <class Row, class Response> void putEntryFields(const Row &row, const Response &response, const NSDate &date) {
  if (row->body() != response.body()) row->setBody(response.body());
  if (row->createDateString() != response.createDateString()) row->setCreateDateString(response.createDateString());
  if (row->hidden() != response.isHidden()) row->setHidden(response.isHidden());
  if (row->anonymous() != response.isAnonymous()) row->setAnonymous(response.isAnonymous());
  if (row->redacted() != response.isRedacted()) row->setRedacted(response.isRedacted());
  if (row->createDate() != date) row->setCreateDate(date);
}

template <class Response> AuthorInfo authorOf(const Response &response) {
  return {response.authorPersonID(), response.authorRole(), response.authorFirstName(), response.authorLastName(),
          response.authorImageURL()};
}

NSManagedObjectContextPtr readingContext() {
  const auto db = EDCourseLibrary::sharedInstance()->libraryDb();
  return NSThread::isMainThread() ? db->mainManagedObjectContext() : db->newManagedObjectContext();
}

} // namespace

NSURL ED::URLByReplacingQXStudentWithQXTeacher(const NSURL &url) {
  if (url.isNil()) return url;
  QString text = url.absoluteString();
  const qsizetype at = text.indexOf(QLatin1String("QXStudent"));
  if (at < 0) return url;
  text.replace(at, 9, QStringLiteral("QXTeacher"));
  const NSURL teacher = NSURL::URLWithString(text);
  return teacher.isNil() ? url : teacher;
}

NSURL EDDiscussionUtil::URLForDiscussionsWithCourseID(const QString &courseID, const QString &hostname,
                                                      bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-discussions-template"), courseID, hostname, {}, isTeacher);
}

NSURL EDDiscussionUtil::URLForDiscussionsWithCourseID(const QString &courseID, const QString &hostname,
                                                      const QString &postID, bool isTeacher) {
  if (postID.isNull()) return NSURL();
  return builtURL(
      QStringLiteral("ostrane-student-post-discussions-template"), courseID, hostname,
      {{kPostID, postID.isEmpty() ? std::optional<QString>(QStringLiteral("")) : ED::pathIdentifier(postID)}},
      isTeacher);
}

NSURL EDDiscussionUtil::URLForDiscussionWithCourseID(const QString &courseID, const QString &hostname, bool isTeacher) {
  return URLForDiscussionsWithCourseID(courseID, hostname, isTeacher);
}

NSURL EDDiscussionUtil::URLForDiscussionWithCourseID(const QString &courseID, const QString &hostname,
                                                     const QString &postID, bool isTeacher) {
  if (postID.isEmpty()) return NSURL();
  return URLForDiscussionsWithCourseID(courseID, hostname, postID, isTeacher);
}

NSURL EDDiscussionUtil::URLForRepliesWithCourseID(const QString &courseID, const QString &hostname,
                                                  const QString &discussionID, bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-discussion-replies-template"), courseID, hostname,
                  {{kDiscussionID, ED::pathIdentifier(discussionID)}}, isTeacher);
}

NSURL EDDiscussionUtil::URLForDiscussionStatusWithCourseID(const QString &courseID, const QString &hostname,
                                                           bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-discussions-status-template"), courseID, hostname, {}, isTeacher);
}

NSURL EDDiscussionUtil::URLForFollowedDiscussionsWithCourseID(const QString &courseID, const QString &hostname,
                                                              bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-followed-discussions-template"), courseID, hostname, {}, isTeacher);
}

NSURL EDDiscussionUtil::URLForFollowedPostsWithCourseID(const QString &courseID, const QString &hostname,
                                                        bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-followed-posts-template"), courseID, hostname, {}, isTeacher);
}

NSURL EDDiscussionUtil::URLForFollowDiscussionWithDiscussionID(const QString &discussionID, const QString &courseID,
                                                               const QString &hostname, bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-discussion-follow-template"), courseID, hostname,
                  {{kDiscussionID, ED::pathIdentifier(discussionID)}}, isTeacher);
}

NSURL EDDiscussionUtil::URLForUnfollowDiscussionWithDiscussionID(const QString &discussionID, const QString &courseID,
                                                                 const QString &hostname, bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-unfollow-discussion"), courseID, hostname,
                  {{kDiscussionID, ED::pathIdentifier(discussionID)}}, isTeacher);
}

NSURL EDDiscussionUtil::URLForFollowPostWithPostID(const QString &postID, const QString &courseID,
                                                   const QString &hostname, bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-post-follow-template"), courseID, hostname,
                  {{kPostID, ED::pathIdentifier(postID)}}, isTeacher);
}

NSURL EDDiscussionUtil::URLForUnfollowPostWithPostID(const QString &postID, const QString &courseID,
                                                     const QString &hostname, bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-unfollow-post"), courseID, hostname,
                  {{kPostID, ED::pathIdentifier(postID)}}, isTeacher);
}

NSURL EDDiscussionUtil::URLForDiscussionUpdateWithDiscussionID(const QString &discussionID, const QString &courseID,
                                                               const QString &hostname, bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-discussion-update-template"), courseID, hostname,
                  {{kDiscussionID, ED::pathIdentifier(discussionID)}}, isTeacher);
}

NSURL EDDiscussionUtil::URLForReplyUpdateWithReplyID(const QString &replyID, const QString &discussionID,
                                                     const QString &courseID, const QString &hostname, bool isTeacher) {
  return builtURL(QStringLiteral("ostrane-student-discussion-reply-update-template"), courseID, hostname,
                  {{kDiscussionID, ED::pathIdentifier(discussionID)}, {kReplyID, ED::pathIdentifier(replyID)}},
                  isTeacher);
}

QVariantMap EDDiscussionUtil::discussionCreateJSONBodyWithCourseID(const QString &courseID, const QString &title,
                                                                   const QString &body, const QString &postID) {
  QVariantMap json{{QStringLiteral("courseId"), courseID}, {QStringLiteral("title"), title}};
  if (!body.isEmpty()) json.insert(QStringLiteral("body"), body);
  if (!postID.isEmpty()) json.insert(QStringLiteral("postId"), postID);
  return json;
}

// "0" before 2000, as the week sections expect.
QString EDDiscussionUtil::weekIdentifierForDate(const NSDate &date) {
  static const NSDate y2000 = NSDate::dateWithTimeIntervalSinceReferenceDate(-31622400.0);
  return date < y2000 ? QStringLiteral("0") : EDPost::weekIdentifierForDate(date);
}

qint32 EDDiscussionUtil::userRoleForServerResponseString(const QVariant &role) {
  if (role.typeId() != QMetaType::QString) return EDDiscussionUserRoleUnknown;
  const QString text = role.toString();
  if (text == QLatin1String("STUDENT") || text == QLatin1String("APPLICANT") || text == QLatin1String("WITHDRAWN"))
    return EDDiscussionUserRoleStudent;
  if (text == QLatin1String("OWNER")) return EDDiscussionUserRoleOwner;
  if (text == QLatin1String("EDITOR") || text == QLatin1String("EDITOR_REQUESTED") ||
      text == QLatin1String("EDITOR_DECLINED"))
    return EDDiscussionUserRoleEditor;
  return EDDiscussionUserRoleUnknown;
}

namespace {

const QString kDiscussionIDKey = QStringLiteral("discussionID");

std::shared_ptr<EDDiscussion> syncDiscussion(const std::shared_ptr<EDDiscussionResponse> &response,
                                             const NSManagedObjectContextPtr &moc, RowLookup *rows) {
  if (!response || !moc) return nullptr;
  const auto date = EDUtil::dateForQXServerFormattedString(response->createDateString());
  if (!date) return nullptr;
  if (!response->isRedacted() && response->title().isEmpty()) return nullptr;
  auto row = findRow<EDDiscussion>(rows, moc, EDDiscussion::entityName, kDiscussionIDKey, response->discussionID());
  if (!row) {
    const auto course = findRow<EDEnhancedCourse>(rows, moc, EDEnhancedCourse::entityName, QStringLiteral("courseID"),
                                                  response->courseID());
    if (!course) return nullptr;
    std::shared_ptr<EDPost> post;
    if (response->isPostLevelDiscussion()) {
      post = findRow<EDPost>(rows, moc, EDPost::entityName, QStringLiteral("postID"), response->postID());
      if (!post) return nullptr;
    }
    row = NSEntityDescription::insertNewObjectForEntityForName<EDDiscussion>(EDDiscussion::entityName, moc);
    row->setDiscussionID(response->discussionID());
    row->setCourse(course);
    if (post) row->setPost(post);
    noteMade(rows, EDDiscussion::entityName, kDiscussionIDKey, response->discussionID(), row);
  }
  if (row->title() != response->title()) row->setTitle(response->title());
  putEntryFields(row, *response, *date);
  linkAuthor(row, moc, authorOf(*response), rows);
  if (!row->latestItemCreateTime()) {
    row->setLatestItemCreateTime(*date);
    row->setLatestItemCreateTimeString(response->createDateString());
  }
  const QString week = EDDiscussionUtil::weekIdentifierForDate(*row->latestItemCreateTime());
  if (row->weekIdentifier() != week) row->setWeekIdentifier(week);
  return row;
}

std::shared_ptr<EDDiscussionReply> syncReply(const std::shared_ptr<EDReplyResponse> &response,
                                             const NSManagedObjectContextPtr &moc, const QString &discussionID,
                                             RowLookup *rows) {
  if (!response || !moc || discussionID.isEmpty()) return nullptr;
  const auto date = EDUtil::dateForQXServerFormattedString(response->createDateString());
  if (!date) return nullptr;
  const QString replyIDKey = QStringLiteral("replyID");
  auto row = findRow<EDDiscussionReply>(rows, moc, EDDiscussionReply::entityName, replyIDKey, response->replyID());
  if (!row) {
    const auto discussion = findRow<EDDiscussion>(rows, moc, EDDiscussion::entityName, kDiscussionIDKey, discussionID);
    if (!discussion) return nullptr;
    row = NSEntityDescription::insertNewObjectForEntityForName<EDDiscussionReply>(EDDiscussionReply::entityName, moc);
    row->setReplyID(response->replyID());
    row->setDiscussion(discussion);
    noteMade(rows, EDDiscussionReply::entityName, replyIDKey, response->replyID(), row);
  }
  putEntryFields(row, *response, *date);
  if (row->redacted()) {
    // A redacted reply names nobody.
    if (row->studentAuthor()) row->setStudentAuthor(nullptr);
    if (row->instructorAuthor()) row->setInstructorAuthor(nullptr);
  } else {
    linkAuthor(row, moc, authorOf(*response), rows);
  }
  return row;
}

// The authors a list names, read together by role.
template <class Response> void readAuthors(RowLookup &rows, const std::vector<std::shared_ptr<Response>> &responses) {
  QStringList students, instructors;
  for (const auto &response : responses) {
    if (!response) continue;
    const qint32 role = response->authorRole();
    if (role == EDDiscussionUserRoleStudent)
      students << response->authorPersonID();
    else if (role == EDDiscussionUserRoleOwner || role == EDDiscussionUserRoleEditor)
      instructors << response->authorPersonID();
  }
  rows.read(EDStudent::entityName, kPersonIDKey, students);
  rows.read(EDInstructor::entityName, kPersonIDKey, instructors);
}

} // namespace

std::shared_ptr<EDDiscussion>
EDDiscussionUtil::syncDiscussionResponse(const std::shared_ptr<EDDiscussionResponse> &response,
                                         const NSManagedObjectContextPtr &moc) {
  return syncDiscussion(response, moc, nullptr);
}

std::shared_ptr<EDDiscussionReply>
EDDiscussionUtil::syncDiscussionReplyResponse(const std::shared_ptr<EDReplyResponse> &response,
                                              const NSManagedObjectContextPtr &moc, const QString &discussionID) {
  return syncReply(response, moc, discussionID, nullptr);
}

void EDDiscussionUtil::syncDiscussionResponses(const std::vector<std::shared_ptr<EDDiscussionResponse>> &responses,
                                               const NSManagedObjectContextPtr &moc,
                                               const std::function<bool()> &cancelled) {
  if (!moc || responses.empty()) return;
  RowLookup rows(moc);
  QStringList discussionIDs, courseIDs, postIDs;
  for (const auto &response : responses) {
    if (!response) continue;
    discussionIDs << response->discussionID();
    courseIDs << response->courseID();
    if (response->isPostLevelDiscussion()) postIDs << response->postID();
  }
  rows.read(EDDiscussion::entityName, kDiscussionIDKey, discussionIDs);
  rows.read(EDEnhancedCourse::entityName, QStringLiteral("courseID"), courseIDs);
  rows.read(EDPost::entityName, QStringLiteral("postID"), postIDs);
  readAuthors(rows, responses);
  for (const auto &response : responses) {
    if (cancelled && cancelled()) return;
    (void)syncDiscussion(response, moc, &rows);
  }
}

void EDDiscussionUtil::syncDiscussionReplyResponses(const std::vector<std::shared_ptr<EDReplyResponse>> &responses,
                                                    const NSManagedObjectContextPtr &moc, const QString &discussionID,
                                                    const std::function<bool()> &cancelled) {
  if (!moc || responses.empty() || discussionID.isEmpty()) return;
  RowLookup rows(moc);
  QStringList replyIDs;
  for (const auto &response : responses)
    if (response) replyIDs << response->replyID();
  rows.read(EDDiscussionReply::entityName, QStringLiteral("replyID"), replyIDs);
  rows.read(EDDiscussion::entityName, kDiscussionIDKey, {discussionID});
  readAuthors(rows, responses);
  for (const auto &response : responses) {
    if (cancelled && cancelled()) return;
    (void)syncReply(response, moc, discussionID, &rows);
  }
}

QString EDDiscussionUtil::currentUserDisplayName() {
  if (const auto data = LMRQXSession::sharedInstance()->teacherSessionData())
    if (const auto teacher = data->teacher()) return teacher->friendlyName();
  const QString personID = EDCourseLibrary::currentStudentPersonID();
  if (personID.isEmpty()) return QString();
  const auto moc = readingContext();
  const auto student = fetchOne<EDStudent>(moc, EDStudent::entityName, QStringLiteral("personID == %@"), personID);
  return student ? student->bestDiscussionDisplayName() : QString();
}

bool EDDiscussionUtil::currentUserTeachesCourseWithID(const QString &courseID) {
  if (!EDUtil::teacherFeaturesSupported() || courseID.isEmpty()) return false;
  const auto moc = readingContext();
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID = %@"), courseID));
  request->setFetchLimit(1);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(QStringList{QStringLiteral("enrollState")});
  NSErrorPtr error;
  const auto rows = moc->executeFetchRequestForDictionaries(request, &error);
  QV::logRecursively(error);
  return !error && !rows.empty() && rows.front().value(QStringLiteral("enrollState")).toLongLong() == 2;
}

void EDDiscussionUtil::currentUserAvatarWithCompletion(
    const std::function<void(const std::shared_ptr<UIImage> &)> &completion) {
  if (!completion) return;
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  if (const auto teacher = data ? data->teacher() : nullptr) {
    if (const auto image = teacher->profileImage()) return completion(image);
    if (!teacher->imageURL().isEmpty())
      return LMRImageUtils::imageForURLScaleToSize(teacher->imageURL(), CGSizeMake(28, 28), completion);
  } else if (const QString personID = EDCourseLibrary::currentStudentPersonID(); !personID.isEmpty()) {
    const auto moc = readingContext();
    const auto student = fetchOne<EDStudent>(moc, EDStudent::entityName, QStringLiteral("personID == %@"), personID);
    if (student && !student->discussionAvatarImage().isEmpty())
      if (const auto image = UIImage::imageWithData(student->discussionAvatarImage())) return completion(image);
  }
  completion(UIImage::imageNamed(QStringLiteral("placeholder_profile_sq")));
}

namespace {
void presentFailAlert(const char *title, const char *message) {
  dispatch_async(dispatch_get_main_queue(), [title, message] {
    std::make_shared<UIAlertView>(NSLocalizedString(QString::fromLatin1(title)),
                                  NSLocalizedString(QString::fromLatin1(message)), std::weak_ptr<UIAlertViewDelegate>(),
                                  NSLocalizedString(QStringLiteral("OK")))
        ->show();
  });
}
} // namespace

void EDDiscussionUtil::presentDiscussionCreateFailAlert() {
  presentFailAlert("Discussion Create Fail Title", "Discussion Create Fail Body");
}

void EDDiscussionUtil::presentReplyCreateFailAlert() {
  presentFailAlert("Reply Create Fail Title", "Reply Create Fail Body");
}
