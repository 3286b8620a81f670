#include "Shell/Controllers/EDActivityItem.h"

#include "Foundation/NSURL.h"

EDActivityItem::EDActivityItem(QMetaType itemClass, const std::weak_ptr<EDActivityItemDataSource> &dataSource)
    : m_itemClass(itemClass), m_dataSource(dataSource) {}

QVariant EDActivityItem::activityViewControllerPlaceholderItem(const std::shared_ptr<UIActivityViewController> &) {
  if (m_itemClass == QMetaType::fromType<QString>()) return QVariant(QStringLiteral(""));
  if (m_itemClass == QMetaType::fromType<UIImagePtr>())
    return QVariant::fromValue(std::make_shared<UIImage>(CGImageRef(), 1, UIImageOrientationUp));
  if (m_itemClass == QMetaType::fromType<NSURL>()) return QVariant::fromValue(NSURL());
  return {};
}

QVariant EDActivityItem::itemForActivityType(const std::shared_ptr<UIActivityViewController> &,
                                             const QString &activityType) {
  const auto source = m_dataSource.lock();
  return source ? source->itemForActivityType(shared_from_this(), activityType) : QVariant();
}

QString EDActivityItem::subjectForActivityType(const std::shared_ptr<UIActivityViewController> &,
                                               const QString &activityType) {
  const auto source = m_dataSource.lock();
  return source ? source->subjectForActivityType(shared_from_this(), activityType) : QString();
}

UIImagePtr EDActivityItem::thumbnailImageForActivityTypeSuggestedSize(const std::shared_ptr<UIActivityViewController> &,
                                                                      const QString &activityType,
                                                                      CGSize suggestedSize) {
  const auto source = m_dataSource.lock();
  return source ? source->thumbnailForActivityTypeSuggestedSize(shared_from_this(), activityType, suggestedSize)
                : nullptr;
}
