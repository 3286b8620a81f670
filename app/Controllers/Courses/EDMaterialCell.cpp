#include "EDMaterialCell.h"

#include "Controllers/Search/EDSearchViewController.h"
#include "Shell/Root/EDRootViewController.h"

#include "Library/EDUtil.h"
#include "Model/EDMaterial.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Text/QVLocalizedNumber.h"
#include "Views/QVTouchInsetsButton.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cmath>


namespace {
const QString EDMaterialCell_searchClearedNotification = QStringLiteral("EDSearchSessionDidClearNavigationURL");

QString EDMaterialCell_loc(const char *key) { return NSLocalizedString(QString::fromLatin1(key)); }

// The URL's text from its host's first occurrence onward; nil when it has no host there.
QString EDMaterialCell_fromHost(const QString &text) {
  const QUrl url(text);
  const QString host = url.host();
  if (!url.isValid() || host.isEmpty()) return {};
  const qsizetype at = text.indexOf(host);
  return at < 0 ? QString() : text.mid(at);
}

bool EDMaterialCell_isPad() { return QVDeviceIsPadIdiom(); }
} // namespace

EDMaterialCell::EDMaterialCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDTableViewCell(style, reuseIdentifier) {}

EDMaterialCell::~EDMaterialCell() {
  if (m_isObserving) EDMaterialManager::sharedInstance()->removePurchasePropertiesObserver(m_priceObserverToken);
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<EDMaterialCell> EDMaterialCell::selfPtr() {
  return std::static_pointer_cast<EDMaterialCell>(shared_from_this());
}

void EDMaterialCell::initCommon() {
  EDTableViewCell::initCommon();
  contentContainer();
}

const UIViewPtr &EDMaterialCell::contentContainer() {
  if (!m_contentContainer) {
    m_contentContainer = std::make_shared<UIView>(bounds());
    m_contentContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    contentView()->addSubview(m_contentContainer);
    m_separator = std::make_shared<UIView>(CGRectMake(0, 0, bounds().size.width, 1 / UIScreen::mainScreen()->scale()));
    m_separator->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_separator->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
    m_contentContainer->addSubview(m_separator);
  }
  return m_contentContainer;
}

const EDAsyncImageViewPtr &EDMaterialCell::thumbnail() {
  if (!m_thumbnail) {
    const CGFloat side = EDMaterialCell_isPad() ? 80 : 60;
    m_thumbnail = std::make_shared<EDAsyncImageView>(CGRectMake(0, 0, side, side));
    m_thumbnail->setImageCache(EDMaterialManager::sharedInstance()->imageCache());
    m_thumbnail->setDelegate(std::static_pointer_cast<EDMaterialCell>(shared_from_this()));
    contentContainer()->addSubview(m_thumbnail);
  }
  return m_thumbnail;
}

const UIViewPtr &EDMaterialCell::metadataContainer() {
  if (!m_metadataContainer) {
    m_metadataContainer = std::make_shared<EDHighlightLabel>();
    m_metadataContainer->setBackgroundColor(UIColor::clearColor());
    m_metadataContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    contentContainer()->addSubview(m_metadataContainer);
  }
  return m_metadataContainer;
}

const EDHighlightLabelPtr &EDMaterialCell::subtitle() {
  if (!m_subtitle) {
    m_subtitle = std::make_shared<EDHighlightLabel>(CGRectMake(112, 4, 1, 1));
    m_subtitle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_subtitle->setBackgroundColor(UIColor::clearColor());
    m_subtitle->setFont(m_isAssignmentView ? UIFont::systemFontOfSize(11) : UIFont::boldSystemFontOfSize(15));
    m_subtitle->setNumberOfLines(2);
    m_subtitle->setTextColor(UIColor::blackColor());
    m_subtitle->sizeToFit();
    metadataContainer()->addSubview(m_subtitle);
  }
  return m_subtitle;
}

const EDHighlightLabelPtr &EDMaterialCell::title() {
  if (!m_title) {
    m_title = std::make_shared<EDHighlightLabel>(CGRectMake(112, 0, 1, 1));
    m_title->setNumberOfLines(1);
    m_title->setTextColor(UIColor::blackColor());
    m_title->setFont(UIFont::systemFontOfSize(12));
    m_title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_title->setBackgroundColor(UIColor::clearColor());
    m_title->sizeToFit();
    metadataContainer()->addSubview(m_title);
  }
  return m_title;
}

const UIImageViewPtr &EDMaterialCell::materialIconView() {
  if (!m_materialIconView) {
    m_materialIconView = std::make_shared<UIImageView>(CGRectMake(0, 0, 16, 16));
    m_materialIconView->setAlpha(0.5);
    metadataContainer()->addSubview(m_materialIconView);
  }
  return m_materialIconView;
}

const UILabelPtr &EDMaterialCell::sizeLabel() {
  if (!m_sizeLabel) {
    m_sizeLabel = std::make_shared<UILabel>();
    m_sizeLabel->setTextColor(UIColor::colorWithRed(146 / 255.0, 146 / 255.0, 146 / 255.0, 1));
    m_sizeLabel->setFont(UIFont::systemFontOfSize(11));
    m_sizeLabel->setBackgroundColor(UIColor::clearColor());
    metadataContainer()->addSubview(m_sizeLabel);
  }
  return m_sizeLabel;
}

const UIImageViewPtr &EDMaterialCell::explicitIconView() {
  if (!m_explicitIconView) {
    m_explicitIconView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("ExplicitRed")));
    metadataContainer()->addSubview(m_explicitIconView);
  }
  return m_explicitIconView;
}

