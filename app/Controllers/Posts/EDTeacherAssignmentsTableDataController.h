#pragma once
// The assignments of the published posts of the teacher's current course, wrapped as assignment
// adapters and put in sections in memory by due week or by topic; never reports changes. The
// topic filter is stored but not applied.

#include "Controllers/Posts/EDAssignmentsTableDataController.h"
#include "Controllers/Teacher/EDTeacherAssignment.h"

#include <optional>
#include <vector>

class EDTeacherAssignmentsTableDataController : public EDAssignmentsTableDataController {
public:
  using Sections = std::vector<std::vector<EDTeacherAssignmentPtr>>;

  // Loads the session course's assignments at once.
  explicit EDTeacherAssignmentsTableDataController(
      std::weak_ptr<EDAssignmentsTableDataControllerDelegate> viewController = {});

  void reloadData() override;
  void setOrdering(std::int32_t ordering) override;

  NSUInteger numberOfSections() const override;
  NSUInteger numberOfRowsInSection(NSUInteger section) const override;
  EDAssignmentDataSourcePtr assignmentForIndexPath(const NSIndexPath &indexPath) const override;

  // Built on first use after a change of the rows or the ordering. Assignments without a key of
  // their own that sort next to each other share one section.
  const Sections &filteredAssignmentsBySection() const;
  void setFilteredAssignmentsBySection(const std::optional<Sections> &sections) { m_sections = sections; }
  const std::vector<EDTeacherAssignmentPtr> &assignments() const { return m_assignments; }
  void setAssignments(const std::vector<EDTeacherAssignmentPtr> &assignments) { m_assignments = assignments; }

private:
  std::vector<EDTeacherAssignmentPtr> m_assignments;
  mutable std::optional<Sections> m_sections;
};

using EDTeacherAssignmentsTableDataControllerPtr = std::shared_ptr<EDTeacherAssignmentsTableDataController>;
