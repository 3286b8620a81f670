#include "NSParagraphStyle.h"

#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <type_traits>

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
// Values as their exact bits, written raw into a buffer on the stack and copied out once: labels
// and text views key their kept layouts by the style, once per text they look up.
using NSParagraphStyle_KeyBuffer = QVarLengthArray<char, 256>;
template <class T> void NSParagraphStyle_appendRaw(NSParagraphStyle_KeyBuffer &key, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  key.append(reinterpret_cast<const char *>(&value), qsizetype(sizeof value));
}
} // namespace

QByteArray NSParagraphStyle::cacheKey() const {
  NSParagraphStyle_KeyBuffer key;
  key.append('P');
  for (CGFloat v : {CGFloat(m_alignment), CGFloat(m_lineBreakMode), CGFloat(m_direction), m_lineSpacing,
                    m_paragraphSpacing, m_paragraphSpacingBefore, m_minimumLineHeight, m_maximumLineHeight,
                    m_lineHeightMultiple, m_firstLineHeadIndent, m_headIndent, m_tailIndent, m_defaultTabInterval})
    NSParagraphStyle_appendRaw(key, double(v));
  NSParagraphStyle_appendRaw(key, quint32(m_tabStops.size()));
  for (const NSTextTab &t : m_tabStops) {
    NSParagraphStyle_appendRaw(key, qint32(t.alignment));
    NSParagraphStyle_appendRaw(key, double(t.location));
  }
  NSParagraphStyle_appendRaw(key, quint32(m_textLists.size()));
  for (const NSTextList &l : m_textLists) {
    const QByteArray marker = l.markerFormat.toUtf8();
    NSParagraphStyle_appendRaw(key, quint32(marker.size()));
    key.append(marker.constData(), marker.size());
    NSParagraphStyle_appendRaw(key, qint64(l.startingItemNumber));
  }
  return QByteArray(key.constData(), key.size());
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
