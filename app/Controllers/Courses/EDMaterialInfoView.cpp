#include "EDMaterialInfoView.h"

#include "Controllers/Courses/EDMaterialCellData.h"
#include "Controllers/Search/EDSearchViewController.h"

#include "Library/EDUtil.h"
#include "Model/EDMaterial.h"
#include "Network/Reachability+EDAdditions.h"
#include "Shell/Controls/UIButton+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Sync/EDMaterialDownloader.h"
#include "Sync/EDMaterialManager.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Device/QVDevice.h"
#include "Device/Reachability.h"
#include "Text/NSString+QVAdditions.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSStringFormat.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIFont.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"

#include <QLocale>

#include "Foundation/NSObjCRuntimeOverlays.h"
#include <algorithm>
#include <cmath>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDMaterialInfoView,
                 {"descriptionTextView",
                  [](const EDMaterialInfoView &o) {
                    return const_cast<EDMaterialInfoView &>(o).descriptionTextView();
                  }},
                 {"material", [](const EDMaterialInfoView &o) { return NSManagedObjectPtr(o.material()); }});

namespace {
const QString EDMaterialInfoView_actionTapped = QStringLiteral("didTapActionView:");

QString EDMaterialInfoView_loc(const char *key) { return NSLocalizedString(QString::fromLatin1(key)); }

bool EDMaterialInfoView_isLinkType(const QString &type) {
  return type == QLatin1String("link") || type == QLatin1String("web");
}
} // namespace

// The viewed toggle.

EDMaterialInfoView::ViewedToggle::ViewedToggle() : UIButton(UIButtonTypeCustom, CGRectZero) {}

std::shared_ptr<EDMaterialInfoView::ViewedToggle> EDMaterialInfoView::ViewedToggle::make() {
  auto toggle = std::make_shared<ViewedToggle>();
  const UIColorPtr key = EDThemeNotebook::sharedTheme()->keyColor();
  toggle->setTitleForState(EDMaterialInfoView_loc("Mark as Viewed"), UIControlStateNormal);
  toggle->setTitleForState(EDMaterialInfoView_loc("Mark as Unviewed"), UIControlStateSelected);
  toggle->setTitleColorForState(key, UIControlStateNormal);
  toggle->setTitleColorForState(key, UIControlStateSelected);
  toggle->setImageForState(UIImage::imageNamed(QStringLiteral("unviewed_full")), UIControlStateNormal);
  toggle->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  toggle->setIsLeftAligned(false);
  // Installed first, so it runs before any action added later.
  toggle->addTargetActionForControlEvents(toggle, QStringLiteral("flip"), &ViewedToggle::flip,
                                          UIControlEventTouchUpInside);
  return toggle;
}

void EDMaterialInfoView::ViewedToggle::setIsLeftAligned(bool left) {
  setContentHorizontalAlignment(left ? UIControlContentHorizontalAlignmentLeft
                                     : UIControlContentHorizontalAlignmentRight);
  setNeedsLayout();
}

CGSize EDMaterialInfoView::ViewedToggle::sizeThatFits(const CGSize &size) const {
  // The wider of the two titles, with the image.
  const UIFontPtr font = titleLabel()->font();
  CGFloat width = 0, height = 0;
  for (const QString &t : {titleForState(UIControlStateNormal), titleForState(UIControlStateSelected)}) {
    const CGSize s = sizeWithFont(t, font);
    width = std::max(width, s.width);
    height = std::max(height, s.height);
  }
  const UIImagePtr image = imageForState(UIControlStateNormal);
  if (image) width += image->size().width, height = std::max(height, image->size().height);
  return CGSizeMake(std::min(std::ceil(width), size.width > 0 ? size.width : width), std::ceil(height));
}

// The card.

EDMaterialInfoViewPtr EDMaterialInfoView::viewWithFrame(const CGRect &frame) {
  auto view = std::make_shared<EDMaterialInfoView>(frame);
  view->setBackgroundColor(UIColor::clearColor());
  view->finishInit();
  return view;
}

EDMaterialInfoView::EDMaterialInfoView(const CGRect &frame) : UIView(frame) {
  m_contentSize = CGSizeMake(frame.size.width, 0);
}

