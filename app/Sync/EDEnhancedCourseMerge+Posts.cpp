#include "Sync/EDEnhancedCourseMerge+Writes.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"

#include "CoreData/NSEntityDescription.h"
#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateComponents.h"
#include "Foundation/NSLocalizedString.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDInstructor.h"
#include "Model/EDPost.h"
#include "Sync/EDCoursePayload.h"

using namespace EDEnhancedCourseMergeWrites;
using P = EDCoursePayload;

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

  // Its topic and author are links the merge sets: passed over, they must be the ones it would set.
  const qint64 stamp = recordStamp(u"post", record);
  if (const auto *stored = storedPost(postID); stamp != 0 && stored && stored->stamp == stamp &&
                                               stored->link == storedRowOf(topic) &&
                                               stored->otherLink == storedRowOf(author)) {
    ++m_passedOverRecords;
    return std::make_pair(postID, nullptr);
  }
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
  putStamp(post, stamp);
  forgetStamp(post);
  return std::make_pair(postID, post);
}
