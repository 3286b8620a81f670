#include "QLPreviewController.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {
constexpr CGFloat QLPreviewController_pageMargin = 8;

QString QLPreviewController_itemName(const QLPreviewItemPtr &item) {
  if (!item) return {};
  const QString title = item->previewItemTitle();
  if (!title.isEmpty()) return title;
  return QFileInfo(item->previewItemURL().path()).fileName();
}
} // namespace

QLPreviewController::QLPreviewController() = default;

QLPreviewController::~QLPreviewController() {
  if (m_scrollView && m_offsetObserver) m_scrollView->removeContentOffsetObserver(m_offsetObserver);
}

bool QLPreviewController::canPreviewItem(const QLPreviewItemPtr &item) {
  if (!item) return false;
  const NSURL url = item->previewItemURL();
  switch (QLPreviewContent::kindOfItemAtURL(url)) {
  case QLPreviewContentKind::PDF: return !platform::isRefusedPDFFile(url.path());
  case QLPreviewContentKind::Image: return true;
  case QLPreviewContentKind::Text: return true;
  case QLPreviewContentKind::None: return false;
  }
  return false;
}

void QLPreviewController::loadView() {
  const CGRect frame = UIScreen::mainScreen()->bounds();
  auto root = std::make_shared<UIView>(frame);
  root->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_scrollView = std::make_shared<UIScrollView>(root->bounds());
  m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_scrollView->setAlwaysBounceVertical(true);
  root->addSubview(m_scrollView);
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  m_offsetObserver = m_scrollView->addContentOffsetObserver([weak](CGPoint) {
    if (auto self = std::static_pointer_cast<QLPreviewController>(weak.lock())) self->updateVisiblePages();
  });
  m_navigationBar = std::make_shared<UINavigationBar>(CGRectMake(0, 0, frame.size.width, 44));
  m_navigationBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  m_doneItem = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone,
                                                 std::static_pointer_cast<UIActionTarget>(shared_from_this()),
                                                 QStringLiteral("doneButtonTapped:"));
  m_navigationBar->setItems({navigationItem()});
  root->addSubview(m_navigationBar);
  setView(root);
  showCurrentItem();
}

void QLPreviewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  m_dismissNoticeSent = false;
  // Pushed, the navigation controller's bar serves, with its back button.
  const bool ownBar = !navigationController();
  m_navigationBar->setHidden(!ownBar);
  if (ownBar)
    m_navigationBar->setItems({navigationItem()});
  else
    m_navigationBar->setItems({});
  navigationItem()->setRightBarButtonItem(ownBar ? m_doneItem : nullptr);
  view()->setNeedsLayout();
}

void QLPreviewController::viewDidDisappear(bool animated) {
  UIViewController::viewDidDisappear(animated);
  // Dismissed by its presenter as well as by Done: the delegate hears it either way, once.
  if (isBeingDismissed() && !m_dismissNoticeSent) {
    m_dismissNoticeSent = true;
    if (auto d = delegate()) d->previewControllerDidDismiss(this);
  }
}

