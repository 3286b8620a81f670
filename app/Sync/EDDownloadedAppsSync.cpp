#include "Sync/EDDownloadedAppsSync.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Model/EDMaterialApp.h"
#include "Services/Applications/KISoftwareMap.h"
#include "Services/Applications/KWApplicationProxy.h"

namespace {

bool isApplicationInstalled(const QString &bundleID) {
  if (!QVSystemVersionAtLeast8_0()) return EDIsApplicationInstalled(bundleID);
  const auto proxy = KWApplicationProxy::applicationProxyForIdentifier(bundleID);
  return proxy && proxy->isInstalled();
}

// Null when the application is not installed or the device knows no version for it.
QString installedVersionOf(const QString &bundleID) {
  const auto entry = KISoftwareMap::applicationForBundleIdentifier(bundleID);
  return entry ? entry->bundleShortVersionString() : QString();
}

} // namespace

void EDDownloadedAppsSync::main() {
  if (!createPrivateContext()) return;
  checkInstalledApps();
  releasePrivateContext();
}

void EDDownloadedAppsSync::checkInstalledApps() {
  const auto &context = moc();
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDMaterialApp::entityName);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(std::vector<NSFetchProperty>{
      NSExpressionDescription::make(QStringLiteral("objectID"), NSExpression::expressionForEvaluatedObject(),
                                    NSObjectIDAttributeType),
      QStringLiteral("title"), QStringLiteral("downloadState"), QStringLiteral("version"), QStringLiteral("bundleID")});
  NSErrorPtr error;
  const auto rows = context->executeFetchRequestForDictionaries(request, &error);
  QV::logRecursively(error);

  for (const auto &row : rows) {
    const QString bundleID = row.value(QStringLiteral("bundleID")).toString();
    if (bundleID.isEmpty()) continue;
    const bool installed = isApplicationInstalled(bundleID);
    const QString installedVersion = installed ? installedVersionOf(bundleID) : QString();
    const bool downloaded = row.value(QStringLiteral("downloadState")).toLongLong() == EDMaterialDownloaded;
    const QVariant storedVersion = row.value(QStringLiteral("version"));
    // A stored version that is missing never matches, as the device may have had none to give.
    if (installed == downloaded && storedVersion.isValid() && !installedVersion.isNull() &&
        storedVersion.toString() == installedVersion)
      continue;

    NSErrorPtr fetchError;
    const auto material = std::dynamic_pointer_cast<EDMaterial>(context->existingObjectWithID(
        row.value(QStringLiteral("objectID")).value<NSManagedObjectIDPtr>(), &fetchError));
    QV::logRecursively(fetchError);
    if (!material) continue;
    material->setIsDownloaded(installed);
    material->setValue(installedVersion.isNull() ? QVariant() : QVariant(installedVersion), QStringLiteral("version"));
  }
  if (context->hasChanges()) (void)saveContextIfNeeded();
}