std::shared_ptr<EDMaterialInfoView> EDMaterialInfoView::selfPtr() {
  return std::static_pointer_cast<EDMaterialInfoView>(shared_from_this());
}

void EDMaterialInfoView::finishInit() {
  auto center = NSNotificationCenter::defaultCenter();
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  const auto onMain = [weak](std::function<void(EDMaterialInfoView &)> step) {
    return [weak, step](const NSNotification &notification) {
      const auto run = [weak, step] {
        if (auto self = weak.lock()) step(static_cast<EDMaterialInfoView &>(*self));
      };
      (void)notification;
      platform::runOnMain(run);
    };
  };
  center->addObserver(
      this,
      [weak](const NSNotification &notification) {
        const QString id = notification.userInfo().value(QStringLiteral("materialID")).toString();
        const auto run = [weak, id] {
          auto self = std::static_pointer_cast<EDMaterialInfoView>(weak.lock());
          if (self && self->m_material && self->m_material->materialID() == id) self->setMaterial(self->m_material);
        };
        platform::runOnMain(run);
      },
      kEDMaterialDownloadDidUpdateNotification);
  center->addObserver(this, onMain([](EDMaterialInfoView &v) { v.layoutSubviews(); }),
                      kNetworkReachabilityChangedNotification);
  center->addObserver(this, onMain([](EDMaterialInfoView &v) { v.setNeedsLayout(); }),
                      kEDDownloadManagerFailedNotification);
}

EDMaterialInfoView::~EDMaterialInfoView() {
  if (m_deleteConfirmAlert) {
    m_deleteConfirmAlert->setDelegate(std::weak_ptr<UIAlertViewDelegate>());
    m_deleteConfirmAlert->dismissWithClickedButtonIndexAnimated(0, true);
  }
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

UIViewPtr EDMaterialInfoView::makeSeparator() {
  auto separator = std::make_shared<UIView>(CGRectMake(0, 0, 1, EDUtil::onePixel()));
  separator->setBackgroundColor(EDThemeNotebook::sharedTheme()->cellSeparatorColor());
  addSubview(separator);
  return separator;
}

const EDHighlightLabelPtr &EDMaterialInfoView::courseTitleLabel() {
  if (!m_courseTitleLabel) {
    m_courseTitleLabel = std::make_shared<EDHighlightLabel>();
    m_courseTitleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_courseTitleLabel->setTextColor(UIColor::blackColor());
    m_courseTitleLabel->setNumberOfLines(2);
    m_courseTitleLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_courseTitleLabel->setBackgroundColor(UIColor::clearColor());
    addSubview(m_courseTitleLabel);
  }
  return m_courseTitleLabel;
}

const EDHighlightLabelPtr &EDMaterialInfoView::instructorLabel() {
  if (!m_instructorLabel) {
    m_instructorLabel = std::make_shared<EDHighlightLabel>();
    m_instructorLabel->setFont(UIFont::systemFontOfSize(16));
    m_instructorLabel->setTextColor(UIColor::colorWithWhite(0, 0.9));
    m_instructorLabel->setNumberOfLines(1);
    m_instructorLabel->setBackgroundColor(UIColor::clearColor());
    addSubview(m_instructorLabel);
  }
  return m_instructorLabel;
}

const UILabelPtr &EDMaterialInfoView::downloadingSizeLabel() {
  if (!m_downloadingSizeLabel) {
    m_downloadingSizeLabel = std::make_shared<UILabel>();
    m_downloadingSizeLabel->setFont(UIFont::systemFontOfSize(12)); // Caption 1
    m_downloadingSizeLabel->setNumberOfLines(1);
    m_downloadingSizeLabel->setTextAlignment(NSTextAlignmentRight);
    m_downloadingSizeLabel->setTextColor(UIColor::lightGrayColor());
    m_downloadingSizeLabel->setBackgroundColor(UIColor::clearColor());
    addSubview(m_downloadingSizeLabel);
  }
  return m_downloadingSizeLabel;
}

const UILabelPtr &EDMaterialInfoView::downloadLabel() {
  if (!m_downloadLabel) {
    m_downloadLabel = std::make_shared<UILabel>();
    m_downloadLabel->setFont(UIFont::systemFontOfSize(13)); // Footnote
    m_downloadLabel->setTextColor(UIColor::colorWithWhite(146 / 255.0, 1));
    addSubview(m_downloadLabel);
  }
  return m_downloadLabel;
}

const UITextViewPtr &EDMaterialInfoView::descriptionTextView() {
  if (!m_descriptionTextView) {
    m_descriptionTextView = std::make_shared<UITextView>();
    m_descriptionTextView->setFont(UIFont::systemFontOfSize(14));
    m_descriptionTextView->setEditable(false);
    m_descriptionTextView->setScrollEnabled(QVDeviceIsPadIdiom());
    m_descriptionTextView->setDelegate(std::static_pointer_cast<UITextViewDelegate>(selfPtr()));
    m_descriptionTextView->setDataDetectorTypes(UIDataDetectorTypeAll);
    m_descriptionTextView->setTextColor(UIColor::blackColor());
    m_descriptionTextView->setBackgroundColor(backgroundColor());
    addSubview(m_descriptionTextView);
  }
  return m_descriptionTextView;
}

const UIButtonPtr &EDMaterialInfoView::trashButton() {
  NSOverlayDispatch<UIButtonPtr()>(*this, NS_SELECTOR("trashButton"), [&]() -> UIButtonPtr {
    if (!m_trashButton) {
      m_trashButton = UIButton::buttonWithType(UIButtonTypeSystem);
      m_trashButton->setImageForState(
          EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("glyph_trash")),
          UIControlStateNormal);
      m_trashButton->sizeToFit();
      ED::adjustFrameWithUniformInset(m_trashButton, 16);
      m_trashButton->setTintColor(EDThemeNotebook::sharedTheme()->keyColor());
      m_trashButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("trashButtonHit:"),
                                                     &EDMaterialInfoView::trashButtonHit, UIControlEventTouchUpInside);
      addSubview(m_trashButton);
    }
    return m_trashButton;
  });
  return m_trashButton;
}

