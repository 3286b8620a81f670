#pragma once
// Every upload queued on the shared upload manager since its last reset, one row each: picture,
// name and author as typed, the progress in words and a radial progress that cancels the upload;
// "Cancel All Uploads" below. The rows follow the tasks' sent bytes once a frame while the list
// is on screen (the tasks count on the upload's own thread).

#include "Controllers/Courses/EDRadialProgress.h"
#include "Teacher/LMRUploadManager.h"

#include "QuartzCore/CADisplayLink.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"

#include <memory>

class EDUploadTasksCell;

class EDUploadTasksCellDelegate {
public:
  virtual ~EDUploadTasksCellDelegate() = default;
  virtual void didTapCancelButton(EDUploadTasksCell *cell) = 0;
};

class EDUploadTasksTableViewControllerDelegate {
public:
  virtual ~EDUploadTasksTableViewControllerDelegate() = default;
  virtual void didCancelUpload() = 0;
  virtual void didCancelAllUploads() = 0;
};

class EDUploadTasksCell : public UITableViewCell, public EDRadialProgressDelegate {
public:
  using UITableViewCell::UITableViewCell;
  ~EDUploadTasksCell() override;

  // "%4.2f %@ of %4@": the sent count in the largest unit it exceeds 1024 of, and the total as the
  // file-style byte count.
  static QString uploadStringTotalBytes(double sent, long long total);

  // Made on first use, added to the cell, kept.
  const UIImageViewPtr &uploadImageView();
  const UILabelPtr &uploadTitle();
  const UILabelPtr &uploadAuthor();
  const UILabelPtr &progressLabel();
  const EDRadialProgressPtr &cancelButton();
  const UIButtonPtr &clearButton();

  const LMRUploadTaskPtr &uploadTask() const { return m_uploadTask; }
  // The task shown, observed from now on (its sent bytes), until the cell is reused or another comes.
  void setUploadTask(const LMRUploadTaskPtr &task);
  void removeObserverForTask(const LMRUploadTaskPtr &task);
  bool isObserving() const { return m_observing; }
  bool isTaskCanceled() const { return m_isTaskCanceled; }
  void setIsTaskCanceled(bool canceled) { m_isTaskCanceled = canceled; }
  bool uploadComplete() const { return m_uploadComplete; }
  std::shared_ptr<EDUploadTasksCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDUploadTasksCellDelegate> &delegate) { m_delegate = delegate; }

  // The observed task's "totalBytesSent" changed to `sent` (main thread).
  void totalBytesSentDidChange(long long sent);
  // The list's frame tick: applies a change of the observed count since the last one.
  void refreshFromTask();

  void layoutSubviews() override;
  void prepareForReuse() override;
  void didTapCancelButton(EDRadialProgress *progress) override;

private:
  void handleTaskState();

  UIImageViewPtr m_uploadImageView;
  UILabelPtr m_uploadTitle, m_uploadAuthor, m_progressLabel;
  EDRadialProgressPtr m_cancelButton;
  UIButtonPtr m_clearButton;
  LMRUploadTaskPtr m_uploadTask;
  bool m_observing = false;
  long long m_seenSent = 0;
  bool m_isTaskCanceled = false;
  bool m_uploadComplete = false;
  std::weak_ptr<EDUploadTasksCellDelegate> m_delegate;
};

class EDUploadTasksTableViewController : public UITableViewController, public EDUploadTasksCellDelegate {
public:
  static inline const QString kCellIdentifier = QStringLiteral("UploadCell");
  static constexpr CGFloat kRowHeight = 88;

  EDUploadTasksTableViewController() : UITableViewController(UITableViewStylePlain) {}
  ~EDUploadTasksTableViewController() override;

  std::shared_ptr<EDUploadTasksTableViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDUploadTasksTableViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<LMRUploadManager> &manager() const { return m_manager; }

  const UIViewPtr &footerView();
  const UIButtonPtr &cancelAllButton();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  NSInteger numberOfSectionsInTableView(const UITableViewPtr &tableView) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

  void didTapCancelButton(EDUploadTasksCell *cell) override;
  void didTapCancelAll();

private:
  // One update of every shown row per frame.
  void startFollowing();
  void stopFollowing();

  std::weak_ptr<EDUploadTasksTableViewControllerDelegate> m_delegate;
  std::shared_ptr<LMRUploadManager> m_manager;
  UIViewPtr m_footerView;
  UIButtonPtr m_cancelAllButton;
  CADisplayLinkPtr m_link;
};
