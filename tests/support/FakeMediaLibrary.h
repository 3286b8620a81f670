#pragma once
// A media library for tests of its callers: items from a table, every write logged, change
// notifications posted only when the test asks. Install it with ScopedService<MPMediaLibrary>.

#include "Services/MediaLibrary/MPMediaLibrary.h"

#include <QStringList>

#include <mutex>

namespace lumora::test {

class FakeMediaLibrary final : public MPMediaLibrary {
public:
  using Service = MPMediaLibrary;

  // Adds an item with these properties (a missing persistent ID is numbered from 1 upwards); an
  // artwork property is the path of its picture.
  quint64 addItem(QVariantMap properties);
  void removeAllItems();
  // "set <pid> <property> <value>", "remove <pid>", "import <path>", "clear caches".
  QStringList writeLog() const;
  void postChangeNotification();
  int generatingCount() const;

  void beginGeneratingLibraryChangeNotifications() override;
  void endGeneratingLibraryChangeNotifications() override;
  std::vector<MPMediaItemPtr> itemsMatching(const std::vector<MPMediaPropertyPredicatePtr> &filters,
                                            NSErrorPtr *error) override;
  MPMediaItemPtr itemWithPersistentID(quint64 persistentID) override;
  [[nodiscard]] bool removeItems(const std::vector<MPMediaItemPtr> &items) override;
  void spi_clearCachedContentDataAndResultSets() override;
  [[nodiscard]] bool setValueForProperty(quint64 persistentID, const QVariant &value, const QString &property) override;
  [[nodiscard]] quint64 importItem(const QString &filePath, const QVariantMap &properties) override;
  [[nodiscard]] std::vector<quint64> importItems(const std::vector<std::pair<QString, QVariantMap>> &items) override;
  QString filePathForAssetURL(const NSURL &assetURL) override;

private:
  mutable std::mutex m_mutex;
  std::vector<QVariantMap> m_items;
  QStringList m_log;
  quint64 m_nextID = 1;
  int m_generating = 0;
};

} // namespace lumora::test