const UIButtonPtr &EDMaterialInfoView::downloadButton() {
  NSOverlayDispatch<UIButtonPtr()>(*this, NS_SELECTOR("downloadButton"), [&]() -> UIButtonPtr {
    if (!m_downloadButton) {
      m_downloadButton = UIButton::buttonWithType(UIButtonTypeSystem);
      UIImagePtr cloud = UIImage::imageNamed(QStringLiteral("glyph_download_cloud"));
      if (cloud) cloud = cloud->imageWithRenderingMode(UIImageRenderingModeAlwaysOriginal);
      m_downloadButton->setImageForState(cloud, UIControlStateNormal);
      m_downloadButton->sizeToFit();
      m_downloadButton->addTargetActionForControlEvents(selfPtr(), QStringLiteral("downloadConfirmClicked:"),
                                                        &EDMaterialInfoView::downloadButtonTapped,
                                                        UIControlEventTouchUpInside);
      ED::adjustFrameWithUniformInset(m_downloadButton, 16);
      addSubview(m_downloadButton);
    }
    return m_downloadButton;
  });
  return m_downloadButton;
}

const std::shared_ptr<EDMaterialInfoView::ViewedToggle> &EDMaterialInfoView::markAsWatchedButton() {
  if (!m_markAsWatchedButton) {
    m_markAsWatchedButton = ViewedToggle::make();
    m_markAsWatchedButton->addTargetActionForControlEvents(
        selfPtr(), QStringLiteral("markAllHit:"), &EDMaterialInfoView::markAllHit, UIControlEventTouchUpInside);
    m_markAsWatchedButton->setIsLeftAligned(true);
    addSubview(m_markAsWatchedButton);
  }
  return m_markAsWatchedButton;
}

const EDRadialProgressPtr &EDMaterialInfoView::progressView() {
  if (!m_progressView) {
    m_progressView = EDRadialProgress::progressWithFrame(CGRectMake(-20, -20, 69, 70));
    m_progressView->setDelegate(selfPtr());
    m_progressView->setContentEdgeInsets(UIEdgeInsetsMake(-20, -20, -20, -20));
    addSubview(m_progressView);
  }
  return m_progressView;
}

const EDMetadataViewPtr &EDMaterialInfoView::metadataView() {
  if (!m_metadataView) {
    m_metadataView =
        EDMetadataView::make(CGRectZero, m_metadataTitles, m_metadataFields, EDMetadataView::Look::Card);
    addSubview(m_metadataView);
  }
  return m_metadataView;
}

