#pragma once
// The posts published on one day and the assignments due on it, two flat lists addressed by row,
// as the one-day view reads them. This base holds no rows.

#include "Controllers/Posts/EDSingleDayTableDataControllerDelegate.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSObjCRuntime.h"
#include "Model/EDAssignmentDataSource.h"
#include "Model/EDPostDataSource.h"

#include <QString>

#include <memory>
#include <optional>

class EDSingleDayTableDataController {
public:
  // The owner is kept weakly: a message to a vanished owner goes nowhere.
  explicit EDSingleDayTableDataController(std::weak_ptr<EDSingleDayTableDataControllerDelegate> viewController = {})
      : m_viewController(std::move(viewController)) {}
  virtual ~EDSingleDayTableDataController() = default;
  EDSingleDayTableDataController(const EDSingleDayTableDataController &) = delete;
  EDSingleDayTableDataController &operator=(const EDSingleDayTableDataController &) = delete;

  virtual EDPostDataSourcePtr postForRow(NSUInteger row) const;
  virtual EDAssignmentDataSourcePtr assignmentForRow(NSUInteger row) const;
  virtual NSUInteger numberOfPosts() const { return 0; }
  virtual NSUInteger numberOfAssignments() const { return 0; }
  // Reads the source again; setters never do.
  virtual void reloadData() {}

  const QString &courseID() const { return m_courseID; }
  virtual void setCourseID(const QString &courseID) { m_courseID = courseID; }
  // Any moment of the day to show.
  const std::optional<NSDate> &filterDate() const { return m_filterDate; }
  virtual void setFilterDate(const std::optional<NSDate> &date) { m_filterDate = date; }
  std::shared_ptr<EDSingleDayTableDataControllerDelegate> viewController() const { return m_viewController.lock(); }
  void setViewController(std::weak_ptr<EDSingleDayTableDataControllerDelegate> viewController) {
    m_viewController = std::move(viewController);
  }

private:
  QString m_courseID;
  std::optional<NSDate> m_filterDate;
  std::weak_ptr<EDSingleDayTableDataControllerDelegate> m_viewController;
};

using EDSingleDayTableDataControllerPtr = std::shared_ptr<EDSingleDayTableDataController>;
