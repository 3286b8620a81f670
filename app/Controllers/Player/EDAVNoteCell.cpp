#include "Controllers/Player/EDAVNoteCell.h"

#include "AssetsEngine/AEAnnotation.h"
#include "CloudSync/AEAnnotationThumbnailAttachmentResolver.h"
#include "Library/EDUtil.h"
#include "Model/EDMaterial.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Root/EDRootViewController.h"
#include "Sync/EDMaterialDownloader.h"
#include "Foundation/dispatch_main.h"
#include "Foundation/NSNotificationCenter.h"
#include "Sync/EDMaterialManager.h"

#include "Device/QVDevice.h"
#include "Foundation/NSLocalizedString.h"
#include "Runtime/QVRegisteredHook.h"
#include "Text/NSString+QVAdditions.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"

#include <QCache>

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDAVNoteCell,
                 {"_avTitleLabel", [](const EDAVNoteCell &o) { return const_cast<EDAVNoteCell &>(o).avTitleLabel(); }},
                 {"_timeLabel", [](const EDAVNoteCell &o) { return o.timeButton(); }},
                 {"_thumbnailButton", [](const EDAVNoteCell &o) { return o.thumbnailButton(); }},
                 {"showOnlyDateAndTime", [](const EDAVNoteCell &o) { return o.showOnlyDateAndTime(); }});

namespace {
struct EDAVNoteCell_MeasureKey {
  QString text;
  CGFloat width;
  CGFloat scale;
  bool operator==(const EDAVNoteCell_MeasureKey &o) const {
    return width == o.width && scale == o.scale && text == o.text;
  }
};
size_t qHash(const EDAVNoteCell_MeasureKey &k, size_t seed = 0) { return qHashMulti(seed, k.text, k.width, k.scale); }

QVRegisteredHook<EDAVNoteCell::Registration()> &EDAVNoteCell_hook() {
  static QVRegisteredHook<EDAVNoteCell::Registration()> hook(
      QStringLiteral("Notes: no audio/video note row registered; an audio/video note draws as a course note"));
  return hook;
}

CGRect EDAVNoteCell_ceil(const CGRect &r) {
  return CGRectMake(std::ceil(r.origin.x), std::ceil(r.origin.y), std::ceil(r.size.width), std::ceil(r.size.height));
}
} // namespace

void EDAVNoteCell::setRegistration(Registration registration) {
  if (!registration.cellClass) {
    EDAVNoteCell_hook().set({});
    return;
  }
  EDAVNoteCell_hook().set([registration] { return registration; });
}

EDAVNoteCell::Registration EDAVNoteCell::registeredClass() {
  const auto registered = EDAVNoteCell_hook().get();
  return registered ? registered() : Registration{};
}

EDAVNoteCell::Registration EDAVNoteCell::registration() {
  return {EDTableCellClass::of<EDAVNoteCell>(), &EDAVNoteCell::heightForText};
}

EDAVNoteCell::EDAVNoteCell(UITableViewCellStyle style, const QString &reuseIdentifier)
    : EDNoteCell(style, reuseIdentifier) {}