bool QLPreviewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                          const UIEventPtr &event) {
  if (action == QLatin1String("doneButtonTapped:")) {
    dismissFromDoneButton();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

void QLPreviewController::dismissFromDoneButton() {
  const UIViewControllerPtr presenter = presentingViewController();
  if (!presenter) return;
  if (auto d = delegate()) d->previewControllerWillDismiss(this);
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  presenter->dismissViewControllerAnimatedCompletion(true, [weak] {
    auto self = std::static_pointer_cast<QLPreviewController>(weak.lock());
    if (!self || self->m_dismissNoticeSent) return;
    self->m_dismissNoticeSent = true;
    if (auto d = self->delegate()) d->previewControllerDidDismiss(self.get());
  });
}

CGRect QLPreviewController::contentBounds() {
  CGRect bounds = view()->bounds();
  if (m_navigationBar && !m_navigationBar->isHidden()) {
    const CGFloat top = CGRectGetMaxY(m_navigationBar->frame());
    bounds.origin.y += top;
    bounds.size.height = std::max<CGFloat>(0, bounds.size.height - top);
  }
  return bounds;
}

void QLPreviewController::reloadData() {
  auto source = dataSource();
  const NSInteger count = source ? source->numberOfPreviewItemsInPreviewController(this) : 0;
  if (m_currentIndex >= count) m_currentIndex = std::max<NSInteger>(0, count - 1);
  m_item = count > 0 ? source->previewItemAtIndex(this, m_currentIndex) : nullptr;
  if (isViewLoaded()) showCurrentItem();
}

void QLPreviewController::refreshCurrentPreviewItem() { reloadData(); }

void QLPreviewController::setCurrentPreviewItemIndex(NSInteger index) {
  if (index < 0) return;
  m_currentIndex = index;
  reloadData();
}

void QLPreviewController::clearContent() {
  for (Page &page : m_pages)
    page.view->removeFromSuperview();
  m_pages.clear();
  m_spareViews.clear();
  m_pageSizes.clear();
  m_pageTops.clear();
  m_pagesWidth = 0;
  m_document.reset();
  ++m_openGeneration;
  m_opening = false;
  if (m_openingIndicator) m_openingIndicator->removeFromSuperview(), m_openingIndicator.reset();
  if (m_imageView) m_imageView->removeFromSuperview(), m_imageView.reset();
  if (m_textView) m_textView->removeFromSuperview(), m_textView.reset();
  if (m_nameLabel) m_nameLabel->removeFromSuperview(), m_nameLabel.reset();
  m_kind = QLPreviewContentKind::None;
}

void QLPreviewController::showCurrentItem() {
  if (!m_item && dataSource()) {
    auto source = dataSource();
    if (source->numberOfPreviewItemsInPreviewController(this) > m_currentIndex)
      m_item = source->previewItemAtIndex(this, m_currentIndex);
  }
  clearContent();
  if (m_item) {
    const NSURL url = m_item->previewItemURL();
    m_kind = QLPreviewContent::kindOfItemAtURL(url);
    if (m_kind == QLPreviewContentKind::PDF) {
      // Opening runs the helper, for as long as its limits allow: never on the main thread.
      m_opening = true;
      m_openingIndicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
      view()->addSubview(m_openingIndicator);
      m_openingIndicator->startAnimating();
      const quint64 generation = m_openGeneration;
      const std::weak_ptr<UIResponder> weak = weak_from_this();
      dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, url, generation] {
        CGPDFDocumentRef document = CGPDFDocumentCreateWithURL(url);
        if (document && (!document->isUnlocked() || document->numberOfPages() == 0)) document.reset();
        // The sizes too come from the helper.
        std::vector<CGSize> sizes;
        for (size_t n = 1; document && n <= document->numberOfPages(); ++n)
          sizes.push_back(document->pageSize(n));
        dispatch_async(dispatch_get_main_queue(), [weak, generation, document, sizes = std::move(sizes)]() mutable {
          auto self = std::static_pointer_cast<QLPreviewController>(weak.lock());
          if (!self) return;
          if (generation == self->m_openGeneration) self->m_pageSizes = std::move(sizes);
          self->documentOpened(generation, document);
        });
      });
    } else if (m_kind == QLPreviewContentKind::Image) {
      UIImagePtr image = QLPreviewContent::uprightImageAtURL(url, kMaxImagePixels);
      if (!image) {
        m_kind = QLPreviewContentKind::None;
      } else {
        m_imageView = std::make_shared<UIImageView>(image);
        m_imageView->setContentMode(UIViewContentModeScaleAspectFit);
        m_scrollView->addSubview(m_imageView);
      }
    } else if (m_kind == QLPreviewContentKind::Text) {
      m_textView = std::make_shared<UITextView>();
      m_textView->setEditable(false);
      m_textView->setFont(UIFont::systemFontOfSize(14));
      m_textView->setTextColor(UIColor::blackColor());
      m_textView->setBackgroundColor(UIColor::whiteColor());
      m_textView->setText(QLPreviewContent::textAtURL(url, kMaxTextBytes));
      m_textView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
      view()->addSubview(m_textView);
    }
  }
  if (m_kind == QLPreviewContentKind::None) showNamePanel();
  setTitle(QLPreviewController_itemName(m_item));
  // Above the content that was just put in.
  view()->bringSubviewToFront(m_navigationBar);
  m_scrollView->setContentOffset(CGPointZero);
  layoutContent();
}

