#pragma once
// The discussions of a course or of one of its posts, in one section or by week, as a discussions
// list reads them. This base holds no rows: 0 sections, nil rows.

#include "Controllers/Posts/EDDiscussionsTableDataControllerDelegate.h"

#include "Foundation/NSIndexPath.h"
#include "Foundation/NSObjCRuntime.h"
#include "Model/EDDiscussion.h"

#include <QString>

#include <memory>

class EDDiscussionsTableDataController {
public:
  // The owner is kept weakly: a message to a vanished owner goes nowhere.
  explicit EDDiscussionsTableDataController(std::weak_ptr<EDDiscussionsTableDataControllerDelegate> viewController = {})
      : m_viewController(std::move(viewController)) {}
  virtual ~EDDiscussionsTableDataController() = default;
  EDDiscussionsTableDataController(const EDDiscussionsTableDataController &) = delete;
  EDDiscussionsTableDataController &operator=(const EDDiscussionsTableDataController &) = delete;

  virtual NSUInteger numberOfSections() const { return 0; }
  virtual NSUInteger numberOfRowsInSection(NSUInteger section) const;
  virtual EDDiscussionPtr discussionForIndexPath(const NSIndexPath &indexPath) const;
  // Reads the source again; setters never do.
  virtual void reloadData() {}

  // Only the discussions the user follows.
  bool followedOnly() const { return m_followedOnly; }
  virtual void setFollowedOnly(bool followedOnly) { m_followedOnly = followedOnly; }
  // Sections by the week of the latest activity instead of one section.
  bool sectionByWeek() const { return m_sectionByWeek; }
  virtual void setSectionByWeek(bool sectionByWeek) { m_sectionByWeek = sectionByWeek; }
  const QString &courseID() const { return m_courseID; }
  virtual void setCourseID(const QString &courseID) { m_courseID = courseID; }
  // Non-empty: only that post's discussions.
  const QString &postID() const { return m_postID; }
  virtual void setPostID(const QString &postID) { m_postID = postID; }
  std::shared_ptr<EDDiscussionsTableDataControllerDelegate> viewController() const { return m_viewController.lock(); }
  void setViewController(std::weak_ptr<EDDiscussionsTableDataControllerDelegate> viewController) {
    m_viewController = std::move(viewController);
  }

private:
  bool m_followedOnly = false;
  bool m_sectionByWeek = false;
  QString m_courseID;
  QString m_postID;
  std::weak_ptr<EDDiscussionsTableDataControllerDelegate> m_viewController;
};

using EDDiscussionsTableDataControllerPtr = std::shared_ptr<EDDiscussionsTableDataController>;