const UIImageViewPtr &EDMaterialCell::unwatchedImageView() {
  if (!m_unwatchedImageView) {
    m_unwatchedImageView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("unviewed_full")));
    contentContainer()->addSubview(m_unwatchedImageView);
  }
  return m_unwatchedImageView;
}

const UIButtonPtr &EDMaterialCell::infoButton() {
  if (!m_infoButton) {
    m_infoButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_infoButton->setImageForState(
        EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("info_button")),
        UIControlStateNormal);
    m_infoButton->setFrame(CGRectMake(0, 0, 44, 44));
    m_infoButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("infoTapped:"), &EDMaterialCell::infoTapped,
                                                  UIControlEventTouchUpInside);
    contentContainer()->addSubview(m_infoButton);
  }
  return m_infoButton;
}

const UIButtonPtr &EDMaterialCell::downloadButton() {
  if (!m_downloadButton) {
    auto button = QVTouchInsetsButton::buttonWithType(UIButtonTypeSystem);
    button->setTouchInsets(UIEdgeInsetsMake(-16, -16, -16, -16));
    UIImagePtr cloud = UIImage::imageNamed(QStringLiteral("glyph_download_cloud"));
    if (cloud) cloud = cloud->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal);
    button->setImageForState(cloud, UIControlStateNormal);
    button->setAdjustsImageWhenHighlighted(false);
    button->addTargetActionForControlEvents(selfPtr(), QStringLiteral("downloadConfirmClicked:"),
                                            &EDMaterialCell::downloadConfirmClicked, UIControlEventTouchUpInside);
    m_downloadButton = button;
    contentContainer()->addSubview(m_downloadButton);
  }
  return m_downloadButton;
}

const UIButtonPtr &EDMaterialCell::priceButton() {
  if (!m_priceButton) {
    const UIColorPtr key = EDThemeNotebook::sharedTheme()->keyColor();
    m_priceButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_priceButton->setTintColor(key);
    m_priceButton->layer()->setBorderWidth(1);
    m_priceButton->layer()->setBorderColor(key->CGColor());
    m_priceButton->layer()->setCornerRadius(3);
    m_priceButton->layer()->setBackgroundColor(UIColor::whiteColor()->CGColor());
    m_priceButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(13));
    m_priceButton->setTitleColorForState(key, UIControlStateNormal);
    m_priceButton->titleLabel()->setShadowOffset(CGSizeMake(0, -1));
    m_priceButton->setContentEdgeInsets(UIEdgeInsetsMake(5, 10, 5, 10));
    m_priceButton->setHidden(true);
    m_priceButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("downloadClicked:"),
                                                   &EDMaterialCell::downloadClicked, UIControlEventTouchUpInside);
    contentContainer()->addSubview(m_priceButton);
  }
  return m_priceButton;
}

const UIButtonPtr &EDMaterialCell::downloadConfirmationButton() {
  if (!m_downloadConfirmationButton) {
    const UIColorPtr green = UIColor::colorWithRed(38 / 255.0, 169 / 255.0, 43 / 255.0, 1);
    m_downloadConfirmationButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_downloadConfirmationButton->layer()->setBorderWidth(1);
    m_downloadConfirmationButton->layer()->setBorderColor(green->CGColor());
    m_downloadConfirmationButton->layer()->setCornerRadius(3);
    m_downloadConfirmationButton->layer()->setBackgroundColor(UIColor::whiteColor()->CGColor());
    m_downloadConfirmationButton->setAdjustsImageWhenHighlighted(false);
    m_downloadConfirmationButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(13));
    m_downloadConfirmationButton->setTitleColorForState(green, UIControlStateNormal);
    m_downloadConfirmationButton->titleLabel()->setShadowOffset(CGSizeMake(0, 1));
    m_downloadConfirmationButton->setContentEdgeInsets(UIEdgeInsetsMake(5, 5, 5, 5));
    m_downloadConfirmationButton->setHidden(true);
    m_downloadConfirmationButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("downloadConfirmClicked:"),
                                                                  &EDMaterialCell::downloadConfirmClicked,
                                                                  UIControlEventTouchUpInside);
    contentContainer()->addSubview(m_downloadConfirmationButton);
  }
  return m_downloadConfirmationButton;
}

