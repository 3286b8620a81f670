#include "Controllers/Teacher/Materials/LMRMaterialViewer.h"

#include "Categories/NSURL+QVAdditions.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Sync/EDTeacherMaterialDownloader.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIApplication.h"

#include <QUrl>

namespace {
constexpr NSInteger kLMRMaterialViewerServerError = 500;
const QString kLMRMaterialViewerBookLocation = QStringLiteral("#epubcfi");

QString LMRMaterialViewer_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

bool LMRMaterialViewer_isEmpty(const QString &text) { return LMR::isEmptyString(text); }
} // namespace

LMRMaterialViewer::~LMRMaterialViewer() {
  if (m_previewController) {
    m_previewController->setDataSource(std::weak_ptr<QLPreviewControllerDataSource>());
    m_previewController->setDelegate(std::weak_ptr<QLPreviewControllerDelegate>());
  }
}

const EDMaterialPreviewViewControllerPtr &LMRMaterialViewer::previewController() {
  if (!m_previewController) {
    m_previewController = std::make_shared<EDMaterialPreviewViewController>();
    m_previewController->setDataSource(std::static_pointer_cast<QLPreviewControllerDataSource>(shared_from_this()));
    m_previewController->setDelegate(std::static_pointer_cast<QLPreviewControllerDelegate>(shared_from_this()));
  }
  return m_previewController;
}

void LMRMaterialViewer::recreatePreviewController() {
  if (!m_previewController) return;
  m_previewController->setDataSource(std::weak_ptr<QLPreviewControllerDataSource>());
  m_previewController->setDelegate(std::weak_ptr<QLPreviewControllerDelegate>());
  m_previewController.reset();
  (void)previewController();
}

// MARK: - Opening

void LMRMaterialViewer::presentMaterial(const LMRMaterialPtr &material) {
  if (!material) return;
  if (material->isStoreMaterial() && !material->containsDownloadURL()) return presentStoreSheet(material);
  if (material->materialOrigin() == QLatin1String("web")) return presentWebLinkMaterial(material);
  if (material->isAudioVideo() && material->isStreamable())
    return updatePlayerFromURLStringWithMaterial(NSURL::URLWithString(material->downloadUrl()), material);
  if (material->isAudioVideo()) return presentAudioVideoMaterial(material);
  if (material->isBook()) {
    const auto application = UIApplication::sharedApplication();
    if (!application || !application->canOpenURL(NSURL::URLWithString(QStringLiteral("paginet://test")))) {
      if (const auto root = EDRootViewController::sharedInstance()) root->showPaginetNotInsalledAlert();
      return;
    }
  }
  presentDownloadedMaterial(material);
}

void LMRMaterialViewer::presentMaterialWithStartMarkerWithEndMarker(const LMRMaterialPtr &material,
                                                                    const QString &startMarker,
                                                                    const QString &endMarker) {
  if (!material) return;
  if (material->isStoreMaterial() && !material->containsDownloadURL()) return presentStoreSheet(material);
  const QString medium = LMRMaterial::mediumTypeforMaterialType(material->mediaType());
  const bool marked = !LMRMaterialViewer_isEmpty(startMarker);
  if (marked && medium == QLatin1String("book")) return presentBookWithLocation(material, startMarker);
  if (!marked) return presentMaterial(material);
  if (medium == QLatin1String("audio") || medium == QLatin1String("video"))
    return presentAudioVideoMaterialWithStartTimeWithEndTime(material, startMarker, endMarker);
  presentMaterial(material);
}

// MARK: - Store sheet

QVariantMap LMRMaterialViewer::storePropertiesWithTarvidID(std::uint64_t tarvidID) {
  return {{SKStoreProductParameterITunesItemIdentifier, QVariant::fromValue<quint64>(tarvidID)}};
}

std::optional<QVariantMap> LMRMaterialViewer::storeSheetQueryDictionary(const LMRMaterialPtr &material) {
  if (!material || material->referenceLocation().isEmpty()) return std::nullopt;
  const NSURL url = NSURL::URLWithString(material->referenceLocation());
  if (url.isNil()) return std::nullopt;
  return QV::storeSheetQueryDictionary(url);
}

