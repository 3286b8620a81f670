#pragma once
// The fixed pieces of the teacher dashboard's course table: the column header over the course
// rows (laid out from the right edge with the rows' column width, so the two line up), the search
// row with its Edit and search buttons, and the Create row whose button starts a new course. Views
// take subviews only once shared, so each is made by its make().

#include "Shell/Views/EDLabel.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class UIColor;

namespace ED {
// An opaque colour from 0xRRGGBB.
std::shared_ptr<UIColor> dashboardColor(unsigned rgb);
// A line (a view of no size yet) in that colour.
UIViewPtr dashboardLine(const std::shared_ptr<UIColor> &color);
} // namespace ED

class EDDashboardCourseTableHeaderView : public UIView {
public:
  static constexpr CGFloat kHeight = 23;
  // initWithFrame:includesSearchBar: (the flag changes nothing).
  static std::shared_ptr<EDDashboardCourseTableHeaderView> make(const CGRect &frame, bool includesSearchBar = true);
  explicit EDDashboardCourseTableHeaderView(const CGRect &frame) : UIView(frame) {}

  CGFloat columnWidth() const { return m_columnWidth; }
  void setColumnWidth(CGFloat width);

  const EDLabelPtr &longDescriptionLabel() const { return m_longDescriptionLabel; }
  const EDLabelPtr &studentCountLabel() const { return m_studentCountLabel; }
  const EDLabelPtr &postCountLabel() const { return m_postCountLabel; }
  const EDLabelPtr &materialCountLabel() const { return m_materialCountLabel; }
  const EDLabelPtr &discussionsCountLabel() const { return m_discussionsCountLabel; }
  const UIViewPtr &bottomBorder() const { return m_bottomBorder; }

  void layoutSubviews() override;

private:
  static EDLabelPtr newLabelWithText(const QString &text);

  CGFloat m_columnWidth = 114;
  EDLabelPtr m_longDescriptionLabel, m_studentCountLabel, m_postCountLabel, m_materialCountLabel,
      m_discussionsCountLabel;
  UIViewPtr m_bottomBorder;
};

class EDCoursesSearchTableViewCell : public UITableViewCell {
public:
  static std::shared_ptr<EDCoursesSearchTableViewCell> make(const QString &reuseIdentifier);
  using UITableViewCell::UITableViewCell;

  const UIButtonPtr &editButton() const { return m_editButton; }
  const UIButtonPtr &searchButton() const { return m_searchButton; }

  void layoutSubviews() override;

private:
  UIButtonPtr m_editButton, m_searchButton;
};

class EDCreateCourseButton : public UIButton {
public:
  static constexpr CGFloat kHeight = 116;
  static std::shared_ptr<EDCreateCourseButton> make(const CGRect &frame);
  explicit EDCreateCourseButton(const CGRect &frame) : UIButton(UIButtonTypeCustom, frame) {}

  const UIViewPtr &footerTopBorder() const { return m_footerTopBorder; }
  const UIViewPtr &footerBottomBorder() const { return m_footerBottomBorder; }
  const UIImageViewPtr &addButtonImageView() const { return m_addButtonImageView; }

  void layoutSubviews() override;

private:
  UIViewPtr m_footerTopBorder, m_footerBottomBorder;
  UIImageViewPtr m_addButtonImageView;
};

class EDAddCourseTableViewCell : public UITableViewCell {
public:
  static std::shared_ptr<EDAddCourseTableViewCell> make(const QString &reuseIdentifier);
  using UITableViewCell::UITableViewCell;

  const std::shared_ptr<EDCreateCourseButton> &createButton() const { return m_createButton; }
  // The row below the 116-point button takes no touches.
  UIViewPtr hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<EDCreateCourseButton> m_createButton;
};
