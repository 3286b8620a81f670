#pragma once
// A row of the post reorder screen: the post's title, its date (or draft tag) and message in up
// to three lines, and a delete button that asks before it tells the delegate. A topic's
// placeholder row shows only "No posts in this topic", and only while it has height.

#include "Controllers/Teacher/EDTeacherPost.h"

#include "UIKit/NSAttributedString.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextView.h"

#include <memory>

class EDPostReorderCell;
using EDPostReorderCellPtr = std::shared_ptr<EDPostReorderCell>;

class EDPostReorderCellDelegate {
public:
  virtual ~EDPostReorderCellDelegate() = default;
  // After the teacher confirmed the removal.
  virtual void postReorderCellDidTapDelete(const EDPostReorderCellPtr &cell) { (void)cell; }
};

class EDPostReorderCell : public UITableViewCell, public UIActionSheetDelegate {
public:
  static inline const QString kReuseIdentifier = QStringLiteral("EDPostReorderCell");
  static constexpr CGFloat kTextX = 42;
  static constexpr CGFloat kTrailing = 48;
  static constexpr CGFloat kTitleTop = 19;

  using UITableViewCell::UITableViewCell;

  // Nil for a blank title.
  static NSAttributedStringPtr attributedTitleStringForPost(const EDTeacherPostPtr &post);
  static NSAttributedStringPtr attributedDetailStringForPost(const EDTeacherPostPtr &post);
  // Title, 42 points of margins and gap, and the detail in at most 63 points; measured without a cell.
  static CGFloat heightForPost(const EDTeacherPostPtr &post, CGFloat width);

  std::shared_ptr<EDPostReorderCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPostReorderCellDelegate> &delegate) { m_delegate = delegate; }

  const UILabelPtr &titleLabel();
  const std::shared_ptr<UITextView> &detailTextView();
  const UIViewPtr &bottomBorder();
  const UILabelPtr &emptySectionLabel();
  const UIButtonPtr &deleteButton();
  const UIActionSheetPtr &actionSheet() const { return m_actionSheet; }

  bool isEmptySection() const { return m_emptySection; }
  void setEmptySection(bool empty);

  void deleteButtonTapped(const UIActionTargetPtr &sender);
  void didDismissWithButtonIndex(const UIActionSheetPtr &actionSheet, NSInteger buttonIndex) override;

  void setFrame(const CGRect &frame) override;
  void layoutSubviews() override;

private:
  EDPostReorderCellPtr self();
  void makeParts();

  std::weak_ptr<EDPostReorderCellDelegate> m_delegate;
  bool m_partsMade = false;
  bool m_emptySection = false;
  UILabelPtr m_titleLabel, m_emptySectionLabel;
  std::shared_ptr<UITextView> m_detailTextView;
  UIViewPtr m_bottomBorder, m_whiteBackground;
  UIButtonPtr m_deleteButton;
  UIActionSheetPtr m_actionSheet;
};
