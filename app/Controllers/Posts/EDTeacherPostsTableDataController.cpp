#include "Controllers/Posts/EDTeacherPostsTableDataController.h"

#include "Controllers/Posts/EDPostRowCounts.h"
#include "Controllers/Posts/EDTeacherTableDataOrder.h"
#include "Controllers/Teacher/Admin/EDTeacherCourse.h"
#include "Library/EDCourseLibrary.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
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
    // Each rank read once, not at every step of the sort.
    std::vector<std::pair<ED::TeacherOrder::Number, LMRTopicPtr>> ranked;
    if (const auto course = EDTeacherPost::sessionCourse())
      for (const auto &topic : course->topics())
        if (topic && topic->indentationLevel().toInt() == 0) ranked.emplace_back(ED::TeacherOrder::Number(topic->rank()), topic);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
      return ED::TeacherOrder::compare(a.first, b.first) < 0;
    });
    QList<LMRTopicPtr> topLevel;
    topLevel.reserve(qsizetype(ranked.size()));
    for (auto &[rank, topic] : ranked)
      topLevel.append(std::move(topic));
    m_topics = std::move(topLevel);
  }
  return *m_topics;
}

namespace {

// A row's sort keys, each read from its adapter at most once per build. The topic is read for
// every row in topic order (or under a topic filter); the time and title only once the keys before
// them tie, as most pairs differ in their topic.
struct EDTeacherPostsTableDataController_Keyed {
  EDTeacherPostPtr post;
  std::optional<QString> topic;
  long long topicRank = 0;
  ED::TeacherOrder::Number rank{QVariant()};
  mutable std::optional<std::optional<NSDate>> time;
  mutable std::optional<QString> title;

  const QString &topicID() {
    if (!topic) topic = post->topicID();
    return *topic;
  }
  const std::optional<NSDate> &publishTime() const {
    if (!time) time = post->publishTime();
    return *time;
  }
  const QString &titleText() const {
    if (!title) title = post->title();
    return *title;
  }
};

} // namespace

void EDTeacherPostsTableDataController::buildSections() const {
  using namespace ED::TeacherOrder;
  using Keyed = EDTeacherPostsTableDataController_Keyed;
  const bool byDate = ordering() != 0;
  const QString &filter = filterTopicID();
  std::vector<Keyed> keyed;
  keyed.reserve(m_posts.size() + (m_insertDummyFirstPosts ? std::size_t(topics().size()) : 0));
  const auto add = [&](EDTeacherPostPtr post) {
    Keyed k;
    k.post = std::move(post);
    if (!filter.isNull() && k.topicID() != filter) return;
    keyed.push_back(std::move(k));
  };
  if (m_insertDummyFirstPosts)
    for (const auto &topic : topics()) {
      auto placeholder = std::make_shared<EDTeacherPost>();
      placeholder->setRankForTopic(-1);
      placeholder->setTopic(topic->externalId());
      placeholder->setPublishDate(NSDate::date());
      add(std::move(placeholder));
    }
  const std::int32_t state = publishedState();
  for (const auto &post : m_posts) {
    const bool published = post->LMRPost::isPublished();
    if (((state & 1) && published) || ((state & 2) && !published)) add(post);
  }

  std::vector<const Keyed *> order;
  order.reserve(keyed.size());
  if (byDate) {
    for (const Keyed &k : keyed) {
      k.publishTime();
      order.push_back(&k);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Keyed *a, const Keyed *b) { return compare(*b->time, *a->time) < 0; });
  } else {
    const EDTeacherPost::TopicIndex topicIndex = EDTeacherPost::sessionTopicIndex();
    for (Keyed &k : keyed) {
      k.topicRank = k.post->rootTopicRank(topicIndex, k.topicID());
      k.rank = Number(k.post->rankForTopic());
      order.push_back(&k);
    }
    std::stable_sort(order.begin(), order.end(), [](const Keyed *a, const Keyed *b) {
      if (const int r = compare(a->topicRank, b->topicRank)) return r < 0;
      if (const int r = compare(*a->topic, *b->topic)) return r < 0;
      if (const int r = compare(a->rank, b->rank)) return r < 0;
      if (const int r = compare(a->publishTime(), b->publishTime())) return r < 0;
      return compare(a->titleText(), b->titleText()) < 0;
    });
  }

  std::vector<EDTeacherPostPtr> rows;
  std::vector<QString> keys;
  rows.reserve(order.size());
  keys.reserve(order.size());
  for (const Keyed *k : order) {
    rows.push_back(k->post);
    // By week in date order, by topic otherwise.
    keys.push_back(byDate ? (k->time->has_value() ? ED::weekIdentifier(**k->time) : QString()) : *k->topic);
  }
  m_filteredPostsBySection = groupByIndex(rows, [&](std::size_t i) { return keys[i]; });
  // The topic of each section's first row, for moves into a section emptied later.
  m_sectionTopicIDs.clear();
  m_sectionTopicIDs.reserve(m_filteredPostsBySection->size());
  std::size_t first = 0;
  for (const auto &section : *m_filteredPostsBySection) {
    const Keyed &k = *order[first];
    m_sectionTopicIDs.push_back(k.topic ? *k.topic : k.post->topicID());
    first += section.size();
  }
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
