#include "Controllers/Posts/EDTeacherPostsTableDataController.h"

#include "Controllers/Posts/EDPostRowCounts.h"
#include "Controllers/Posts/EDTeacherTableDataOrder.h"
#include "Controllers/Teacher/Admin/EDTeacherCourse.h"
#include "Library/EDCourseLibrary.h"
#include "Teacher/LMRCourse.h"

#include <algorithm>

EDTeacherPostsTableDataController::EDTeacherPostsTableDataController(
    std::weak_ptr<EDPostsTableDataControllerDelegate> viewController)
    : EDPostsTableDataController(std::move(viewController)) {
  EDTeacherPostsTableDataController::reloadData();
}

void EDTeacherPostsTableDataController::reloadData() {
  std::vector<EDTeacherPostPtr> wrapped;
  m_course.reset();
  if (const auto course = EDTeacherPost::sessionCourse()) {
    // One course adapter for all the rows: each post would otherwise make its own copy of the
    // whole course the first time a row asks for it.
    m_course = EDTeacherCourse::initWithCourse(course);
    for (const auto &post : course->posts())
      if (post) {
        wrapped.push_back(EDTeacherPost::initWithPost(post));
        wrapped.back()->setCourseDataSource(m_course);
      }
  }
  m_posts = std::move(wrapped);
  m_filteredPostsBySection.reset();
}

void EDTeacherPostsTableDataController::setFilterTopicID(const QString &topicID) {
  EDPostsTableDataController::setFilterTopicID(topicID);
  m_filteredPostsBySection.reset();
}

void EDTeacherPostsTableDataController::setOrdering(std::int32_t ordering) {
  EDPostsTableDataController::setOrdering(ordering);
  m_filteredPostsBySection.reset();
}

void EDTeacherPostsTableDataController::setPublishedState(std::int32_t state) {
  EDPostsTableDataController::setPublishedState(state);
  m_filteredPostsBySection.reset();
}

void EDTeacherPostsTableDataController::setInsertDummyFirstPosts(bool insert) {
  m_insertDummyFirstPosts = insert;
  m_filteredPostsBySection.reset();
}

void EDTeacherPostsTableDataController::setPosts(const std::vector<EDTeacherPostPtr> &posts) { m_posts = posts; }

void EDTeacherPostsTableDataController::setFilteredPostsBySection(const std::optional<Sections> &sections) {
  m_filteredPostsBySection = sections;
  m_sectionTopicIDs.clear();
  if (sections)
    for (const auto &section : *sections)
      m_sectionTopicIDs.push_back(section.empty() ? QString() : section.front()->topicID());
}

const QList<LMRTopicPtr> &EDTeacherPostsTableDataController::topics() const {
  if (!m_topics) {
    QList<LMRTopicPtr> topLevel;
    if (const auto course = EDTeacherPost::sessionCourse())
      for (const auto &topic : course->topics())
        if (topic && topic->indentationLevel().toInt() == 0) topLevel.append(topic);
    std::stable_sort(topLevel.begin(), topLevel.end(), [](const LMRTopicPtr &a, const LMRTopicPtr &b) {
      return ED::TeacherOrder::compare(a->rank(), b->rank()) < 0;
    });
    m_topics = std::move(topLevel);
  }
  return *m_topics;
}

void EDTeacherPostsTableDataController::buildSections() const {
  std::vector<EDTeacherPostPtr> entries;
  if (m_insertDummyFirstPosts)
    for (const auto &topic : topics()) {
      auto placeholder = std::make_shared<EDTeacherPost>();
      placeholder->setRankForTopic(-1);
      placeholder->setTopic(topic->externalId());
      placeholder->setPublishDate(NSDate::date());
      entries.push_back(std::move(placeholder));
    }
  const std::int32_t state = publishedState();
  for (const auto &post : m_posts) {
    const bool published = post->LMRPost::isPublished();
    if (((state & 1) && published) || ((state & 2) && !published)) entries.push_back(post);
  }
  if (!filterTopicID().isNull())
    std::erase_if(entries, [&](const EDTeacherPostPtr &post) { return post->topicID() != filterTopicID(); });

  using namespace ED::TeacherOrder;
  // Each post's keys read once before sorting: a comparison reading them through the adapters
  // would read each of them again at every step of the sort.
  struct Keyed {
    EDTeacherPostPtr post;
    long long topicRank = 0;
    QString topic, title;
    QVariant rank;
    std::optional<NSDate> time;
  };
  const bool byDate = ordering() != 0;
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  const EDTeacherPost::TopicIndex topicIndex =
      byDate ? EDTeacherPost::TopicIndex() : EDTeacherPost::sessionTopicIndex();
  for (auto &post : entries) {
    Keyed k;
    k.post = std::move(post);
    k.time = k.post->publishTime();
    if (!byDate) {
      k.topicRank = k.post->rootTopicRank(topicIndex);
      k.topic = k.post->topicID();
      k.rank = k.post->rankForTopic();
      k.title = k.post->title();
    }
    keyed.push_back(std::move(k));
  }
  if (byDate) {
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed &a, const Keyed &b) { return compare(b.time, a.time) < 0; });
  } else {
    // Each key compared only while the ones before it tie: most pairs differ in their topic.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
      if (const int r = compare(a.topicRank, b.topicRank)) return r < 0;
      if (const int r = compare(a.topic, b.topic)) return r < 0;
      if (const int r = compare(a.rank, b.rank)) return r < 0;
      if (const int r = compare(a.time, b.time)) return r < 0;
      return compare(a.title, b.title) < 0;
    });
  }
  entries.clear();
  for (auto &k : keyed)
    entries.push_back(std::move(k.post));
  const bool byWeek = ordering() != 0;
  const_cast<EDTeacherPostsTableDataController *>(this)->setFilteredPostsBySection(group<EDTeacherPost>(
      entries, [byWeek](const EDTeacherPost &post) { return byWeek ? post.weekIdentifier() : post.topicID(); }));
}

