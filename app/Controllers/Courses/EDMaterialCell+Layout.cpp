// The row's layout: the controls at the right edge first, since the text column ends where they
// begin, then the text block centred on the row.
#include "EDMaterialCell.h"

#include "Controllers/Search/EDSearchViewController.h"
#include "Model/EDMaterial.h"

#include "Device/QVDevice.h"

#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIScreen.h"

#include <algorithm>
#include <cmath>

CGFloat EDMaterialCell::infoInset() const { return QVDeviceIsPadIdiom() ? 20 : 15; }

CGRect EDMaterialCell::infoImageFrame() const {
  const CGRect container = m_contentContainer->frame();
  const CGFloat W = container.size.width, H = container.size.height;
  const UIImagePtr image = m_infoButton ? m_infoButton->imageForState(UIControlStateNormal) : nullptr;
  const CGSize size = image ? image->size() : CGSizeMake(22, 22);
  const CGFloat buttonHeight = m_infoButton ? m_infoButton->frame().size.height : 44;
  const CGFloat y =
      QVDeviceIsPadIdiom() ? CGRectGetMidY(container) - buttonHeight / 2 : std::round(H / 2 - size.height / 2);
  return CGRectIntegral(CGRectMake(W - size.width - infoInset(), y, size.width, size.height));
}

void EDMaterialCell::layoutSubviews() {
  EDTableViewCell::layoutSubviews();
  UIView::performWithoutAnimation([this] { layoutRow(); });
}

void EDMaterialCell::layoutRow() {
  const bool pad = QVDeviceIsPadIdiom();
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