const UIViewPtr &EDMaterialInfoView::actionView() {
  if (!m_actionView) {
    m_actionView = std::make_shared<UIView>(CGRectZero);
    m_actionView->setUserInteractionEnabled(true);
    m_actionRecognizer = std::make_shared<UITapGestureRecognizer>(selfPtr(), EDMaterialInfoView_actionTapped);
    m_actionRecognizer->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(selfPtr()));
    m_actionView->addGestureRecognizer(m_actionRecognizer);
    addSubview(m_actionView);
  }
  return m_actionView;
}

bool EDMaterialInfoView::performActionWithSenderForEvent(const QString &action,
                                                         const std::shared_ptr<UIActionTarget> &sender,
                                                         const std::shared_ptr<UIEvent> &event) {
  if (action == EDMaterialInfoView_actionTapped) {
    auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
    if (!recognizer || recognizer->state() == UIGestureRecognizerStateEnded) didTapActionView();
    return true;
  }
  return UIView::performActionWithSenderForEvent(action, sender, event);
}

const UILabelPtr &EDMaterialInfoView::actionTitle() {
  if (!m_actionTitle) {
    m_actionTitle = std::make_shared<UILabel>(CGRectMake(0, 0, bounds().size.width, 30));
    m_actionTitle->setFont(UIFont::systemFontOfSize(16));
    m_actionTitle->setTextColor(EDThemeNotebook::sharedTheme()->keyColor());
    m_actionTitle->setBackgroundColor(UIColor::clearColor());
  }
  return m_actionTitle;
}

const UIImageViewPtr &EDMaterialInfoView::actionIcon() {
  if (!m_actionIcon) {
    m_actionIcon = std::make_shared<UIImageView>(CGRectMake(8, 10, 33, 24));
    m_actionIcon->setImage(EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("av_play")));
    m_actionIcon->setTintColor(EDThemeNotebook::sharedTheme()->keyColor());
  }
  return m_actionIcon;
}

const UIViewPtr &EDMaterialInfoView::actionViewTopSeparator() {
  if (!m_actionViewTopSeparator) m_actionViewTopSeparator = makeSeparator();
  return m_actionViewTopSeparator;
}
const UIViewPtr &EDMaterialInfoView::metadataViewTopSeparator() {
  if (!m_metadataViewTopSeparator) m_metadataViewTopSeparator = makeSeparator();
  return m_metadataViewTopSeparator;
}
const UIViewPtr &EDMaterialInfoView::descriptionTopSeparator() {
  if (!m_descriptionTopSeparator) m_descriptionTopSeparator = makeSeparator();
  return m_descriptionTopSeparator;
}

const EDAsyncImageViewPtr &EDMaterialInfoView::thumbnail() {
  if (!m_thumbnail) {
    m_thumbnail = std::make_shared<EDAsyncImageView>(CGRectMake(0, 0, 80, 100));
    m_thumbnail->setImageCache(EDMaterialManager::sharedInstance()->imageCache());
    m_thumbnail->setDelegate(std::static_pointer_cast<EDAsyncImageViewDelegate>(selfPtr()));
    addSubview(m_thumbnail);
  }
  return m_thumbnail;
}

