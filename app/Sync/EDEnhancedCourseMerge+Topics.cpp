#include "Sync/EDEnhancedCourseMerge+Writes.h"
#include "Sync/EDEnhancedCourseSync+Merge.h"

#include "CoreData/NSEntityDescription.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDTopic.h"
#include "Sync/EDCoursePayload.h"

#include <algorithm>
#include <limits>

using namespace EDEnhancedCourseMergeWrites;
using P = EDCoursePayload;

void EDEnhancedCourseMerge::syncParsedTopicDataToCourse(const QVariantMap &record) {
  if (isCancelled()) return;
  const QString courseID = P::string(record, QStringLiteral("course")),
                topicID = P::string(record, QStringLiteral("externalId"));
  const QString name = P::trimmedString(record, QStringLiteral("name"));
  if (P::isBlank(topicID) || courseID != m_course->courseID()) return;
  const qint64 indent = std::max<qint64>(0, P::integer(record, QStringLiteral("indentationLevel")).value_or(0));
  const qint64 rank = P::integer(record, QStringLiteral("rank")).value_or(0);
  const qint64 stamp = recordStamp(u"topic", record);
  if (const auto *stored = storedTopic(topicID); stamp != 0 && stored && stored->stamp == stamp) {
    ++m_passedOverRecords;
    return;
  }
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
  putStamp(topic, stamp);
  forgetStamp(topic);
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
