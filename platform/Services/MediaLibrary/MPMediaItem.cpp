#include "Services/MediaLibrary/MPMediaItem.h"

#include "Services/MediaLibrary/MPMediaLibrary.h"

QImage MPMediaItemArtwork::imageWithSize(CGSize size) const {
  QImage image(m_path);
  if (image.isNull() || size.width <= 0 || size.height <= 0) return image;
  return image.scaled(QSize(qRound(size.width), qRound(size.height)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool MPMediaItem::setValueForProperty(const QVariant &value, const QString &property) {
  const auto library = m_library.lock();
  if (!library || !library->setValueForProperty(persistentID(), value, property)) return false;
  m_properties.insert(property, value);
  return true;
}

QVariant MPMediaItemCollection::valueForProperty(const QString &property) const {
  const auto item = representativeItem();
  if (!item) return {};
  if (property == MPMediaEntityPropertyPersistentID)
    return item->valueForProperty(MPMediaItemPropertyAlbumPersistentID);
  return item->valueForProperty(property);
}
