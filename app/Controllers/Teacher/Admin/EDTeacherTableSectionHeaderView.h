#pragma once
// The section header (or tappable footer) of the teacher tables: a grey bold title, optionally a
// second title at a fixed x and, in the footer form, a chevron after the title, between a top and
// a bottom hairline. The owner sets size, background and texts; setters only store, the next
// layout applies them. A hidden hairline stays hidden.

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <QString>

#include <memory>

class EDTeacherTableSectionHeaderView;
using EDTeacherTableSectionHeaderViewPtr = std::shared_ptr<EDTeacherTableSectionHeaderView>;

class EDTeacherTableSectionHeaderView : public UIView {
public:
  static constexpr CGFloat kDefaultTitleIndent = 15;
  static constexpr CGFloat kChevronSpace = 5;

  explicit EDTeacherTableSectionHeaderView(const CGRect &frame = CGRectZero);

  // Made on first use.
  const UILabelPtr &sectionTitle();
  const UILabelPtr &sectionSecondTitle();
  // Only the footer layout makes it.
  const UIImageViewPtr &carrot();
  const UIViewPtr &topBorder();
  const UIViewPtr &bottomBorder();
  bool hasCarrot() const { return m_carrot != nullptr; }

  CGFloat sectionTitleIndent() const { return m_sectionTitleIndent; }
  void setSectionTitleIndent(CGFloat indent) { m_sectionTitleIndent = indent; }
  CGFloat secondTitleXPosition() const { return m_secondTitleXPosition; }
  void setSecondTitleXPosition(CGFloat x) { m_secondTitleXPosition = x; }
  bool containsSecondTitle() const { return m_containsSecondTitle; }
  void setContainsSecondTitle(bool contains) { m_containsSecondTitle = contains; }
  bool isFooterView() const { return m_isFooterView; }
  void setIsFooterView(bool footer) { m_isFooterView = footer; }
  bool hideBorders() const { return m_hideBorders; }
  void setHideBorders(bool hide) { m_hideBorders = hide; }
  bool hideTopBorder() const { return m_hideTopBorder; }
  void setHideTopBorder(bool hide) { m_hideTopBorder = hide; }
  bool hideBottomBorder() const { return m_hideBottomBorder; }
  void setHideBottomBorder(bool hide) { m_hideBottomBorder = hide; }
  // Values the owner attaches and reads back; the view does not use them.
  const QString &mediaType() const { return m_mediaType; }
  void setMediaType(const QString &type) { m_mediaType = type; }
  const QString &shortTitle() const { return m_shortTitle; }
  void setShortTitle(const QString &title) { m_shortTitle = title; }

  void layoutSubviews() override;
  void handleBorders();

private:
  UILabelPtr makeTitle();

  UILabelPtr m_sectionTitle;
  UILabelPtr m_sectionSecondTitle;
  UIImageViewPtr m_carrot;
  UIViewPtr m_topBorder;
  UIViewPtr m_bottomBorder;
  CGFloat m_sectionTitleIndent = kDefaultTitleIndent;
  CGFloat m_secondTitleXPosition = 0;
  bool m_containsSecondTitle = false;
  bool m_isFooterView = false;
  bool m_hideBorders = false;
  bool m_hideTopBorder = false;
  bool m_hideBottomBorder = false;
  QString m_mediaType;
  QString m_shortTitle;
};
