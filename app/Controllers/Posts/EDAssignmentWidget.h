#pragma once
// One assignment as every list and post view of a course shows it: a checkbox, the message as the
// title, the due date and the glyph of the attached material; expanded, a panel under it shows the
// material's row with its actions. The widget decides nothing itself: taps go to its delegate,
// which toggles `expanded` and stores completion. The class-level metrics give the row heights
// every list uses, so that equal assignments make equal rows everywhere.

#include "Controllers/Posts/EDAssignmentCellData.h"

#include "Shell/Views/EDHighlightLabel.h"
#include "Shell/Views/EDTriangleView.h"

#include "Foundation/NSDate.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>
#include <optional>

class EDAssignment;
class EDAssignmentWidget;
class EDAssignmentWidgetDetail;
class UITapGestureRecognizer;
using EDAssignmentWidgetPtr = std::shared_ptr<EDAssignmentWidget>;

class EDAssignmentWidgetDelegate {
public:
  virtual ~EDAssignmentWidgetDelegate() = default;
  // A tap on the row outside its buttons.
  virtual void widgetWasTapped(EDAssignmentWidget *widget) { (void)widget; }
  // The checkbox's selected state already shows the new value.
  virtual void widgetCheckboxWasTapped(EDAssignmentWidget *widget) { (void)widget; }
};

class EDAssignmentWidget : public UIView, public UIGestureRecognizerDelegate {
public:
  // initWithFrame:. Views take subviews once shared: make widgets through the factory.
  static EDAssignmentWidgetPtr widgetWithFrame(const CGRect &frame = CGRectZero);
  explicit EDAssignmentWidget(const CGRect &frame = CGRectZero);
  ~EDAssignmentWidget() override;

  // Metrics (points) shared by every list that lays widgets out.
  static CGFloat checkboxLeftWithIsPostDetail(bool isPostDetail);
  static CGFloat checkboxTop();
  static CGFloat titleLeftGuideWithIsPostDetail(bool isPostDetail);
  static CGFloat materialGlyphRightInsetIncludingChevron(bool chevron);
  static CGFloat titleRightInsetIncludingChevron(bool chevron, const std::optional<NSDate> &dueDate, bool isPostDetail);
  static CGFloat detailWidgetTopGuide(CGFloat titleBottom, CGFloat dateBottom, bool hasDueDate, bool isPostDetail);
  // 0: no limit.
  static NSInteger numberOfLinesIfExpanded(bool expanded, bool limited);
  static CGFloat heightWithBoundingWidth(CGFloat width, const EDAssignmentDataSourcePtr &assignment, bool expanded,
                                         bool limitNumberOfLines, bool hasChevron, bool isPostDetail);
  // The message in bold, or "No description" in grey italics when it is blank.
  static NSAttributedStringPtr attributedTitleStringWithString(const QString &string);
  // "Due %@" with the medium relative date.
  static QString dueStringWithDate(const NSDate &date);
  // The 23 × 23 checkbox of assignment rows: "checkbox_off" and, selected, "checkbox_on", both
  // drawn in the tint colour.
  static UIButtonPtr checkboxButton();