void LMRMaterialViewer::presentStoreSheetWithParameters(const QVariantMap &parameters) {
  const auto presenter = viewControllerToPresentMaterial();
  if (!presenter) return;
  auto sheet = std::make_shared<SKStoreProductViewController>();
  sheet->setDelegate(std::static_pointer_cast<SKStoreProductViewControllerDelegate>(shared_from_this()));
  // The sheet shows its own failure; it goes up without waiting for the item.
  sheet->loadProductWithParameters(parameters, [](bool, const NSErrorPtr &) {});
  presenter->presentViewControllerAnimatedCompletion(sheet, true);
}

void LMRMaterialViewer::presentStoreSheet(const LMRMaterialPtr &material) {
  const auto parameters = storeSheetQueryDictionary(material);
  if (parameters && !parameters->isEmpty()) presentStoreSheetWithParameters(*parameters);
}

void LMRMaterialViewer::presentStoreSheetFromTarvidID(std::uint64_t tarvidID) {
  presentStoreSheetWithParameters(storePropertiesWithTarvidID(tarvidID));
}

void LMRMaterialViewer::productViewControllerDidFinish(const SKStoreProductViewControllerPtr &controller) {
  if (const auto presenter = viewControllerToPresentMaterial())
    presenter->dismissViewControllerAnimatedCompletion(true);
  else if (controller)
    controller->dismissViewControllerAnimatedCompletion(true);
}

// MARK: - Web links

void LMRMaterialViewer::presentWebLinkMaterial(const LMRMaterialPtr &material) {
  const NSURL url = NSURL::URLWithString(material->contentReference());
  const auto application = UIApplication::sharedApplication();
  if (application && !url.isNil() && application->openURL(url)) return;
  showAlert(LMRMaterialViewer_text("Unable to open link"), QString());
}

// MARK: - Preview

std::shared_ptr<EDTeacherMaterialDownloader> LMRMaterialViewer::startDownloader() {
  auto downloader = std::make_shared<EDTeacherMaterialDownloader>();
  m_downloaders.append(downloader);
  return downloader;
}

void LMRMaterialViewer::finishDownloader(const std::shared_ptr<EDTeacherMaterialDownloader> &downloader) {
  m_downloaders.removeAll(downloader);
}

void LMRMaterialViewer::presentPreview() {
  // The new preview asks for its item before the file is there: never the last one's.
  m_quickLookItem.reset();
  recreatePreviewController();
  const auto preview = previewController();
  const auto key = EDThemeNotebook::sharedTheme()->keyColor();
  preview->view()->setTintColor(key);
  const auto presenter = viewControllerToPresentMaterial();
  if (!presenter) return;
  presenter->view()->setTintColor(key);
  presenter->presentViewControllerAnimatedCompletion(preview, true);
}

void LMRMaterialViewer::closePreviewForError(const NSErrorPtr &error) {
  const bool server = error && error->code() == kLMRMaterialViewerServerError;
  const std::weak_ptr<LMRMaterialViewer> weak = weak_from_this();
  const auto alert = [weak, server] {
    if (const auto self = weak.lock()) server ? self->showServerError() : self->showGenericError();
  };
  const auto presenter = viewControllerToPresentMaterial();
  if (presenter && m_previewController && presenter->presentedViewController() == m_previewController)
    presenter->dismissViewControllerAnimatedCompletion(true, alert);
  else
    alert();
}

void LMRMaterialViewer::presentDownloadedMaterial(const LMRMaterialPtr &material) {
  presentPreview();
  previewController()->setMaterialName(material->name());
  const auto downloader = startDownloader();
  const std::weak_ptr<LMRMaterialViewer> weak = weak_from_this();
  const QString name = material->name();
  downloader->downoloadMaterial(material, [weak, downloader, name](const NSURL &fileURL, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, downloader, name, fileURL, error] {
      const auto self = weak.lock();
      if (!self) return;
      self->finishDownloader(downloader);
      if (error || fileURL.isNil()) return self->closePreviewForError(error);
      self->m_quickLookItem = std::make_shared<EDQuickLookItem>(name, fileURL);
      const auto preview = self->previewController();
      if (!QLPreviewController::canPreviewItem(self->m_quickLookItem)) preview->setShowUnsupportedView(true);
      preview->reloadData();
    });
  });
}