EDAVNoteCell::~EDAVNoteCell() {
  if (m_observingDownloads) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void EDAVNoteCell::observeDownloadState(const std::shared_ptr<EDMaterial> &material) {
  const auto center = NSNotificationCenter::defaultCenter();
  if (m_observingDownloads) center->removeObserver(this, kEDMaterialDownloadDidUpdateNotification);
  m_observingDownloads = material != nullptr;
  m_observedMaterialID = material ? material->materialID() : QString();
  if (!material) return;
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  center->addObserver(
      this,
      [weak](const NSNotification &notification) {
        const QString id = notification.userInfo().value(QStringLiteral("materialID")).toString();
        // The downloader may post from its queue; cells change on the main thread only.
        platform::runOnMain([weak, id] {
          if (const auto self = weak.lock()) static_cast<EDAVNoteCell &>(*self).downloadStateChanged(id);
        });
      },
      kEDMaterialDownloadDidUpdateNotification);
}

void EDAVNoteCell::downloadStateChanged(const QString &materialID) {
  if (!m_observingDownloads || materialID != m_observedMaterialID) return;
  setNeedsLayout();
  layoutIfNeeded();
}

CGFloat EDAVNoteCell::heightForText(const QString &text, CGFloat width) {
  static const QVariantMap attributes = [] {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setMinimumLineHeight(30);
    return QVariantMap{{NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))},
                       {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  }();
  // Every reload asks for each row's height, and a screen opened again over the same notes asks
  // for the same texts: a text is measured once per width (main thread only, as the lists are).
  static QCache<EDAVNoteCell_MeasureKey, CGFloat> measured(4000);
  const EDAVNoteCell_MeasureKey key{text, width, UIScreen::mainScreen()->scale()};
  CGFloat h = 0;
  if (const CGFloat *known = measured.object(key)) {
    h = *known;
  } else {
    h = text.isEmpty() ? 0
                       : std::ceil(boundingRectWithSize(text, {width, std::numeric_limits<CGFloat>::max()},
                                                        NSStringDrawingUsesLineFragmentOrigin, attributes)
                                       .size.height);
    measured.insert(key, new CGFloat(h));
  }
  CGFloat base = QVDeviceIsPadIdiom() ? 112 : 100;
  if (h == 0 || h == 20) base -= 26;
  return std::min(base + std::ceil(h), CGFloat(197));
}

CGSize EDAVNoteCell::fittedThumbnailSize(CGSize image, CGSize box) {
  if (image.width <= 0) return box;
  const CGFloat wl = std::min(box.width, image.width), hl = std::min(box.height, image.height);
  const CGFloat r = image.height / image.width;
  if (hl >= r * wl) return CGSizeMake(std::round(wl), std::round(r * wl));
  return CGSizeMake(std::round(hl / r), std::round(hl));
}

void EDAVNoteCell::initCommon() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("initWithStyle:reuseIdentifier:"), [&] {
    EDNoteCell::initCommon();
    m_timeButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_timeButton->setTitleColorForState(UIColor::colorWithRed(0.4, 0.4, 0.4, 1), UIControlStateNormal);
    m_timeButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    m_timeButton->addTargetActionForControlEvents(
        std::static_pointer_cast<EDAVNoteCell>(std::static_pointer_cast<UIView>(shared_from_this())),
        QStringLiteral("onThumbnailTap:"), &EDAVNoteCell::onThumbnailTap, UIControlEventTouchUpInside);
    contentView()->addSubview(m_timeButton);
  });
}

CGFloat EDAVNoteCell::baseOrigin() const {
  if (!isHeaderView()) return 80;
  return m_showOnlyDateAndTime ? 60 : 70;
}

void EDAVNoteCell::showThumbnailFromResolver(const std::shared_ptr<AEAnnotationThumbnailAttachmentResolver> &resolver,
                                             const std::shared_ptr<AEAnnotation> &note) {
  const auto &thumbnail = thumbnailView();
  if (!resolver || !note || !thumbnail || thumbnail->image()) return;
  if (const auto cached = resolver->thumbnailForAnnotation(note)) {
    thumbnail->setImage(cached);
    setNeedsLayout();
    return;
  }
  const QString uuid = note->annotationUuid();
  const std::weak_ptr<EDAVNoteCell> weakCell =
      std::static_pointer_cast<EDAVNoteCell>(std::static_pointer_cast<UIView>(shared_from_this()));
  resolver->thumbnailForAnnotation(note, CGSizeMake(80, 80), [weakCell, uuid](const UIImagePtr &image) {
    dispatch_async(dispatch_get_main_queue(), [weakCell, uuid, image] {
      const auto shown = weakCell.lock();
      // The row may show another note by now.
      if (!shown || !shown->data() || !shown->data()->note() || shown->data()->note()->annotationUuid() != uuid)
        return;
      if (const auto &view = shown->thumbnailView()) view->setImage(image);
      shown->setNeedsLayout();
    });
  });
}