const EDRadialProgressPtr &EDMaterialCell::progressView() {
  if (!m_progressView) {
    m_progressView = EDRadialProgress::progressWithFrame(CGRectMake(-10, -10, 49, 50));
    m_progressView->setContentEdgeInsets(UIEdgeInsetsMake(-10, -10, -10, -10));
    m_progressView->setDelegate(selfPtr());
    contentContainer()->addSubview(m_progressView);
  }
  return m_progressView;
}

void EDMaterialCell::setCellStyle(NSInteger style) {
  m_cellStyle = style;
  setNeedsLayout();
}

void EDMaterialCell::setIsAssignmentView(bool value) {
  m_isAssignmentView = value;
  subtitle()->setFont(value ? UIFont::systemFontOfSize(11) : UIFont::boldSystemFontOfSize(15));
}

void EDMaterialCell::setEdgeInsets(const UIEdgeInsets &insets) {
  m_edgeInsets = insets;
  setNeedsLayout();
}

void EDMaterialCell::setEnableContentHighlighting(bool value) {
  m_enableContentHighlighting = value;
  if (!m_observingSearchClear) {
    m_observingSearchClear = true;
    const std::weak_ptr<UIResponder> weak = weak_from_this();
    NSNotificationCenter::defaultCenter()->addObserver(
        this,
        [weak](const NSNotification &) {
          if (auto self = weak.lock()) static_cast<EDMaterialCell &>(*self).setNeedsLayout();
        },
        EDMaterialCell_searchClearedNotification);
  }
}

void EDMaterialCell::observeDownloadUpdates(bool observe) {
  auto center = NSNotificationCenter::defaultCenter();
  if (m_observingDownloads) center->removeObserver(this, kEDMaterialDownloadDidUpdateNotification);
  m_observingDownloads = observe;
  if (!observe) return;
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  center->addObserver(
      this,
      [weak](const NSNotification &notification) {
        const QString id = notification.userInfo().value(QStringLiteral("materialID")).toString();
        const auto deliver = [weak, id] {
          if (auto self = weak.lock()) static_cast<EDMaterialCell &>(*self).materialsDidUpdate(id);
        };
        // The downloader may post from its queue; rows change on the main thread only.
        platform::runOnMain(deliver);
      },
      kEDMaterialDownloadDidUpdateNotification);
}

void EDMaterialCell::materialsDidUpdate(const QString &materialID) {
  if (!m_material || materialID != m_material->materialID()) return;
  setData(EDMaterialCellData::cellDataWithMaterial(m_material));
  setNeedsDisplay();
}

