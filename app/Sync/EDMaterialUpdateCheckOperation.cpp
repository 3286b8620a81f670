#include "Sync/EDMaterialUpdateCheckOperation.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDUtil.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Sync/EDFetchRows.h"
#include "Sync/EDMaterialManager.h"
#include "Sync/EDMaterialPurchaseProperties.h"

namespace {

// A context of its own for a store answer's thread; it is only read.
NSManagedObjectContextPtr readingContext() {
  const auto library = EDCourseLibrary::sharedInstance();
  return library ? library->libraryDb()->newManagedObjectContext() : nullptr;
}

// The material's registry entry (or a new one) with the offer as its update offer, registered again.
void registerUpdateOffer(const EDStoreItemOfferMetadataPtr &offer, const NSManagedObjectIDPtr &objectID) {
  const auto manager = EDMaterialManager::sharedInstance();
  auto properties = manager->purchasePropertiesForMaterialObjectID(objectID);
  if (!properties) properties = std::make_shared<EDMaterialPurchaseProperties>();
  properties->amendUpdateOffer(offer);
  manager->setPurchaseProperties(properties, objectID);
}

// A text value of an answer's dictionary; null when absent, JSON null or not a text.
QString textForKey(const QString &key, const QVariantMap &container) {
  const QVariant value = EDUtil::valueOrNilForKey(key, container);
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

std::shared_ptr<EDMaterialUpdateCheckOperation> EDMaterialUpdateCheckOperation::self() {
  return std::static_pointer_cast<EDMaterialUpdateCheckOperation>(shared_from_this());
}

void EDMaterialUpdateCheckOperation::main() {
  scheduleDummyTimer();
  EDMaterialManager::sharedInstance()->clearAllUpdateOffers();
  checkAppsForUpdates();
  checkBooksForUpdates();
  invalidateDummyTimer();
}

void EDMaterialUpdateCheckOperation::checkAppsForUpdates() {
  if (isCancelled()) return;
  KSMutableSoftwareUpdatesContext context;
  context.setForced(true);
  const auto request = std::make_shared<KSSoftwareUpdatesRequest>(context);
  // The answer comes after the queue has let go of the operation: the block keeps it.
  (void)request->startWithResponseBlock([operation = self()](const KSSoftwareUpdatesResponsePtr &response) {
    operation->handleAppUpdatesResponse(response);
  });
}

void EDMaterialUpdateCheckOperation::handleAppUpdatesResponse(const KSSoftwareUpdatesResponsePtr &response) {
  if (isCancelled()) return;
  if (!response || response->isFailed()) {
    const NSErrorPtr error = response ? response->error() : nullptr;
    NSLog(QStringLiteral("Software updates request failed with error: %@"),
          error ? error->description() : QStringLiteral("(null)"));
    return;
  }
  if (response->updateItems().empty()) return;

  QVariantList ids;
  QMap<quint64, EDStoreItemMetadataPtr> records;
  for (const auto &item : response->updateItems()) {
    if (!item) continue;
    const quint64 id = KSGetItemIdentifierFromValue(item->CorvaneStoreIdentifier());
    ids.append(id);
    if (const auto record = EDStoreItemMetadata::initWithKSItem(item)) records.insert(id, record);
  }

  const auto rows =
      ED::fetchDictionaries(readingContext(), EDMaterialApp::entityName,
                            NSPredicate::predicateWithFormat(QStringLiteral("downloadState == %d AND tarvidID IN %@"),
                                                             int(EDMaterialDownloaded), QVariant(ids)),
                            {ED::objectIDFetchProperty(), QStringLiteral("tarvidID")});
  for (const auto &row : rows) {
    const auto objectID = row.value(QStringLiteral("objectID")).value<NSManagedObjectIDPtr>();
    const QVariant tarvidID = row.value(QStringLiteral("tarvidID"));
    if (!objectID || !tarvidID.isValid()) continue;
    const auto record = records.value(tarvidID.toULongLong());
    if (!record || record->offers().size() != 1) continue;
    auto offer = std::make_shared<EDStoreItemOfferMetadata>(*record->offers().front());
    offer->setValidUpdate(true);
    registerUpdateOffer(offer, objectID);
  }
}

void EDMaterialUpdateCheckOperation::checkBooksForUpdates() {
  const auto rows = ED::fetchDictionaries(
      readingContext(), EDMaterialBook::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("tarvidID != NULL AND version != NULL AND downloadState == %d"),
                                       int(EDMaterialDownloaded)),
      {QStringLiteral("tarvidID"), QStringLiteral("version")}, true);
  if (rows.empty()) return;

  QVariantList ids;
  QMap<quint64, QString> localVersions;
  for (const auto &row : rows) {
    const quint64 id = row.value(QStringLiteral("tarvidID")).toULongLong();
    ids.append(id);
    localVersions.insert(id, row.value(QStringLiteral("version")).toString());
  }
  if (isCancelled()) return;

  const auto request = std::make_shared<KSLookupRequest>();
  request->setKeyProfile(KSLookupKeyProfileProduct);
  request->setLocalizationStyle(1);
  request->setAuthenticatesIfNeeded(false);
  request->setValueForRequestParameter(ids, KSLookupParameterItemIdentifiers);
  // As for the application updates, the block keeps the operation until the store answers.
  (void)request->startWithLookupBlock(
      [operation = self(), localVersions](const KSLookupResponsePtr &response, const NSErrorPtr &error) {
        operation->handleBookLookupResponse(response, error, localVersions);
      });
}

void EDMaterialUpdateCheckOperation::handleBookLookupResponse(const KSLookupResponsePtr &response,
                                                              const NSErrorPtr &error,
                                                              const QMap<quint64, QString> &localVersions) {
  if (isCancelled()) return;
  if (error || !response) {
    NSLog(QStringLiteral("Error looking up store item metadata. Status: %lu Error: %@"),
          static_cast<unsigned long>(response ? response->status() : 0),
          error ? error->description() : QStringLiteral("(null)"));
    return;
  }
  const QVariantMap results = response->valueForProperty(KSLookupPropertyResults).toMap();
  for (const QVariant &value : results) {
    const QVariantMap result = value.toMap();
    const quint64 id = KSGetItemIdentifierFromValue(EDUtil::valueOrNilForKey(KSLookupPropertyItemIdentifier, result));
    const auto local = localVersions.find(id);
    if (id == 0 || local == localVersions.end()) continue;
    for (const QVariant &entry : EDUtil::valueOrNilForKey(KSLookupPropertyOffers, result).toList()) {
      const QVariantMap offerInfo = entry.toMap();
      if (textForKey(QStringLiteral("type"), offerInfo) != QLatin1String("update")) continue;
      const QString edition = textForKey(QStringLiteral("publicationVersion"), offerInfo);
      if (edition.isNull() || edition == *local) continue;
      auto offer = std::make_shared<EDStoreItemOfferMetadata>();
      offer->setBuyParameters(textForKey(
          QVSystemVersionAtLeast8_0() ? QStringLiteral("buy-params") : QStringLiteral("buyParams"), offerInfo));
      offer->setIsUpdate(true);
      offer->setPriceString(NSLocalizedString(QStringLiteral("UPDATE")));
      offer->setOneTapBuy(true);
      offer->setValidUpdate(true);
      if (!offer->buyParameters().isEmpty()) addUpdateOfferForMaterialsWithTarvidID(offer, id);
    }
  }
}

void EDMaterialUpdateCheckOperation::addUpdateOfferForMaterialsWithTarvidID(const EDStoreItemOfferMetadataPtr &offer,
                                                                            quint64 tarvidID) {
  const auto rows =
      ED::fetchDictionaries(readingContext(), EDMaterial::entityName,
                            NSPredicate::predicateWithFormat(QStringLiteral("tarvidID == %@"), QVariant(tarvidID)),
                            {ED::objectIDFetchProperty()});
  for (const auto &row : rows)
    if (const auto objectID = row.value(QStringLiteral("objectID")).value<NSManagedObjectIDPtr>())
      registerUpdateOffer(offer, objectID);
}
