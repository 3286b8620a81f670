#include "Controllers/Posts/EDTeacherAssignmentsTableDataController.h"

#include "Controllers/Posts/EDTeacherTableDataOrder.h"
#include "Controllers/Teacher/EDTeacherPost.h"
#include "Teacher/LMRCourse.h"

#include <algorithm>

EDTeacherAssignmentsTableDataController::EDTeacherAssignmentsTableDataController(
    std::weak_ptr<EDAssignmentsTableDataControllerDelegate> viewController)
    : EDAssignmentsTableDataController(std::move(viewController)) {
  EDTeacherAssignmentsTableDataController::reloadData();
}

void EDTeacherAssignmentsTableDataController::reloadData() {
  std::vector<EDTeacherAssignmentPtr> collected;
  if (const auto course = EDTeacherPost::sessionCourse())
    for (const auto &post : course->posts()) {
      if (!post || !post->isPublished()) continue;
      const auto wrapped = EDTeacherPost::initWithPost(post);
      for (const auto &assignment : wrapped->assignments())
        collected.push_back(assignment);
    }
  m_assignments = std::move(collected);
  m_sections.reset();
}

void EDTeacherAssignmentsTableDataController::setOrdering(std::int32_t ordering) {
  EDAssignmentsTableDataController::setOrdering(ordering);
  m_sections.reset();
}

const EDTeacherAssignmentsTableDataController::Sections &
EDTeacherAssignmentsTableDataController::filteredAssignmentsBySection() const {
  if (m_sections) return *m_sections;
  using namespace ED::TeacherOrder;
  // Each assignment's post once, looked up before sorting.
  struct Keyed {
    EDTeacherAssignmentPtr assignment;
    EDTeacherPostPtr post;
  };
  std::vector<Keyed> rows;
  rows.reserve(m_assignments.size());
  for (const auto &assignment : m_assignments)
    rows.push_back({assignment, assignment->teacherPost()});
  const auto postValue = [](const EDTeacherPostPtr &post, auto read) {
    return post ? read(*post) : decltype(read(*post))();
  };
  const auto publishTime = [&](const Keyed &k) {
    return postValue(k.post, [](const EDTeacherPost &p) { return p.publishTime(); });
  };
  const auto title = [&](const Keyed &k) {
    return postValue(k.post, [](const EDTeacherPost &p) { return p.title(); });
  };
  const bool byWeek = ordering() != 0;
  std::stable_sort(rows.begin(), rows.end(), [&](const Keyed &a, const Keyed &b) {
    if (byWeek)
      return precedes(compare(a.assignment->dueTime(), b.assignment->dueTime()),
                      compare(publishTime(a), publishTime(b)), compare(title(a), title(b)),
                      compare(a.assignment->order(), b.assignment->order()));
    const auto rank = [&](const Keyed &k) {
      return postValue(k.post, [](const EDTeacherPost &p) { return (long long)p.rootTopicRank(); });
    };
    const auto topicID = [&](const Keyed &k) {
      return postValue(k.post, [](const EDTeacherPost &p) { return p.topicID(); });
    };
    const auto rankForTopic = [&](const Keyed &k) {
      return postValue(k.post, [](const EDTeacherPost &p) { return p.rankForTopic(); });
    };
    return precedes(compare(rank(a), rank(b)), compare(topicID(a), topicID(b)),
                    compare(rankForTopic(a), rankForTopic(b)), compare(publishTime(a), publishTime(b)),
                    compare(title(a), title(b)), compare(a.assignment->order(), b.assignment->order()));
  });
  std::vector<EDTeacherAssignmentPtr> sorted;
  sorted.reserve(rows.size());
  for (const auto &row : rows)
    sorted.push_back(row.assignment);
  m_sections = group<EDTeacherAssignment>(
      sorted,
      [byWeek](const EDTeacherAssignment &assignment) {
        if (byWeek) return assignment.weekIdentifier();
        const auto post = assignment.teacherPost();
        return post ? post->topicID() : QString();
      },
      QStringLiteral("<Nil Group>"));
  return *m_sections;
}

NSUInteger EDTeacherAssignmentsTableDataController::numberOfSections() const {
  return filteredAssignmentsBySection().size();
}

NSUInteger EDTeacherAssignmentsTableDataController::numberOfRowsInSection(NSUInteger section) const {
  const auto &sections = filteredAssignmentsBySection();
  return section < sections.size() ? sections[section].size() : 0;
}

EDAssignmentDataSourcePtr
EDTeacherAssignmentsTableDataController::assignmentForIndexPath(const NSIndexPath &indexPath) const {
  const auto &sections = filteredAssignmentsBySection();
  if (indexPath.section() < 0 || indexPath.row() < 0 || NSUInteger(indexPath.section()) >= sections.size())
    return nullptr;
  const auto &rows = sections[std::size_t(indexPath.section())];
  return NSUInteger(indexPath.row()) < rows.size() ? rows[std::size_t(indexPath.row())] : nullptr;
}
