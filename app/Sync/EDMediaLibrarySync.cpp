#include "Sync/EDMediaLibrarySync.h"

#include "Foundation/NSLog.h"
#include "Model/EDLegacyCourse.h"
#include "Services/MediaLibrary/MPMediaLibrary.h"

EDMediaLibrarySyncServices EDMediaLibrarySyncServices::standardServices() { return {}; }

EDMediaLibrarySync::EDMediaLibrarySync(EDMediaLibrarySyncServices services) : m_services(std::move(services)) {}

EDMediaLibrarySync::~EDMediaLibrarySync() = default;

void EDMediaLibrarySync::main() { NSLogString(QStringLiteral("EDMediaLibrarySync: not built yet")); }

void EDMediaLibrarySync::syncCollection(const std::vector<MPMediaItemPtr> &) {}
void EDMediaLibrarySync::syncCollectionAsCourse(const std::vector<MPMediaItemPtr> &) {}
void EDMediaLibrarySync::syncCollectionAsLegacy(const std::vector<MPMediaItemPtr> &) {}
void EDMediaLibrarySync::syncMediaCollectionMetadata(const std::vector<MPMediaItemPtr> &,
                                                     const std::shared_ptr<EDLegacyCourse> &) {}
void EDMediaLibrarySync::findRemovedMaterials() {}
void EDMediaLibrarySync::findNewlyDownloadedMaterials() {}
