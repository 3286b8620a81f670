#include "FakeMediaLibrary.h"

#include "Foundation/NSNotificationCenter.h"

#include <QImageReader>
#include <QUrlQuery>

#include <algorithm>

namespace lumora::test {

namespace {

bool accepts(const MPMediaPropertyPredicatePtr &filter, const QVariantMap &item) {
  const QVariant value = item.value(filter->property());
  if (filter->property() == MPMediaItemPropertyMediaType)
    return (value.toULongLong() & filter->value().toULongLong()) != 0;
  if (!value.isValid()) return !filter->value().isValid();
  if (value.typeId() == QMetaType::Bool || filter->value().typeId() == QMetaType::Bool)
    return value.toBool() == filter->value().toBool();
  return value == filter->value() || value.toString() == filter->value().toString();
}

} // namespace

quint64 FakeMediaLibrary::addItem(QVariantMap properties) {
  std::lock_guard lock(m_mutex);
  quint64 pid = properties.value(MPMediaItemPropertyPersistentID).toULongLong();
  if (pid == 0) pid = m_nextID++;
  properties.insert(MPMediaItemPropertyPersistentID, QVariant::fromValue(pid));
  m_items.push_back(std::move(properties));
  return pid;
}

void FakeMediaLibrary::removeAllItems() {
  std::lock_guard lock(m_mutex);
  m_items.clear();
}

QStringList FakeMediaLibrary::writeLog() const {
  std::lock_guard lock(m_mutex);
  return m_log;
}

void FakeMediaLibrary::postChangeNotification() {
  NSNotificationCenter::defaultCenter()->postNotificationName(MPMediaLibraryDidChangeNotification, shared_from_this());
}

int FakeMediaLibrary::generatingCount() const {
  std::lock_guard lock(m_mutex);
  return m_generating;
}

void FakeMediaLibrary::beginGeneratingLibraryChangeNotifications() {
  std::lock_guard lock(m_mutex);
  ++m_generating;
}

void FakeMediaLibrary::endGeneratingLibraryChangeNotifications() {
  std::lock_guard lock(m_mutex);
  --m_generating;
}

std::vector<MPMediaItemPtr> FakeMediaLibrary::itemsMatching(const std::vector<MPMediaPropertyPredicatePtr> &filters,
                                                            NSErrorPtr *error) {
  if (error) *error = nullptr;
  std::lock_guard lock(m_mutex);
  std::vector<MPMediaItemPtr> items;
  for (const auto &item : m_items)
    if (std::all_of(filters.begin(), filters.end(), [&](const auto &filter) { return accepts(filter, item); })) {
      MPMediaItemArtworkPtr artwork;
      if (const QString picture = item.value(MPMediaItemPropertyArtwork).toString(); !picture.isEmpty()) {
        const QSize size = QImageReader(picture).size();
        artwork = std::make_shared<MPMediaItemArtwork>(picture, CGSizeMake(size.width(), size.height()));
      }
      items.push_back(std::make_shared<MPMediaItem>(weak_from_this(), item, std::move(artwork)));
    }
  return items;
}

MPMediaItemPtr FakeMediaLibrary::itemWithPersistentID(quint64 persistentID) {
  auto items = itemsMatching({MPMediaPropertyPredicate::predicateWithValue(QVariant::fromValue(persistentID),
                                                                           MPMediaItemPropertyPersistentID)},
                             nullptr);
  return items.empty() ? nullptr : items.front();
}

bool FakeMediaLibrary::removeItems(const std::vector<MPMediaItemPtr> &items) {
  std::lock_guard lock(m_mutex);
  for (const auto &item : items) {
    const quint64 pid = item->persistentID();
    m_log << QStringLiteral("remove %1").arg(pid);
    std::erase_if(m_items, [pid](const QVariantMap &row) {
      return row.value(MPMediaItemPropertyPersistentID).toULongLong() == pid;
    });
  }
  return true;
}

void FakeMediaLibrary::spi_clearCachedContentDataAndResultSets() {
  std::lock_guard lock(m_mutex);
  m_log << QStringLiteral("clear caches");
}

bool FakeMediaLibrary::setValueForProperty(quint64 persistentID, const QVariant &value, const QString &property) {
  std::lock_guard lock(m_mutex);
  m_log << QStringLiteral("set %1 %2 %3").arg(persistentID).arg(property, value.toString());
  for (auto &item : m_items)
    if (item.value(MPMediaItemPropertyPersistentID).toULongLong() == persistentID) {
      item.insert(property, value);
      return true;
    }
  return false;
}

quint64 FakeMediaLibrary::importItem(const QString &filePath, const QVariantMap &properties) {
  {
    std::lock_guard lock(m_mutex);
    m_log << QStringLiteral("import %1").arg(filePath);
  }
  QVariantMap row = properties;
  row.insert(MPMediaItemPropertyFilePath, filePath);
  return addItem(std::move(row));
}

std::vector<quint64> FakeMediaLibrary::importItems(const std::vector<std::pair<QString, QVariantMap>> &items) {
  std::vector<quint64> pids;
  for (const auto &[filePath, properties] : items)
    pids.push_back(importItem(filePath, properties));
  return pids;
}

QString FakeMediaLibrary::filePathForAssetURL(const NSURL &assetURL) {
  const quint64 pid = QUrlQuery(assetURL.query()).queryItemValue(QStringLiteral("id")).toULongLong();
  const auto item = itemWithPersistentID(pid);
  return item ? item->valueForProperty(MPMediaItemPropertyFilePath).toString() : QString();
}

} // namespace lumora::test
