// Opening a material of any kind: audio and video in the viewer, books in the e-book reader,
// documents and images in the preview, links outside, applications by bundle identifier.

#include "Shell/Root/EDRootViewController.h"

#include "Categories/NSData+QVAdditions.h"
#include "Controllers/Courses/EDQuickLookItem.h"
#include "Controllers/Player/EDAECommunicator.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Library/EDUtil.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDMaterialApp.h"
#include "Model/EDMaterialBook.h"
#include "Model/EDMaterialLink.h"
#include "Network/LMRQXSession.h"
#include "Services/Applications/KISoftwareMap.h"
#include "Shell/EDRestrictions.h"
#include "Sync/EDMaterialReporter.h"
#include "Teacher/LMRMaterial.h"
#include "UIKit/UIApplication.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

// A mark holding a non-whitespace character read as a double; -1 for a missing, blank or
// unreadable mark.
double EDRootMaterials_readMark(const QString &mark) {
  if (mark.trimmed().isEmpty()) return -1;
  // As a scanner reads a double: leading white space skipped, the longest number prefix taken.
  const QByteArray text = mark.trimmed().toLatin1();
  char *end = nullptr;
  const double value = std::strtod(text.constData(), &end);
  return end != text.constData() && std::isfinite(value) ? value : -1;
}

QVariantMap EDRootMaterials_options(double start, double end) {
  QVariantMap options;
  if (start >= 0) options.insert(kEDAEViewControllerOptionStartTimeKey, start);
  if (end >= 0) options.insert(kEDAEViewControllerOptionEndTimeKey, end);
  return options;
}

bool EDRootMaterials_openOutside(const NSURL &url) {
  const auto application = UIApplication::sharedApplication();
  return application && !url.isNil() && application->openURL(url);
}

bool EDRootMaterials_teacherMaterialIsAudioVideo(const LMRMaterial &material) {
  const QString type = material.mediaType().toLower();
  return type.contains(QLatin1String("audio")) || type.contains(QLatin1String("video"));
}

void EDRootMaterials_markSeen(const std::shared_ptr<EDMaterial> &material) {
  material->setViewed(2);
  const auto course = material->course();
  const auto context = course ? course->managedObjectContext() : material->managedObjectContext();
  if (!context) return;
  NSErrorPtr error;
  if (!context->save(&error)) QV::logRecursively(error);
}

} // namespace

bool EDRootViewController::presentMaterial(const std::shared_ptr<EDMaterial> &material) {
  return presentMaterialWithStartMarkWithEndMark(material, QString(), QString());
}

bool EDRootViewController::presentMaterialWithStartMarkWithEndMark(const std::shared_ptr<EDMaterial> &material,
                                                                   const QString &startMark, const QString &endMark) {
  if (!material) return false;
  if (material->isExplicit() && !EDExplicitContentAllowed()) return false;
  const QString type = material->materialType();
  const bool audioVideo = type == QLatin1String("audio") || type == QLatin1String("video");
  if (!audioVideo) EDRootMaterials_markSeen(material);
  if (!material->isDownloaded() && material->isStreamable() && !isPlayingMaterial(material))
    if (const auto reporter = EDMaterialReporter::sharedInstance()) reporter->sendStreamReportingForMaterial(material);

  if (audioVideo) {
    const double start = EDRootMaterials_readMark(startMark);
    if (start >= 0) return presentAVWithStartTimeWithEndTime(material, start, EDRootMaterials_readMark(endMark));
    return presentAV(material);
  }
  if (type == QLatin1String("document")) return presentDocument(material);
  if (type == QLatin1String("book")) return presentBookWithLocation(material, startMark);
  if (type == QLatin1String("app")) return presentApp(material);
  if (type == QLatin1String("link")) return presentLink(material);
  if (type == QLatin1String("image")) return presentImage(material);
  return false;
}

bool EDRootViewController::presentAV(const std::shared_ptr<EDMaterial> &material) {
  return presentAVWithStartTimeWithEndTime(material, -1, -1);
}

bool EDRootViewController::presentAVWithStartTimeWithEndTime(const std::shared_ptr<EDMaterial> &material, double start,
                                                             double end) {
  if (!material) return false;
  const NSManagedObjectIDPtr before = m_currentlyPlayingMaterialObjectID;
  setCurrentlyPlayingMaterialObjectID(material->objectID());
  preparePlayback();
  const EDAVViewControllerPtr viewer =
      EDAECommunicator::viewControllerForMaterial(material, EDRootMaterials_options(start, end));
  if (!viewer) {
    // Nothing opened, so nothing new plays: rows and bars keep showing what played before.
    m_currentlyPlayingMaterialObjectID = before;
    return false;
  }
  viewer->setAssetViewControllerDelegate(std::static_pointer_cast<AEAssetViewControllerDelegate>(self()));
  if (material->isDownloaded() && !(material->miscFlags() & 1u)) material->setMiscFlags(material->miscFlags() | 1u);
  viewer->open(true);
  return true;
}

bool EDRootViewController::presentTeacherMaterialWithStartMarkWithEndMark(const std::shared_ptr<LMRMaterial> &material,
                                                                          const QString &startMark,
                                                                          const QString &endMark) {
  if (!material) return false;
  if (material->isExplicit().toBool() && !EDExplicitContentAllowed()) return false;
  if (!EDRootMaterials_teacherMaterialIsAudioVideo(*material)) return false;
  const double start = EDRootMaterials_readMark(startMark);
  if (start >= 0) return presentTeacherAVWithStartTimeWithEndTime(material, start, EDRootMaterials_readMark(endMark));
  return presentTeacherAV(material);
}