const EDTeacherPostsTableDataController::Sections &EDTeacherPostsTableDataController::filteredPostsBySection() const {
  if (!m_filteredPostsBySection) buildSections();
  return *m_filteredPostsBySection;
}

std::shared_ptr<const EDPostRowCounts> EDTeacherPostsTableDataController::rowCounts() const {
  const auto library = EDCourseLibrary::sharedInstance();
  const auto database = library ? library->libraryDb() : nullptr;
  if (!database) return nullptr;
  QStringList ids;
  ids.reserve(qsizetype(m_posts.size()));
  for (const auto &post : m_posts)
    if (const QString id = post->postID(); !id.isEmpty()) ids.append(id);
  return EDPostRowCounts::countLocalPostsWithIDs(database->mainManagedObjectContext(), ids);
}

NSUInteger EDTeacherPostsTableDataController::numberOfSections() const { return filteredPostsBySection().size(); }

NSUInteger EDTeacherPostsTableDataController::numberOfRowsInSection(NSUInteger section) const {
  const auto &sections = filteredPostsBySection();
  return section < sections.size() ? sections[section].size() : 0;
}

EDPostDataSourcePtr EDTeacherPostsTableDataController::postForIndexPath(const NSIndexPath &indexPath) const {
  const auto &sections = filteredPostsBySection();
  if (indexPath.section() < 0 || indexPath.row() < 0 || NSUInteger(indexPath.section()) >= sections.size())
    return nullptr;
  const auto &rows = sections[std::size_t(indexPath.section())];
  return NSUInteger(indexPath.row()) < rows.size() ? rows[std::size_t(indexPath.row())] : nullptr;
}

void EDTeacherPostsTableDataController::movePostFromSourceIndexPathToDestinationIndexPath(
    const NSIndexPath &source, const NSIndexPath &destination) {
  filteredPostsBySection();
  auto &sections = *m_filteredPostsBySection;
  const auto inSections = [&](const NSIndexPath &path) {
    return path.section() >= 0 && path.row() >= 0 && NSUInteger(path.section()) < sections.size();
  };
  if (!inSections(source) || !inSections(destination)) return;
  auto &from = sections[std::size_t(source.section())];
  auto &to = sections[std::size_t(destination.section())];
  const auto sourceRow = std::size_t(source.row()), destinationRow = std::size_t(destination.row());
  if (sourceRow >= from.size()) return;
  if (&from == &to) {
    if (destinationRow >= from.size()) return;
    const EDTeacherPostPtr post = from[sourceRow];
    from.erase(from.begin() + std::ptrdiff_t(sourceRow));
    from.insert(from.begin() + std::ptrdiff_t(destinationRow), post);
  } else {
    if (destinationRow > to.size()) return;
    const EDTeacherPostPtr post = from[sourceRow];
    // The destination's own rows say which topic it lists, whatever its index among the topics.
    const QString topic = to.empty() ? m_sectionTopicIDs[std::size_t(destination.section())] : to.front()->topicID();
    post->setTopic(topic);
    to.insert(to.begin() + std::ptrdiff_t(destinationRow), post);
    from.erase(from.begin() + std::ptrdiff_t(sourceRow));
  }
  updateRankForTopics();
}

void EDTeacherPostsTableDataController::deletePostAtIndexPath(const NSIndexPath &indexPath) {
  filteredPostsBySection();
  auto &sections = *m_filteredPostsBySection;
  if (indexPath.section() < 0 || indexPath.row() < 0 || NSUInteger(indexPath.section()) >= sections.size()) return;
  auto &rows = sections[std::size_t(indexPath.section())];
  if (NSUInteger(indexPath.row()) >= rows.size()) return;
  rows.erase(rows.begin() + indexPath.row());
  updateRankForTopics();
}

void EDTeacherPostsTableDataController::updateRankForTopics() {
  if (!m_filteredPostsBySection) return;
  for (auto &section : *m_filteredPostsBySection)
    for (std::size_t i = 0; i < section.size(); ++i)
      section[i]->setRankForTopic(qlonglong(i) - 1);
}
