#include "Sync/EDMaterialReporter.h"

#include "Categories/NSURL+QVAdditions.h"
#include "Foundation/NSUserDefaults.h"
#include "Library/EDSharedService.h"
#include "Library/EDUtil.h"
#include "Model/EDMaterial.h"
#include "Network/EDStoreBagController.h"
#include "Store/KSURLConnectionRequest.h"
#include "Sync/EDContentCacheLocator.h"

namespace {

const QString kPodcastTypeKey = QStringLiteral("podcastType");
const QString kPodcastTypeLegacy = QStringLiteral("2");
const QString kPodcastTypeEnhanced = QStringLiteral("3");
const QString kMachineIDKey = QStringLiteral("machine-id");

const QString kDownloadURLKey = QStringLiteral("ostrane-dzc-download-url");
const QString kAutoDownloadURLKey = QStringLiteral("ostrane-dzc-auto-download-url");
const QString kStreamURLKey = QStringLiteral("ostrane-dzc-stream-url");
const QString kAddToBookshelfURLKey = QStringLiteral("ostrane-dzc-add-to-bookshelf-url");
const QString kSubscribeCollectionURLKey = QStringLiteral("ostrane-dzc-sub-col");
const QString kEpisodeDownloadURLKey = QStringLiteral("podcast-get-episode");
const QString kEpisodePlayURLKey = QStringLiteral("podcast-play-episode");

NSURL bagURL(const QString &key) { return EDStoreBagController::sharedInstance()->cachedURLForKey(key); }

QString podcastTypeForMaterial(const EDMaterial &material) {
  return material.isInLegacyCourse() ? kPodcastTypeLegacy : kPodcastTypeEnhanced;
}

// The bag URL with the ready-made parameters and the extra items merged into whatever query it
// already has, so a bag address with a query stays one well-formed query.
NSURL pingURL(const NSURL &base, const QString &parameters, const QVariantMap &extra) {
  QVariantMap items = QV::percentEncodedStringToDictionary(parameters);
  for (auto it = extra.cbegin(); it != extra.cend(); ++it)
    items.insert(it.key(), it.value());
  return QV::URLByAppendingQueryString(base, items);
}

} // namespace

std::shared_ptr<EDMaterialReporter> EDMaterialReporter::sharedInstance() {
  return EDSharedService<EDMaterialReporter>::get();
}

void EDMaterialReporter::setSharedInstance(std::shared_ptr<EDMaterialReporter> reporter) {
  EDSharedService<EDMaterialReporter>::set(std::move(reporter));
}

void EDMaterialReporter::sendDownloadReportingForMaterial(const std::shared_ptr<EDMaterial> &material) {
  sendRequestForMaterial(kDownloadURLKey, material);
  sendEpisodeRequestForMaterial(kEpisodeDownloadURLKey, material);
}

void EDMaterialReporter::sendAutoDownloadReportingForMaterial(const std::shared_ptr<EDMaterial> &material) {
  sendRequestForMaterial(kAutoDownloadURLKey, material);
  sendEpisodeRequestForMaterial(kEpisodeDownloadURLKey, material);
}

void EDMaterialReporter::sendStreamReportingForMaterial(const std::shared_ptr<EDMaterial> &material) {
  sendRequestForMaterial(kStreamURLKey, material);
  sendEpisodeRequestForMaterial(kEpisodePlayURLKey, material);
}

void EDMaterialReporter::sendAddToBookshelfReportingForCourse(const QString &reportingParameters) {
  sendRequestForCourse(kAddToBookshelfURLKey, reportingParameters);
}

void EDMaterialReporter::sendSubscribeCollectionRequestWithFeedURL(const QString &feedURL) {
  const NSURL base = bagURL(kSubscribeCollectionURLKey);
  if (base.isNil() || feedURL.isNull()) return;
  sendRequestReferer(pingURL(base, {},
                             {{QStringLiteral("feedUrl"), feedURL},
                              {kMachineIDKey, EDUtil::reportingPseudoUniqueID()},
                              {kPodcastTypeKey, kPodcastTypeLegacy}}),
                     {});
}

void EDMaterialReporter::addCourseIDToEnrollReportingHandledList(const QString &courseID) {
  if (courseID.isNull()) return;
  std::lock_guard<std::mutex> hold(m_lock);
  auto defaults = NSUserDefaults::standardUserDefaults();
  QVariantList handled = defaults->arrayForKey(kEDReportingEnrollHandledCourseIDsKey);
  handled.append(courseID);
  defaults->setObject(handled, kEDReportingEnrollHandledCourseIDsKey);
}

QStringList EDMaterialReporter::enrollReportingHandledCourseIDs() {
  return NSUserDefaults::standardUserDefaults()->stringArrayForKey(kEDReportingEnrollHandledCourseIDsKey);
}

void EDMaterialReporter::sendRequestForMaterial(const QString &bagKey, const std::shared_ptr<EDMaterial> &material) {
  const NSURL base = bagURL(bagKey);
  if (base.isNil() || !material) return;
  const QString parameters = material->reportingParameters();
  if (parameters.isNull()) return;
  sendRequestReferer(pingURL(base, parameters, {{kPodcastTypeKey, podcastTypeForMaterial(*material)}}),
                     material->storeURL());
}

void EDMaterialReporter::sendEpisodeRequestForMaterial(const QString &bagKey,
                                                       const std::shared_ptr<EDMaterial> &material) {
  const NSURL base = bagURL(bagKey);
  if (base.isNil() || !material || material->podcastID() == 0) return;
  const QString machineID = EDUtil::reportingPseudoUniqueID();
  if (machineID.isEmpty()) return;
  sendRequestReferer(pingURL(base, {},
                             {{QStringLiteral("songId"), QString::number(material->podcastID())},
                              {kMachineIDKey, machineID},
                              {kPodcastTypeKey, podcastTypeForMaterial(*material)}}),
                     material->storeURL());
}

void EDMaterialReporter::sendRequestForCourse(const QString &bagKey, const QString &parameters) {
  const NSURL base = bagURL(bagKey);
  if (base.isNil() || parameters.isNull()) return;
  sendRequestReferer(pingURL(base, parameters, {{kPodcastTypeKey, kPodcastTypeEnhanced}}), {});
}

void EDMaterialReporter::sendRequestReferer(const NSURL &url, const QString &referer) {
  if (url.isNil()) return;
  KSMutableURLRequestProperties properties(url);
  properties.setCorvaneStoreRequest(true);
  properties.setHTTPMethod(QStringLiteral("GET"));
  properties.setUserAgentComponents({EDContentCacheLocator::userAgentString()});
  if (!referer.isEmpty()) properties.setValueForHTTPHeaderField(referer, QStringLiteral("Referer"));
  // Fire and forget: the request keeps itself alive until its outcome, which nobody reads.
  const auto request = std::make_shared<KSURLConnectionRequest>(properties);
  request->start();
}