bool EDRootViewController::presentTeacherAV(const std::shared_ptr<LMRMaterial> &material) {
  return presentTeacherAVWithStartTimeWithEndTime(material, -1, -1);
}

bool EDRootViewController::presentTeacherAVWithStartTimeWithEndTime(const std::shared_ptr<LMRMaterial> &material,
                                                                    double start, double end) {
  if (!material) return false;
  const QString before = m_currentlyPlayingTeacherMaterialObjectID;
  setCurrentlyPlayingTeacherMaterialObjectID(material->externalId());
  if (const auto session = LMRQXSession::sharedInstance()) session->setAvMaterial(material);
  preparePlayback();
  const EDAVViewControllerPtr viewer =
      EDAECommunicator::viewControllerForTeacherMaterial(material, EDRootMaterials_options(start, end));
  if (!viewer) {
    m_currentlyPlayingTeacherMaterialObjectID = before;
    return false;
  }
  viewer->setAssetViewControllerDelegate(std::static_pointer_cast<AEAssetViewControllerDelegate>(self()));
  viewer->open(true);
  return true;
}

// MARK: - Books

bool EDRootViewController::presentBook(const std::shared_ptr<EDMaterial> &material) {
  return presentBookWithLocation(material, QString());
}

bool EDRootViewController::presentBookWithLocation(const std::shared_ptr<EDMaterial> &material,
                                                   const QString &location) {
  const auto book = std::dynamic_pointer_cast<EDMaterialBook>(material);
  if (book && book->isDownloaded()) presentBookForURL(EDUtil::paginetURLWithBook(book, location));
  return false;
}

bool EDRootViewController::presentBookForURL(const NSURL &url) {
  if (url.isNil()) return false;
  const auto application = UIApplication::sharedApplication();
  if (application && application->canOpenURL(url) && !installedPaginetIs1_5()) {
    application->openURL(url);
    return true;
  }
  showPaginetNotInsalledAlert();
  return false;
}

bool EDRootViewController::installedPaginetIs1_5() {
  if (m_paginetIs1_5 < 0) {
    const auto entry = KISoftwareMap::applicationForBundleIdentifier(QStringLiteral("com.zelvar.Paginet"));
    m_paginetIs1_5 = entry && entry->bundleShortVersionString() == QLatin1String("1.5") ? 1 : 0;
  }
  return m_paginetIs1_5 == 1;
}

// MARK: - Documents and images

bool EDRootViewController::presentDocument(const std::shared_ptr<EDMaterial> &material) {
  return material && material->isDownloaded() ? presentQuickLook(material) : false;
}

bool EDRootViewController::presentImage(const std::shared_ptr<EDMaterial> &material) {
  return material && !material->assetLocalURL().isEmpty() ? presentQuickLook(material) : false;
}

bool EDRootViewController::presentQuickLook(const std::shared_ptr<EDMaterial> &material) {
  if (!material) return false;
  const NSURL url = material->URLForLocalAsset();
  if (url.isNil() || !url.isFileURL() || !NSFileManager::defaultManager()->fileExistsAtPath(url.path())) return false;
  auto item = std::make_shared<EDQuickLookItem>(material->title(), url);
  if (!QLPreviewController::canPreviewItem(item)) return false;
  m_curQLItem = item;
  auto preview = std::make_shared<QLPreviewController>();
  preview->setDelegate(std::static_pointer_cast<QLPreviewControllerDelegate>(self()));
  preview->setDataSource(std::static_pointer_cast<QLPreviewControllerDataSource>(self()));
  presentViewControllerAnimatedCompletion(preview, true);
  return true;
}

NSInteger EDRootViewController::numberOfPreviewItemsInPreviewController(QLPreviewController *) { return 1; }

QLPreviewItemPtr EDRootViewController::previewItemAtIndex(QLPreviewController *, NSInteger) { return m_curQLItem; }

void EDRootViewController::previewControllerDidDismiss(QLPreviewController *) { m_curQLItem.reset(); }

void EDRootViewController::dismissQuickLook() {
  if (m_curQLItem) dismissViewControllerAnimatedCompletion(true);
}

// MARK: - Links and applications

bool EDRootViewController::presentLink(const std::shared_ptr<EDMaterial> &material) {
  const auto link = std::dynamic_pointer_cast<EDMaterialLink>(material);
  if (!link || link->linkURL().isEmpty()) return false;
  return EDRootMaterials_openOutside(link->URLForLink());
}

bool EDRootViewController::presentApp(const std::shared_ptr<EDMaterial> &material) {
  const auto app = std::dynamic_pointer_cast<EDMaterialApp>(material);
  if (!app || app->bundleID().isEmpty()) return false;
  return EDLaunchApplicationWithIdentifier(app->bundleID(), false);
}

bool EDRootViewController::isKelvrimPodcastLink(const std::shared_ptr<EDMaterial> &material) const {
  const auto link = std::dynamic_pointer_cast<EDMaterialLink>(material);
  if (!link) return false;
  const QStringList labels = link->URLForLink().host().toLower().split(QLatin1Char('.'));
  if (labels.size() < 3) return false;
  return labels.first().startsWith(kPodcastServerWord) && labels.last() == kMakerTopLevelLabel &&
         labels.at(labels.size() - 2) == kMakerDomainWord;
}