void EDMaterialInfoView::setMaterial(const std::shared_ptr<EDMaterial> &material) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("setMaterial:"), [&] {
    m_material = material;
    if (!material) {
      setNeedsLayout();
      return;
    }
    instructorLabel()->setText(material->attribution());
    courseTitleLabel()->setText(material->title());
    m_metadataTitles.clear();
    m_metadataFields.clear();
    const auto data = EDMaterialCellData::cellDataWithMaterial(material);
    if (QVDeviceIsPadIdiom() == false) addImageToView();
    const QString type = material->materialType();
    const auto row = [this](const char *key, const QString &value) {
      m_metadataTitles << EDMaterialInfoView_loc(key);
      m_metadataFields << value;
    };
    if (!data->lengthString().isEmpty() && (type == QLatin1String("audio") || type == QLatin1String("video")))
      row("Duration", data->lengthString());
    if (!data->lengthString().isEmpty() && type == QLatin1String("document")) row("Pages", data->lengthString());
    if (auto created = material->dateCreated()) row("Released", QV::mediumDateStringFromDate(*created));
    if (auto added = material->dateAdded()) row("Date_Added", QV::mediumDateStringFromDate(*added));
    if (!material->category().isEmpty()) row("Category", material->category());
    row("Type", EDMaterial::singularNameForType(type));
    if (data->fileSize() != 0)
      row("Size",
          NSStringWithFormat(EDMaterialInfoView_loc("%@"), QV::stringWithBytesize(NSUInteger(data->fileSize()))));

    descriptionTextView()->setText(material->materialDescription());
    descriptionTextView()->sizeToFit();
    markAsWatchedButton()->setSelected(material->viewed() > 1);
    markAsWatchedButton()->setHidden(type == QLatin1String("app"));
    if (material->isDownloading()) {
      progressView()->setHidden(false);
      downloadInProgress();
      const auto created = material->dateCreated();
      downloadingSizeLabel()->setText(sizeStringForSizeAndDate(
          material->noteworthyMetadataInfo(), created ? QV::shortDateStringFromDate(*created) : QString()));
    }
    setDownloadedState();
    setNeedsLayout();
  });
}

void EDMaterialInfoView::addImageToView() {
  const auto &thumb = thumbnail();
  const auto id = m_material->objectID();
  const bool same = thumb->image() && thumb->materialID() && id &&
                    thumb->materialID()->URIRepresentation() == id->URIRepresentation();
  if (!same) thumb->setMaterialIDUrlPlaceholderImage(id, NSURL(), m_material->defaultThumbnail());
  if (m_material->materialType() == QLatin1String("app")) thumb->layer()->setCornerRadius(10);
  thumb->sizeToFit();
  thumb->loadImage();
}

bool EDMaterialInfoView::isReachable() {
  const auto reachability = ED::sharedReachability();
  return !reachability || reachability->currentReachabilityStatus() != NotReachable;
}

bool EDMaterialInfoView::isExplicitRestricted() const {
  return m_material && !EDUtil::allowExplicitMaterial() && m_material->isExplicit();
}

void EDMaterialInfoView::pickWhichButton() {
  if (!m_material) return;
  const NSInteger state = m_material->downloadStateValue();
  switch (state) {
  case EDMaterialDownloadRequested:
  case EDMaterialDownloading:
  case EDMaterialDownloadedToMediaLibrary:
  case EDMaterialDownloadQueued:
    progressView()->setHidden(false);
    trashButton()->setHidden(true);
    downloadButton()->setHidden(true);
    break;
  case EDMaterialDownloaded:
    trashButton()->setHidden(false);
    downloadButton()->setHidden(true);
    progressView()->setHidden(true);
    processDownloadDone();
    break;
  case EDMaterialNotDownloaded:
    if (!m_material->canDelete()) {
      downloadButton()->setHidden(false);
      trashButton()->setHidden(true);
      progressView()->setHidden(true);
    } else {
      trashButton()->setHidden(false);
      downloadButton()->setHidden(true);
      progressView()->setHidden(true);
      processDownloadDone();
    }
    break;
  default:
    progressView()->setHidden(false);
    downloadButton()->setHidden(true);
    break;
  }
  setNeedsLayout();
}

void EDMaterialInfoView::setDownloadedState() {
  if (!m_material) return;
  const QString type = m_material->materialType();
  if (EDMaterialInfoView_isLinkType(type) || type == QLatin1String("app")) {
    trashButton()->setHidden(true);
    downloadButton()->setHidden(true);
    progressView()->setHidden(true);
  } else {
    pickWhichButton();
  }
  const QString where = EDMaterialInfoView_loc(QVDeviceIsPadIdiom() ? "On_This_iPad" : "On_This_Device");
  if (m_material->isDownloaded())
    downloadLabel()->setText(NSStringWithFormat(QStringLiteral("%@: %@"), where, EDMaterialInfoView_loc("Yes")));
  else if (m_material->isStreamable())
    downloadLabel()->setText(NSStringWithFormat(QStringLiteral("%@: %@"), where, EDMaterialInfoView_loc("No")));
  else
    downloadLabel()->setText(QString());
}