const EDAsyncImageViewPtr &EDAVNoteCell::thumbnailView() {
  NSOverlayDispatch<EDAsyncImageViewPtr()>(*this, NS_SELECTOR("thumbnail"), [&]() -> EDAsyncImageViewPtr {
    if (!m_thumbnail) {
      m_thumbnail = std::make_shared<EDAsyncImageView>(CGRectZero);
      if (const auto manager = EDMaterialManager::sharedInstance()) m_thumbnail->setImageCache(manager->imageCache());
      m_thumbnail->setDelegate(
          std::static_pointer_cast<EDAVNoteCell>(std::static_pointer_cast<UIView>(shared_from_this())));
      m_thumbnail->layer()->setBorderWidth(EDUtil::onePixel());
      m_thumbnail->layer()->setBorderColor(UIColor::colorWithWhite(0, 0.2)->CGColor());
      m_thumbnail->setContentMode(UIViewContentModeScaleAspectFit);
      m_thumbnail->setAutoresizingMask(UIViewAutoresizingNone);
      contentView()->addSubview(m_thumbnail);
      m_thumbnailButton = std::make_shared<UIButton>();
      m_thumbnailButton->setBackgroundColor(UIColor::clearColor());
      m_thumbnailButton->addTargetActionForControlEvents(
          std::static_pointer_cast<EDAVNoteCell>(std::static_pointer_cast<UIView>(shared_from_this())),
          QStringLiteral("onThumbnailTap:"), &EDAVNoteCell::onThumbnailTap, UIControlEventTouchUpInside);
      contentView()->addSubview(m_thumbnailButton);
    }
    return m_thumbnail;
  });
  return m_thumbnail;
}

const UILabelPtr &EDAVNoteCell::avTitleLabel() {
  if (!m_avTitleLabel) {
    m_avTitleLabel = std::make_shared<UILabel>();
    m_avTitleLabel->setTextAlignment(NSTextAlignmentLeft);
    m_avTitleLabel->setTextColor(UIColor::blackColor());
    m_avTitleLabel->setFont(UIFont::boldSystemFontOfSize(16));
    m_avTitleLabel->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(m_avTitleLabel);
  }
  return m_avTitleLabel;
}

std::shared_ptr<EDMaterial> EDAVNoteCell::material() const { return data() ? data()->material() : nullptr; }

void EDAVNoteCell::setData(const EDNoteCellDataPtr &cellData) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("setData:"), [&] {
    observeDownloadState(nullptr);
    EDNoteCell::setData(cellData);
    const auto m = material();
    avTitleLabel()->setText(m ? m->title() : QString());
    const auto note = cellData ? cellData->note() : nullptr;
    const double stamp = note ? note->AVTimeStamp() : 0;
    const double t = stamp > 0 ? stamp : 0;
    (void)thumbnailView();
    if (const auto d = delegate(); d && note) d->thumbnailForNote(this, note);
    if (m_showOnlyDateAndTime && !QVDeviceIsPadIdiom() && cellData)
      dateLabel()->setText(cellData->shortModDateString());
    m_timeButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    m_timeButton->setTitleForState(
        NSStringWithFormatArguments(NSLocalizedString(QStringLiteral("AV_NOTES_TIME")), {QV::stringWithDuration(t)}),
        UIControlStateNormal);
    observeDownloadState(m);
    setNeedsLayout();
  });
}

void EDAVNoteCell::layoutThumbnail() {
  const bool pad = QVDeviceIsPadIdiom();
  const auto &thumb = thumbnailView();
  const CGRect box = pad ? CGRectMake(20, 15, 80, 80) : CGRectMake(10, 15, 48, 48);
  const UIImagePtr image = thumb->image();
  if (image && image->size().width > 0) {
    const CGSize size = fittedThumbnailSize(image->size(), box.size);
    thumb->setFrame(CGRectMake(box.origin.x, box.origin.y, size.width, size.height));
  } else {
    thumb->setFrame(box);
  }
  contentView()->bringSubviewToFront(thumb);
  contentView()->bringSubviewToFront(m_thumbnailButton);
  m_thumbnailButton->setFrame(thumb->frame());
}

