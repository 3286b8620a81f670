#include "NSParagraphStyle.h"

#include <QLocale>

#include <algorithm>
#include <bit>

NSParagraphStylePtr NSParagraphStyle::defaultParagraphStyle() {
  static const NSParagraphStylePtr style = std::make_shared<NSParagraphStyle>();
  return style;
}

NSWritingDirection NSParagraphStyle::defaultWritingDirectionForLanguage(const QString &languageCode) {
  const QLocale locale(languageCode);
  if (locale.language() == QLocale::C || languageCode.isEmpty()) return NSWritingDirectionLeftToRight;
  return locale.textDirection() == Qt::RightToLeft ? NSWritingDirectionRightToLeft : NSWritingDirectionLeftToRight;
}

namespace {
// A value's exact bits: far cheaper to write than its decimals.
QByteArray styleValueKey(double value) { return QByteArray::number(std::bit_cast<quint64>(value), 16); }
} // namespace

QByteArray NSParagraphStyle::cacheKey() const {
  QByteArray key = "P";
  for (CGFloat v : {CGFloat(m_alignment), CGFloat(m_lineBreakMode), CGFloat(m_direction), m_lineSpacing,
                    m_paragraphSpacing, m_paragraphSpacingBefore, m_minimumLineHeight, m_maximumLineHeight,
                    m_lineHeightMultiple, m_firstLineHeadIndent, m_headIndent, m_tailIndent, m_defaultTabInterval})
    key += styleValueKey(v) + ',';
  for (const NSTextTab &t : m_tabStops)
    key += 'T' + QByteArray::number(int(t.alignment)) + '@' + styleValueKey(t.location);
  for (const NSTextList &l : m_textLists)
    key += 'L' + l.markerFormat.toUtf8() + QByteArray::number(l.startingItemNumber);
  return key;
}

CGFloat NSParagraphStyle::lineHeightFor(CGFloat natural) const {
  CGFloat h = m_lineHeightMultiple > 0 ? natural * m_lineHeightMultiple : natural;
  if (m_minimumLineHeight > 0) h = std::max(h, m_minimumLineHeight);
  if (m_maximumLineHeight > 0) h = std::min(h, std::max(m_maximumLineHeight, m_minimumLineHeight));
  return h;
}

std::vector<NSTextTab> NSParagraphStyle::defaultTabStops() {
  std::vector<NSTextTab> stops;
  for (int i = 1; i <= 12; ++i)
    stops.push_back({NSTextAlignmentLeft, CGFloat(28 * i)});
  return stops;
}

void NSMutableParagraphStyle::setTabStops(const std::vector<NSTextTab> &stops) {
  m_tabStops = stops;
  std::stable_sort(m_tabStops.begin(), m_tabStops.end(),
                   [](const NSTextTab &a, const NSTextTab &b) { return a.location < b.location; });
}

void NSMutableParagraphStyle::addTabStop(const NSTextTab &stop) {
  std::vector<NSTextTab> stops = m_tabStops;
  stops.push_back(stop);
  setTabStops(stops);
}

void NSMutableParagraphStyle::removeTabStop(const NSTextTab &stop) {
  m_tabStops.erase(std::remove(m_tabStops.begin(), m_tabStops.end(), stop), m_tabStops.end());
}