void EDMaterialInfoView::updateDownloadButtonHiddenState() {
  if (!m_material) return;
  const QString type = m_material->materialType();
  const bool show = !EDMaterialInfoView_isLinkType(type) && type != QLatin1String("app") &&
                    m_material->downloadStateValue() == EDMaterialNotDownloaded && !m_material->canDelete() &&
                    !isExplicitRestricted() && isReachable();
  downloadButton()->setHidden(!show);
}

QString EDMaterialInfoView::sizeStringForSizeAndDate(const QString &size, const QString &date) const {
  return EDMaterialCellData::sizeStringForSizeAndDate(m_material, size, date, true);
}

QString EDMaterialInfoView::downloadingString() const {
  return EDMaterialCellData::downloadingStringForMaterial(m_material);
}

void EDMaterialInfoView::downloadInProgress() {
  const auto &records = EDMaterialDownloader::sharedInstance()->progressDownloadData();
  const auto record = m_material ? records.constFind(m_material->materialID()) : records.constEnd();
  if (record != records.constEnd()) {
    progressView()->setProgress(record->value(kEDDownloadPercentKey).toFloat());
    progressView()->setStoppable(record->value(kEDCanCancelDownloadKey).toBool());
  } else {
    progressView()->setProgress(0);
    progressView()->setStoppable(false);
  }
}

UIViewPtr EDMaterialInfoView::createActionItemViewForMaterial() {
  m_actionContainerView = std::make_shared<UIView>(CGRectMake(0, 0, bounds().size.width, 44));
  if (!m_material) return nullptr;
  const auto &title = actionTitle();
  CGRect frame = title->frame();
  frame.origin = CGPointMake(15, 8);
  title->setFrame(frame);
  const QString type = m_material->materialType();
  const auto titled = [&](const char *key) {
    title->setText(EDMaterialInfoView_loc(key));
    actionIcon()->removeFromSuperview();
    return std::static_pointer_cast<UIView>(title);
  };
  if (type == QLatin1String("app")) return titled("Open App");
  if (type == QLatin1String("audio") || type == QLatin1String("video")) {
    title->setText(EDMaterialInfoView_loc(type == QLatin1String("audio") ? "Play Audio" : "Play Video"));
    m_actionContainerView->addSubview(actionIcon());
    m_actionContainerView->addSubview(title);
    CGRect f = title->frame();
    f.origin = CGPointMake(CGRectGetMaxX(actionIcon()->frame()) + 5, 7);
    title->setFrame(f);
    return m_actionContainerView;
  }
  if (type == QLatin1String("book")) return titled("Open in Paginet");
  if (type == QLatin1String("document")) return titled("Open Document");
  if (type == QLatin1String("image")) return titled("Open Image");
  if (type == QLatin1String("link")) return titled("Open Link");
  return nullptr;
}