void QLPreviewController::showNamePanel() {
  if (!m_item) return;
  m_nameLabel = std::make_shared<UILabel>();
  m_nameLabel->setText(QLPreviewController_itemName(m_item));
  m_nameLabel->setFont(UIFont::boldSystemFontOfSize(17));
  m_nameLabel->setTextColor(UIColor::colorWithWhite(0.35, 1));
  m_nameLabel->setTextAlignment(NSTextAlignmentCenter);
  m_nameLabel->setBackgroundColor(UIColor::clearColor());
  view()->addSubview(m_nameLabel);
}

// The page sizes are in place by now.
void QLPreviewController::documentOpened(quint64 generation, const CGPDFDocumentRef &document) {
  if (generation != m_openGeneration || !m_opening) return; // another item shows by now
  m_opening = false;
  if (m_openingIndicator) m_openingIndicator->removeFromSuperview(), m_openingIndicator.reset();
  if (!document) {
    m_kind = QLPreviewContentKind::None;
    showNamePanel();
  } else {
    m_document = document;
  }
  layoutContent();
}

void QLPreviewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  layoutContent();
}

void QLPreviewController::layoutContent() {
  if (!isViewLoaded()) return;
  // The bar sits below the status bar where the presentation lets the status bar cover the view.
  m_navigationBar->setFrame(CGRectMake(0, topLayoutGuide().length(), view()->bounds().size.width, 44));
  const CGRect bounds = contentBounds();
  m_scrollView->setFrame(bounds);
  const CGFloat width = bounds.size.width - 2 * QLPreviewController_pageMargin;
  if (!m_pageSizes.empty() && width > 0) {
    if (width != m_pagesWidth) {
      m_pagesWidth = width;
      m_pageTops.clear();
      m_pageTops.reserve(m_pageSizes.size() + 1);
      CGFloat y = QLPreviewController_pageMargin;
      for (const CGSize &points : m_pageSizes) {
        m_pageTops.push_back(y);
        y += (points.width > 0 ? std::round(width * points.height / points.width) : width) +
             QLPreviewController_pageMargin;
      }
      m_pageTops.push_back(y);
      // A new width wants pictures of the new size.
      for (Page &page : m_pages) {
        page.view->setImage(nullptr);
        page.rendered = false;
      }
    }
    m_scrollView->setContentSize(CGSizeMake(bounds.size.width, m_pageTops.back()));
  } else if (m_imageView) {
    m_imageView->setFrame(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
    m_scrollView->setContentSize(bounds.size);
  } else {
    m_scrollView->setContentSize(bounds.size);
  }
  if (m_textView) m_textView->setFrame(bounds);
  if (m_openingIndicator) {
    const CGSize size = m_openingIndicator->intrinsicContentSize();
    m_openingIndicator->setFrame(CGRectIntegral(CGRectMake(
        (bounds.size.width - size.width) / 2, (bounds.size.height - size.height) / 2, size.width, size.height)));
  }
  if (m_nameLabel) {
    const CGSize size = m_nameLabel->sizeThatFits(CGSizeMake(bounds.size.width - 40, 1e6));
    m_nameLabel->setFrame(
        CGRectIntegral(CGRectMake((bounds.size.width - size.width) / 2,
                                  bounds.origin.y + (bounds.size.height - size.height) / 2, size.width, size.height)));
  }
  updateVisiblePages();
}

CGRect QLPreviewController::pageFrame(size_t index) const {
  return CGRectMake(QLPreviewController_pageMargin, m_pageTops[index], m_pagesWidth,
                    m_pageTops[index + 1] - m_pageTops[index] - QLPreviewController_pageMargin);
}

void QLPreviewController::updateVisiblePages() {
  if (m_pageSizes.empty() || m_pageTops.size() != m_pageSizes.size() + 1 || !m_document || !m_scrollView) return;
  const CGRect visible = m_scrollView->bounds();
  // One screen above and below is kept ready; views further away are given back.
  const CGRect near = CGRectInset(visible, 0, -visible.size.height);
  const auto tops = m_pageTops.cbegin(), lastTop = tops + std::ptrdiff_t(m_pageSizes.size());
  size_t first = size_t(std::upper_bound(tops, lastTop, CGRectGetMinY(near)) - tops);
  first = first > 0 ? first - 1 : 0;
  const size_t end = size_t(std::lower_bound(tops, lastTop, CGRectGetMaxY(near)) - tops);
  const auto isNear = [&](size_t index) {
    return index >= first && index < end && CGRectIntersectsRect(pageFrame(index), near);
  };
  std::vector<Page> kept;
  for (Page &page : m_pages) {
    if (isNear(page.number - 1)) {
      kept.push_back(std::move(page));
      continue;
    }
    page.view->setImage(nullptr);
    page.view->removeFromSuperview();
    m_spareViews.push_back(std::move(page.view));
  }
  m_pages.clear();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  size_t k = 0;
  for (size_t index = first; index < end; ++index) {
    if (!isNear(index)) continue;
    while (k < kept.size() && kept[k].number < index + 1)
      ++k;
    if (k < kept.size() && kept[k].number == index + 1) {
      m_pages.push_back(std::move(kept[k++]));
    } else {
      UIImageViewPtr view;
      if (!m_spareViews.empty()) {
        view = std::move(m_spareViews.back());
        m_spareViews.pop_back();
      } else {
        view = std::make_shared<UIImageView>();
        view->setBackgroundColor(UIColor::whiteColor());
      }
      m_scrollView->addSubview(view);
      m_pages.push_back({index + 1, std::move(view)});
    }
    Page &page = m_pages.back();
    const CGRect frame = pageFrame(index);
    if (!CGRectEqualToRect(frame, page.view->frame())) page.view->setFrame(frame);
    if (page.rendered) continue;
    const CGSize pixels =
        QLPreviewContent::boundedPagePixels(m_pageSizes[index], frame.size.width, scale, kMaxPagePixels, kMaxPageArea);
    if (pixels.width < 1) continue;
    const CGImageRef picture = m_document->createPageImage(index + 1, size_t(pixels.width), size_t(pixels.height));
    page.rendered = true; // a page that cannot be drawn is not asked for again at this size
    if (!picture) continue;
    page.view->setImage(UIImage::imageWithCGImage(picture, pixels.width / frame.size.width));
  }
}

std::vector<size_t> QLPreviewController::renderedPageNumbers() const {
  std::vector<size_t> pages;
  for (const Page &page : m_pages)
    if (page.view->image()) pages.push_back(page.number);
  return pages;
}

CGSize QLPreviewController::renderedPagePixelSize(size_t pageNumber) const {
  const auto page = std::find_if(m_pages.begin(), m_pages.end(), [&](const Page &p) { return p.number == pageNumber; });
  if (page == m_pages.end()) return CGSizeZero;
  const UIImagePtr image = page->view->image();
  if (!image || !image->CGImage()) return CGSizeZero;
  const QImage &q = image->CGImage()->qImage();
  return CGSizeMake(q.width(), q.height());
}
