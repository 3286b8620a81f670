#include "Controllers/Courses/EDInfoPageViewControllerProtocol.h"

#include "Model/EDWebPage.h"
#include "Sync/EDFetchRows.h"

std::shared_ptr<EDWebPage> EDInfoPageViewControllerProtocol::fetchInfoPage(const NSManagedObjectContextPtr &moc,
                                                                           const QString &pageID) {
  if (!moc || pageID.isNull()) return nullptr;
  const auto pages = ED::fetchRows<EDWebPage>(
      moc, EDWebPage::entityName, NSPredicate::predicateWithFormat(QStringLiteral("pageID == %@"), pageID), 1);
  return pages.empty() ? nullptr : pages.back();
}
