#include "Controllers/Courses/EDQuickLookItem.h"

QString EDQuickLookItem::description() const {
  const QString base = QStringLiteral("<EDQuickLookItem: 0x%1>").arg(reinterpret_cast<quintptr>(this), 0, 16);
  return QStringLiteral("%1 Title: %2 URL: %3").arg(base, m_title, m_url.description());
}
