#include "UICollectionViewController.h"

#include "UIScreen.h"

UICollectionViewController::UICollectionViewController(UICollectionViewLayoutPtr layout)
    : m_layout(std::move(layout)) {}

UICollectionViewController::~UICollectionViewController() = default;

UICollectionViewPtr UICollectionViewController::collectionView() {
  return std::dynamic_pointer_cast<UICollectionView>(view());
}

void UICollectionViewController::setCollectionView(const UICollectionViewPtr &collectionView) {
  setView(collectionView);
  if (!collectionView) return;
  m_layout = collectionView->collectionViewLayout();
  adopt(collectionView);
}

void UICollectionViewController::loadView() {
  auto view = std::make_shared<UICollectionView>(UIScreen::mainScreen()->bounds(), m_layout);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(view);
  adopt(view);
}

void UICollectionViewController::adopt(const UICollectionViewPtr &view) {
  const auto self = std::static_pointer_cast<UICollectionViewController>(shared_from_this());
  view->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(self));
  view->setDelegate(std::static_pointer_cast<UICollectionViewDelegate>(self));
}