void EDMaterialInfoView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat W = bounds().size.width;
  const bool pad = QVDeviceIsPadIdiom();
  const bool reachable = isReachable(), restricted = isExplicitRestricted();
  if (m_material) {
    const QString highlight = EDSearchViewController::highlightStringForMaterialID(m_material->materialID());
    courseTitleLabel()->setHighlightString(highlight);
    instructorLabel()->setHighlightString(highlight);
  }
  const QString type = m_material ? m_material->materialType() : QString();

  CGFloat top = 0;
  if (!pad) {
    const auto &thumb = thumbnail();
    thumb->setFrame(CGRectMake(15, 15, thumb->bounds().size.width, thumb->bounds().size.height));
    top = CGRectGetMaxY(thumb->frame());
  }
  const auto &title = courseTitleLabel();
  const CGFloat tx = pad ? 15 : CGRectGetMaxX(thumbnail()->frame()) + 4;
  const CGFloat tw = W - 15 - tx;
  const CGSize ts = title->sizeThatFits(CGSizeMake(std::max<CGFloat>(tw, 1), 1e6));
  title->setFrame(CGRectMake(tx, 14, tw, ts.height + 4));
  CGFloat y = std::ceil(std::max(top, CGRectGetMaxY(title->frame())));
  const auto &attribution = instructorLabel();
  if (!attribution->text().isEmpty()) {
    const CGSize as = attribution->sizeThatFits(CGSizeMake(tw, 1e6));
    attribution->setFrame(CGRectMake(tx, CGRectGetMaxY(title->frame()) + 4, tw, as.height));
    y = std::ceil(std::max(y, CGRectGetMaxY(attribution->frame())));
  }
  attribution->setHidden(attribution->text().isEmpty());

  if (type == QLatin1String("app")) {
    y += 12;
  } else {
    const auto &toggle = markAsWatchedButton();
    const CGSize vs = toggle->sizeThatFits(CGSizeMake(W - 30, 1e6));
    toggle->setFrame(CGRectMake(15, std::round(y + 4), vs.width, vs.height + 8));
    const CGFloat M = CGRectGetMaxY(toggle->frame());
    updateDownloadButtonHiddenState();
    y = std::ceil(M + 4);
    const CGFloat B = M - 4;
    const auto &download = downloadButton();
    if (!download->isHidden()) {
      const CGSize s = download->frame().size;
      download->setFrame(CGRectIntegral(
          CGRectMake(W - 15 - s.width, B - s.height + download->contentEdgeInsets().bottom, s.width, s.height)));
    }
    const auto &trash = trashButton();
    const CGSize trs = trash->frame().size;
    trash->setFrame(CGRectMake(std::round(W - 15 - trs.width), B - trs.height + trash->contentEdgeInsets().bottom,
                               trs.width, trs.height));
    const auto &progress = progressView();
    const CGSize ps = progress->frame().size;
    progress->setFrame(
        CGRectMake(W - 15 - ps.width, B - ps.height - progress->contentEdgeInsets().bottom, ps.width, ps.height));
    const auto &line = downloadingSizeLabel();
    line->setHidden(progress->isHidden());
    if (!line->isHidden()) {
      line->setFrame(CGRectMake(15, M, W - 30, 20));
      y = std::ceil(CGRectGetMaxY(line->frame()) + 4);
    }
  }
  actionViewTopSeparator()->setFrame(CGRectMake(0, y, W, EDUtil::onePixel()));
  y = std::ceil(CGRectGetMaxY(actionViewTopSeparator()->frame()));

  const auto &row = actionView();
  if (m_actionItem) m_actionItem->removeFromSuperview(), m_actionItem.reset();
  if (reachable && !restricted) {
    row->setHidden(false);
    row->setFrame(CGRectMake(0, y, W, 44));
    m_actionItem = createActionItemViewForMaterial();
    if (m_actionItem) row->addSubview(m_actionItem);
    metadataViewTopSeparator()->setHidden(false);
    metadataViewTopSeparator()->setFrame(
        CGRectMake(15, std::ceil(CGRectGetMaxY(row->frame())), W - 15, EDUtil::onePixel()));
    y = std::ceil(CGRectGetMaxY(metadataViewTopSeparator()->frame()));
  } else {
    row->setHidden(true);
    metadataViewTopSeparator()->setHidden(true);
  }

  const auto &grid = metadataView();
  const CGSize gs = grid->sizeThatFits(CGSizeMake(W - 30, 1e6));
  grid->setFrame(CGRectMake(15, y + 12, W - 30, gs.height));

  const auto &description = descriptionTextView();
  const auto &rule = descriptionTopSeparator();
  rule->setHidden(description->text().isEmpty());
  rule->setFrame(CGRectMake(15, std::ceil(CGRectGetMaxY(grid->frame()) + 12), W - 15, EDUtil::onePixel()));
  description->setHidden(rule->isHidden());
  y = std::ceil(CGRectGetMaxY(rule->frame()));
  CGFloat height;
  if (description->isHidden()) {
    height = y + 15;
  } else {
    const CGFloat textHeight = std::round(
        sizeWithFont(description->text(), description->font(), CGSizeMake(W - 30, 1e6), NSLineBreakByWordWrapping)
            .height);
    const CGFloat h = pad && textHeight > 276 ? 300 : textHeight + 24;
    description->setFrame(CGRectMake(15, y + 12, W - 30, h));
    height = std::ceil(CGRectGetMaxY(description->UIView::frame())) + 12;
  }
  m_contentSize = CGSizeMake(W, height);
}

void EDMaterialInfoView::didTapActionView() {
  if (!m_material) return;
  if (m_material->isStreamable()) {
    openMaterial();
    return;
  }
  const NSInteger state = m_material->downloadStateValue();
  if (state != EDMaterialNotDownloaded && state != EDMaterialDownloaded) return;
  if (m_material->isDownloadable() && m_material->canInitiateDownload() && state != EDMaterialDownloaded)
    downloadConfirmClicked(true);
  else
    openMaterial();
}

