#pragma once
// Text with attributes over ranges: font (UIFontPtr), colour (UIColorPtr) and paragraph style
// (NSParagraphStylePtr), held in QVariantMaps under the platform's attribute names.

#include "NSParagraphStyle.h"
#include "UIColor.h"
#include "UIFont.h"

#include "Foundation/NSRange.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

inline const QString NSFontAttributeName = QStringLiteral("NSFont");
inline const QString NSForegroundColorAttributeName = QStringLiteral("NSColor");
inline const QString NSParagraphStyleAttributeName = QStringLiteral("NSParagraphStyle");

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

private:
  void editRange(NSRange range, const std::function<void(QVariantMap &)> &edit);
};
