#pragma once
// The grid's cell: a cover placed by a gravity rule, a title under it, a badge at the cover's upper
// right corner, a working indicator, a touch highlight, the selected wash and check mark, a close
// box and jiggle while editing, and an enlargement while dragged. Parts are made on first use;
// subclasses replace the geometry through the rectangle and layout hooks.

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include "QuartzCore/CAKeyframeAnimation.h"

#include <QVariant>

class QVGridView;
class QVGridViewCell;
using QVGridViewCellPtr = std::shared_ptr<QVGridViewCell>;

class QVGridViewCell : public UIView {
public:
  explicit QVGridViewCell(const CGRect &frame = CGRectZero);
  ~QVGridViewCell() override;

  virtual void prepareForReuse();

  const UIViewPtr &contentView();
  virtual UIImageViewPtr imageView();
  UILabelPtr textLabel();
  QString title() const { return m_title; }
  void setTitle(const QString &title);
  // 0 bottom centre, 1 centre, 2 top centre, 3 top right, 4 left above the title; others as 0.
  int imageGravity() const { return m_imageGravity; }
  void setImageGravity(int gravity) { m_imageGravity = gravity; }
  bool useMaskForHighlightView() const { return m_useMaskForHighlightView; }
  void setUseMaskForHighlightView(bool use);
  bool highlighted() const { return m_highlighted; }
  void setHighlighted(bool highlighted);
  bool isWorking() const { return m_working; }
  void setWorking(bool working);
  bool showSelectionView() const { return m_showSelectionView; }
  void setShowSelectionView(bool show) { m_showSelectionView = show; }
  bool canDelete() const { return m_canDelete; }
  void setCanDelete(bool canDelete);
  bool isEditing() const { return m_isEditing; }
  void setEditing(bool editing) { setEditingAnimated(editing, false); }
  void setEditingAnimated(bool editing, bool animated);
  bool jiggleWhenEditing() const { return m_jiggleWhenEditing; }
  void setJiggleWhenEditing(bool jiggle);
  UIColorPtr borderColor() const { return m_borderColor; }
  void setBorderColor(const UIColorPtr &color) { m_borderColor = color; }
  bool isSelected() const { return m_isSelected; }
  void setSelected(bool selected);
  bool isGrabbed() const { return m_isGrabbed; }
  void setGrabbed(bool grabbed);
  bool hidesWhitewash() const { return m_hidesWhitewash; }
  void setHidesWhitewash(bool hides);
  bool enlargedSelectedState() const { return m_openSelected; }
  virtual void setEnlargedSelectedState(bool enlarged);
  void setJiggling(bool jiggling);
  void setShowCloseBox(bool show);

  // Parts, made on first use.
  virtual UIImageViewPtr badgeView();
  virtual UILabelPtr badgeLabel();
  UIViewPtr selectedWhitewashView();
  virtual UIImageViewPtr selectedBadgeView();
  // Null until made.
  UIViewPtr highlightView() const { return m_highlightView; }
  UIActivityIndicatorViewPtr workingView() const { return m_workingView; }
  UIButtonPtr closeBox() const { return m_closeBox; }
  CGPoint unjitterPoint() const { return m_unjitterPoint; }

  // Badges.
  void setNewBadge(bool isNew);
  void setBadgeLabelNumber(const QVariant &number);
  void setBadgeText(const QString &text);

  // Geometry hooks.
  virtual CGSize scaledImageSizeForBounds(const CGRect &bounds);
  virtual CGRect imageRectForBounds(const CGRect &bounds);
  virtual CGRect titleRectForBounds(const CGRect &bounds);
  virtual CGRect contentRectForBounds(const CGRect &bounds);
  virtual CGRect selectionFrame();
  virtual void layoutBadgeViewForImageFrame(const CGRect &imageFrame);
  virtual void layoutBadgeLabelForBadgeViewBounds(const CGRect &badgeBounds);
  virtual void layoutSelectedWhitewashView();
  virtual void layoutSelectedBadgeViewWithContentFrame(const CGRect &contentFrame);
  virtual UIEdgeInsets snapshotEdgeInsets();
  // A subclass hides a decoration while a rotation snapshot is taken.
  virtual void prepareForSnapshot() {}
  virtual void cleanupAfterSnapshot() {}

  void layoutSubviews() override;
  void setFrame(const CGRect &frame) override;
  UIViewPtr hitTestWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) override;
  bool pointInsideWithEvent(CGPoint point, const std::shared_ptr<UIEvent> &event) const override;

  // The close box's action: the grid animates the cell's deletion.
  void deleteConfirmationControlWasClicked();
  // The superview when it is a grid.
  std::shared_ptr<QVGridView> gridView() const;

  static CAKeyframeAnimationPtr jitterPositionAnimation();
  static CAKeyframeAnimationPtr jitterTransformAnimation();

  QString description() const;

private:
  UIViewPtr makeHighlightView();
  void showHighlightView();
  void removeSelectedBadgeView();
  void removeHighlightView();
  void removeWorkingView();
  void removeCloseBox();
  UIButtonPtr makeCloseBox();
  void placeBadge();
  CGRect enlargedImageRect(CGRect rect) const;

protected:
  bool ownIsAccessibilityElement() const override { return true; }

private:
  UIViewPtr m_contentView;
  UIImageViewPtr m_imageView;
  UILabelPtr m_textLabel;
  QString m_title;
  UIViewPtr m_highlightView;
  UIActivityIndicatorViewPtr m_workingView;
  UIButtonPtr m_closeBox;
  UIImageViewPtr m_badgeView;
  UILabelPtr m_badgeLabel;
  UIViewPtr m_selectedWhitewashView;
  UIImageViewPtr m_selectedBadgeView;
  bool m_useMaskForHighlightView = false;
  bool m_highlighted = false;
  bool m_working = false;
  bool m_showSelectionView = false;
  UIColorPtr m_borderColor;
  CGPoint m_unjitterPoint{};
  int m_imageGravity = 0;
  bool m_isGrabbed = false;
  bool m_isEditing = false;
  bool m_canDelete = false;
  bool m_jiggleWhenEditing = false;
  bool m_isSelected = false;
  bool m_hidesWhitewash = false;
  bool m_openSelected = false;
};
