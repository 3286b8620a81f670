#pragma once
// The replies of one discussion, one section, as the replies screen reads them. This base holds
// no rows.

#include "Controllers/Posts/EDRepliesTableDataControllerDelegate.h"

#include "Foundation/NSIndexPath.h"
#include "Foundation/NSObjCRuntime.h"
#include "Model/EDDiscussionReply.h"

#include <QString>

#include <memory>

class EDRepliesTableDataController {
public:
  // The owner is kept weakly: a message to a vanished owner goes nowhere.
  explicit EDRepliesTableDataController(std::weak_ptr<EDRepliesTableDataControllerDelegate> viewController = {})
      : m_viewController(std::move(viewController)) {}
  virtual ~EDRepliesTableDataController() = default;
  EDRepliesTableDataController(const EDRepliesTableDataController &) = delete;
  EDRepliesTableDataController &operator=(const EDRepliesTableDataController &) = delete;

  // Section 0 only.
  virtual EDDiscussionReplyPtr replyForIndexPath(const NSIndexPath &indexPath) const;
  virtual NSUInteger numberOfReplies() const { return 0; }
  // Reads the source again; setters never do.
  virtual void reloadData() {}

  const QString &discussionID() const { return m_discussionID; }
  virtual void setDiscussionID(const QString &discussionID) { m_discussionID = discussionID; }
  std::shared_ptr<EDRepliesTableDataControllerDelegate> viewController() const { return m_viewController.lock(); }
  void setViewController(std::weak_ptr<EDRepliesTableDataControllerDelegate> viewController) {
    m_viewController = std::move(viewController);
  }

private:
  QString m_discussionID;
  std::weak_ptr<EDRepliesTableDataControllerDelegate> m_viewController;
};

using EDRepliesTableDataControllerPtr = std::shared_ptr<EDRepliesTableDataController>;
