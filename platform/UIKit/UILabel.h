#pragma once
// A view showing read-only text: plain text in one font and colour, or attributed text. The text
// is laid out within the bounds (lines, break mode, alignment), vertically centred, and drawn
// into the layer through drawTextInRect, which subclasses override to draw elsewhere or
// otherwise. Layouts are shared through the text layout cache, so redrawing an unchanged label
// lays nothing out.

#include "NSAttributedString.h"
#include "NSParagraphStyle.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIView.h"

#include <QString>

#include <memory>

class UILabel;
using UILabelPtr = std::shared_ptr<UILabel>;

class UILabel : public UIView {
public:
  explicit UILabel(const CGRect &frame = CGRectZero);

  // The plain text; the attributed text's string when that was set.
  QString text() const;
  void setText(const QString &text);
  // Attributed text: characters without a font or colour take the label's. Setting plain text
  // replaces it. The label's alignment applies to text that has no paragraph style.
  NSAttributedStringPtr attributedText() const;
  void setAttributedText(const NSAttributedStringPtr &text);

  // The system font of 17 points unless set; null puts that back.
  UIFontPtr font() const { return m_font; }
  void setFont(const UIFontPtr &font);
  // Black unless set; null puts black back.
  UIColorPtr textColor() const { return m_textColor; }
  void setTextColor(const UIColorPtr &color);
  // The text's colour while highlighted, when set.
  UIColorPtr highlightedTextColor() const { return m_highlightedTextColor; }
  void setHighlightedTextColor(const UIColorPtr &color);
  bool isHighlighted() const { return m_highlighted; }
  void setHighlighted(bool highlighted);

  NSTextAlignment textAlignment() const { return m_textAlignment; }
  void setTextAlignment(NSTextAlignment alignment);
  // Tail truncation unless set.
  NSLineBreakMode lineBreakMode() const { return m_lineBreakMode; }
  void setLineBreakMode(NSLineBreakMode mode);
  // 1 unless set; 0 for as many as the text needs.
  NSInteger numberOfLines() const { return m_numberOfLines; }
  void setNumberOfLines(NSInteger lines);

  // One-line text too wide for the bounds is drawn with its fonts scaled down to fit, by no less
  // than the factor (0: not at all).
  bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
  void setAdjustsFontSizeToFitWidth(bool adjusts);
  CGFloat minimumScaleFactor() const { return m_minimumScaleFactor; }
  void setMinimumScaleFactor(CGFloat factor);

  // A sharp shadow under the text, offset (0, -1) unless set; none without a colour.
  UIColorPtr shadowColor() const { return m_shadowColor; }
  void setShadowColor(const UIColorPtr &color);
  CGSize shadowOffset() const { return m_shadowOffset; }
  void setShadowOffset(const CGSize &offset);

  // The width multi-line text wraps at for its intrinsic size (0: the bounds' width).
  CGFloat preferredMaxLayoutWidth() const { return m_preferredMaxLayoutWidth; }
  void setPreferredMaxLayoutWidth(CGFloat width);

  // The rectangle the text takes inside `bounds` with at most `numberOfLines` lines (0: no
  // limit): at the bounds' origin, its size the laid-out text's, rounded up to whole points.
  virtual CGRect textRectForBounds(const CGRect &bounds, NSInteger numberOfLines) const;
  // Draws the text laid out within the rectangle, centred vertically in it.
  virtual void drawTextInRect(const CGRect &rect);

  // One-line labels answer the whole line's size whatever the offer; others wrap at the offered
  // width (unlimited when 0) with the line limit, and any height.
  CGSize sizeThatFits(const CGSize &size) const override;
  CGSize intrinsicContentSize() const override;
  void drawRect(const CGRect &rect) override;
  void displayLayer(CALayer &layer, bool *handled) override;

  // The text as it is laid out: the label's font, colours, alignment and break mode filled in.
  NSAttributedString textToLayOut() const;

protected:
  // Static text that speaks its text; a label without text is passed over.
  bool ownIsAccessibilityElement() const override;
  QString ownAccessibilityLabel() const override;
  UIAccessibilityTraits ownAccessibilityTraits() const override;

private:
  // The layout of the text within `size`, through the cache; fonts shrunk to fit when asked.
  std::shared_ptr<const class NSStringDrawingLayout> layoutFor(CGSize size, NSInteger numberOfLines) const;
  void changed();
  // Draws the whole label again into the picture its layer shows, when that picture is of this size
  // and scale and nothing else holds it; false (nothing done) otherwise.
  bool redrawInShownPicture(CALayer &layer);

  QString m_text;
  NSAttributedStringPtr m_attributedText;
  UIFontPtr m_font;
  UIColorPtr m_textColor;
  UIColorPtr m_highlightedTextColor;
  UIColorPtr m_shadowColor;
  CGSize m_shadowOffset{0, -1};
  NSTextAlignment m_textAlignment = NSTextAlignmentLeft;
  NSLineBreakMode m_lineBreakMode = NSLineBreakByTruncatingTail;
  NSInteger m_numberOfLines = 1;
  CGFloat m_minimumScaleFactor = 0;
  CGFloat m_preferredMaxLayoutWidth = 0;
  bool m_highlighted = false;
  bool m_adjustsFontSizeToFitWidth = false;
};
