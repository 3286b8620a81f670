#include "Controllers/Teacher/Materials/EDTeacherMaterialCell.h"

#include "Library/EDUtil.h"
#include "Shell/Categories/UIColor+LMR.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"

#include <algorithm>

namespace {
const QString kViewInStoreAction = QStringLiteral("didSelectViewInWareloft:");

UILabelPtr makeLabel(const UIFontPtr &font, const UIColorPtr &color, const UIViewPtr &parent) {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setFont(font);
  label->setTextColor(color);
  parent->addSubview(label);
  return label;
}

UIColorPtr keyColor() { return EDThemeNotebook::sharedTheme()->keyColor(); }
} // namespace

EDTeacherMaterialCellPtr EDTeacherMaterialCell::self() {
  return std::static_pointer_cast<EDTeacherMaterialCell>(shared_from_this());
}

const UIViewPtr &EDTeacherMaterialCell::thumbnailWrapper() {
  if (!m_thumbnailWrapper) {
    m_thumbnailWrapper = std::make_shared<UIView>(CGRectMake(0, 0, kThumbnailSide, kThumbnailSide));
    addSubview(m_thumbnailWrapper);
  }
  return m_thumbnailWrapper;
}

const UIImageViewPtr &EDTeacherMaterialCell::thumbnail() {
  if (!m_thumbnail) {
    m_thumbnail = std::make_shared<UIImageView>(CGRectZero);
    m_thumbnail->setContentMode(UIViewContentModeScaleAspectFit);
    thumbnailWrapper()->addSubview(m_thumbnail);
  }
  return m_thumbnail;
}

const UIViewPtr &EDTeacherMaterialCell::metadataWrapperView() {
  if (!m_metadataWrapperView) {
    m_metadataWrapperView = std::make_shared<UIView>(CGRectZero);
    addSubview(m_metadataWrapperView);
  }
  return m_metadataWrapperView;
}

const UILabelPtr &EDTeacherMaterialCell::materialTitle() {
  if (!m_materialTitle) {
    m_materialTitle = makeLabel(UIFont::boldSystemFontOfSize(16), UIColor::blackColor(), metadataWrapperView());
    m_materialTitle->setNumberOfLines(2);
    m_materialTitle->setBackgroundColor(UIColor::whiteColor());
    m_materialTitle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  }
  return m_materialTitle;
}

const UILabelPtr &EDTeacherMaterialCell::subtitle() {
  if (!m_subtitle) {
    m_subtitle = makeLabel(UIFont::systemFontOfSize(15), QV::colorWithHexValue(0x666566), metadataWrapperView());
    m_subtitle->setNumberOfLines(1);
    m_subtitle->setBackgroundColor(UIColor::whiteColor());
    m_subtitle->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  }
  return m_subtitle;
}

const UILabelPtr &EDTeacherMaterialCell::sizeLabel() {
  if (!m_sizeLabel) {
    m_sizeLabel = makeLabel(UIFont::systemFontOfSize(15), QV::colorWithHexValue(0x666566), metadataWrapperView());
    m_sizeLabel->setBackgroundColor(UIColor::whiteColor());
  }
  return m_sizeLabel;
}

const UIImageViewPtr &EDTeacherMaterialCell::materialIconView() {
  if (!m_materialIconView) {
    m_materialIconView = std::make_shared<UIImageView>(CGRectMake(0, 0, 16, 16));
    m_materialIconView->setAlpha(0.5);
    metadataWrapperView()->addSubview(m_materialIconView);
  }
  return m_materialIconView;
}

const UIImageViewPtr &EDTeacherMaterialCell::rssIconView() {
  if (!m_rssIconView) {
    m_rssIconView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("feed_icon_small")));
    metadataWrapperView()->addSubview(m_rssIconView);
    metadataWrapperView()->bringSubviewToFront(m_rssIconView);
  }
  return m_rssIconView;
}

const UIImageViewPtr &EDTeacherMaterialCell::explicitIconView() {
  if (!m_explicitIconView) {
    m_explicitIconView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("ExplicitRed")));
    m_explicitIconView->setContentMode(UIViewContentModeCenter);
    metadataWrapperView()->addSubview(m_explicitIconView);
    metadataWrapperView()->bringSubviewToFront(m_explicitIconView);
  }
  return m_explicitIconView;
}