void EDMaterialCell::setData(const EDTableCellDataPtr &data) {
  auto cellData = std::dynamic_pointer_cast<EDMaterialCellData>(data);
  if (!cellData) return;
  m_data = cellData;
  const auto material = cellData->material();
  m_materialObjectID = material ? material->objectID() : nullptr;
  observeDownloadUpdates(false);
  m_material = material;
  if (material) observeDownloadUpdates(true);
  if (!material) return;

  // Thumbnail: kept when it already shows this material.
  const auto &thumb = thumbnail();
  const bool same = thumb->image() && thumb->materialID() && m_materialObjectID &&
                    thumb->materialID()->URIRepresentation() == m_materialObjectID->URIRepresentation();
  if (!same) {
    thumb->setMaterialIDUrlPlaceholderImage(m_materialObjectID, NSURL(), material->defaultThumbnail());
    thumb->layer()->setBorderWidth(0);
  }
  const QString type = material->materialType();
  if (type == QLatin1String("app") || type == QLatin1String("video")) {
    thumb->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.25)->CGColor());
    thumb->layer()->setBorderWidth(0);
    thumb->layer()->setCornerRadius(type == QLatin1String("app") ? 10 : 0);
  }
  thumb->sizeToFit();
  thumb->loadImage();

  materialIconView()->setImage(cellData->typeIcon());

  QString metadata;
  if (type == QLatin1String("link")) {
    title()->setText(EDMaterialCell_loc("Web Link"));
    const QString titleText = material->title();
    const QUrl titleURL(titleText);
    if (titleURL.isValid() && !titleURL.host().isEmpty()) {
      subtitle()->setText(titleURL.host());
      const qsizetype at = titleText.indexOf(titleURL.host());
      metadata = at < 0 ? titleText : titleText.mid(at);
    } else {
      subtitle()->setText(titleText);
      const QString fromHost = EDMaterialCell_fromHost(cellData->noteworthyMetadataInfo());
      metadata = fromHost.isEmpty() ? cellData->noteworthyMetadataInfo() : fromHost;
    }
  } else {
    title()->setText(cellData->attribution());
    subtitle()->setText(cellData->title());
    metadata = cellData->noteworthyMetadataInfo();
  }
  const auto created = material->dateCreated();
  sizeLabel()->setText(sizeStringForSizeAndDate(metadata, created ? QV::shortDateStringFromDate(*created) : QString()));
  explicitIconView()->setHidden(!cellData->isExplicit());

  if (material->isDownloading()) {
    const auto &records = EDMaterialDownloader::sharedInstance()->progressDownloadData();
    const auto record = records.constFind(material->materialID());
    if (record != records.constEnd()) {
      progressView()->setProgress(record->value(kEDDownloadPercentKey).toFloat());
      progressView()->setStoppable(record->value(kEDCanCancelDownloadKey).toBool());
    } else {
      progressView()->setProgress(0);
      progressView()->setStoppable(false);
    }
  }

  m_purchaseProperties = EDMaterialManager::sharedInstance()->purchasePropertiesForMaterialObjectID(m_materialObjectID);
  setPriceButtonString();
  if (m_purchaseProperties && m_purchaseProperties->directOfferToUse() &&
      !m_purchaseProperties->directOfferToUse()->oneTapBuy())
    setDownloadButtonString();

  pickWhichButton();
  setWatchedState();
  setEnableState();
  setPlayState();
  if (isEnabled()) setEnabled(material->canUtilize());
  setNeedsLayout();
  layoutIfNeeded();
}

QString EDMaterialCell::sizeStringForSizeAndDate(const QString &size, const QString &date) const {
  // A queued download keeps the date line in the row.
  return EDMaterialCellData::sizeStringForSizeAndDate(m_material, size, date, false);
}

QString EDMaterialCell::downloadingString() const {
  return EDMaterialCellData::downloadingStringForMaterial(m_material);
}

void EDMaterialCell::pickWhichButton() {
  bool info = false, download = false, price = false, progress = false;
  const auto &m = m_material;
  if (isEditing() || !m) {
  } else if (m->materialType() == QLatin1String("link")) {
    info = true;
  } else if (m->isDownloading()) {
    progress = true;
  } else if (m->isDownloaded() && m->canUpdate()) {
    price = true;
  } else if (m->isDownloaded() || !m->canUtilize()) {
    info = true;
  } else if (!m->isFromStore() || m->isPodcastEpisode()) {
    info = true;
    download = m->isDownloadable();
  } else if (m->canShowInStore()) {
    const auto offers = EDMaterialManager::sharedInstance()->purchasePropertiesForMaterialObjectID(m_materialObjectID);
    price = offers && (offers->directOfferToUse() || offers->hasMultipleOffers());
  }
  infoButton()->setHidden(!info);
  downloadButton()->setHidden(!download);
  priceButton()->setHidden(!price);
  progressView()->setHidden(!progress);
  if (price) setPriceButtonString();
}

void EDMaterialCell::setPriceButtonString() {
  const auto offer = m_purchaseProperties ? m_purchaseProperties->directOfferToUse() : nullptr;
  const QString text = offer ? offer->priceString() : EDMaterialCell_loc("VIEW");
  if (!text.trimmed().isEmpty()) {
    priceButton()->setTitleForState(text, UIControlStateNormal);
    priceButton()->sizeToFit();
  } else {
    priceButton()->setHidden(true);
  }
  setNeedsLayout();
}

void EDMaterialCell::setDownloadButtonString() {
  const auto offer = m_purchaseProperties ? m_purchaseProperties->directOfferToUse() : nullptr;
  if (offer && !offer->oneTapBuy()) {
    downloadConfirmationButton()->setTitleForState(offer->buyActionText(), UIControlStateNormal);
    downloadConfirmationButton()->sizeToFit();
  }
  setNeedsLayout();
}

