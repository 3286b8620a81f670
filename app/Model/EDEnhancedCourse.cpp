/*
 * Resolves a course's relationships by key and derives from them its people, its counts and its
 * term state. The unread count is queried and then stored on the course, while the unchecked
 * assignments are queried on each call. Clearing to a shell undoes what a sync brought in: it
 * resets the sync fields, unlinks the people and deletes posts, info pages and topics.
 */
#include "Model/EDEnhancedCourse.h"

#include "CoreData/NSManagedObjectContext.h"
#include "Library/EDUtil.h"
#include "Model/EDAssignment.h"
#include "Model/EDDiscussion.h"
#include "Model/EDInstructor.h"
#include "Model/EDPost.h"
#include "Model/EDStudent.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"

std::vector<std::shared_ptr<EDPost>> EDEnhancedCourse::posts() const {
  return objectsForKey<EDPost>(QStringLiteral("posts"));
}
std::vector<std::shared_ptr<EDTopic>> EDEnhancedCourse::topics() const {
  return objectsForKey<EDTopic>(QStringLiteral("topics"));
}
// The range constructor converts each pointer to its interface type; the new vector shares
// ownership of the same posts.
std::vector<std::shared_ptr<EDPostDataSource>> EDEnhancedCourse::postDataSources() const {
  auto all = posts();
  return {all.begin(), all.end()};
}
std::vector<std::shared_ptr<EDTopicDataSource>> EDEnhancedCourse::topicDataSources() const {
  auto all = topics();
  return {all.begin(), all.end()};
}
std::vector<std::shared_ptr<EDWebPage>> EDEnhancedCourse::infoPages() const {
  return objectsForKey<EDWebPage>(QStringLiteral("infoPages"));
}
std::vector<std::shared_ptr<EDDiscussion>> EDEnhancedCourse::discussions() const {
  return objectsForKey<EDDiscussion>(QStringLiteral("discussions"));
}
std::vector<std::shared_ptr<EDInstructor>> EDEnhancedCourse::instructors() const {
  return objectsForKey<EDInstructor>(QStringLiteral("instructors"));
}
std::shared_ptr<EDStudent> EDEnhancedCourse::student() const {
  return objectForKey<EDStudent>(QStringLiteral("student"));
}
void EDEnhancedCourse::setStudent(const std::shared_ptr<EDStudent> &value) {
  setValue(value, QStringLiteral("student"));
}

// A null cache means no host was found yet, so a call made before courseURL is set does no harm to
// later ones: they try again.
QString EDEnhancedCourse::hostname() const {
  if (m_hostname.isNull() && !courseURL().isNull()) m_hostname = NSURL::URLWithString(courseURL()).host();
  return m_hostname;
}

// The first "owner" in relationship order wins; without one, the first instructor of the list
// stands in.
std::shared_ptr<EDInstructor> EDEnhancedCourse::findPrimaryInstructor() const {
  const auto all = instructors();
  for (auto &instructor : all)
    if (instructor->role() == QLatin1String("owner")) return instructor;
  return all.empty() ? nullptr : all.front();
}

// Without a context countOfEntity() answers 0, which would overwrite the stored number, hence the
// early return.
void EDEnhancedCourse::countUnreadPosts() {
  if (!context()) return;
  // A post whose read flag was never set is unread.
  const NSUInteger unread = countOfEntity(
      EDPost::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("course == %@ AND (read == NO OR read == nil)"), self()));
  // Writing an unchanged number would still mark the course as changed.
  if (unread != numUnreadPosts()) setNumUnreadPosts(quint32(unread));
}

// An assignment whose completed flag was never set counts as unchecked, just as one set to NO
// does.
NSUInteger EDEnhancedCourse::uncheckedAssignmentCount() const {
  return countOfEntity(EDAssignment::entityName,
                       NSPredicate::predicateWithFormat(
                           QStringLiteral("(completed == NO OR completed == nil) AND post.course == %@"), self()));
}

// Needs the inSession flag and both dates; one missing date answers false. At the very moment of
// the end date the difference is 0, which still counts as in session.
bool EDEnhancedCourse::currentlyInSession() const {
  const auto start = startDate(), end = endDate();
  if (!inSession() || !start || !end) return false;
  const NSDate now = NSDate::date();
  return start->timeIntervalSinceDate(now) <= 0 && end->timeIntervalSinceDate(now) >= 0;
}

// The fields and links are reset before the context is tested, so that part takes effect even for
// a course without a context. The loops run over vectors returned by value, so deleting does not
// disturb them.
void EDEnhancedCourse::clearToCloudOnlyShell() {
  EDBaseCourse::clearToCloudOnlyShell();
  setNumUnreadPosts(0);
  setShelfSynced(false);
  setVersionSynced(QString());
  // The people stay; only the links go.
  setValue(QVariantList(), QStringLiteral("instructors"));
  // Unlinks the student; the student object itself is not deleted.
  setStudent(nullptr);
  auto ctx = context();
  if (!ctx) return;
  for (auto &post : posts())
    ctx->deleteObject(post);
  for (auto &page : infoPages())
    ctx->deleteObject(page);
  for (auto &topic : topics())
    ctx->deleteObject(topic);
}

// An "owner" is not listed, and the result is empty when there are no editors.
QStringList EDEnhancedCourse::contributorsList() const {
  QStringList names;
  for (auto &instructor : instructors())
    if (instructor->role() == QLatin1String("editor"))
      names << EDUtil::localizedDisplayNameWithFirstName(instructor->firstName(), instructor->lastName(), QString());
  return names;
}
