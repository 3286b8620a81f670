#pragma once
// The inbox of hand-off alerts, pushed inside the teacher menu's popover: its title counts the
// session teacher's alerts, its table lists them straight from the teacher and follows every
// teacher change (rows whose alert went leave animated), and each row offers Accept and Decline,
// Dismiss, or nothing, by kind. Accepting a copy or a transfer closes the menu and opens its form;
// the other actions go to the teacher service, whose success removes the alert from the session.

#include "Shell/Views/EDLabel.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"

#include <QList>

#include <memory>

class LMRAlert;
class LMRTeacherService;
class NSAttributedString;

class EDInboxAlertCellDelegate {
public:
  virtual ~EDInboxAlertCellDelegate() = default;
  virtual void didAcceptAlert(const std::shared_ptr<LMRAlert> &alert) = 0;
  virtual void didDeclineAlert(const std::shared_ptr<LMRAlert> &alert) = 0;
};

class EDTeacherInboxAlertTableViewControllerDelegate {
public:
  virtual ~EDTeacherInboxAlertTableViewControllerDelegate() = default;
  virtual void dismissTeacherMenuAndPresentViewController(const UIViewControllerPtr &controller) = 0;
};

class EDInboxAlertCell : public UITableViewCell {
public:
  static constexpr CGFloat kBaseHeight = 132;
  static std::shared_ptr<EDInboxAlertCell> make(const QString &reuseIdentifier);
  using UITableViewCell::UITableViewCell;

  // The alert's text by kind, the sender's name in the regular font; none for an unknown kind.
  static std::shared_ptr<NSAttributedString> actionText(const std::shared_ptr<LMRAlert> &alert);
  // 132 points, and the second line's height when the text takes two.
  static CGFloat heightForData(const std::shared_ptr<LMRAlert> &alert, CGFloat cellWidth);

  std::shared_ptr<EDInboxAlertCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDInboxAlertCellDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<LMRAlert> &teacherAlert() const { return m_teacherAlert; }
  void setTeacherAlert(const std::shared_ptr<LMRAlert> &alert);

  const UILabelPtr &actionLabel() const { return m_actionLabel; }
  const UILabelPtr &dateLabel() const { return m_dateLabel; }
  const UIViewPtr &courseInfoContainerView() const { return m_courseInfoContainerView; }
  const UIImageViewPtr &courseImage() const { return m_courseImage; }
  const UILabelPtr &courseTitle() const { return m_courseTitle; }
  const UILabelPtr &institutionTitle() const { return m_institutionTitle; }
  const UIButtonPtr &acceptButton() const { return m_acceptButton; }
  const UIButtonPtr &declineButton() const { return m_declineButton; }

  void didTapActionButton(const std::shared_ptr<UIButton> &sender);
  void layoutSubviews() override;
  void prepareForReuse() override;

private:
  void verticallyCenterTitleAndInstitution();

  std::weak_ptr<EDInboxAlertCellDelegate> m_delegate;
  std::shared_ptr<LMRAlert> m_teacherAlert;
  UILabelPtr m_actionLabel, m_dateLabel, m_courseTitle, m_institutionTitle;
  UIViewPtr m_courseInfoContainerView;
  UIImageViewPtr m_courseImage;
  UIButtonPtr m_acceptButton, m_declineButton;
};

class EDTeacherInboxAlertTableViewController : public UITableViewController, public EDInboxAlertCellDelegate {
public:
  EDTeacherInboxAlertTableViewController();
  ~EDTeacherInboxAlertTableViewController() override;

  std::shared_ptr<EDTeacherInboxAlertTableViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTeacherInboxAlertTableViewControllerDelegate> &d) { m_delegate = d; }
  const EDLabelPtr &noAlertsView();
  const QList<std::shared_ptr<LMRAlert>> &oldAlerts() const { return m_oldAlerts; }
  // The session teacher's alerts, every kind.
  static QList<std::shared_ptr<LMRAlert>> currentAlerts();

  // Pull-to-refresh: the teacher again.
  void reloadAlerts();
  void removeAlertAndUpdateTable();
  void teacherDidChange();
  // Whether the table is on screen (it may delete rows animated only then).
  bool isShowingTable() const { return m_showing; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UIViewPtr viewForHeaderInSection(const UITableViewPtr &tableView, NSInteger section) override;

  void didAcceptAlert(const std::shared_ptr<LMRAlert> &alert) override;
  void didDeclineAlert(const std::shared_ptr<LMRAlert> &alert) override;

private:
  std::weak_ptr<EDTeacherInboxAlertTableViewControllerDelegate> m_delegate;
  EDLabelPtr m_noAlertsView;
  std::shared_ptr<LMRTeacherService> m_teacherService;
  QList<std::shared_ptr<LMRAlert>> m_oldAlerts;
  CGFloat m_previousHeight = -1;
  bool m_showing = false;
};

class EDTeacherInboxViewController : public UIViewController, public EDTeacherInboxAlertTableViewControllerDelegate {
public:
  static constexpr CGSize kInboxSize{320, 290};
  static std::shared_ptr<EDTeacherInboxViewController> make();
  EDTeacherInboxViewController() = default;
  ~EDTeacherInboxViewController() override;

  std::shared_ptr<EDTeacherInboxAlertTableViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTeacherInboxAlertTableViewControllerDelegate> &d) { m_delegate = d; }
  UIPopoverControllerPtr presentingPopoverController() const { return m_popover.lock(); }
  void setPresentingPopoverController(const UIPopoverControllerPtr &popover) { m_popover = popover; }
  const std::shared_ptr<EDTeacherInboxAlertTableViewController> &inboxTableVC() const { return m_inboxTableVC; }

  // "Inbox (n)" while the teacher has an alerts list, else "Inbox".
  static QString inboxTitle();
  void dismissTeacherMenuAndPresentViewController(const UIViewControllerPtr &controller) override;
  void forcePopoverSize();
  void teacherDidChange();

  void loadView() override;
  void viewWillAppear(bool animated) override;

private:
  std::weak_ptr<EDTeacherInboxAlertTableViewControllerDelegate> m_delegate;
  std::weak_ptr<UIPopoverController> m_popover;
  std::shared_ptr<EDTeacherInboxAlertTableViewController> m_inboxTableVC;
};
