#include "EDMaterialCell.h"

#include "Shell/Root/EDRootViewController.h"

#include "Library/EDUtil.h"
#include "Model/EDMaterial.h"
#include "Network/Reachability+EDAdditions.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

#include <QLocale>
#include <QUrl>

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <algorithm>
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(
    EDMaterialCell, {"_title", [](const EDMaterialCell &o) { return const_cast<EDMaterialCell &>(o).title(); }},
    {"_subtitle", [](const EDMaterialCell &o) { return const_cast<EDMaterialCell &>(o).subtitle(); }},
    {"_sizeLabel", [](const EDMaterialCell &o) { return const_cast<EDMaterialCell &>(o).sizeLabel(); }},
    {"material", [](const EDMaterialCell &o) { return NSManagedObjectPtr(o.material()); }},
    {"materialIconView", [](const EDMaterialCell &o) { return const_cast<EDMaterialCell &>(o).materialIconView(); }},
    {"explicitIconView", [](const EDMaterialCell &o) { return const_cast<EDMaterialCell &>(o).explicitIconView(); }},
    {"unwatchedImageView",
     [](const EDMaterialCell &o) { return const_cast<EDMaterialCell &>(o).unwatchedImageView(); }},
    {"downloadButton", [](const EDMaterialCell &o) { return const_cast<EDMaterialCell &>(o).downloadButton(); }});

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
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("setData:"), [&] {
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
    sizeLabel()->setText(
        sizeStringForSizeAndDate(metadata, created ? QV::shortDateStringFromDate(*created) : QString()));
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

    m_purchaseProperties =
        EDMaterialManager::sharedInstance()->purchasePropertiesForMaterialObjectID(m_materialObjectID);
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
  });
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
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("downloadClicked:"), [&] {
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
  });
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
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("downloadConfirmClicked:"), [&] {
    if (sender) sender->setHidden(true);
    if (auto d = delegate()) d->materialCellDidTapDownloadButton(this, sender.get());
    if (m_material && m_material->downloadStateValue() != EDMaterialNotDownloaded) {
      downloadButton()->setHidden(true);
      priceButton()->setHidden(true);
      downloadConfirmationButton()->setHidden(true);
      infoButton()->setHidden(true);
      progressView()->setHidden(false);
    }
  });
}

void EDMaterialCell::didTapCancelButton(EDRadialProgress *) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("didTapCancelButton:"), [&] {
    if (auto d = delegate()) d->materialCellDidTapCancelDownloadButton(this, nullptr);
    downloadButton()->setHidden(m_material && m_material->downloadStateValue() != EDMaterialNotDownloaded);
    pickWhichButton();
  });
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
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("setWatchedState"), [&] {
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
  });
}

void EDMaterialCell::setPlayState() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("setPlayState"), [&] {
    const bool show = isPlaying() && !(m_material && m_material->materialType() == QLatin1String("document"));
    if (show || hasNowPlayingIcon()) nowPlayingIcon()->setHidden(!show);
  });
}

void EDMaterialCell::setEnableState() {
  if (m_material && m_material->isDownloaded()) {
    setEnabled(true);
    return;
  }
  const auto reachability = ED::sharedReachability();
  setEnabled(!reachability || reachability->currentReachabilityStatus() != NotReachable);
}

bool EDMaterialCell::isPlaying() const {
  return m_material && EDRootViewController::sharedInstance()->isPlayingMaterial(m_material);
}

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
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("willTransitionToState:"), [&] {
    EDTableViewCell::willTransitionToState(state);
    infoButton()->setHidden((state & 2) != 0 || infoButton()->isHidden());
    if ((state & 2) == 0 && !isEditing()) pickWhichButton();
    setNeedsLayout();
  });
}

void EDMaterialCell::setEditingAnimated(bool editing, bool animated) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("setEditing:animated:"), [&] {
    EDTableViewCell::setEditingAnimated(editing, animated);
    if (editing != m_wasEditing) {
      m_wasEditing = editing;
      pickWhichButton();
    }
  });
}

void EDMaterialCell::prepareForReuse() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("prepareForReuse"), [&] {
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
  });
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
