#include "NSParagraphStyle.h"

#include <QLocale>

NSParagraphStylePtr NSParagraphStyle::defaultParagraphStyle() {
  static const NSParagraphStylePtr style = std::make_shared<NSParagraphStyle>();
  return style;
}

NSWritingDirection NSParagraphStyle::defaultWritingDirectionForLanguage(const QString &languageCode) {
  const QLocale locale(languageCode);
  if (locale.language() == QLocale::C || languageCode.isEmpty()) return NSWritingDirectionLeftToRight;
  return locale.textDirection() == Qt::RightToLeft ? NSWritingDirectionRightToLeft : NSWritingDirectionLeftToRight;
}

QByteArray NSParagraphStyle::cacheKey() const {
  QByteArray key = "P";
  for (CGFloat v :
       {CGFloat(m_alignment), CGFloat(m_lineBreakMode), CGFloat(m_direction), m_lineSpacing, m_paragraphSpacing})
    key += QByteArray::number(v, 'g', 17) + ',';
  return key;
}
