#pragma once
// One running redirect probe of an uploaded material: which material it downloads and whether the
// download was started automatically.

#include "CoreData/NSManagedObjectID.h"

#include <memory>

class EDPendingRedirectDownload {
public:
  EDPendingRedirectDownload(NSManagedObjectIDPtr materialObjectID, bool isAutoDownload)
      : m_materialObjectID(std::move(materialObjectID)), m_isAutoDownload(isAutoDownload) {}

  const NSManagedObjectIDPtr &materialObjectID() const { return m_materialObjectID; }
  bool isAutoDownload() const { return m_isAutoDownload; }

private:
  NSManagedObjectIDPtr m_materialObjectID;
  bool m_isAutoDownload;
};
using EDPendingRedirectDownloadPtr = std::shared_ptr<EDPendingRedirectDownload>;
