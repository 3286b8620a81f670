#include "Controllers/Teacher/EDTeacherPost.h"

#include "Controllers/Teacher/Admin/EDTeacherCourse.h"
#include "Controllers/Teacher/EDTeacherAssignment.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDPost.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/NSObject+PropertyCopying.h"
#include "Text/QVHTMLStripper.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"

LMRCoursePtr EDTeacherPost::sessionCourse() {
  const auto session = LMRQXSession::sharedInstance();
  const auto data = session ? session->teacherSessionData() : nullptr;
  return data ? data->currentFullCourse() : nullptr;
}

std::shared_ptr<EDTeacherPost> EDTeacherPost::initWithPost(const LMRPostPtr &post) {
  auto adapter = std::make_shared<EDTeacherPost>();
  if (post) LMR::setPropertiesFromObject(*adapter, *post);
  return adapter;
}

std::vector<std::shared_ptr<EDTeacherAssignment>> EDTeacherPost::assignments() const {
  {
    std::lock_guard lock(m_cacheMutex);
    if (m_assignments) return *m_assignments;
  }
  // The assignments hold their post weakly: only a post that is shared can make them.
  const auto self =
      std::dynamic_pointer_cast<EDTeacherPost>(std::const_pointer_cast<LMRModelObject>(weak_from_this().lock()));
  std::vector<std::shared_ptr<EDTeacherAssignment>> made;
  const auto activities = LMRPost::activities();
  made.reserve(std::size_t(activities.size()));
  for (const auto &activity : activities)
    if (activity) made.push_back(std::make_shared<EDTeacherAssignment>(activity, self));
  std::lock_guard lock(m_cacheMutex);
  if (!m_assignments) m_assignments = std::move(made);
  return *m_assignments;
}

std::vector<std::shared_ptr<EDAssignmentDataSource>> EDTeacherPost::assignmentDataSources() const {
  const auto own = assignments();
  return {own.begin(), own.end()};
}

NSUInteger EDTeacherPost::assignmentsCount() const {
  {
    std::lock_guard lock(m_cacheMutex);
    if (m_assignments) return m_assignments->size();
  }
  // As many as assignments() would make: one per activity. Counting makes none of them.
  return NSUInteger(LMRPost::activitiesCount());
}

QString EDTeacherPost::weekIdentifier() const {
  const auto time = publishTime();
  return time ? ED::weekIdentifier(*time) : QString();
}

std::optional<NSDate> EDTeacherPost::publishTime() const {
  if (auto published = publishDate()) return published;
  return LMRPost::modifyDate();
}

EDTeacherPost::TopicIndex EDTeacherPost::sessionTopicIndex() {
  TopicIndex index;
  if (const auto course = sessionCourse())
    for (const auto &topic : course->topics())
      if (topic && !index.contains(topic->externalId()))
        index.insert(topic->externalId(), {topic->name(), topic->rank().toInt()});
  return index;
}

std::int32_t EDTeacherPost::rootTopicRank(const TopicIndex &index, const QString &topic) const {
  lookUpTopic(&index, &topic);
  std::lock_guard lock(m_cacheMutex);
  return m_rootTopicRank;
}

void EDTeacherPost::lookUpTopic(const TopicIndex *index, const QString *topicRead) const {
  {
    std::lock_guard lock(m_cacheMutex);
    if (m_rootTopicName) return;
  }
  const QString own = topicRead ? *topicRead : topic();
  if (index)
    if (const auto found = index->constFind(own); found != index->cend()) {
      std::lock_guard lock(m_cacheMutex);
      m_rootTopicName = found->first;
      m_rootTopicRank = found->second;
      return;
    }
  const auto course = sessionCourse();
  if (!course) return;
  for (const auto &candidate : course->topics()) {
    if (!candidate || candidate->externalId() != own) continue;
    std::lock_guard lock(m_cacheMutex);
    m_rootTopicName = candidate->name();
    m_rootTopicRank = candidate->rank().toInt();
    return;
  }
}

QString EDTeacherPost::rootTopicName() const {
  lookUpTopic();
  std::lock_guard lock(m_cacheMutex);
  return m_rootTopicName.value_or(QString());
}

std::int32_t EDTeacherPost::rootTopicRank() const {
  lookUpTopic();
  std::lock_guard lock(m_cacheMutex);
  return m_rootTopicRank;
}

void EDTeacherPost::setTopic(const QString &value) {
  LMRPost::setTopic(value);
  std::lock_guard lock(m_cacheMutex);
  m_rootTopicName.reset();
  m_rootTopicRank = 0;
}

namespace {

// Plain texts by message for every adapter: a refetch makes new adapters over the same messages.
// Past its bound in characters the table starts again.
QString EDTeacherPost_plainText(const QString &message) {
  if (message.isNull()) return {};
  static std::mutex lock;
  static QHash<QString, QString> texts;
  static qsizetype characters = 0;
  std::lock_guard hold(lock);
  if (const auto known = texts.constFind(message); known != texts.cend()) return *known;
  QString text = QVHTMLStripper::extractPlainTextBody(message);
  if (characters > (qsizetype(1) << 22)) {
    texts.clear();
    characters = 0;
  }
  characters += message.size() + text.size();
  return *texts.insert(message, std::move(text));
}

} // namespace

QString EDTeacherPost::plainTextMessage() const {
  const QString message = LMRPost::message();
  std::lock_guard lock(m_cacheMutex);
  // Kept with the message it was made from: a message written since is stripped again.
  if (!m_plainTextMessage || m_plainTextMessage->first != message || m_plainTextMessage->first.isNull() != message.isNull())
    m_plainTextMessage.emplace(message, EDTeacherPost_plainText(message));
  return m_plainTextMessage->second;
}

std::shared_ptr<EDCourseDataSource> EDTeacherPost::courseDataSource() const {
  if (auto parent = m_parentCourse.lock()) return parent;
  std::lock_guard lock(m_cacheMutex);
  if (!m_ownCourse)
    if (const auto course = sessionCourse()) m_ownCourse = EDTeacherCourse::initWithCourse(course);
  return m_ownCourse;
}

void EDTeacherPost::setCourseDataSource(const std::weak_ptr<EDCourseDataSource> &course) { m_parentCourse = course; }

bool EDTeacherPost::isAnnouncement() const {
  return EDPost::isAnnouncementTopicID(topic(), LMRPost::course());
}

std::shared_ptr<EDPost> EDTeacherPost::localPost() const {
  const auto library = EDCourseLibrary::sharedInstance();
  if (!library || !library->libraryDb()) return nullptr;
  return EDPost::postWithPostID(externalId(), *library->libraryDb());
}

bool EDTeacherPost::isFollowed() const {
  const auto local = localPost();
  return local && local->isFollowed();
}

void EDTeacherPost::setFollowed(const QVariant &followed) {
  if (const auto local = localPost()) local->setFollowed(followed);
}

NSUInteger EDTeacherPost::discussionsCount() const {
  const auto local = localPost();
  return local ? local->discussionsCount() : 0;
}

NSUInteger EDTeacherPost::updatedDiscussionsCount() const {
  const auto local = localPost();
  return local ? local->updatedDiscussionsCount() : 0;
}

std::optional<NSDate> EDTeacherPost::latestDiscussionUpdateTime() const {
  const auto local = localPost();
  return local ? local->latestDiscussionUpdateTime() : std::nullopt;
}

void EDTeacherPost::setRead(const QVariant &) {
  NSNotificationCenter::defaultCenter()->postNotificationName(kEDPostDataSourceReadNotification);
}

void EDTeacherPost::saveChanges() {
  if (const auto local = localPost()) local->saveChanges();
}