void EDMaterialCell::downloadClicked() {
  priceButton()->setHidden(true);
  infoButton()->setHidden(true);
  downloadButton()->setHidden(true);
  const auto offer = m_purchaseProperties ? m_purchaseProperties->directOfferToUse() : nullptr;
  if (!offer || offer->oneTapBuy()) {
    priceButton()->setHidden(false);
    if (auto d = delegate()) d->materialCellDidTapDownloadButton(this, priceButton().get());
    return;
  }
  const auto &confirm = downloadConfirmationButton();
  confirm->sizeToFit();
  const CGRect price = priceButton()->frame();
  const CGFloat width = confirm->frame().size.width;
  confirm->setFrame(CGRectMake(price.origin.x, price.origin.y, price.size.width, confirm->frame().size.height));
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.25, 0, UIViewAnimationOptionCurveEaseInOut,
      [weak, price, width] {
        auto self = std::static_pointer_cast<EDMaterialCell>(weak.lock());
        if (!self) return;
        CGRect frame = self->m_downloadConfirmationButton->frame();
        frame.origin.x = price.origin.x - std::ceil(width - price.size.width);
        frame.size.width = std::ceil(width);
        self->m_downloadConfirmationButton->setFrame(frame);
      },
      nullptr);
  confirm->setHidden(false);
  infoButton()->setHidden(true);
  setNeedsLayout();
  becomeFirstResponder();
}

bool EDMaterialCell::resignFirstResponder() {
  const bool resigned = EDTableViewCell::resignFirstResponder();
  if (m_downloadConfirmationButton && !m_downloadConfirmationButton->isHidden()) {
    priceButton()->setHidden(false);
    infoButton()->setHidden(true);
    m_downloadConfirmationButton->setHidden(true);
    setNeedsLayout();
  }
  return resigned;
}

void EDMaterialCell::downloadConfirmClicked(const std::shared_ptr<UIButton> &sender) {
  if (sender) sender->setHidden(true);
  if (auto d = delegate()) d->materialCellDidTapDownloadButton(this, sender.get());
  if (m_material && m_material->downloadStateValue() != EDMaterialNotDownloaded) {
    downloadButton()->setHidden(true);
    priceButton()->setHidden(true);
    downloadConfirmationButton()->setHidden(true);
    infoButton()->setHidden(true);
    progressView()->setHidden(false);
  }
}

void EDMaterialCell::didTapCancelButton(EDRadialProgress *) {
  if (auto d = delegate()) d->materialCellDidTapCancelDownloadButton(this, nullptr);
  downloadButton()->setHidden(m_material && m_material->downloadStateValue() != EDMaterialNotDownloaded);
  pickWhichButton();
}

void EDMaterialCell::infoTapped() {
  if (auto d = delegate()) d->materialCellDidTapInfoButton(this, infoButton().get());
}

bool EDMaterialCell::isShowingConfirmationButton() const {
  return m_downloadConfirmationButton && !m_downloadConfirmationButton->isHidden();
}

void EDMaterialCell::clearConfirmationButtonAsNeeded() {
  if (!isShowingConfirmationButton()) return;
  m_downloadConfirmationButton->setHidden(true);
  pickWhichButton();
  setNeedsLayout();
}

void EDMaterialCell::setWatchedState() {
  if (!m_material) return;
  const NSInteger viewed = m_material->viewed();
  const auto &dot = unwatchedImageView();
  if (viewed >= 2 || isPlaying()) {
    dot->setHidden(true);
    return;
  }
  dot->setHidden(false);
  if (viewed == 0) dot->setImage(UIImage::imageNamed(QStringLiteral("unviewed_full")));
  if (viewed == 1) dot->setImage(UIImage::imageNamed(QStringLiteral("unviewed_partial")));
}

void EDMaterialCell::setPlayState() {
  const bool show = isPlaying() && !(m_material && m_material->materialType() == QLatin1String("document"));
  if (show || hasNowPlayingIcon()) nowPlayingIcon()->setHidden(!show);
}

void EDMaterialCell::setEnableState() {
  if (m_material && m_material->isDownloaded()) {
    setEnabled(true);
    return;
  }
  const auto reachability = ED::sharedReachability();
  setEnabled(!reachability || reachability->currentReachabilityStatus() != NotReachable);
}

bool EDMaterialCell::isPlaying() const { return m_material && EDRootViewController::sharedInstance()->isPlayingMaterial(m_material); }

