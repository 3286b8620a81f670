#pragma once
// Opens one teacher material the way its kind asks: a store item the course does not host in the
// store's product sheet, a web link outside, audio and video in the player (a stream address
// looked up behind the server's redirect unless the download address streams itself), and a book
// or any other file in the document preview once downloaded; a book or a recording also at a
// deep-link position. Its callers keep it while it is in use; it holds the screen it presents
// from weakly, so that a screen keeping its viewer is no cycle.

#include "Controllers/Courses/EDMaterialPreviewViewController.h"
#include "Controllers/Courses/EDQuickLookItem.h"
#include "Teacher/LMRMaterial.h"

#include "StoreKit/SKStoreProductViewController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIViewController.h"

#include <QList>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

class EDTeacherMaterialDownloader;

class LMRMaterialViewer;
using LMRMaterialViewerPtr = std::shared_ptr<LMRMaterialViewer>;

class LMRMaterialViewer : public SKStoreProductViewControllerDelegate,
                          public QLPreviewControllerDataSource,
                          public QLPreviewControllerDelegate,
                          public std::enable_shared_from_this<LMRMaterialViewer> {
public:
  LMRMaterialViewer() = default;
  ~LMRMaterialViewer() override;

  UIViewControllerPtr viewControllerToPresentMaterial() const { return m_presenter.lock(); }
  void setViewControllerToPresentMaterial(const UIViewControllerPtr &controller) { m_presenter = controller; }
  const EDQuickLookItemPtr &quickLookItem() const { return m_quickLookItem; }
  const EDMaterialPreviewViewControllerPtr &previewController();

  void presentMaterial(const LMRMaterialPtr &material);
  void presentMaterialWithStartMarkerWithEndMarker(const LMRMaterialPtr &material, const QString &startMarker,
                                                   const QString &endMarker);

  // The product sheet for the item the material's reference names; nothing when it names none.
  void presentStoreSheet(const LMRMaterialPtr &material);
  void presentStoreSheetFromTarvidID(std::uint64_t tarvidID);
  static QVariantMap storePropertiesWithTarvidID(std::uint64_t tarvidID);
  static std::optional<QVariantMap> storeSheetQueryDictionary(const LMRMaterialPtr &material);

  // The policy's open of the link; an alert when nothing takes it.
  void presentWebLinkMaterial(const LMRMaterialPtr &material);
  void presentDownloadedMaterial(const LMRMaterialPtr &material);
  // Only a location holding "#epubcfi" reaches the book, as the URL's fragment; any other opens
  // the book at its start.
  void presentBookWithLocation(const LMRMaterialPtr &material, const QString &location);
  static NSURL bookURLWithLocation(const NSURL &fileURL, const QString &location);
  void presentAudioVideoMaterial(const LMRMaterialPtr &material);
  void presentAudioVideoMaterialWithStartTimeWithEndTime(const LMRMaterialPtr &material, const QString &startTime,
                                                         const QString &endTime);
  // Plays the material from the address, from "0" to its duration.
  void updatePlayerFromURLStringWithMaterial(const NSURL &url, const LMRMaterialPtr &material);
  void recreatePreviewController();

  NSInteger numberOfPreviewItemsInPreviewController(QLPreviewController *controller) override;
  QLPreviewItemPtr previewItemAtIndex(QLPreviewController *controller, NSInteger index) override;
  void previewControllerWillDismiss(QLPreviewController *controller) override;
  void productViewControllerDidFinish(const SKStoreProductViewControllerPtr &controller) override;

  void showServerError();
  void showGenericError();
  // The last alert shown, for its taps.
  const UIAlertViewPtr &alert() const { return m_alert; }

private:
  void presentStoreSheetWithParameters(const QVariantMap &parameters);
  // A downloader for one request, kept until its answer has been handled on the main queue.
  std::shared_ptr<EDTeacherMaterialDownloader> startDownloader();
  void finishDownloader(const std::shared_ptr<EDTeacherMaterialDownloader> &downloader);
  void presentPreview();
  // The preview goes, then the alert of the failed download.
  void closePreviewForError(const NSErrorPtr &error);
  void streamAudioVideo(const LMRMaterialPtr &material, std::function<void(const NSURL &url)> play);
  void showAlert(const QString &title, const QString &message);

  std::weak_ptr<UIViewController> m_presenter;
  EDQuickLookItemPtr m_quickLookItem;
  EDMaterialPreviewViewControllerPtr m_previewController;
  QList<std::shared_ptr<EDTeacherMaterialDownloader>> m_downloaders;
  UIAlertViewPtr m_alert;
};