const UIImageViewPtr &EDTeacherMaterialCell::ratingImageView() {
  if (!m_ratingImageView) {
    m_ratingImageView = std::make_shared<UIImageView>(CGRectZero);
    metadataWrapperView()->addSubview(m_ratingImageView);
  }
  return m_ratingImageView;
}

const UILabelPtr &EDTeacherMaterialCell::numberOfReviewsLabel() {
  if (!m_numberOfReviewsLabel)
    m_numberOfReviewsLabel = makeLabel(UIFont::systemFontOfSize(12), QV::colorWithHexValue(0x666666), metadataWrapperView());
  return m_numberOfReviewsLabel;
}

const UIButtonPtr &EDTeacherMaterialCell::infoButton() {
  if (!m_infoButton) {
    m_infoButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_infoButton->setFrame(CGRectMake(0, 0, 44, 44));
    m_infoButton->setImageForState(
        EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("info_button")), UIControlStateNormal);
    m_infoButton->addTargetActionForControlEvents(self(), QStringLiteral("infoTapped:"), &EDTeacherMaterialCell::infoTapped,
                                                  UIControlEventTouchUpInside);
    addSubview(m_infoButton);
  }
  return m_infoButton;
}

const UIViewPtr &EDTeacherMaterialCell::selectedView() {
  if (!m_selectedView) {
    m_selectedView = std::make_shared<UIView>(bounds());
    m_selectedView->setBackgroundColor(UIColor::colorWithWhite(1, 0.65));
    addSubview(m_selectedView);
  }
  return m_selectedView;
}

const UIImageViewPtr &EDTeacherMaterialCell::disabledCheckmarkImageView() {
  if (!m_disabledCheckmarkImageView) {
    const auto image = UIImage::imageNamed(QStringLiteral("circle_checkmark"));
    m_disabledCheckmarkImageView =
        std::make_shared<UIImageView>(image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr);
    m_disabledCheckmarkImageView->setAlpha(0.4);
    const CGSize size = image ? image->size() : CGSizeZero;
    const CGRect veil = selectedView()->bounds();
    m_disabledCheckmarkImageView->setFrame(
        CGRectMake(11, std::floor((veil.size.height - size.height) / 2) + 1, size.width, size.height));
    selectedView()->addSubview(m_disabledCheckmarkImageView);
  }
  return m_disabledCheckmarkImageView;
}

const UIViewPtr &EDTeacherMaterialCell::offlineView() {
  if (!m_offlineView) {
    m_offlineView = std::make_shared<UIView>(bounds());
    m_offlineView->setBackgroundColor(UIColor::colorWithWhite(1, 0.7));
    m_offlineView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_offlineView->setHidden(true);
    addSubview(m_offlineView);
  }
  return m_offlineView;
}

const UIViewPtr &EDTeacherMaterialCell::storeInformationWrapperView() {
  if (!m_storeInformationWrapperView) {
    m_storeInformationWrapperView = std::make_shared<UIView>(CGRectZero);
    m_storeInformationWrapperView->setUserInteractionEnabled(true);
    m_storeTap = std::make_shared<UITapGestureRecognizer>(self(), kViewInStoreAction);
    m_storeInformationWrapperView->addGestureRecognizer(m_storeTap);
    addSubview(m_storeInformationWrapperView);
  }
  return m_storeInformationWrapperView;
}

const UILabelPtr &EDTeacherMaterialCell::priceLabel() {
  if (!m_priceLabel)
    m_priceLabel = makeLabel(UIFont::systemFontOfSize(14), QV::colorWithHexValue(0x666666), storeInformationWrapperView());
  return m_priceLabel;
}

const UILabelPtr &EDTeacherMaterialCell::viewInStoreLabel() {
  if (!m_viewInStoreLabel) m_viewInStoreLabel = makeLabel(UIFont::systemFontOfSize(14), keyColor(), storeInformationWrapperView());
  return m_viewInStoreLabel;
}

const UIButtonPtr &EDTeacherMaterialCell::addButton() {
  if (!m_addButton) {
    m_addButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_addButton->titleLabel()->setFont(UIFont::boldSystemFontOfSize(18));
    m_addButton->setTitleColorForState(keyColor(), UIControlStateNormal);
    m_addButton->addTargetActionForControlEvents(self(), QStringLiteral("didTapAdd:"), &EDTeacherMaterialCell::didTapAdd,
                                                 UIControlEventTouchUpInside);
    addSubview(m_addButton);
  }
  return m_addButton;
}