  std::shared_ptr<EDAssignmentWidgetDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDAssignmentWidgetDelegate> &delegate) { m_delegate = delegate; }
  int32_t index() const { return m_index; }
  void setIndex(int32_t index) { m_index = index; }

  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  bool isPostDetail() const { return m_isPostDetail; }
  void setIsPostDetail(bool isPostDetail);
  bool hasAccessoryView() const { return m_hasAccessoryView; }
  void setHasAccessoryView(bool has);
  const UIControlPtr &accessoryView() const { return m_accessoryView; }
  void setAccessoryView(const UIControlPtr &view);
  bool shouldShowTopBorder() const { return m_shouldShowTopBorder; }
  void setShouldShowTopBorder(bool show);
  bool shouldLimitAssignmentTitleHeight() const { return m_shouldLimitAssignmentTitleHeight; }
  void setShouldLimitAssignmentTitleHeight(bool limit);
  void setTriangleHidden(bool hidden);
  UIEdgeInsets contentInsets() const { return m_contentInsets; }
  void setContentInsets(const UIEdgeInsets &insets) { m_contentInsets = insets; }

  bool teacherMode() const { return m_teacherMode; }
  const NSManagedObjectIDPtr &assignmentObjectID() const { return m_assignmentObjectID; }
  const EDAssignmentDataSourcePtr &assignmentDataSource() const { return m_assignmentDataSource; }
  // The local assignment read again through its ID, else the teacher's data source; nil when gone.
  EDAssignmentDataSourcePtr assignment() const;
  const EDAssignmentCellDataPtr &data() const { return m_data; }
  void setData(const EDAssignmentCellDataPtr &data);

  // For the current width and state; computed on first read, kept until cleared.
  CGFloat cachedHeight();
  void clearCachedHeight() { m_cachedHeight = 0; }

  bool shouldShowWidget() const;
  bool supportsExpandGesture();
  bool materialCellNeedsInsets() const;
  void checkForOverdue();
  // Highlights the accessory; the widget itself has no selected look.
  void setSelected(bool selected);
  bool isSelected() const { return false; }
  void prepareForReuse();
  // The check button's state into the assignment when they differ, saved at once: waiting for
  // the next save loses a tick when the application ends abruptly.
  void saveCheckButtonState();

  // Subviews, made on first use.
  const UIViewPtr &contentView();
  const UIButtonPtr &checkButton();
  const EDHighlightLabelPtr &titleLabel();
  const UILabelPtr &dateLabel();
  const UIImageViewPtr &materialImage();
  const UIViewPtr &topBorder();
  const EDTriangleViewPtr &triangleView();
  // Only once expanded.
  const std::shared_ptr<EDAssignmentWidgetDetail> &detailWidget() const { return m_detailWidget; }
  const std::shared_ptr<UITapGestureRecognizer> &widgetExpandTapRecognizer() const { return m_expandRecognizer; }
  const std::shared_ptr<UITapGestureRecognizer> &widgetDetailTapRecognizer() const { return m_detailRecognizer; }

  // Actions.
  void checkboxButtonWasChecked(const std::shared_ptr<UIButton> &button);
  void widgetExpandTapped();
  void widgetDetailTapped();

  void layoutSubviews() override;
  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  bool shouldReceiveTouch(const UIGestureRecognizerPtr &recognizer, const UITouchPtr &touch) override;

private:
  std::shared_ptr<EDAssignmentWidget> selfPtr();
  void finishInit();
  void observeSaves(bool observe);
  bool hasChevron() const { return m_hasAccessoryView && m_accessoryView; }
  // The title's width as the layout gives it for the current bounds.
  CGFloat titleWidth();
  static CGFloat measuredTitleHeight(const NSAttributedStringPtr &title, CGFloat width, NSInteger lines);

  std::weak_ptr<EDAssignmentWidgetDelegate> m_delegate;
  int32_t m_index = 0;
  bool m_expanded = false;
  bool m_isPostDetail = false;
  bool m_hasAccessoryView = false;
  bool m_shouldShowTopBorder = true;
  bool m_shouldLimitAssignmentTitleHeight = true;
  bool m_triangleHidden = false;
  bool m_teacherMode = false;
  bool m_observingSaves = false;
  UIEdgeInsets m_contentInsets = UIEdgeInsetsZero;
  CGFloat m_cachedHeight = 0;
  NSManagedObjectIDPtr m_assignmentObjectID;
  EDAssignmentDataSourcePtr m_assignmentDataSource;
  EDAssignmentCellDataPtr m_data;
  UIControlPtr m_accessoryView;
  UIViewPtr m_contentView;
  UIButtonPtr m_checkButton;
  EDHighlightLabelPtr m_titleLabel;
  UILabelPtr m_dateLabel;
  UIImageViewPtr m_materialImage;
  UIViewPtr m_topBorder;
  EDTriangleViewPtr m_triangleView;
  std::shared_ptr<EDAssignmentWidgetDetail> m_detailWidget;
  std::shared_ptr<UITapGestureRecognizer> m_expandRecognizer;
  std::shared_ptr<UITapGestureRecognizer> m_detailRecognizer;
};
