#pragma once
// The document preview: shows the items a data source names, one at a time, by their content:
// the pages of a PDF in a vertical scroll (opened off the main thread, a spinner showing meanwhile;
// only the pages near the visible area have views and pictures, each bounded in pixels), a picture
// upright as its EXIF data says, or plain text. Files outside the application's data folder and
// kinds it cannot show get a plain panel with the item's name.
// Presented, it shows its own navigation bar with the item's title and Done, which dismisses it
// and tells the delegate; pushed, it is under its navigation controller's bar and has no Done.

#include "QuickLook/QLPreviewContent.h"
#include "QuickLook/QLPreviewItem.h"

#include "CoreGraphics/CGPDFDocument.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

#include <memory>
#include <vector>

class QLPreviewController;
using QLPreviewControllerPtr = std::shared_ptr<QLPreviewController>;

class QLPreviewControllerDataSource {
public:
  virtual ~QLPreviewControllerDataSource() = default;
  virtual NSInteger numberOfPreviewItemsInPreviewController(QLPreviewController *controller) = 0;
  virtual QLPreviewItemPtr previewItemAtIndex(QLPreviewController *controller, NSInteger index) = 0;
};

class QLPreviewControllerDelegate {
public:
  virtual ~QLPreviewControllerDelegate() = default;
  virtual void previewControllerWillDismiss(QLPreviewController *controller) { (void)controller; }
  virtual void previewControllerDidDismiss(QLPreviewController *controller) { (void)controller; }
};

class QLPreviewController : public UIViewController {
public:
  QLPreviewController();
  ~QLPreviewController() override;

  // Whether a previewer shows the item's file: it lies in the data folder and is a PDF not refused
  // before, a picture or plain text. A PDF is not opened here: the preview opens it off the main
  // thread, and shows the item's name when it does not open.
  static bool canPreviewItem(const QLPreviewItemPtr &item);

  std::shared_ptr<QLPreviewControllerDataSource> dataSource() const { return m_dataSource.lock(); }
  void setDataSource(const std::weak_ptr<QLPreviewControllerDataSource> &dataSource) { m_dataSource = dataSource; }
  std::shared_ptr<QLPreviewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QLPreviewControllerDelegate> &delegate) { m_delegate = delegate; }

  // Asks the data source again and shows the current item.
  virtual void reloadData();
  void refreshCurrentPreviewItem();
  NSInteger currentPreviewItemIndex() const { return m_currentIndex; }
  void setCurrentPreviewItemIndex(NSInteger index);
  QLPreviewItemPtr currentPreviewItem() const { return m_item; }

  // What shows now (None: the panel).
  QLPreviewContentKind currentContentKind() const { return m_kind; }
  // Whether the current PDF is still being opened.
  bool isOpeningDocument() const { return m_opening; }
  // How many page views there are now: only those near the visible area.
  size_t pageViewCount() const { return m_pages.size(); }
  // Page numbers (1-based) whose pictures are held now.
  std::vector<size_t> renderedPageNumbers() const;
  // The pixel size of a held page picture; zero when not held.
  CGSize renderedPagePixelSize(size_t pageNumber) const;
  const UIScrollViewPtr &contentScrollView() const { return m_scrollView; }

  // Pictures and pages beyond these are scaled down.
  static constexpr int kMaxImagePixels = 4096;
  static constexpr int kMaxPagePixels = 2048;
  static constexpr qint64 kMaxPageArea = qint64(2048) * 2048;
  static constexpr qint64 kMaxTextBytes = qint64(1) << 20;

  // Its own bar while presented (hidden when pushed).
  const UINavigationBarPtr &navigationBar() const { return m_navigationBar; }
  // The bar's Done: the delegate hears will-dismiss, the preview is dismissed, then did-dismiss.
  void dismissFromDoneButton();

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const UIEventPtr &event) override;

private:
  struct Page {
    size_t number; // 1-based
    UIImageViewPtr view;
    bool rendered = false;
  };
  // Below the bar when the bar shows.
  CGRect contentBounds();
  void showCurrentItem();
  void showNamePanel();
  void documentOpened(quint64 generation, const CGPDFDocumentRef &document);
  void clearContent();
  void layoutContent();
  void updateVisiblePages();
  CGRect pageFrame(size_t index) const;

  std::weak_ptr<QLPreviewControllerDataSource> m_dataSource;
  std::weak_ptr<QLPreviewControllerDelegate> m_delegate;
  NSInteger m_currentIndex = 0;
  QLPreviewItemPtr m_item;
  QLPreviewContentKind m_kind = QLPreviewContentKind::None;
  UIScrollViewPtr m_scrollView;
  NSInteger m_offsetObserver = 0;
  CGPDFDocumentRef m_document;
  quint64 m_openGeneration = 0; // a later item's open outdates an earlier one's
  bool m_opening = false;
  UIActivityIndicatorViewPtr m_openingIndicator;
  std::vector<CGSize> m_pageSizes; // points, of every page
  std::vector<CGFloat> m_pageTops; // at the laid-out width, and the content's height last
  CGFloat m_pagesWidth = 0;        // the width m_pageTops is for
  std::vector<Page> m_pages;       // the views near the visible area, by page number
  std::vector<UIImageViewPtr> m_spareViews;
  UIImageViewPtr m_imageView;
  UITextViewPtr m_textView;
  UILabelPtr m_nameLabel;
  UINavigationBarPtr m_navigationBar;
  UIBarButtonItemPtr m_doneItem;
  bool m_dismissNoticeSent = false;
};
