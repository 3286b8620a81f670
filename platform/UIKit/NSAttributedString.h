#pragma once
// Text with attributes over ranges: font (UIFontPtr), colour (UIColorPtr or CGColorRef), paragraph
// style (NSParagraphStylePtr), underline, strikethrough and obliqueness, held in QVariantMaps under
// the platform's attribute names. Keys of other kits (and the application's own) are kept as they
// are.

#include "NSParagraphStyle.h"
#include "UIColor.h"
#include "UIFont.h"

#include "Foundation/NSRange.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

inline const QString NSFontAttributeName = QStringLiteral("NSFont");
inline const QString NSForegroundColorAttributeName = QStringLiteral("NSColor");
inline const QString NSParagraphStyleAttributeName = QStringLiteral("NSParagraphStyle");
// Integers: 0 none, 1 single, 2 thick, 9 double; any other non-zero value draws a single line.
inline const QString NSUnderlineStyleAttributeName = QStringLiteral("NSUnderline");
inline const QString NSStrikethroughStyleAttributeName = QStringLiteral("NSStrikethrough");
// A slant (0.25 is the usual one); drawn with the font's italic face.
inline const QString NSObliquenessAttributeName = QStringLiteral("NSObliqueness");
inline const QString NSBackgroundColorAttributeName = QStringLiteral("NSBackgroundColor");
inline constexpr NSInteger NSUnderlineStyleNone = 0;
inline constexpr NSInteger NSUnderlineStyleSingle = 1;
inline constexpr NSInteger NSUnderlineStyleThick = 2;
inline constexpr NSInteger NSUnderlineStyleDouble = 9;

using NSAttributedStringEnumerationOptions = NSUInteger;
inline constexpr NSAttributedStringEnumerationOptions NSAttributedStringEnumerationReverse = 1 << 1;
inline constexpr NSAttributedStringEnumerationOptions NSAttributedStringEnumerationLongestEffectiveRangeNotRequired =
    1 << 20;

// The paragraph (or paragraphs) holding `range`, its terminator included: a paragraph ends after
// LF, CR, CR LF or U+2029, or at the text's end.
NSRange paragraphRangeForRange(const QString &string, NSRange range);
// LF, CR and U+2029 end paragraphs (CR LF is one terminator).
inline bool isParagraphSeparator(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2029); }

class NSAttributedString;
using NSAttributedStringPtr = std::shared_ptr<NSAttributedString>;
class NSMutableAttributedString;
using NSMutableAttributedStringPtr = std::shared_ptr<NSMutableAttributedString>;

class NSAttributedString {
public:
  explicit NSAttributedString(const QString &string, const QVariantMap &attributes = {});
  virtual ~NSAttributedString() = default;

  const QString &string() const { return m_string; }
  NSUInteger length() const { return NSUInteger(m_string.size()); }
  // The attributes at the index and, when asked, the whole range they hold over. An index past the
  // end raises NSRangeException.
  QVariantMap attributesAtIndex(NSUInteger index, NSRange *effectiveRange = nullptr) const;
  QVariant attributeAtIndex(const QString &name, NSUInteger index, NSRange *effectiveRange = nullptr) const;
  NSAttributedStringPtr attributedSubstringFromRange(NSRange range) const;
  bool isEqualToAttributedString(const NSAttributedString &other) const;
  NSMutableAttributedStringPtr mutableCopy() const;

  // Calls `block` for each stretch of equal attributes in the range, in order or from the end; a
  // block setting *stop ends the walk. Stretches are whole runs clipped to the range.
  void enumerateAttributesInRange(NSRange range, NSAttributedStringEnumerationOptions options,
                                  const std::function<void(const QVariantMap &, NSRange, bool *stop)> &block) const;
  // Likewise for one attribute: neighbouring runs with an equal value form one stretch unless
  // the longest range is not asked for.
  void enumerateAttributeInRange(const QString &name, NSRange range, NSAttributedStringEnumerationOptions options,
                                 const std::function<void(const QVariant &, NSRange, bool *stop)> &block) const;

  struct Run {
    NSUInteger location;
    NSUInteger length;
    QVariantMap attributes;
  };
  // Runs of equal attributes covering the string in order.
  const std::vector<Run> &runs() const { return m_runs; }

protected:
  void checkRange(NSRange range) const;
  // Splits runs so that one starts at `index`; answers that run's position.
  size_t splitAt(NSUInteger index);
  void mergeRuns();

  QString m_string;
  std::vector<Run> m_runs;
};

class NSMutableAttributedString : public NSAttributedString {
public:
  using NSAttributedString::NSAttributedString;

  void setAttributes(const QVariantMap &attributes, NSRange range);
  void addAttribute(const QString &name, const QVariant &value, NSRange range);
  void addAttributes(const QVariantMap &attributes, NSRange range);
  void removeAttribute(const QString &name, NSRange range);
  // The new text takes the attributes of the first replaced character (or of the one before).
  void replaceCharactersInRange(NSRange range, const QString &string);
  void appendAttributedString(const NSAttributedString &other);
  void insertAttributedStringAtIndex(const NSAttributedString &other, NSUInteger index);
  void replaceCharactersInRangeWithAttributedString(NSRange range, const NSAttributedString &other);
  void deleteCharactersInRange(NSRange range);

private:
  void editRange(NSRange range, const std::function<void(QVariantMap &)> &edit);
};
