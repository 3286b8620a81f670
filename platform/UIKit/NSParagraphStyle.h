#pragma once
// Paragraph attributes of drawn text: alignment, line breaking, writing direction and spacing.

#include "CoreGraphics/CGGeometry.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <memory>

enum NSLineBreakMode : int {
  NSLineBreakByWordWrapping = 0,
  NSLineBreakByCharWrapping,
  NSLineBreakByClipping,
  NSLineBreakByTruncatingHead,
  NSLineBreakByTruncatingTail,
  NSLineBreakByTruncatingMiddle,
};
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

  NSMutableParagraphStylePtr mutableCopy() const;
  // Equal for styles that lay text out alike.
  QByteArray cacheKey() const;

protected:
  NSTextAlignment m_alignment = NSTextAlignmentNatural;
  NSLineBreakMode m_lineBreakMode = NSLineBreakByWordWrapping;
  NSWritingDirection m_direction = NSWritingDirectionNatural;
  CGFloat m_lineSpacing = 0;
  CGFloat m_paragraphSpacing = 0;
};

class NSMutableParagraphStyle : public NSParagraphStyle {
public:
  void setAlignment(NSTextAlignment a) { m_alignment = a; }
  void setLineBreakMode(NSLineBreakMode m) { m_lineBreakMode = m; }
  void setBaseWritingDirection(NSWritingDirection d) { m_direction = d; }
  void setLineSpacing(CGFloat s) { m_lineSpacing = std::max(CGFloat(0), s); }
  void setParagraphSpacing(CGFloat s) { m_paragraphSpacing = std::max(CGFloat(0), s); }
};

inline NSMutableParagraphStylePtr NSParagraphStyle::mutableCopy() const {
  auto copy = std::make_shared<NSMutableParagraphStyle>();
  static_cast<NSParagraphStyle &>(*copy) = *this;
  return copy;
}

Q_DECLARE_METATYPE(NSParagraphStylePtr)