NSURL LMRMaterialViewer::bookURLWithLocation(const NSURL &fileURL, const QString &location) {
  const qsizetype at = location.indexOf(kLMRMaterialViewerBookLocation);
  if (LMRMaterialViewer_isEmpty(location) || at < 0) return fileURL;
  // The location from "#epubcfi" on, encoded as the URL's fragment: nothing of it can change the
  // path or end the fragment.
  const QByteArray fragment = QUrl::toPercentEncoding(location.mid(at + 1), "/?:@!$&'()*+,;=");
  return NSURL::URLWithString(fileURL.absoluteString() + u'#' + QString::fromLatin1(fragment));
}

void LMRMaterialViewer::presentBookWithLocation(const LMRMaterialPtr &material, const QString &location) {
  presentPreview();
  const auto downloader = startDownloader();
  const std::weak_ptr<LMRMaterialViewer> weak = weak_from_this();
  const QString name = material->name();
  downloader->downoloadMaterial(material, [weak, downloader, name, location](const NSURL &fileURL,
                                                                              const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, downloader, name, location, fileURL, error] {
      const auto self = weak.lock();
      if (!self) return;
      self->finishDownloader(downloader);
      if (error || fileURL.isNil()) return self->closePreviewForError(error);
      self->m_quickLookItem = std::make_shared<EDQuickLookItem>(name, bookURLWithLocation(fileURL, location));
      self->previewController()->reloadData();
    });
  });
}

NSInteger LMRMaterialViewer::numberOfPreviewItemsInPreviewController(QLPreviewController *) { return 1; }

QLPreviewItemPtr LMRMaterialViewer::previewItemAtIndex(QLPreviewController *, NSInteger) { return m_quickLookItem; }

void LMRMaterialViewer::previewControllerWillDismiss(QLPreviewController *) { m_quickLookItem.reset(); }

// MARK: - Audio and video

void LMRMaterialViewer::updatePlayerFromURLStringWithMaterial(const NSURL &url, const LMRMaterialPtr &material) {
  material->setStreamURL(url);
  if (const auto root = EDRootViewController::sharedInstance())
    root->presentTeacherMaterialWithStartMarkWithEndMark(material, QStringLiteral("0"), material->duration().toString());
}

void LMRMaterialViewer::streamAudioVideo(const LMRMaterialPtr &material, std::function<void(const NSURL &url)> play) {
  const auto downloader = startDownloader();
  const std::weak_ptr<LMRMaterialViewer> weak = weak_from_this();
  downloader->streamAudioVideoMaterial(
      material, [weak, downloader, play = std::move(play)](const NSURL &url, const NSErrorPtr &error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error || url.isNil())
          self->showGenericError();
        else
          play(url);
        // Dropped on a later turn: the downloader is still inside its own call.
        dispatch_async(dispatch_get_main_queue(), [weak, downloader] {
          if (const auto viewer = weak.lock()) viewer->finishDownloader(downloader);
        });
      });
}

void LMRMaterialViewer::presentAudioVideoMaterial(const LMRMaterialPtr &material) {
  const std::weak_ptr<LMRMaterialViewer> weak = weak_from_this();
  streamAudioVideo(material, [weak, material](const NSURL &url) {
    if (const auto self = weak.lock()) self->updatePlayerFromURLStringWithMaterial(url, material);
  });
}

void LMRMaterialViewer::presentAudioVideoMaterialWithStartTimeWithEndTime(const LMRMaterialPtr &material,
                                                                          const QString &startTime,
                                                                          const QString &endTime) {
  streamAudioVideo(material, [material, startTime, endTime](const NSURL &url) {
    material->setStreamURL(url);
    if (const auto root = EDRootViewController::sharedInstance())
      root->presentTeacherMaterialWithStartMarkWithEndMark(material, startTime, endTime);
  });
}

// MARK: - Failures

void LMRMaterialViewer::showAlert(const QString &title, const QString &message) {
  m_alert = ED::alertViewWithSelectedIndexHandler(title, message, LMRMaterialViewer_text("OK"), [](NSInteger) {});
  m_alert->show();
}

void LMRMaterialViewer::showServerError() {
  showAlert(LMRMaterialViewer_text("Server is unavailable."),
            LMRMaterialViewer_text("Unable to view material at this time. Please try again later."));
}

void LMRMaterialViewer::showGenericError() {
  showAlert(QString(), LMRMaterialViewer_text("Unable to view material at this time. Please try again later."));
}