void EDMaterialCell::setEnabled(bool enabled) {
  EDTableViewCell::setEnabled(enabled);
  const CGFloat alpha = enabled ? 1.0 : 0.45;
  if (hasNowPlayingIcon()) nowPlayingIcon()->setAlpha(alpha);
  for (const UIViewPtr &view : std::initializer_list<UIViewPtr>{thumbnail(), unwatchedImageView(), downloadButton(),
                                                                subtitle(), title(), sizeLabel()})
    view->setAlpha(alpha);
  downloadButton()->setEnabled(enabled);
  // Re-enabled rows get their stop state from the next fill.
  if (!enabled) progressView()->setEnabled(false);
  priceButton()->setEnabled(enabled);
  downloadConfirmationButton()->setEnabled(enabled);
}

void EDMaterialCell::setObservePriceChanges(bool observe) {
  auto manager = EDMaterialManager::sharedInstance();
  if (observe == m_isObserving) return;
  if (!observe) {
    manager->removePurchasePropertiesObserver(m_priceObserverToken);
    m_isObserving = false;
    return;
  }
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  m_priceObserverToken = manager->addPurchasePropertiesObserver([weak] {
    if (auto self = weak.lock()) static_cast<EDMaterialCell &>(*self).purchasePropertiesChanged();
  });
  m_isObserving = true;
}

void EDMaterialCell::purchasePropertiesChanged() {
  if (!m_materialObjectID || !window()) return;
  auto entry = EDMaterialManager::sharedInstance()->purchasePropertiesForMaterialObjectID(m_materialObjectID);
  if (entry) {
    priceButton()->setHidden(true);
    m_purchaseProperties = entry;
    setPriceButtonString();
    if (!(entry->directOfferToUse() && entry->directOfferToUse()->oneTapBuy())) setDownloadButtonString();
  }
  pickWhichButton();
  setNeedsLayout();
}

void EDMaterialCell::imageViewDidUpdate(const EDAsyncImageViewPtr &view) {
  view->sizeToFit();
  setNeedsLayout();
  setNeedsDisplay();
}

void EDMaterialCell::willTransitionToState(UITableViewCellStateMask state) {
  EDTableViewCell::willTransitionToState(state);
  infoButton()->setHidden((state & 2) != 0 || infoButton()->isHidden());
  if ((state & 2) == 0 && !isEditing()) pickWhichButton();
  setNeedsLayout();
}

void EDMaterialCell::setEditingAnimated(bool editing, bool animated) {
  EDTableViewCell::setEditingAnimated(editing, animated);
  if (editing != m_wasEditing) {
    m_wasEditing = editing;
    pickWhichButton();
  }
}

void EDMaterialCell::prepareForReuse() {
  EDTableViewCell::prepareForReuse();
  setObservePriceChanges(false);
  setEnabled(true);
  m_enableContentHighlighting = false;
  m_highlightOnTouch = false;
  if (m_thumbnail) {
    m_thumbnail->setImage(nullptr);
    m_thumbnail->setMaterialID(nullptr);
  }
  observeDownloadUpdates(false);
  m_material.reset();
  for (const UIViewPtr &view : std::initializer_list<UIViewPtr>{m_progressView, m_downloadButton, m_priceButton,
                                                                m_downloadConfirmationButton, m_infoButton})
    if (view) view->setHidden(true);
  if (m_priceButton) m_priceButton->removeFromSuperview(), m_priceButton.reset();
}

void EDMaterialCell::touchesBeganWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (m_highlightOnTouch) setHighlighted(true);
  EDTableViewCell::touchesBeganWithEvent(touches, event);
}
void EDMaterialCell::touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (m_highlightOnTouch) setHighlighted(false);
  EDTableViewCell::touchesEndedWithEvent(touches, event);
}
void EDMaterialCell::touchesCancelledWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) {
  if (m_highlightOnTouch) setHighlighted(false);
  EDTableViewCell::touchesCancelledWithEvent(touches, event);
}

CGFloat EDMaterialCell::infoInset() const { return EDMaterialCell_isPad() ? 20 : 15; }

CGRect EDMaterialCell::infoImageFrame() const {
  const CGRect container = m_contentContainer->frame();
  const CGFloat W = container.size.width, H = container.size.height;
  const UIImagePtr image = m_infoButton ? m_infoButton->imageForState(UIControlStateNormal) : nullptr;
  const CGSize size = image ? image->size() : CGSizeMake(22, 22);
  const CGFloat buttonHeight = m_infoButton ? m_infoButton->frame().size.height : 44;
  const CGFloat y =
      EDMaterialCell_isPad() ? CGRectGetMidY(container) - buttonHeight / 2 : std::round(H / 2 - size.height / 2);
  return CGRectIntegral(CGRectMake(W - size.width - infoInset(), y, size.width, size.height));
}