void EDTeacherMaterialCell::showRow(const EDStoreHitRow &row) {
  materialTitle()->setText(row.title);
  subtitle()->setText(row.subtitle);
  viewInStoreLabel()->setText(row.viewInStore);
  priceLabel()->setText(row.price);
  sizeLabel()->setText(row.size);
  numberOfReviewsLabel()->setText(row.reviews);
  ratingImageView()->setImage(row.ratingImage);
  // A reused row drops the last hit's artwork and its frame.
  EDStoreHitArtwork placeholder;
  placeholder.image = row.thumbnail;
  showArtwork(placeholder);
  m_isStoreCell = true;
  m_isAddedToCourse = row.isAddedToCourse;
  m_isShowingRating = row.isShowingRating;
  m_isLumoraContent = row.isLumoraContent;
  m_isExplicit = m_isRSS = m_isOffline = false;
  setNeedsLayout();
}

void EDTeacherMaterialCell::showAddedToCourse(bool added) {
  m_isAddedToCourse = added;
  setNeedsLayout();
  layoutIfNeeded();
}

void EDTeacherMaterialCell::showArtwork(const EDStoreHitArtwork &artwork) {
  const auto &view = thumbnail();
  view->setImage(artwork.image);
  m_isDefaultThumbnail = artwork.isDefaultThumbnail;
  const auto layer = view->layer();
  layer->setCornerRadius(artwork.cornerRadius);
  layer->setMasksToBounds(artwork.cornerRadius > 0);
  layer->setBorderWidth(artwork.borderWidth);
  if (artwork.borderColor) layer->setBorderColor(artwork.borderColor->CGColor());
  setNeedsLayout();
}

bool EDTeacherMaterialCell::showsStoreControls() const {
  const auto d = delegate();
  return d ? d->answersStore() : true;
}

void EDTeacherMaterialCell::showEnabledText() {
  addButton()->setTitleForState(NSLocalizedString(QStringLiteral("Add")), UIControlStateNormal);
  addButton()->setTitleColorForState(keyColor(), UIControlStateNormal);
  viewInStoreLabel()->setTextColor(keyColor());
}

void EDTeacherMaterialCell::showDisabledText() {
  bringSubviewToFront(selectedView());
  addButton()->setTitleForState(NSLocalizedString(QStringLiteral("Added")), UIControlStateNormal);
  addButton()->setTitleColorForState(QV::colorWithHexValue(0x666666), UIControlStateNormal);
  viewInStoreLabel()->setTextColor(QV::colorWithHexValue(0x666666));
}

bool EDTeacherMaterialCell::tableIsEditing() const {
  const auto table = tableView();
  return table && table->isEditing();
}

CGRect EDTeacherMaterialCell::layoutThumbnailWrapperFrame() {
  const CGFloat x = tableIsEditing() ? 45 : 15;
  return CGRectIntegral(
      CGRectMake(x, (bounds().size.height - kThumbnailSide) / 2, kThumbnailSide, kThumbnailSide));
}

CGRect EDTeacherMaterialCell::layoutThumbnailFrame() {
  const auto image = thumbnail()->image();
  if (!image) return CGRectZero;
  CGSize size = image->size();
  if (!m_isDefaultThumbnail) {
    // Pixels shown at the screen's scale, never above the box.
    const CGFloat scale = UIScreen::mainScreen()->scale();
    const CGSize pixels = CGSizeMake(image->size().width * image->scale(), image->size().height * image->scale());
    size = CGSizeMake(pixels.width / scale, pixels.height / scale);
    if (size.width > kThumbnailSide || size.height > kThumbnailSide)
      size = EDUtil::rectCenteredAndFitWithFrame(CGRectMake(0, 0, kThumbnailSide, kThumbnailSide), size).size;
  }
  return CGRectMake((kThumbnailSide - size.width) / 2, (kThumbnailSide - size.height) / 2, size.width, size.height);
}

void EDTeacherMaterialCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGSize cell = bounds().size;
  const bool editing = tableIsEditing();
  const auto d = delegate();

  // 1. Info button.
  const auto &info = infoButton();
  CGRect infoFrame = info->frame();
  infoFrame.origin.x = cell.width - infoFrame.size.width - 10 - (editing && reorderControl() ? 49 : 0);
  infoFrame.origin.y = (cell.height - infoFrame.size.height) / 2;
  info->setFrame(CGRectIntegral(infoFrame));
  info->setHidden(editing || m_isStoreCell || (d && !d->answersInfo()));

  // 2. Thumbnail.
  thumbnailWrapper()->setFrame(layoutThumbnailWrapperFrame());
  thumbnail()->setFrame(CGRectIntegral(layoutThumbnailFrame()));

  // 3. Metadata block.
  const CGFloat x = CGRectGetMaxX(thumbnailWrapper()->frame()) + 20;
  CGFloat right = infoFrame.origin.x - 20;
  if (editing && !subtitle()->text().isEmpty()) right = infoFrame.origin.x;
  CGFloat width = std::max<CGFloat>(0, right - x);
  if (m_isExplicit) width = std::max<CGFloat>(0, width - 17);
  const auto &block = metadataWrapperView();
  // Its width first: the title and subtitle stretch with it.
  block->setFrame(CGRectIntegral(CGRectMake(x, 0, width, cell.height)));
  materialTitle()->setAutoresizingMask(UIViewAutoresizingNone);
  subtitle()->setAutoresizingMask(UIViewAutoresizingNone);

  // 4–5. Title and subtitle.
  const CGFloat titleWidth = m_isStoreCell && !m_isLumoraContent ? kStoreTitleWidth : width;
  const CGSize titleSize = materialTitle()->sizeThatFits(CGSizeMake(titleWidth, CGFLOAT_MAX));
  materialTitle()->setFrame(CGRectIntegral(CGRectMake(0, 0, std::min(titleWidth, titleSize.width), titleSize.height)));
  subtitle()->setFrame(CGRectIntegral(CGRectMake(0, CGRectGetMaxY(materialTitle()->frame()), titleWidth, 20)));

  // 6–8. The line of kind icon and size.
  const CGFloat line =
      (subtitle()->text().isEmpty() ? CGRectGetMaxY(materialTitle()->frame()) : CGRectGetMaxY(subtitle()->frame())) + 5;
  materialIconView()->setFrame(CGRectMake(0, line, 16, 16));
  const CGSize sizeSize = sizeLabel()->sizeThatFits(CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX));
  sizeLabel()->setFrame(CGRectIntegral(
      CGRectMake(CGRectGetMaxX(materialIconView()->frame()) + 10, line - 1, std::min(sizeSize.width, width), sizeSize.height)));

  // 9–10. Marks.
  rssIconView()->setFrame(CGRectIntegral(CGRectMake(CGRectGetMaxX(sizeLabel()->frame()) + 8, line + 3, 12, 13)));
  rssIconView()->setHidden(!m_isRSS);
  const CGFloat explicitX =
      (m_isRSS ? CGRectGetMaxX(rssIconView()->frame()) : CGRectGetMaxX(sizeLabel()->frame())) + 8;
  explicitIconView()->setFrame(CGRectIntegral(CGRectMake(explicitX, line + 4, 9, 9)));
  explicitIconView()->setHidden(!m_isExplicit);

  // 11–12. Veils; only the library mode's veil carries the check mark.
  selectedView()->setFrame(bounds());
  if (!m_isStoreCell) (void)disabledCheckmarkImageView();
  if (m_disabledCheckmarkImageView) m_disabledCheckmarkImageView->setHidden(m_isStoreCell);
  selectedView()->setHidden(!m_isAddedToCourse);
  setUserInteractionEnabled(!m_isAddedToCourse);
  offlineView()->setHidden(!m_isOffline);

  // 13. Store mode.
  CGFloat blockHeight = CGRectGetMaxY(sizeLabel()->frame());
  if (m_isStoreCell) {
    info->setHidden(true);
    if (m_isAddedToCourse)
      showDisabledText();
    else
      showEnabledText();
    priceLabel()->setHidden(m_isLumoraContent);
    viewInStoreLabel()->setHidden(m_isLumoraContent);
    if (!m_isLumoraContent) {
      priceLabel()->sizeToFit();
      viewInStoreLabel()->sizeToFit();
      CGRect link = viewInStoreLabel()->frame();
      link.origin = CGPointMake(0, CGRectGetMaxY(priceLabel()->frame()) + 5);
      viewInStoreLabel()->setFrame(CGRectIntegral(link));
      const CGFloat height = CGRectGetMaxY(link);
      storeInformationWrapperView()->setFrame(
          CGRectIntegral(CGRectMake(480, (cell.height - height) / 2, link.size.width, height)));
    }
    addButton()->sizeToFit();
    CGRect add = addButton()->frame();
    add.origin = CGPointMake(cell.width - add.size.width - 25, (cell.height - add.size.height) / 2);
    addButton()->setFrame(CGRectIntegral(add));
    addButton()->setHidden(!showsStoreControls());
    storeInformationWrapperView()->setHidden(!showsStoreControls());
    materialIconView()->setHidden(true);
    CGRect sizeFrame = sizeLabel()->frame();
    sizeFrame.origin.x = 0;
    sizeLabel()->setFrame(sizeFrame);
    if (m_isShowingRating) {
      ratingImageView()->sizeToFit();
      CGRect stars = ratingImageView()->frame();
      stars.origin = CGPointMake(0, line + 3);
      ratingImageView()->setFrame(CGRectIntegral(stars));
      numberOfReviewsLabel()->sizeToFit();
      CGRect reviews = numberOfReviewsLabel()->frame();
      reviews.origin = CGPointMake(stars.size.width > 0 ? CGRectGetMaxX(stars) + 5 : 0, line);
      numberOfReviewsLabel()->setFrame(CGRectIntegral(reviews));
      blockHeight = CGRectGetMaxY(reviews);
    }
    ratingImageView()->setHidden(!m_isShowingRating);
    numberOfReviewsLabel()->setHidden(!m_isShowingRating);
  } else {
    materialIconView()->setHidden(false);
    if (m_addButton) m_addButton->setHidden(true);
    if (m_storeInformationWrapperView) m_storeInformationWrapperView->setHidden(true);
    if (m_ratingImageView) m_ratingImageView->setHidden(true);
    if (m_numberOfReviewsLabel) m_numberOfReviewsLabel->setHidden(true);
  }

  // 14. The block centred in the row.
  block->setFrame(CGRectIntegral(CGRectMake(x, (cell.height - blockHeight) / 2, width, blockHeight)));
  materialTitle()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  subtitle()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  if (m_isStoreCell && m_isAddedToCourse) bringSubviewToFront(selectedView());
  bringSubviewToFront(offlineView());
}

