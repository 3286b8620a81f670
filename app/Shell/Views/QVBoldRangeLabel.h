#pragma once
// A label that draws its text itself with Core Text and one character range in the bold face:
// the matched part of a search result's context line.

#include "Foundation/NSRange.h"
#include "UIKit/UILabel.h"

#include <memory>

class QVBoldRangeLabel;
using QVBoldRangeLabelPtr = std::shared_ptr<QVBoldRangeLabel>;

class QVBoldRangeLabel : public UILabel {
public:
  using UILabel::UILabel;

  // Must lie inside the text; a range reaching past it is cut to the text.
  NSRange boldRange() const { return m_boldRange; }
  void setBoldRange(NSRange range) { m_boldRange = range; }
  // The bold range's colour; the text colour when unset.
  UIColorPtr boldColor() const { return m_boldColor; }
  void setBoldColor(const UIColorPtr &color) { m_boldColor = color; }
  // 0: each line advances by the first line's height.
  NSInteger publicLineSpacing() const { return m_publicLineSpacing; }
  void setPublicLineSpacing(NSInteger spacing) { m_publicLineSpacing = spacing; }

  void drawRect(const CGRect &rect) override;

private:
  NSRange m_boldRange{0, 0};
  UIColorPtr m_boldColor;
  NSInteger m_publicLineSpacing = 0;
};
