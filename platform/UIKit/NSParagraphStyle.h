#pragma once
// Paragraph attributes of drawn text: alignment, line breaking, writing direction and spacing.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObjCRuntime.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <memory>
#include <vector>

enum NSLineBreakMode : int {
  NSLineBreakByWordWrapping = 0,
  NSLineBreakByCharWrapping,
  NSLineBreakByClipping,
  NSLineBreakByTruncatingHead,
  NSLineBreakByTruncatingTail,
  NSLineBreakByTruncatingMiddle,
};

// The modes that end a line that does not fit with an ellipsis.
inline bool NSLineBreakModeTruncates(NSLineBreakMode mode) {
  return mode == NSLineBreakByTruncatingHead || mode == NSLineBreakByTruncatingTail ||
         mode == NSLineBreakByTruncatingMiddle;
}
// The kit's older names for the same modes.
inline constexpr NSLineBreakMode UILineBreakModeWordWrap = NSLineBreakByWordWrapping;
inline constexpr NSLineBreakMode UILineBreakModeCharacterWrap = NSLineBreakByCharWrapping;
inline constexpr NSLineBreakMode UILineBreakModeClip = NSLineBreakByClipping;
inline constexpr NSLineBreakMode UILineBreakModeHeadTruncation = NSLineBreakByTruncatingHead;
inline constexpr NSLineBreakMode UILineBreakModeTailTruncation = NSLineBreakByTruncatingTail;
inline constexpr NSLineBreakMode UILineBreakModeMiddleTruncation = NSLineBreakByTruncatingMiddle;

enum NSTextAlignment : int {
  NSTextAlignmentLeft = 0,
  NSTextAlignmentCenter = 1,
  NSTextAlignmentRight = 2,
  NSTextAlignmentJustified = 3,
  NSTextAlignmentNatural = 4,
};
inline constexpr NSTextAlignment UITextAlignmentLeft = NSTextAlignmentLeft;
inline constexpr NSTextAlignment UITextAlignmentCenter = NSTextAlignmentCenter;
inline constexpr NSTextAlignment UITextAlignmentRight = NSTextAlignmentRight;

enum NSWritingDirection : int {
  NSWritingDirectionNatural = -1,
  NSWritingDirectionLeftToRight = 0,
  NSWritingDirectionRightToLeft = 1,
};

// A tab stop: text after the tab starts (left) or ends (right) at the location.
struct NSTextTab {
  NSTextAlignment alignment = NSTextAlignmentLeft;
  CGFloat location = 0;
  bool operator==(const NSTextTab &o) const { return alignment == o.alignment && location == o.location; }
};

// A list that paragraphs belong to; the marker format names the marker ("{disc}", "{decimal}").
struct NSTextList {
  QString markerFormat;
  NSInteger startingItemNumber = 1;
  bool operator==(const NSTextList &o) const {
    return markerFormat == o.markerFormat && startingItemNumber == o.startingItemNumber;
  }
};

class NSParagraphStyle;
using NSParagraphStylePtr = std::shared_ptr<const NSParagraphStyle>;
class NSMutableParagraphStyle;
using NSMutableParagraphStylePtr = std::shared_ptr<NSMutableParagraphStyle>;

class NSParagraphStyle {
public:
  virtual ~NSParagraphStyle() = default;

  // Natural alignment, word wrapping, natural direction, no extra spacing.
  static NSParagraphStylePtr defaultParagraphStyle();
  // The direction of text in the language (an ISO code such as "ar" or "en"); left to right
  // for unknown languages.
  static NSWritingDirection defaultWritingDirectionForLanguage(const QString &languageCode);