void EDAVNoteCell::layoutTopSubviews() {
  const bool pad = QVDeviceIsPadIdiom();
  const CGFloat w = contentView()->bounds().size.width;
  layoutThumbnail();
  const auto &title = avTitleLabel();
  const CGFloat x0 = pad ? 110 : CGRectGetMaxX(m_thumbnail->frame()) + 10;
  const CGFloat m = pad ? (isHeaderView() ? 225 : 135) : (isHeaderView() ? 85 : 95);
  title->setNumberOfLines(isHeaderView() ? 2 : 1);
  const CGFloat fitted = title->sizeThatFits(CGSizeMake(w - m, std::numeric_limits<CGFloat>::max())).height;
  title->setFrame(EDAVNoteCell_ceil(CGRectMake(x0, 12, w - m, fitted > 0 ? fitted : 22)));
  title->setHidden(false);
  const CGSize timeSize = m_timeButton->sizeThatFits(CGSizeMake(w, 30));
  m_timeButton->setFrame(
      EDAVNoteCell_ceil(CGRectMake(x0, CGRectGetMaxY(title->frame()) - (pad ? 4 : 0), timeSize.width, 30)));
  EDNoteCell::layoutTopSubviews();
  const CGRect b = body()->frame();
  body()->setFrame(CGRectMake(std::round(b.origin.x), std::round(CGRectGetMaxY(m_timeButton->frame())), b.size.width,
                              b.size.height));
}

void EDAVNoteCell::layoutLink() {
  const auto &link = paginetLink();
  link->setTitleForState(linkText(), UIControlStateNormal);
  link->titleLabel()->setLineBreakMode(NSLineBreakByTruncatingTail);
  link->sizeToFit();
  if (isHeaderView()) return;
  const CGFloat w = contentView()->bounds().size.width;
  const CGRect date = dateLabel()->frame();
  const CGFloat width = std::max(CGFloat(0), std::ceil(w - date.size.width) - date.origin.x - 10);
  const CGFloat height = link->frame().size.height;
  link->setFrame(CGRectMake(std::ceil(w - width), CGRectGetMidY(date) - height / 2, width, height));
}

void EDAVNoteCell::layoutHeaderViews() {
  EDNoteCell::layoutHeaderViews();
  layoutAVHeader();
}

void EDAVNoteCell::layoutAVHeader() {
  setBackgroundColor(UIColor::whiteColor());
  if (!isHeaderView()) return;
  const bool pad = QVDeviceIsPadIdiom();
  const auto &date = dateLabel();
  CGRect df = date->frame();
  df.origin.y += 14;
  date->setFrame(df);
  date->removeFromSuperview();
  const auto &title = avTitleLabel();
  const auto &link = paginetLink();
  CGRect lf = link->frame();
  if (pad) {
    CGRect tf = m_thumbnail->frame();
    tf.origin.x = 50;
    m_thumbnail->setFrame(tf);
    m_thumbnailButton->setFrame(tf);
    const CGFloat x = std::ceil(CGRectGetMaxX(tf) + 10);
    for (const UIViewPtr &v : std::initializer_list<UIViewPtr>{title, m_timeButton}) {
      CGRect f = v->frame();
      f.origin.x = x;
      v->setFrame(f);
    }
    lf.origin.x = x;
    if (m_showOnlyDateAndTime) title->setHidden(false);
  } else {
    if (m_showOnlyDateAndTime) {
      title->setHidden(false);
      CGRect f = m_timeButton->frame();
      f.origin.y = CGRectGetMaxY(title->frame());
      m_timeButton->setFrame(f);
    }
    lf.origin.x = title->text().isEmpty() ? m_timeButton->frame().origin.x : title->frame().origin.x;
    lf.origin.y = CGRectGetMaxY(m_timeButton->frame()) - 10;
  }
  if (!pad) lf.origin.y = CGRectGetMaxY(m_timeButton->frame()) - 10;
  else lf.origin.y = CGRectGetMaxY(m_timeButton->frame());
  link->setFrame(lf);
  const auto m = material();
  CGFloat height = pad ? std::ceil(CGRectGetMaxY(lf) + 2)
                       : (m && m->isDownloaded() ? std::ceil(CGRectGetMaxY(m_timeButton->frame()) + 2)
                                                 : std::ceil(CGRectGetMaxY(lf)));
  const CGFloat stored = contentSize().height;
  if (stored < m_thumbnail->frame().size.height + 30) height = m_thumbnail->frame().size.height + 30;
  setContentSizeHeight(height);
}

