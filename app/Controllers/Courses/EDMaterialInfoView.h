#pragma once
// The info card of one material: title and attribution, on the phone its thumbnail, the viewed
// toggle, download, delete and progress controls with a progress line, an action row that opens or
// plays the material by its type, a two-column metadata grid and the description. A plain view
// that knows nothing of where it shows: requests go to its delegate or to the downloader.

#include "Controllers/Courses/EDMetadataView.h"
#include "Controllers/Courses/EDRadialProgress.h"

#include "Shell/Views/EDAsyncImageView.h"
#include "Shell/Views/EDHighlightLabel.h"

#include "Foundation/NSURL.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextView.h"

#include <QStringList>

#include <memory>

class EDMaterial;
class EDMaterialInfoView;
using EDMaterialInfoViewPtr = std::shared_ptr<EDMaterialInfoView>;

class EDMaterialInfoViewDelegate {
public:
  virtual ~EDMaterialInfoViewDelegate() = default;
  virtual void materialInfoViewMarkAsUnwatched(EDMaterialInfoView *view) { (void)view; }
  virtual void materialInfoViewMarkAsWatched(EDMaterialInfoView *view) { (void)view; }
  virtual void materialInfoViewDownloadMaterial(EDMaterialInfoView *view) { (void)view; }
  virtual void materialInfoViewDeleteMaterial(EDMaterialInfoView *view) { (void)view; }
  // Answers whether the delegate took the request (the card then refreshes its controls).
  virtual bool materialInfoViewDeleteConfirmedMaterial(EDMaterialInfoView *view) {
    (void)view;
    return false;
  }
  virtual void materialInfoViewWantsToGoToStoreNow(EDMaterialInfoView *view) { (void)view; }
  virtual void didTapOnUrl(const NSURL &url) { (void)url; }
  virtual void didTapOnMaterial(const std::shared_ptr<EDMaterial> &material) { (void)material; }
};

class EDMaterialInfoView : public UIView,
                           public UITextViewDelegate,
                           public UIGestureRecognizerDelegate,
                           public UIAlertViewDelegate,
                           public EDAsyncImageViewDelegate,
                           public EDRadialProgressDelegate {
public:
  // The two-state viewed toggle ("Mark as Viewed" / "Mark as Unviewed"); it flips its own state
  // before the card's action runs.
  class ViewedToggle : public UIButton {
  public:
    ViewedToggle();
    static std::shared_ptr<ViewedToggle> make();
    void setIsLeftAligned(bool left);
    CGSize sizeThatFits(const CGSize &size) const override;
    void flip() { setSelected(!isSelected()); }
  };

  // initWithFrame:; the observations start here.
  static EDMaterialInfoViewPtr viewWithFrame(const CGRect &frame);
  explicit EDMaterialInfoView(const CGRect &frame);
  ~EDMaterialInfoView() override;

  std::shared_ptr<EDMaterialInfoViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDMaterialInfoViewDelegate> &delegate) { m_delegate = delegate; }
  CGSize contentSize() const { return m_contentSize; }
  const std::shared_ptr<EDMaterial> &material() const { return m_material; }
  void setMaterial(const std::shared_ptr<EDMaterial> &material);
  bool isDrilldown() const { return m_isDrilldown; }
  void setIsDrilldown(bool value) { m_isDrilldown = value; }
  bool openAfterDownload() const { return m_openAfterDownload; }

  const EDHighlightLabelPtr &courseTitleLabel();
  const EDHighlightLabelPtr &instructorLabel();
  const UILabelPtr &downloadingSizeLabel();
  const UILabelPtr &downloadLabel();
  const UITextViewPtr &descriptionTextView();
  const UIButtonPtr &trashButton();
  const UIButtonPtr &downloadButton();
  const std::shared_ptr<ViewedToggle> &markAsWatchedButton();
  const EDRadialProgressPtr &progressView();
  const EDMetadataViewPtr &metadataView();
  const UIViewPtr &actionView();
  const UILabelPtr &actionTitle();
  const UIImageViewPtr &actionIcon();
  const UIViewPtr &actionViewTopSeparator();
  const UIViewPtr &metadataViewTopSeparator();
  const UIViewPtr &descriptionTopSeparator();
  const EDAsyncImageViewPtr &thumbnail();
  bool hasThumbnail() const { return m_thumbnail != nullptr; }
  const UIAlertViewPtr &deleteConfirmAlert() const { return m_deleteConfirmAlert; }
  const QStringList &metadataTitles() const { return m_metadataTitles; }
  const QStringList &metadataFields() const { return m_metadataFields; }

  // Actions.
  void trashButtonHit();
  void downloadConfirmClicked(bool fromActionRow);
  void downloadButtonTapped();
  void markAllHit();
  void downloadClicked();
  void onDirectoryClick();
  void didTapActionView();

  void pickWhichButton();
  void setDownloadedState();
  void updateDownloadButtonHiddenState();
  QString sizeStringForSizeAndDate(const QString &size, const QString &date) const;
  QString downloadingString() const;

  void layoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // Delegates.
  void didTapCancelButton(EDRadialProgress *progress) override;
  void imageViewDidUpdate(const EDAsyncImageViewPtr &view) override;
  bool shouldInteractWithURLInRange(const UITextViewPtr &textView, const NSURL &url, NSRange range) override;
  bool shouldReceiveTouch(const UIGestureRecognizerPtr &recognizer, const UITouchPtr &touch) override;
  void clickedButtonAtIndex(const UIAlertViewPtr &alertView, NSInteger buttonIndex) override;

private:
  void finishInit();
  std::shared_ptr<EDMaterialInfoView> selfPtr();
  UIViewPtr createActionItemViewForMaterial();
  void processDownloadDone();
  void beganDownloading();
  void downloadInProgress();
  void addImageToView();
  void openMaterial();
  bool isExplicitRestricted() const;
  static bool isReachable();
  UIViewPtr makeSeparator();

  std::weak_ptr<EDMaterialInfoViewDelegate> m_delegate;
  std::shared_ptr<EDMaterial> m_material;
  CGSize m_contentSize = CGSizeZero;
  bool m_isDrilldown = false;
  bool m_openAfterDownload = false;
  QStringList m_metadataTitles, m_metadataFields;
  EDHighlightLabelPtr m_courseTitleLabel, m_instructorLabel;
  UILabelPtr m_downloadingSizeLabel, m_downloadLabel, m_actionTitle;
  UITextViewPtr m_descriptionTextView;
  UIButtonPtr m_trashButton, m_downloadButton;
  std::shared_ptr<ViewedToggle> m_markAsWatchedButton;
  EDRadialProgressPtr m_progressView;
  EDMetadataViewPtr m_metadataView;
  UIViewPtr m_actionView, m_actionContainerView, m_actionItem;
  UIImageViewPtr m_actionIcon;
  UIViewPtr m_actionViewTopSeparator, m_metadataViewTopSeparator, m_descriptionTopSeparator;
  EDAsyncImageViewPtr m_thumbnail;
  UIAlertViewPtr m_deleteConfirmAlert;
  std::shared_ptr<UIGestureRecognizer> m_actionRecognizer;
};
