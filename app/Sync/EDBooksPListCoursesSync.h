#pragma once
// Mirrors the e-book reader's books and purchases lists into the course store: new course books
// become book or document materials of legacy courses, listed PDF and EPUB materials take their
// metadata and local file from the list, and those the lists dropped are no longer downloaded.
// Runs to its end once started.

#include "Database/QVLibraryPlist.h"
#include "Foundation/NSFileManager.h"
#include "Sync/EDSyncOperation.h"

#include <functional>
#include <map>

class EDMaterial;

class EDBooksPListCoursesSync : public EDSyncOperation {
public:
  // Hands an enhanced course's feed URL to the subscription; the course library sets it.
  using Subscriber = std::function<void(const QString &feedURL)>;
  void setSubscriber(Subscriber subscriber) { m_subscriber = std::move(subscriber); }

  void main() override;

  void addNewLumoraBooksFromLibrary(const QVLibraryPlistPtr &library);
  void updateBookMaterialsWithLibraries(const std::vector<QVLibraryPlistPtr> &libraries);
  static std::optional<QVariantMap> findEntryMatchingMaterial(const EDMaterial &material,
                                                              const QList<QVariantMap> &bookInfos);
  void syncBookInfoMetadata(const QVariantMap &bookInfo, const QVLibraryPlist &library, EDMaterial &material);

  bool addedNewCourse() const { return m_addedNewCourse; }

private:
  // The list's books, read once per run: a refused list is logged once and reads as none.
  const QList<QVariantMap> &booksOf(const QVLibraryPlist &library);

  NSFileManagerPtr m_fileManager;
  std::map<QString, QList<QVariantMap>> m_books;
  bool m_addedNewCourse = false;
  Subscriber m_subscriber;
};
