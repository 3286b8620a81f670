#include "EDMaterialDetailViewController.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

const EDMaterialInfoViewPtr &EDMaterialDetailView::infoView() {
  if (!m_infoView) {
    m_infoView = EDMaterialInfoView::viewWithFrame(CGRectZero);
    m_infoView->setIsDrilldown(true);
    baseView()->addSubview(m_infoView);
  }
  return m_infoView;
}

const UIScrollViewPtr &EDMaterialDetailView::baseView() {
  if (!m_baseView) {
    m_baseView = std::make_shared<UIScrollView>(CGRectMake(0, 0, bounds().size.width, 1));
    m_baseView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_baseView->setAlwaysBounceVertical(true);
    addSubview(m_baseView);
  }
  return m_baseView;
}

void EDMaterialDetailView::setHeaderView(const UIViewPtr &header) {
  if (m_headerView) m_headerView->removeFromSuperview();
  m_headerView = header;
  setNeedsLayout();
}

void EDMaterialDetailView::setMaterial(const std::shared_ptr<EDMaterial> &material) {
  if (material != m_material) m_material = material;
  infoView()->setMaterial(material);
  setNeedsLayout();
}

void EDMaterialDetailView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect B = bounds();
  baseView()->setFrame(B);
  const auto &card = infoView();
  card->setFrame(B);
  card->setNeedsLayout();
  card->layoutIfNeeded();
  CGFloat h = 0;
  if (m_headerView) {
    const bool low = B.size.height <= 320;
    h = low ? 32 : 44;
    m_headerView->setFrame(CGRectMake(m_headerView->frame().origin.x, m_headerView->frame().origin.y, B.size.width, h));
    if (auto done = doneButton())
      done->setFrame(low ? CGRectMake(5, 4, done->frame().size.width, 24)
                         : CGRectMake(5, 7, done->frame().size.width, 29));
  }
  baseView()->setContentSize(CGSizeMake(B.size.width, h + card->contentSize().height + 44));
  card->setFrame(CGRectMake(0, h, B.size.width, B.size.height));
}

EDMaterialDetailViewController::~EDMaterialDetailViewController() {
  if (m_detailView && m_detailView->infoView())
    m_detailView->infoView()->setDelegate(std::weak_ptr<EDMaterialInfoViewDelegate>());
}

void EDMaterialDetailViewController::setMaterial(const std::shared_ptr<EDMaterial> &material) {
  m_material = material;
  detailView()->setMaterial(material);
}

void EDMaterialDetailViewController::setDetailDelegate(const std::weak_ptr<EDMaterialInfoViewDelegate> &delegate) {
  m_detailDelegate = delegate;
  detailView()->infoView()->setDelegate(delegate);
}

const EDMaterialDetailViewPtr &EDMaterialDetailViewController::detailView() {
  if (!m_detailView) {
    const CGRect frame = UIScreen::mainScreen()->bounds();
    m_detailView = std::make_shared<EDMaterialDetailView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    m_detailView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_detailView->setBackgroundColor(UIColor::whiteColor());
  }
  return m_detailView;
}

void EDMaterialDetailViewController::loadView() { setView(detailView()); }

void EDMaterialDetailViewController::viewDidLayoutSubviews() {
  UIViewController::viewDidLayoutSubviews();
  layoutToolbarForOrientation(interfaceOrientation());
}

UIViewPtr EDMaterialDetailViewController::nowPlayingButton() {
  auto item = navigationItem()->rightBarButtonItem();
  return item ? item->customView() : nullptr;
}

void EDMaterialDetailViewController::layoutToolbarForOrientation(UIInterfaceOrientation) {
  if (auto button = nowPlayingButton()) button->sizeToFit();
}
