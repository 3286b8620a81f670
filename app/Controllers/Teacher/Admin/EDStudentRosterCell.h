#pragma once
// The look of the student roster: a row per student (number, picture, name, dates, info and, for
// new requests, Approve and Block), the column header above the rows, and the profile shown in
// the info button's popover. Laid out in code by the roster type (1 new requests, 2 enrolled,
// 3 blocked); taps go to the delegate, which is the roster pane. None of them talks to the server.

#include "Shell/Controls/EDCellButton.h"
#include "Shell/Views/EDProgressView.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class EDStudentRosterCell;
using EDStudentRosterCellPtr = std::shared_ptr<EDStudentRosterCell>;

enum EDStudentRosterType : unsigned int {
  EDStudentRosterTypeNewRequests = 1,
  EDStudentRosterTypeEnrolled = 2,
  EDStudentRosterTypeBlocked = 3,
};

class EDNewRequestRosterCellDelegate {
public:
  virtual ~EDNewRequestRosterCellDelegate() = default;
  virtual void didTapInfoButton(const EDStudentRosterCellPtr &cell) = 0;
  virtual void didTapApproveButton(const EDStudentRosterCellPtr &cell) { (void)cell; }
  virtual void didTapBlockButton(const EDStudentRosterCellPtr &cell) { (void)cell; }
};

class EDStudentRosterCell : public UITableViewCell {
public:
  // Loading types of a row's overlay.
  enum LoadingType : unsigned int { MovingToEnrolled = 1, MovingToBlocked = 3, RemovingFromBlocked = 4 };
  static constexpr CGFloat kRequestDateMaxWidth = 120;

  static EDStudentRosterCellPtr make(const QString &reuseIdentifier);
  using UITableViewCell::UITableViewCell;

  std::shared_ptr<EDNewRequestRosterCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDNewRequestRosterCellDelegate> &delegate) { m_delegate = delegate; }
  unsigned int type() const { return m_type; }
  void setType(unsigned int type) { m_type = type; }
  bool isCourseFull() const { return m_isCourseFull; }
  void setIsCourseFull(bool full);
  bool hideDividerForLastCell() const { return m_hideDividerForLastCell; }
  void setHideDividerForLastCell(bool hide);

  // Made on first use.
  const UILabelPtr &rowNumber();
  const UIImageViewPtr &avatar();
  const UILabelPtr &fullName();
  const UILabelPtr &requestDate();
  const UILabelPtr &enrolledDate();
  const UIButtonPtr &infoButton();
  const UIButtonPtr &approveButton();
  const UIButtonPtr &blockButton();
  const UIViewPtr &cellDivider();
  const EDProgressViewPtr &progressView() const { return m_progressView; }

  static QString loadingMessageForType(unsigned int type);
  // The row overlay with the text, over everything; the divider hides under it.
  EDProgressViewPtr progressViewWithMessage(const QString &message);

  void infoButtonTapped();
  // The overlay first, then the delegate.
  void approveButtonTapped();
  void blockButtonTapped();

  void prepareForReuse() override;
  void layoutSubviews() override;

private:
  EDStudentRosterCellPtr self();
  UILabelPtr makeLabel(CGFloat size, std::uint32_t colour);

  std::weak_ptr<EDNewRequestRosterCellDelegate> m_delegate;
  unsigned int m_type = 0;
  bool m_isCourseFull = false;
  bool m_hideDividerForLastCell = false;
  UILabelPtr m_rowNumber;
  UIImageViewPtr m_avatar;
  UILabelPtr m_fullName;
  UILabelPtr m_requestDate;
  UILabelPtr m_enrolledDate;
  UIButtonPtr m_infoButton;
  UIButtonPtr m_approveButton;
  UIButtonPtr m_blockButton;
  UIViewPtr m_cellDivider;
  EDProgressViewPtr m_progressView;
};

class EDStudentRosterHeaderView;
using EDStudentRosterHeaderViewPtr = std::shared_ptr<EDStudentRosterHeaderView>;

class EDStudentRosterHeaderView : public UIView {
public:
  // initWithFrame:type:.
  static EDStudentRosterHeaderViewPtr make(const CGRect &frame, unsigned int type);
  EDStudentRosterHeaderView(const CGRect &frame, unsigned int type) : UIView(frame), m_type(type) {}

  unsigned int type() const { return m_type; }
  // Each sets its label's text and sizes it to fit.
  void setStudentTitle(const QString &title);
  void setLastVisitTitle(const QString &title);
  void setEnrolledTitle(const QString &title);
  void setApproveTitle(const QString &title);

  const UILabelPtr &studentTitleLabel();
  const UILabelPtr &lastVisitLabel();
  const UILabelPtr &enrolledLabel();
  const UILabelPtr &approveLabel();
  const UIViewPtr &bottomBorder();

  void layoutSubviews() override;

private:
  UILabelPtr makeLabel(NSTextAlignment alignment);
  static void setTitle(const UILabelPtr &label, const QString &title);

  unsigned int m_type;
  UILabelPtr m_studentTitleLabel;
  UILabelPtr m_lastVisitLabel;
  UILabelPtr m_enrolledLabel;
  UILabelPtr m_approveLabel;
  UIViewPtr m_bottomBorder;
};

class EDRosterProfileViewDelegate {
public:
  virtual ~EDRosterProfileViewDelegate() = default;
  virtual void emailTapped(const QString &email) = 0;
  virtual void actionButtonTapped() = 0;
};

class EDRosterProfileView;
using EDRosterProfileViewPtr = std::shared_ptr<EDRosterProfileView>;

class EDRosterProfileView : public UIView {
public:
  static constexpr CGFloat kWidth = 320;

  static EDRosterProfileViewPtr make();
  explicit EDRosterProfileView(const CGRect &frame = CGRectZero) : UIView(frame) {}

  std::shared_ptr<EDRosterProfileViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDRosterProfileViewDelegate> &delegate) { m_delegate = delegate; }

  const QString &name() const { return m_name; }
  void setName(const QString &name);
  const QString &email() const { return m_email; }
  void setEmail(const QString &email);
  UIImagePtr profileImage() const { return m_profileImage; }
  void setProfileImage(const UIImagePtr &image);
  const QString &actionButtonTitle() const { return m_actionButtonTitle; }
  void setActionButtonTitle(const QString &title);

  const UIImageViewPtr &profileImageView();
  const UILabelPtr &nameLabel();
  const UILabelPtr &emailLabel();
  const EDCellButtonPtr &emailButton();
  const EDCellButtonPtr &actionButton();

  void didTapEmail();
  void didTapRemove();

  // Also sizes the view to 320 wide down to the action button's bottom.
  void updateLayout();
  void layoutSubviews() override;

private:
  EDRosterProfileViewPtr self();

  std::weak_ptr<EDRosterProfileViewDelegate> m_delegate;
  QString m_name;
  QString m_email;
  UIImagePtr m_profileImage;
  QString m_actionButtonTitle;
  UIImageViewPtr m_profileImageView;
  UILabelPtr m_nameLabel;
  UILabelPtr m_emailLabel;
  EDCellButtonPtr m_emailButton;
  EDCellButtonPtr m_actionButton;
};
