#pragma once
// The rows of an assignments list, in sections by root topic or by due week, as the list screen
// reads them: the screen sets the filters, calls reloadData, then asks for sections and rows; the
// changes of its rows reach it through its delegate. This base holds no rows: 0 sections, nil rows.

#include "Controllers/Posts/EDAssignmentsTableDataControllerDelegate.h"

#include "Foundation/NSIndexPath.h"
#include "Foundation/NSObjCRuntime.h"
#include "Model/EDAssignmentDataSource.h"

#include <QString>

#include <cstdint>
#include <memory>

class EDAssignmentsTableDataController {
public:
  // The owner is kept weakly: a message to a vanished owner goes nowhere.
  explicit EDAssignmentsTableDataController(std::weak_ptr<EDAssignmentsTableDataControllerDelegate> viewController = {})
      : m_viewController(std::move(viewController)) {}
  virtual ~EDAssignmentsTableDataController() = default;
  EDAssignmentsTableDataController(const EDAssignmentsTableDataController &) = delete;
  EDAssignmentsTableDataController &operator=(const EDAssignmentsTableDataController &) = delete;

  virtual NSUInteger numberOfSections() const { return 0; }
  virtual NSUInteger numberOfRowsInSection(NSUInteger section) const;
  virtual EDAssignmentDataSourcePtr assignmentForIndexPath(const NSIndexPath &indexPath) const;
  // Reads the source again; setters never do.
  virtual void reloadData() {}

  // Empty: every course.
  const QString &courseID() const { return m_courseID; }
  virtual void setCourseID(const QString &courseID) { m_courseID = courseID; }
  // The root topic the list is narrowed to; null: every topic.
  const QString &filterTopicID() const { return m_filterTopicID; }
  virtual void setFilterTopicID(const QString &topicID) { m_filterTopicID = topicID; }
  // 0: sections by root topic; any other value: by due week.
  std::int32_t ordering() const { return m_ordering; }
  virtual void setOrdering(std::int32_t ordering) { m_ordering = ordering; }
  std::shared_ptr<EDAssignmentsTableDataControllerDelegate> viewController() const { return m_viewController.lock(); }
  void setViewController(std::weak_ptr<EDAssignmentsTableDataControllerDelegate> viewController) {
    m_viewController = std::move(viewController);
  }

private:
  QString m_courseID;
  QString m_filterTopicID;
  std::int32_t m_ordering = 0;
  std::weak_ptr<EDAssignmentsTableDataControllerDelegate> m_viewController;
};

using EDAssignmentsTableDataControllerPtr = std::shared_ptr<EDAssignmentsTableDataController>;
