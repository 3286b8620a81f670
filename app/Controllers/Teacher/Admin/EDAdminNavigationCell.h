#pragma once
// A row of the Admin page list: the page's title on the left and, on the right, either a student
// count or the course's enrolment word (green, or red with a warning glyph while the course is
// full). The list configures every row afresh, so a reused row carries nothing over.

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

#include <memory>

class EDAdminNavigationCell;
using EDAdminNavigationCellPtr = std::shared_ptr<EDAdminNavigationCell>;

inline const QString kEDAdminNavigationCellIdentifier = QStringLiteral("AdminNavigationCell");

class EDAdminNavigationCell : public UITableViewCell {
public:
  static constexpr CGFloat kRightMargin = 15;
  static constexpr CGFloat kAlertSpace = 8;
  static constexpr std::uint32_t kOnColour = 0x398126;
  static constexpr std::uint32_t kCountColour = 0x666666;

  using UITableViewCell::UITableViewCell;

  // Made on first use and added to the row.
  const UILabelPtr &cellTitle();
  const UILabelPtr &countLabel();
  const UILabelPtr &onOffLabel();
  const UIImageViewPtr &alertImageView();

  bool showCounts() const { return m_showCounts; }
  void setShowCounts(bool show);
  bool showOnOffLabel() const { return m_showOnOffLabel; }
  void setShowOnOffLabel(bool show);
  bool isCourseFull() const { return m_isCourseFull; }
  void setIsCourseFull(bool full);
  CGFloat titleIndent() const { return m_titleIndent; }
  void setTitleIndent(CGFloat indent);

  void prepareForReuse() override;
  void layoutSubviews() override;

private:
  UILabelPtr makeLabel(std::uint32_t colour);

  UILabelPtr m_cellTitle;
  UILabelPtr m_countLabel;
  UILabelPtr m_onOffLabel;
  UIImageViewPtr m_alertImageView;
  bool m_showCounts = false;
  bool m_showOnOffLabel = false;
  bool m_isCourseFull = false;
  CGFloat m_titleIndent = 0;
};