void EDMaterialInfoView::openMaterial() {
  if (auto d = delegate()) d->didTapOnMaterial(m_material);
}

void EDMaterialInfoView::downloadButtonTapped() { downloadConfirmClicked(false); }

void EDMaterialInfoView::downloadConfirmClicked(bool fromActionRow) {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("downloadConfirmClicked:"), [&] {
    m_openAfterDownload = fromActionRow;
    downloadButton()->setHidden(true);
    progressView()->setHidden(false);
    beganDownloading();
  });
}

void EDMaterialInfoView::beganDownloading() {
  if (!m_material) return;
  auto downloader = EDMaterialDownloader::sharedInstance();
  if (m_material->isPurchaseable())
    downloader->addPurchaseWithMaterial(m_material);
  else if (m_material->isDownloadable())
    downloader->addDownloadWithMaterial(m_material, false);
}

void EDMaterialInfoView::processDownloadDone() {
  downloadingSizeLabel()->setText(QString());
  if (!m_openAfterDownload) return;
  m_openAfterDownload = false;
  if (m_material && m_material->isDownloaded()) openMaterial();
}

void EDMaterialInfoView::didTapCancelButton(EDRadialProgress *) {
  if (m_material) EDMaterialDownloader::sharedInstance()->cancelDownloadForMaterial(m_material);
  downloadButton()->setHidden(!m_material || m_material->downloadStateValue() != EDMaterialNotDownloaded);
  pickWhichButton();
  downloadingSizeLabel()->setHidden(true);
  // A cancelled download never opens.
  m_openAfterDownload = false;
  processDownloadDone();
}

void EDMaterialInfoView::trashButtonHit() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("trashButtonHit:"), [&] {
    const QString model = UIDevice::currentDevice()->model();
    m_deleteConfirmAlert = std::make_shared<UIAlertView>(
        NSStringWithFormat(EDMaterialInfoView_loc("Delete material from this %@"), model),
        NSStringWithFormat(EDMaterialInfoView_loc("The downloaded material will be removed from your %@"), model),
        std::static_pointer_cast<UIAlertViewDelegate>(selfPtr()), EDMaterialInfoView_loc("Cancel"),
        QStringList{EDMaterialInfoView_loc("Delete")});
    m_deleteConfirmAlert->show();
  });
}

void EDMaterialInfoView::clickedButtonAtIndex(const UIAlertViewPtr &, NSInteger buttonIndex) {
  if (buttonIndex == 1) {
    if (auto d = delegate(); d && d->materialInfoViewDeleteConfirmedMaterial(this)) {
      setDownloadedState();
      setNeedsLayout();
    }
  }
  m_deleteConfirmAlert.reset();
}

void EDMaterialInfoView::markAllHit() {
  NSOverlayDispatch<void()>(*this, NS_SELECTOR("markAllHit:"), [&] {
    auto d = delegate();
    if (!d) return;
    if (markAsWatchedButton()->isSelected())
      d->materialInfoViewMarkAsWatched(this);
    else
      d->materialInfoViewMarkAsUnwatched(this);
  });
}

void EDMaterialInfoView::downloadClicked() {
  if (auto d = delegate()) d->materialInfoViewDownloadMaterial(this);
}

void EDMaterialInfoView::onDirectoryClick() {
  if (auto d = delegate()) d->materialInfoViewWantsToGoToStoreNow(this);
}

void EDMaterialInfoView::imageViewDidUpdate(const EDAsyncImageViewPtr &view) {
  view->sizeToFit();
  setNeedsLayout();
  setNeedsDisplay();
}

bool EDMaterialInfoView::shouldInteractWithURLInRange(const UITextViewPtr &, const NSURL &url, NSRange) {
  if (auto d = delegate()) d->didTapOnUrl(url);
  return false;
}

bool EDMaterialInfoView::shouldReceiveTouch(const UIGestureRecognizerPtr &, const UITouchPtr &touch) {
  auto view = touch ? touch->view() : nullptr;
  return !std::dynamic_pointer_cast<UIButton>(view);
}
