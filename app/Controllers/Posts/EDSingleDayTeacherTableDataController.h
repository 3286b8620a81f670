#pragma once
// The published posts of the teacher's current course that went out on one day (oldest first) and
// their assignments due on it, wrapped as adapters in memory; never reports changes. Without a
// filter date both lists are empty.

#include "Controllers/Posts/EDSingleDayTableDataController.h"
#include "Controllers/Teacher/EDTeacherAssignment.h"
#include "Controllers/Teacher/EDTeacherPost.h"

#include <optional>
#include <vector>

class EDSingleDayTeacherTableDataController : public EDSingleDayTableDataController {
public:
  // Loads the session course's published posts at once.
  explicit EDSingleDayTeacherTableDataController(
      std::weak_ptr<EDSingleDayTableDataControllerDelegate> viewController = {});

  void reloadData() override;
  void setFilterDate(const std::optional<NSDate> &date) override;

  NSUInteger numberOfPosts() const override { return filteredPosts().size(); }
  NSUInteger numberOfAssignments() const override { return filteredAssignments().size(); }
  EDPostDataSourcePtr postForRow(NSUInteger row) const override;
  EDAssignmentDataSourcePtr assignmentForRow(NSUInteger row) const override;

  // Built on first use after a change of the rows or the day.
  const std::vector<EDTeacherPostPtr> &filteredPosts() const;
  const std::vector<EDTeacherAssignmentPtr> &filteredAssignments() const;
  const std::vector<EDTeacherPostPtr> &posts() const { return m_posts; }
  const std::vector<EDTeacherAssignmentPtr> &assignments() const { return m_assignments; }

private:
  std::vector<EDTeacherPostPtr> m_posts;
  std::vector<EDTeacherAssignmentPtr> m_assignments;
  mutable std::optional<std::vector<EDTeacherPostPtr>> m_filteredPosts;
  mutable std::optional<std::vector<EDTeacherAssignmentPtr>> m_filteredAssignments;
};

using EDSingleDayTeacherTableDataControllerPtr = std::shared_ptr<EDSingleDayTeacherTableDataController>;
