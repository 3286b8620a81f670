#pragma once
// A controller whose view is a collection view made with the controller's layout; it is the
// collection view's data source and delegate. Subclasses answer the collection view's questions.

#include "UICollectionView.h"
#include "UIViewController.h"

class UICollectionViewController : public UIViewController,
                                   public UICollectionViewDataSource,
                                   public UICollectionViewDelegate {
public:
  // initWithCollectionViewLayout:
  explicit UICollectionViewController(UICollectionViewLayoutPtr layout);
  ~UICollectionViewController() override;

  // The view; asking loads it.
  UICollectionViewPtr collectionView();
  void setCollectionView(const UICollectionViewPtr &collectionView);
  // The layout the view was (or will be) made with.
  const UICollectionViewLayoutPtr &collectionViewLayout() const { return m_layout; }

  void loadView() override;

private:
  void adopt(const UICollectionViewPtr &collectionView);

  UICollectionViewLayoutPtr m_layout;
};
