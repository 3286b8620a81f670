#include "Sync/EDDownloadedAppsSync.h"

#include "Categories/NSData+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Model/EDMaterialApp.h"
#include "Services/Applications/KISoftwareMap.h"
#include "Services/Applications/KWApplicationProxy.h"
#include "Sync/EDFetchRows.h"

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
  const auto rows =
      ED::fetchDictionaries(context, EDMaterialApp::entityName, nullptr,
                            {ED::objectIDFetchProperty(), QStringLiteral("title"), QStringLiteral("downloadState"),
                             QStringLiteral("version"), QStringLiteral("bundleID")});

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
