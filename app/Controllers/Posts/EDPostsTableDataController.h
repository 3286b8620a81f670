#pragma once
// The rows of a posts list, in sections by root topic or by week, as the list screen reads them:
// the screen sets the filters, calls reloadData, then asks for sections and rows; the changes of
// its rows reach it through its delegate. This base holds no rows: 0 sections, nil rows.

#include "Controllers/Posts/EDPostRowCounts.h"
#include "Controllers/Posts/EDPostsTableDataControllerDelegate.h"

#include "Foundation/NSIndexPath.h"
#include "Foundation/NSObjCRuntime.h"
#include "Model/EDPostDataSource.h"

#include <QString>

#include <cstdint>
#include <memory>

class EDPostsTableDataController {
public:
  // The owner is kept weakly: a message to a vanished owner goes nowhere.
  explicit EDPostsTableDataController(std::weak_ptr<EDPostsTableDataControllerDelegate> viewController = {})
      : m_viewController(std::move(viewController)) {}
  virtual ~EDPostsTableDataController() = default;
  EDPostsTableDataController(const EDPostsTableDataController &) = delete;
  EDPostsTableDataController &operator=(const EDPostsTableDataController &) = delete;

  virtual EDPostDataSourcePtr postForIndexPath(const NSIndexPath &indexPath) const;
  virtual NSUInteger numberOfSections() const { return 0; }
  virtual NSUInteger numberOfRowsInSection(NSUInteger section) const;
  // Reads the source again; setters never do.
  virtual void reloadData() {}
  // The discussions and assignments of every row's post, counted now; nil: count row by row.
  virtual std::shared_ptr<const EDPostRowCounts> rowCounts() const { return nullptr; }

  // Empty: every course.
  const QString &courseID() const { return m_courseID; }
  virtual void setCourseID(const QString &courseID) { m_courseID = courseID; }
  // The root topic the list is narrowed to; null: every topic.
  const QString &filterTopicID() const { return m_filterTopicID; }
  virtual void setFilterTopicID(const QString &topicID) { m_filterTopicID = topicID; }
  // 0: sections by root topic; any other value: by week.
  std::int32_t ordering() const { return m_ordering; }
  virtual void setOrdering(std::int32_t ordering) { m_ordering = ordering; }
  // Bit 1 published posts, bit 2 drafts.
  std::int32_t publishedState() const { return m_publishedState; }
  virtual void setPublishedState(std::int32_t state) { m_publishedState = state; }
  std::shared_ptr<EDPostsTableDataControllerDelegate> viewController() const { return m_viewController.lock(); }
  void setViewController(std::weak_ptr<EDPostsTableDataControllerDelegate> viewController) {
    m_viewController = std::move(viewController);
  }

private:
  QString m_courseID;
  QString m_filterTopicID;
  std::int32_t m_ordering = 0;
  std::int32_t m_publishedState = 0;
  std::weak_ptr<EDPostsTableDataControllerDelegate> m_viewController;
};

using EDPostsTableDataControllerPtr = std::shared_ptr<EDPostsTableDataController>;