// Selecting a row puts its selected background in, which marks the row for layout; in a row laid
// out since its last change nothing else moves, so only the table cell's own layout (the
// backgrounds and separator) runs, and the texts are not measured and placed again on each tick
// that moves the player's selection.
void EDAVNoteCell::setSelectedAnimated(bool selected, bool animated) {
  const bool laidOut = !layer()->needsLayout();
  EDNoteCell::setSelectedAnimated(selected, animated);
  if (!laidOut || !layer()->needsLayout()) return;
  m_placingSelectionOnly = true;
  layoutIfNeeded();
  m_placingSelectionOnly = false;
}

void EDAVNoteCell::layoutSubviews() {
  if (std::exchange(m_placingSelectionOnly, false)) {
    EDTableViewCell::layoutSubviews();
    return;
  }
  EDNoteCell::layoutSubviews();
  const CGFloat w = contentView()->bounds().size.width;
  const auto &date = dateLabel();
  const auto &title = avTitleLabel();
  if (!isHeaderView()) {
    const CGFloat x = QVDeviceIsPadIdiom() ? std::round(title->frame().origin.x) : 10;
    const CGSize fitted = date->sizeThatFits(CGSizeMake(w, 20));
    date->setFrame(CGRectMake(x, std::ceil(contentView()->bounds().size.height - 30),
                              std::min(std::ceil(0.6 * w), std::ceil(fitted.width)), 20));
    if (m_showOnlyDateAndTime) {
      title->setHidden(true);
      CGRect f = m_timeButton->frame();
      f.origin.y = CGRectGetMidY(m_thumbnail->frame()) - f.size.height / 2;
      m_timeButton->setFrame(f);
    }
  } else if (date->superview()) {
    const CGRect b = body()->frame();
    const CGFloat y = body()->text().isEmpty() ? CGRectGetMaxY(m_timeButton->frame()) : CGRectGetMaxY(b) + 6;
    date->setFrame(CGRectMake(date->frame().origin.x, std::ceil(y), date->frame().size.width, 20));
  }
  layoutLink();
  // The header step runs again once the rest is placed.
  if (isHeaderView()) layoutAVHeader();
  if (paginetLink()) paginetLink()->setHidden(isEditing() || linkText().isEmpty());
}

QString EDAVNoteCell::linkText() const {
  const auto m = material();
  if (!m || m->isDownloaded() || m_teacherMode) return QStringLiteral("");
  if (m->isDownloading()) return NSLocalizedString(QStringLiteral("Downloading"));
  const auto reachability = ED::sharedReachability();
  if (reachability && reachability->currentReachabilityStatus() == NotReachable) return QStringLiteral("");
  if (!m->storeURL().isEmpty()) return NSLocalizedString(QStringLiteral("View in Catalog"));
  if (m->canInitiateDownload()) return EDMaterial::getNameForType(m->materialType());
  return QStringLiteral("");
}

void EDAVNoteCell::linkClicked() {
  if (isEditing()) return;
  const auto m = material();
  if (!m) return;
  const auto root = EDRootViewController::sharedInstance();
  if (!m->storeURL().isEmpty() && !NSURL::URLWithString(m->storeURL()).isNil()) {
    if (root) root->presentStoreSheet(m);
  } else if (m->isDownloadable()) {
    if (const auto downloader = EDMaterialDownloader::sharedInstance()) downloader->addDownloadWithMaterial(m, false);
  }
}

void EDAVNoteCell::onThumbnailTap() {
  if (isEditing()) return;
  const auto m = material();
  const auto d = delegate();
  if (m && (m->isStreamable() || m->isDownloaded()) && d) {
    d->thumbnailPressed(this);
  } else if (m && !m->storeURL().isEmpty()) {
    if (!NSURL::URLWithString(m->storeURL()).isNil())
      if (const auto root = EDRootViewController::sharedInstance()) root->presentStoreSheet(m);
  } else if (d) {
    d->thumbnailPressed(this);
  } else if (m && m->isDownloadable()) {
    if (const auto downloader = EDMaterialDownloader::sharedInstance()) downloader->addDownloadWithMaterial(m, false);
  }
}

void EDAVNoteCell::imageViewDidUpdate(const EDAsyncImageViewPtr &) { setNeedsLayout(); }

void EDAVNoteCell::prepareForReuse() {
  EDNoteCell::prepareForReuse();
  observeDownloadState(nullptr);
  if (m_thumbnail) {
    m_thumbnail->setImage(nullptr);
    m_thumbnail->setMaterialID(nullptr);
  }
}