void EDTeacherMaterialCell::infoTapped(const UIButtonPtr &) {
  if (const auto d = delegate()) d->didTapInfoButton(self());
}

void EDTeacherMaterialCell::didTapAdd(const UIButtonPtr &) {
  if (const auto d = delegate())
    d->didTapAddStoreItem(self());
  else if (const auto list = hitDelegate())
    list->didTapAddStoreItem(self());
}

void EDTeacherMaterialCell::didSelectViewInWareloft(const UIActionTargetPtr &) {
  if (const auto d = delegate())
    d->didTapViewInWareloft(self());
  else if (const auto list = hitDelegate())
    list->didTapViewInWareloft(self());
}

bool EDTeacherMaterialCell::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                            const std::shared_ptr<UIEvent> &event) {
  if (action == kViewInStoreAction) {
    const auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
    if (!recognizer || recognizer->state() == UIGestureRecognizerStateEnded) didSelectViewInWareloft(sender);
    return true;
  }
  return UITableViewCell::performActionWithSenderForEvent(action, sender, event);
}

void EDTeacherMaterialCell::setSelectedAnimated(bool selected, bool animated) {
  UITableViewCell::setSelectedAnimated(selected, animated);
  updateLabelBackgrounds();
}

void EDTeacherMaterialCell::setHighlightedAnimated(bool highlighted, bool animated) {
  UITableViewCell::setHighlightedAnimated(highlighted, animated);
  updateLabelBackgrounds();
}

void EDTeacherMaterialCell::updateLabelBackgrounds() {
  const auto colour = isSelected() || isHighlighted() ? UIColor::clearColor() : UIColor::whiteColor();
  materialTitle()->setBackgroundColor(colour);
  subtitle()->setBackgroundColor(colour);
  sizeLabel()->setBackgroundColor(colour);
}

void EDTeacherMaterialCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  thumbnail()->setImage(nullptr);
  if (m_ratingImageView) m_ratingImageView->setImage(nullptr);
  if (m_numberOfReviewsLabel) m_numberOfReviewsLabel->setText(QString());
  sizeLabel()->setText(QString());
}
