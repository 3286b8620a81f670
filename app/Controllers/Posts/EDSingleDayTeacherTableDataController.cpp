#include "Controllers/Posts/EDSingleDayTeacherTableDataController.h"

#include "Controllers/Posts/EDTeacherTableDataOrder.h"
#include "Shell/Categories/NSDate+EDAdditions.h"
#include "Teacher/LMRCourse.h"

#include <algorithm>

EDSingleDayTeacherTableDataController::EDSingleDayTeacherTableDataController(
    std::weak_ptr<EDSingleDayTableDataControllerDelegate> viewController)
    : EDSingleDayTableDataController(std::move(viewController)) {
  EDSingleDayTeacherTableDataController::reloadData();
}

void EDSingleDayTeacherTableDataController::reloadData() {
  m_posts.clear();
  m_assignments.clear();
  if (const auto course = EDTeacherPost::sessionCourse())
    for (const auto &post : course->posts()) {
      if (!post || !post->isPublished()) continue;
      auto wrapped = EDTeacherPost::initWithPost(post);
      for (const auto &assignment : wrapped->assignments())
        m_assignments.push_back(assignment);
      m_posts.push_back(std::move(wrapped));
    }
  m_filteredPosts.reset();
  m_filteredAssignments.reset();
}

void EDSingleDayTeacherTableDataController::setFilterDate(const std::optional<NSDate> &date) {
  EDSingleDayTableDataController::setFilterDate(date);
  m_filteredPosts.reset();
  m_filteredAssignments.reset();
}

const std::vector<EDTeacherPostPtr> &EDSingleDayTeacherTableDataController::filteredPosts() const {
  if (m_filteredPosts) return *m_filteredPosts;
  std::vector<EDTeacherPostPtr> day;
  if (filterDate()) {
    const NSDate wanted = ED::dateAsOnlyDate(*filterDate());
    for (const auto &post : m_posts)
      if (const auto time = post->publishTime(); time && ED::dateAsOnlyDate(*time) == wanted) day.push_back(post);
  }
  using namespace ED::TeacherOrder;
  std::stable_sort(day.begin(), day.end(), [](const EDTeacherPostPtr &a, const EDTeacherPostPtr &b) {
    return precedes(compare(a->publishTime(), b->publishTime()), compare(a->title(), b->title()));
  });
  m_filteredPosts = std::move(day);
  return *m_filteredPosts;
}

const std::vector<EDTeacherAssignmentPtr> &EDSingleDayTeacherTableDataController::filteredAssignments() const {
  if (m_filteredAssignments) return *m_filteredAssignments;
  std::vector<EDTeacherAssignmentPtr> day;
  if (filterDate()) {
    const NSDate wanted = ED::dateAsOnlyDate(*filterDate());
    for (const auto &assignment : m_assignments)
      if (const auto due = assignment->dueTime(); due && ED::dateAsOnlyDate(*due) == wanted) day.push_back(assignment);
  }
  using namespace ED::TeacherOrder;
  std::stable_sort(day.begin(), day.end(), [](const EDTeacherAssignmentPtr &a, const EDTeacherAssignmentPtr &b) {
    const auto pa = a->teacherPost(), pb = b->teacherPost();
    return precedes(compare(a->dueTime(), b->dueTime()),
                    compare(pa ? pa->publishTime() : std::nullopt, pb ? pb->publishTime() : std::nullopt),
                    compare(a->order(), b->order()));
  });
  m_filteredAssignments = std::move(day);
  return *m_filteredAssignments;
}

EDPostDataSourcePtr EDSingleDayTeacherTableDataController::postForRow(NSUInteger row) const {
  const auto &rows = filteredPosts();
  return row < rows.size() ? rows[row] : nullptr;
}

EDAssignmentDataSourcePtr EDSingleDayTeacherTableDataController::assignmentForRow(NSUInteger row) const {
  const auto &rows = filteredAssignments();
  return row < rows.size() ? rows[row] : nullptr;
}
