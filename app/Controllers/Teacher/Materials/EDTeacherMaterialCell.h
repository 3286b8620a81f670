#pragma once
// A row that shows one material to a teacher. In the library mode: thumbnail, title, author, a
// kind icon with the size text, feed and explicit marks, an info button, a check-marked veil over
// materials already in the course and a veil while offline. In the store mode: price and store
// link, an optional rating, and an Add button that reads "Added" once added. The callers fill the
// texts and flags of every row they hand out (a reused row keeps its old flags); the cell only
// lays them out and reports taps. The store lists fill a store row with showRow and hear its taps
// as its hit delegate when the row has no delegate of its own.

#include "Controllers/Teacher/Import/EDStoreHitRows.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITapGestureRecognizer.h"

#include <memory>

class EDTeacherMaterialCell;
using EDTeacherMaterialCellPtr = std::shared_ptr<EDTeacherMaterialCell>;

class EDTeacherMaterialCellDelegate {
public:
  virtual ~EDTeacherMaterialCellDelegate() = default;
  // Each mode shows only the controls whose call its delegate answers.
  virtual bool answersInfo() const { return false; }
  virtual bool answersStore() const { return false; }
  virtual void didTapInfoButton(const EDTeacherMaterialCellPtr &cell) { (void)cell; }
  virtual void didTapAddStoreItem(const EDTeacherMaterialCellPtr &cell) { (void)cell; }
  virtual void didTapViewInWareloft(const EDTeacherMaterialCellPtr &cell) { (void)cell; }
};

class EDTeacherMaterialCell : public EDStoreHitCell {
public:
  static inline const QString kReuseIdentifier = QStringLiteral("MaterialCell");
  static constexpr CGFloat kThumbnailSide = 80;
  static constexpr CGFloat kStoreTitleWidth = 350;

  using EDStoreHitCell::EDStoreHitCell;

  std::shared_ptr<EDTeacherMaterialCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDTeacherMaterialCellDelegate> &delegate) { m_delegate = delegate; }

  // Each made on first use by its reader and kept.
  const UIViewPtr &thumbnailWrapper();
  const UIImageViewPtr &thumbnail();
  const UIViewPtr &metadataWrapperView();
  const UILabelPtr &materialTitle();
  const UILabelPtr &subtitle();
  const UILabelPtr &sizeLabel();
  const UIImageViewPtr &materialIconView();
  const UIImageViewPtr &rssIconView();
  const UIImageViewPtr &explicitIconView();
  const UIImageViewPtr &ratingImageView();
  const UILabelPtr &numberOfReviewsLabel();
  const UIButtonPtr &infoButton();
  const UIViewPtr &selectedView();
  const UIImageViewPtr &disabledCheckmarkImageView();
  const UIViewPtr &offlineView();
  const UIViewPtr &storeInformationWrapperView();
  const UILabelPtr &priceLabel();
  const UILabelPtr &viewInStoreLabel();
  const UIButtonPtr &addButton();
  bool hasStoreParts() const { return m_storeInformationWrapperView != nullptr; }

  // Setting a flag does not lay the row out again.
  bool isExplicit() const { return m_isExplicit; }
  void setIsExplicit(bool value) { m_isExplicit = value; }
  bool isRSS() const { return m_isRSS; }
  void setIsRSS(bool value) { m_isRSS = value; }
  bool isDefaultThumbnail() const { return m_isDefaultThumbnail; }
  void setIsDefaultThumbnail(bool value) { m_isDefaultThumbnail = value; }
  bool isAddedToCourse() const { return m_isAddedToCourse; }
  void setIsAddedToCourse(bool value) { m_isAddedToCourse = value; }
  bool isOffline() const { return m_isOffline; }
  void setIsOffline(bool value) { m_isOffline = value; }
  bool isStoreCell() const { return m_isStoreCell; }
  void setIsStoreCell(bool value) { m_isStoreCell = value; }
  bool isLumoraContent() const { return m_isLumoraContent; }
  void setIsLumoraContent(bool value) { m_isLumoraContent = value; }
  bool isShowingRating() const { return m_isShowingRating; }
  void setIsShowingRating(bool value) { m_isShowingRating = value; }

  // A store list's row: texts, marks and the kind's thumbnail; the row's other flags cleared.
  void showRow(const EDStoreHitRow &row) override;
  void showAddedToCourse(bool added) override;
  void showArtwork(const EDStoreHitArtwork &artwork) override;

  void showEnabledText();
  void showDisabledText();
  CGRect layoutThumbnailWrapperFrame();
  CGRect layoutThumbnailFrame();

  void infoTapped(const UIButtonPtr &sender);
  void didTapAdd(const UIButtonPtr &sender);
  void didSelectViewInWareloft(const UIActionTargetPtr &sender);
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // The labels' white backgrounds give way to the selection's colour.
  void setSelectedAnimated(bool selected, bool animated) override;
  void setHighlightedAnimated(bool highlighted, bool animated) override;
  void prepareForReuse() override;
  void layoutSubviews() override;

private:
  EDTeacherMaterialCellPtr self();
  bool tableIsEditing() const;
  bool showsStoreControls() const;
  void updateLabelBackgrounds();

  std::weak_ptr<EDTeacherMaterialCellDelegate> m_delegate;
  UIViewPtr m_thumbnailWrapper;
  UIImageViewPtr m_thumbnail;
  UIViewPtr m_metadataWrapperView;
  UILabelPtr m_materialTitle;
  UILabelPtr m_subtitle;
  UILabelPtr m_sizeLabel;
  UIImageViewPtr m_materialIconView;
  UIImageViewPtr m_rssIconView;
  UIImageViewPtr m_explicitIconView;
  UIImageViewPtr m_ratingImageView;
  UILabelPtr m_numberOfReviewsLabel;
  UIButtonPtr m_infoButton;
  UIViewPtr m_selectedView;
  UIImageViewPtr m_disabledCheckmarkImageView;
  UIViewPtr m_offlineView;
  UIViewPtr m_storeInformationWrapperView;
  std::shared_ptr<UITapGestureRecognizer> m_storeTap;
  UILabelPtr m_priceLabel;
  UILabelPtr m_viewInStoreLabel;
  UIButtonPtr m_addButton;
  bool m_isExplicit = false;
  bool m_isRSS = false;
  bool m_isDefaultThumbnail = false;
  bool m_isAddedToCourse = false;
  bool m_isOffline = false;
  bool m_isStoreCell = false;
  bool m_isLumoraContent = false;
  bool m_isShowingRating = false;
};
