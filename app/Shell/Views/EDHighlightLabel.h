#pragma once
// A label that draws its text itself with Core Text and paints a box behind every
// case-insensitive occurrence of its highlight string: the search hits of material, post and note
// views.

#include "Foundation/NSRange.h"
#include "UIKit/UILabel.h"

#include <QString>

#include <memory>
#include <vector>

class EDHighlightLabel;
using EDHighlightLabelPtr = std::shared_ptr<EDHighlightLabel>;

class EDHighlightLabel : public UILabel {
public:
  using UILabel::UILabel;

  QString highlightString() const { return m_highlightString; }
  // Redraws only when the string differs from the current one.
  void setHighlightString(const QString &highlightString);
  // Pale yellow when unset or without an RGB form. Does not redraw by itself.
  UIColorPtr highlightColor() const { return m_highlightColor; }
  void setHighlightColor(const UIColorPtr &color) { m_highlightColor = color; }
  // 0: each line advances by its natural height. Does not redraw by itself.
  NSInteger publicLineSpacing() const { return m_publicLineSpacing; }
  void setPublicLineSpacing(NSInteger spacing) { m_publicLineSpacing = spacing; }

  // Occurrences left to right without overlap; empty when there is none.
  std::vector<NSRange> highlightRangesForText(const QString &text) const;
  // The ranges lying wholly inside the line's range, in order.
  static std::vector<NSRange> subRangesInHighlightRangesContainingLineRange(const std::vector<NSRange> &ranges,
                                                                           NSRange lineRange);
  bool hasMatch() const;

  void drawRect(const CGRect &rect) override;

private:
  CGFloat naturalLineHeight() const;

  QString m_highlightString;
  UIColorPtr m_highlightColor;
  NSInteger m_publicLineSpacing = 0;
};
