#pragma once
// A scroll view of items laid out by a flow layout: items of one size in lines across the width,
// lines going down. Only items on screen have cells; the rest wait in reuse pools by identifier.

#include "UICollectionViewCell.h"
#include "UIGeometry.h"
#include "UIReusePool.h"
#include "UIScrollView.h"

#include "Foundation/NSIndexPath.h"

#include <map>
#include <optional>
#include <vector>

class UICollectionView;
using UICollectionViewPtr = std::shared_ptr<UICollectionView>;

enum UICollectionViewScrollDirection : NSInteger {
  UICollectionViewScrollDirectionVertical = 0,
  UICollectionViewScrollDirectionHorizontal = 1,
};

class UICollectionViewLayout {
public:
  virtual ~UICollectionViewLayout() = default;
  // The layout is asked again before the next layout of its collection view.
  void invalidateLayout() { m_valid = false; }
  bool isValid() const { return m_valid; }
  void setValid() { m_valid = true; }

private:
  bool m_valid = false;
};
using UICollectionViewLayoutPtr = std::shared_ptr<UICollectionViewLayout>;

class UICollectionViewFlowLayout : public UICollectionViewLayout {
public:
  CGSize itemSize() const { return m_itemSize; }
  void setItemSize(const CGSize &size) {
    m_itemSize = size;
    invalidateLayout();
  }
  CGFloat minimumInteritemSpacing() const { return m_interitem; }
  void setMinimumInteritemSpacing(CGFloat spacing) {
    m_interitem = spacing;
    invalidateLayout();
  }
  CGFloat minimumLineSpacing() const { return m_line; }
  void setMinimumLineSpacing(CGFloat spacing) {
    m_line = spacing;
    invalidateLayout();
  }
  UIEdgeInsets sectionInset() const { return m_inset; }
  void setSectionInset(const UIEdgeInsets &inset) {
    m_inset = inset;
    invalidateLayout();
  }
  // Only vertical scrolling is built; horizontal logs once and lays out vertically.
  UICollectionViewScrollDirection scrollDirection() const { return m_direction; }
  void setScrollDirection(UICollectionViewScrollDirection direction);

private:
  CGSize m_itemSize{50, 50};
  CGFloat m_interitem = 10, m_line = 10;
  UIEdgeInsets m_inset;
  UICollectionViewScrollDirection m_direction = UICollectionViewScrollDirectionVertical;
};

class UICollectionViewDataSource {
public:
  virtual ~UICollectionViewDataSource() = default;
  virtual NSInteger numberOfSectionsInCollectionView(const UICollectionViewPtr &collectionView) {
    (void)collectionView;
    return 1;
  }
  virtual NSInteger numberOfItemsInSection(const UICollectionViewPtr &collectionView, NSInteger section) = 0;
  virtual UICollectionViewCellPtr cellForItemAtIndexPath(const UICollectionViewPtr &collectionView,
                                                         const NSIndexPath &indexPath) = 0;
};

class UICollectionViewDelegate : public UIScrollViewDelegate {
public:
  virtual void didSelectItemAtIndexPath(const UICollectionViewPtr &collectionView, const NSIndexPath &indexPath) {
    (void)collectionView, (void)indexPath;
  }
};

class UICollectionView : public UIScrollView {
public:
  // initWithFrame:collectionViewLayout: — a layout other than the flow layout logs once and lays
  // out nothing.
  UICollectionView(const CGRect &frame, UICollectionViewLayoutPtr layout);
  ~UICollectionView() override;

  const UICollectionViewLayoutPtr &collectionViewLayout() const { return m_layout; }
  std::shared_ptr<UICollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
  void setDataSource(const std::weak_ptr<UICollectionViewDataSource> &dataSource);
  // Also the scroll view's delegate.
  std::shared_ptr<UICollectionViewDelegate> delegate() const { return m_itemDelegate.lock(); }
  void setDelegate(const std::weak_ptr<UICollectionViewDelegate> &delegate);
  UIViewPtr backgroundView() const { return m_backgroundView; }
  void setBackgroundView(const UIViewPtr &view);

  template <typename Cell> void registerClassForCellWithReuseIdentifier(const QString &identifier) {
    m_reuse.registerFactory(identifier, [identifier] {
      auto cell = std::make_shared<Cell>();
      cell->setReuseIdentifier(identifier);
      return cell;
    });
  }
  // Never null; raises NSInternalInconsistencyException for an identifier nothing was registered for.
  UICollectionViewCellPtr dequeueReusableCellWithReuseIdentifierForIndexPath(const QString &identifier,
                                                                             const NSIndexPath &indexPath);

  // Counts and frames again, cells at the next layout.
  void reloadData();
  NSInteger numberOfSections() const { return NSInteger(m_sections.size()); }
  NSInteger numberOfItemsInSection(NSInteger section) const;
  CGRect frameForItemAtIndexPath(const NSIndexPath &indexPath) const;
  // The cell of an item on screen; null for any other.
  UICollectionViewCellPtr cellForItemAtIndexPath(const NSIndexPath &indexPath) const;
  std::vector<UICollectionViewCellPtr> visibleCells() const;
  std::optional<NSIndexPath> indexPathForCell(const UICollectionViewCellPtr &cell) const;
  std::optional<NSIndexPath> indexPathForItemAtPoint(CGPoint point) const;

  void layoutSubviews() override;
  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

protected:
  // The reader's view: the visible cells in rows, top to bottom and leading to trailing; none
  // while empty.
  std::vector<UIAccessibilityPtr> ownAccessibilityElements() const override;
  NSInteger ownAccessibilityElementCount() const override;

private:
  struct Section {
    CGFloat top = 0;
    NSInteger items = 0;
    NSInteger perLine = 1;
    CGFloat spacing = 0; // between items of a line
    CGFloat height = 0;
  };
  UICollectionViewPtr self();
  void prepareLayout();
  std::vector<NSIndexPath> itemsInRect(const CGRect &rect) const;

  UICollectionViewLayoutPtr m_layout;
  std::weak_ptr<UICollectionViewDataSource> m_dataSource;
  std::weak_ptr<UICollectionViewDelegate> m_itemDelegate;
  UIViewPtr m_backgroundView;
  std::vector<Section> m_sections;
  std::map<NSIndexPath, UICollectionViewCellPtr> m_visible;
  UIReusePool<UICollectionViewCell> m_reuse;
  bool m_needsCells = true;
  bool m_needsCounts = true;
  bool m_tapSelects = false; // the finger down did not land on moving content
};