  NSTextAlignment alignment() const { return m_alignment; }
  NSLineBreakMode lineBreakMode() const { return m_lineBreakMode; }
  NSWritingDirection baseWritingDirection() const { return m_direction; }
  // Extra space between the lines of a paragraph, and after each paragraph.
  CGFloat lineSpacing() const { return m_lineSpacing; }
  CGFloat paragraphSpacing() const { return m_paragraphSpacing; }
  CGFloat paragraphSpacingBefore() const { return m_paragraphSpacingBefore; }
  // Line heights: 0 for no bound; equal bounds give an exact pitch. The multiple scales the
  // natural height first (0: 1).
  CGFloat minimumLineHeight() const { return m_minimumLineHeight; }
  CGFloat maximumLineHeight() const { return m_maximumLineHeight; }
  CGFloat lineHeightMultiple() const { return m_lineHeightMultiple; }
  // The height of a line whose font gives `natural`, after multiple and bounds.
  CGFloat lineHeightFor(CGFloat natural) const;
  // Indents from the leading edge (first line, the others) and, when positive, the trailing
  // edge's distance from the leading edge (negative or 0: from the trailing edge).
  CGFloat firstLineHeadIndent() const { return m_firstLineHeadIndent; }
  CGFloat headIndent() const { return m_headIndent; }
  CGFloat tailIndent() const { return m_tailIndent; }
  // Tab stops, and the spacing of the stops after them (0: none).
  const std::vector<NSTextTab> &tabStops() const { return m_tabStops; }
  CGFloat defaultTabInterval() const { return m_defaultTabInterval; }
  // The lists the paragraph is an item of, outermost first.
  const std::vector<NSTextList> &textLists() const { return m_textLists; }

  NSMutableParagraphStylePtr mutableCopy() const;
  // Equal for styles that lay text out alike.
  QByteArray cacheKey() const;

protected:
  NSTextAlignment m_alignment = NSTextAlignmentNatural;
  NSLineBreakMode m_lineBreakMode = NSLineBreakByWordWrapping;
  NSWritingDirection m_direction = NSWritingDirectionNatural;
  CGFloat m_lineSpacing = 0;
  CGFloat m_paragraphSpacing = 0;
  CGFloat m_paragraphSpacingBefore = 0;
  CGFloat m_minimumLineHeight = 0;
  CGFloat m_maximumLineHeight = 0;
  CGFloat m_lineHeightMultiple = 0;
  CGFloat m_firstLineHeadIndent = 0;
  CGFloat m_headIndent = 0;
  CGFloat m_tailIndent = 0;
  std::vector<NSTextTab> m_tabStops = defaultTabStops();
  CGFloat m_defaultTabInterval = 0;
  std::vector<NSTextList> m_textLists;

private:
  // Twelve left stops 28 points apart.
  static std::vector<NSTextTab> defaultTabStops();
};

class NSMutableParagraphStyle : public NSParagraphStyle {
public:
  void setAlignment(NSTextAlignment a) { m_alignment = a; }
  void setLineBreakMode(NSLineBreakMode m) { m_lineBreakMode = m; }
  void setBaseWritingDirection(NSWritingDirection d) { m_direction = d; }
  void setLineSpacing(CGFloat s) { m_lineSpacing = std::max(CGFloat(0), s); }
  void setParagraphSpacing(CGFloat s) { m_paragraphSpacing = std::max(CGFloat(0), s); }
  void setParagraphSpacingBefore(CGFloat s) { m_paragraphSpacingBefore = std::max(CGFloat(0), s); }
  void setMinimumLineHeight(CGFloat h) { m_minimumLineHeight = std::max(CGFloat(0), h); }
  void setMaximumLineHeight(CGFloat h) { m_maximumLineHeight = std::max(CGFloat(0), h); }
  void setLineHeightMultiple(CGFloat m) { m_lineHeightMultiple = std::max(CGFloat(0), m); }
  void setFirstLineHeadIndent(CGFloat i) { m_firstLineHeadIndent = std::max(CGFloat(0), i); }
  void setHeadIndent(CGFloat i) { m_headIndent = std::max(CGFloat(0), i); }
  void setTailIndent(CGFloat i) { m_tailIndent = i; }
  void setTabStops(const std::vector<NSTextTab> &stops);
  void addTabStop(const NSTextTab &stop);
  void removeTabStop(const NSTextTab &stop);
  void setDefaultTabInterval(CGFloat interval) { m_defaultTabInterval = std::max(CGFloat(0), interval); }
  void setTextLists(const std::vector<NSTextList> &lists) { m_textLists = lists; }
};

inline NSMutableParagraphStylePtr NSParagraphStyle::mutableCopy() const {
  auto copy = std::make_shared<NSMutableParagraphStyle>();
  static_cast<NSParagraphStyle &>(*copy) = *this;
  return copy;
}

Q_DECLARE_METATYPE(NSParagraphStylePtr)
