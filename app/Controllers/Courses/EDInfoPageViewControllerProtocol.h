#pragma once
// What every info page controller of the Info tab answers: the page it shows, by identifier, read
// from a managed object context, and a reload of it. (The tab's tablet page has the plain name.)

#include "CoreData/NSManagedObjectContext.h"

#include <QString>

#include <memory>

class EDWebPage;

class EDInfoPageViewControllerProtocol {
public:
  virtual ~EDInfoPageViewControllerProtocol() = default;
  // The stored page of that identifier, or null (a failed fetch is logged).
  static std::shared_ptr<EDWebPage> fetchInfoPage(const NSManagedObjectContextPtr &moc, const QString &pageID);
  virtual void reloadInfoPageData() = 0;
  virtual void setInfoPageID(const QString &pageID) = 0;
  virtual QString infoPageID() const = 0;
  virtual void setMoc(const NSManagedObjectContextPtr &moc) = 0;
};
