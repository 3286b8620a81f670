#pragma once
// The row of one material: thumbnail and unwatched dot at the left; bold title, attribution and a
// line of type icon, date and metadata (or the download progress) in the middle, with an
// explicit mark; at the right exactly one action control: info, cloud download, the radial
// progress with its stop square, or a price that turns into a buy confirmation. The row changes
// nothing itself: every action goes to its delegate.

#include "Controllers/Courses/EDMaterialCellData.h"
#include "Controllers/Courses/EDRadialProgress.h"

#include "Shell/Tables/EDTableViewCell.h"
#include "Shell/Views/EDAsyncImageView.h"
#include "Shell/Views/EDHighlightLabel.h"

#include "CoreData/NSManagedObjectID.h"
#include "Foundation/NSNotificationCenter.h"
#include "Sync/EDMaterialPurchaseProperties.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

#include <memory>

class EDMaterial;
class EDMaterialCell;
using EDMaterialCellPtr = std::shared_ptr<EDMaterialCell>;

class EDMaterialCellDelegate {
public:
  virtual ~EDMaterialCellDelegate() = default;
  virtual void materialCellDidTapInfoButton(EDMaterialCell *cell, UIButton *button) = 0;
  virtual void materialCellDidTapPlayPauseButton(EDMaterialCell *cell, UIButton *button) = 0;
  virtual void materialCellDidTapDownloadButton(EDMaterialCell *cell, UIButton *button) = 0;
  virtual void materialCellDidTapCancelDownloadButton(EDMaterialCell *cell, UIButton *button) = 0;
};

class EDMaterialCell : public EDTableViewCell, public EDRadialProgressDelegate, public EDAsyncImageViewDelegate {
public:
  explicit EDMaterialCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                          const QString &reuseIdentifier = {});
  ~EDMaterialCell() override;
  static CGFloat cellHeight() { return 97; }

  std::shared_ptr<EDMaterialCellDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDMaterialCellDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<EDMaterial> &material() const { return m_material; }
  const NSManagedObjectIDPtr &materialObjectID() const { return m_materialObjectID; }
  const EDMaterialPurchasePropertiesPtr &purchaseProperties() const { return m_purchaseProperties; }
  NSInteger cellStyle() const { return m_cellStyle; }
  void setCellStyle(NSInteger style);
  bool isAssignmentView() const { return m_isAssignmentView; }
  void setIsAssignmentView(bool value);
  bool enableContentHighlighting() const { return m_enableContentHighlighting; }
  void setEnableContentHighlighting(bool value);
  bool highlightOnTouch() const { return m_highlightOnTouch; }
  void setHighlightOnTouch(bool value) { m_highlightOnTouch = value; }
  UIEdgeInsets edgeInsets() const { return m_edgeInsets; }
  void setEdgeInsets(const UIEdgeInsets &insets);

  const UIButtonPtr &infoButton();
  const UIButtonPtr &downloadButton();
  const UIButtonPtr &priceButton();
  const UIButtonPtr &downloadConfirmationButton();
  const EDHighlightLabelPtr &title();
  const EDHighlightLabelPtr &subtitle();
  const UILabelPtr &sizeLabel();
  const EDAsyncImageViewPtr &thumbnail();
  const EDRadialProgressPtr &progressView();
  const UIImageViewPtr &unwatchedImageView();
  const UIImageViewPtr &materialIconView();
  const UIImageViewPtr &explicitIconView();
  const UIViewPtr &metadataContainer();
  const UIViewPtr &contentContainer();

  // Any other cell data is ignored.
  void setData(const EDTableCellDataPtr &data) override;
  void setObservePriceChanges(bool observe);
  bool isShowingConfirmationButton() const;
  void clearConfirmationButtonAsNeeded();
  void pickWhichButton();
  void setWatchedState();
  void setPlayState();
  void setEnableState();
  bool isPlaying() const override;
  QString sizeStringForSizeAndDate(const QString &size, const QString &date) const;
  QString downloadingString() const;
  void setEnabled(bool enabled);

  // Actions.
  void downloadClicked();
  void downloadConfirmClicked(const std::shared_ptr<UIButton> &sender);
  void infoTapped();
  void didTapCancelButton(EDRadialProgress *progress) override;
  void imageViewDidUpdate(const EDAsyncImageViewPtr &view) override;

  bool canBecomeFirstResponder() const override { return true; }
  bool canResignFirstResponder() const override { return true; }
  bool resignFirstResponder() override;

  void willTransitionToState(UITableViewCellStateMask state) override;
  void setEditingAnimated(bool editing, bool animated) override;
  void prepareForReuse() override;
  void layoutSubviews() override;
  void touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;
  void touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override;

  // The text column's width of the last layout.
  CGFloat textMaxWidth() const { return m_textMaxWidth; }

protected:
  void initCommon() override;

private:
  void materialsDidUpdate(const QString &materialID);
  void observeDownloadUpdates(bool observe);
  void setPriceButtonString();
  void setDownloadButtonString();
  void purchasePropertiesChanged();
  CGRect infoImageFrame() const;
  CGFloat infoInset() const;
  void layoutRow();
  std::shared_ptr<EDMaterialCell> selfPtr();

  std::weak_ptr<EDMaterialCellDelegate> m_delegate;
  std::shared_ptr<EDMaterial> m_material;
  NSManagedObjectIDPtr m_materialObjectID;
  EDMaterialPurchasePropertiesPtr m_purchaseProperties;
  EDMaterialCellDataPtr m_data;
  NSInteger m_cellStyle = 0;
  bool m_isAssignmentView = false;
  bool m_enableContentHighlighting = false;
  bool m_highlightOnTouch = false;
  bool m_observingSearchClear = false;
  bool m_isObserving = false;
  bool m_observingDownloads = false;
  bool m_wasEditing = false;
  NSUInteger m_priceObserverToken = 0;
  UIEdgeInsets m_edgeInsets = UIEdgeInsetsZero;
  CGFloat m_textMaxWidth = 0;
  UIButtonPtr m_infoButton, m_downloadButton, m_priceButton, m_downloadConfirmationButton;
  EDHighlightLabelPtr m_title, m_subtitle;
  UILabelPtr m_sizeLabel;
  EDAsyncImageViewPtr m_thumbnail;
  EDRadialProgressPtr m_progressView;
  UIImageViewPtr m_unwatchedImageView, m_materialIconView, m_explicitIconView;
  UIViewPtr m_metadataContainer, m_contentContainer, m_separator;
};