void EDMaterialCell::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  UIView::performWithoutAnimation([this] { layoutRow(); });
}

void EDMaterialCell::layoutRow() {
  const bool pad = EDMaterialCell_isPad();
  const CGRect contentBounds = contentView()->bounds();
  const auto &container = contentContainer();
  container->setFrame(UIEdgeInsetsInsetRect(contentBounds, m_edgeInsets));
  const CGRect cf = container->frame();
  const CGFloat W = cf.size.width, H = cf.size.height;
  const bool swiped = (state() & 2) != 0;

  if (m_enableContentHighlighting && m_material) {
    const QString highlight = EDSearchViewController::highlightStringForMaterialID(m_material->materialID());
    subtitle()->setHighlightString(highlight);
    title()->setHighlightString(highlight);
  }

  // 3. Info button, centred on the info image.
  const auto &info = infoButton();
  const UIImagePtr infoImage = info->imageForState(UIControlStateNormal);
  const CGFloat infoImageWidth = infoImage ? infoImage->size().width : 22;
  CGRect infoFrame = info->frame();
  infoFrame.origin.x =
      std::ceil(W - std::round(infoFrame.size.width / 2) - std::round(infoImageWidth / 2) - infoInset());
  infoFrame.origin.y = pad ? std::ceil(CGRectGetMidY(cf) - infoFrame.size.height / 2)
                           : std::ceil(std::round(H - infoFrame.size.height / 2 - 25));
  info->setFrame(CGRectIntegral(infoFrame));
  // 4. Radial progress on the info button's centre, insets counted.
  const auto &progress = progressView();
  const UIEdgeInsets pi = progress->contentEdgeInsets();
  const CGSize ps = progress->frame().size;
  progress->setFrame(CGRectIntegral(
      CGRectMake(pi.left + CGRectGetMidX(info->frame()) - (ps.width + pi.left + pi.right) / 2,
                 pi.top + CGRectGetMidY(info->frame()) - (ps.height + pi.top + pi.bottom) / 2, ps.width, ps.height)));
  // 5. Unwatched dot.
  const auto &dot = unwatchedImageView();
  const CGSize ds = dot->image() ? dot->image()->size() : CGSizeMake(10, 10);
  dot->setFrame(CGRectMake(pad ? std::ceil(20 - ds.width / 2) : 6, std::ceil(CGRectGetMidY(cf) - ds.height / 2),
                           ds.width, ds.height));
  // 6. Thumbnail.
  const auto &thumb = thumbnail();
  const CGSize ts = thumb->frame().size;
  const CGFloat centre = !pad ? 55 : (isEditingNotSwiped() && !swiped ? 75 : 80);
  thumb->setFrame(
      CGRectMake(centre - std::round(ts.width / 2), std::round(H / 2 - ts.height / 2), ts.width, ts.height));

  // The text column's right boundary.
  const CGFloat origin = pad ? 135 : 92;
  const CGRect infoImageRect = infoImageFrame();
  // 19. Download button, placed first: the text column depends on it.
  downloadButton()->setFrame(
      CGRectIntegral(CGRectMake(infoImageRect.origin.x - 44 - 10, CGRectGetMidY(info->frame()) - 22, 44, 44)));
  CGFloat R = W;
  if (m_cellStyle == 0) {
    if (isShowingConfirmationButton())
      R = m_downloadConfirmationButton->frame().origin.x;
    else if (!downloadButton()->isHidden())
      R = downloadButton()->frame().origin.x;
    else if (!priceButton()->isHidden())
      R = priceButton()->frame().origin.x - 20;
    else if (!info->isHidden() || !progress->isHidden())
      R = infoImageRect.origin.x;
    m_textMaxWidth = R - origin + 10;
  } else {
    if (!progress->isHidden())
      R = progress->frame().origin.x;
    else if (!downloadButton()->isHidden())
      R = downloadButton()->frame().origin.x;
    else if (!info->isHidden())
      R = infoImageRect.origin.x;
    m_textMaxWidth = R - origin + 20;
  }
  if (swiped) m_textMaxWidth -= 70;
  const CGFloat textWidth = m_textMaxWidth;

  // 9. Metadata container (its height comes last).
  const auto &meta = metadataContainer();
  meta->setFrame(
      CGRectIntegral(CGRectMake(origin, meta->frame().origin.y, std::ceil(W - origin), meta->frame().size.height)));
  // 7. Bold title.
  const auto &bold = subtitle();
  const bool playing = isPlaying() && hasNowPlayingIcon();
  const CGFloat iconWidth = playing && nowPlayingIcon()->image() ? nowPlayingIcon()->image()->size().width : 0;
  const CGFloat bx = playing ? iconWidth + 5 : 0;
  const CGFloat bw = pad ? std::ceil(textWidth - bx) - 20 : std::ceil(meta->frame().size.width - bx - 5);
  const CGSize bs = bold->sizeThatFits(CGSizeMake(std::max<CGFloat>(bw, 1), 1e6));
  bold->setFrame(CGRectIntegral(CGRectMake(bx, 0, bw, bs.height + 3)));
  // 8. Now-playing icon.
  if (playing) {
    const auto &icon = nowPlayingIcon();
    if (icon->superview() != meta) meta->addSubview(icon);
    const CGSize is = icon->image() ? icon->image()->size() : icon->frame().size;
    icon->setFrame(CGRectMake(1, std::round(CGRectGetMidY(bold->frame()) - 6), is.width, is.height));
    icon->setHidden(false);
  }
  // 10. Attribution.
  const auto &attribution = title();
  const CGSize as = attribution->sizeThatFits(CGSizeMake(1e6, 1e6));
  attribution->setFrame(CGRectMake(0, std::ceil(CGRectGetMaxY(bold->frame())), std::ceil(textWidth - 20), as.height));
  // 11. Type icon.
  const auto &icon = materialIconView();
  const CGSize is = icon->image() ? icon->image()->size() : CGSizeMake(16, 16);
  icon->setFrame(CGRectIntegral(CGRectMake(0, CGRectGetMaxY(attribution->frame()) + 3, is.width, is.height)));
  // 12. Size line.
  const auto &size = sizeLabel();
  const CGSize ss = size->sizeThatFits(CGSizeMake(1e6, 1e6));
  const auto &explicitMark = explicitIconView();
  CGFloat limit;
  if (m_cellStyle == 0) {
    limit = textWidth - 35;
    if (!explicitMark->isHidden()) limit -= explicitMark->frame().size.width + 8;
  } else if (!pad && UIInterfaceOrientationIsPortrait(UIDeviceProfile::current().statusBarOrientation)) {
    limit = textWidth;
  } else {
    limit = textWidth - icon->frame().size.width - 5;
  }
  size->setFrame(CGRectIntegral(CGRectMake(std::ceil(CGRectGetMaxX(icon->frame()) + 5),
                                           std::ceil(CGRectGetMidY(icon->frame()) - ss.height / 2 + 2),
                                           std::min(ss.width, std::max<CGFloat>(limit, 0)), ss.height)));
  // 13, 14. Confirmation and price.
  if (m_downloadConfirmationButton) {
    const CGSize cs = m_downloadConfirmationButton->frame().size;
    const CGFloat priceHeight = m_priceButton ? m_priceButton->frame().size.height : cs.height;
    m_downloadConfirmationButton->setFrame(CGRectIntegral(
        CGRectMake(std::ceil(CGRectGetMaxX(infoImageRect) - cs.width),
                   pad ? std::ceil(CGRectGetMidY(cf) - priceHeight / 2) : std::ceil(info->frame().origin.y + 8),
                   cs.width, cs.height)));
  }
  const auto &price = priceButton();
  if (!isShowingConfirmationButton()) price->sizeToFit();
  const CGSize prs = price->frame().size;
  price->setFrame(CGRectIntegral(
      CGRectMake(std::ceil(CGRectGetMaxX(infoImageRect) - prs.width),
                 pad ? std::ceil(CGRectGetMidY(cf) - prs.height / 2) : std::ceil(info->frame().origin.y + 8), prs.width,
                 prs.height)));
  // 15.
  if (isEditing() || swiped || isShowingConfirmationButton()) info->setHidden(true);
  // 16.
  m_separator->setHidden(hideCustomSeparator());
  const CGFloat margin = pad ? 40 : 25;
  const CGFloat onePixel = 1 / UIScreen::mainScreen()->scale();
  m_separator->setFrame(CGRectMake(margin, H - onePixel, W - margin, onePixel));
  // 17. Explicit mark.
  const CGSize es = explicitMark->frame().size;
  explicitMark->setFrame(CGRectIntegral(CGRectMake(
      CGRectGetMaxX(size->frame()) + 8, CGRectGetMidY(size->frame()) - std::ceil(es.height / 2), es.width, es.height)));
  // 18. The metadata block, centred on the row.
  const CGFloat metaHeight = CGRectGetMaxY(icon->frame());
  meta->setFrame(
      CGRectIntegral(CGRectMake(meta->frame().origin.x, std::round((contentBounds.size.height - metaHeight) / 2),
                                meta->frame().size.width, metaHeight)));
}
