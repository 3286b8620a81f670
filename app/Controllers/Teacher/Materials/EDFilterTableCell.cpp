#include "Controllers/Teacher/Materials/EDFilterTableCell.h"

#include "Shell/Categories/UIView+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

const UIImageViewPtr &EDFilterTableCell::iconImageView() {
  if (!m_iconImageView) {
    m_iconImageView = std::make_shared<UIImageView>(CGRectMake(0, 0, 44, 44));
    m_iconImageView->setContentMode(UIViewContentModeCenter);
    addSubview(m_iconImageView);
  }
  return m_iconImageView;
}

const UILabelPtr &EDFilterTableCell::title() {
  if (!m_title) {
    m_title = std::make_shared<UILabel>(CGRectZero);
    m_title->setFont(UIFont::systemFontOfSize(18));
    addSubview(m_title);
  }
  return m_title;
}

const UILabelPtr &EDFilterTableCell::countLabel() {
  if (!m_countLabel) {
    m_countLabel = std::make_shared<UILabel>(CGRectZero);
    m_countLabel->setFont(UIFont::systemFontOfSize(16));
    addSubview(m_countLabel);
  }
  return m_countLabel;
}

const UIImageViewPtr &EDFilterTableCell::selectionImageView() {
  if (!m_selectionImageView) {
    m_selectionImageView = std::make_shared<UIImageView>(CGRectMake(0, 0, 44, 44));
    addSubview(m_selectionImageView);
  }
  return m_selectionImageView;
}

const UIButtonPtr &EDFilterTableCell::infoButton() {
  if (!m_infoButton) {
    m_infoButton = UIButton::buttonWithType(UIButtonTypeSystem);
    m_infoButton->setFrame(CGRectMake(0, 0, 44, 44));
    m_infoButton->setImageForState(
        EDThemeNotebook::sharedTheme()->imageWithKeyColorWithImageName(QStringLiteral("info_button")), UIControlStateNormal);
    m_infoButton->addTargetActionForControlEvents(std::static_pointer_cast<EDFilterTableCell>(shared_from_this()),
                                                  QStringLiteral("infoTapped:"), &EDFilterTableCell::infoTapped,
                                                  UIControlEventTouchUpInside);
    addSubview(m_infoButton);
  }
  return m_infoButton;
}

void EDFilterTableCell::infoTapped(const UIButtonPtr &button) {
  if (const auto d = delegate()) d->didTapInfoButtonFromCell(button, std::static_pointer_cast<EDFilterTableCell>(shared_from_this()));
}

void EDFilterTableCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const auto self = std::static_pointer_cast<UIView>(shared_from_this());
  const CGFloat right = CGRectGetMaxX(frame());
  const auto theme = EDThemeNotebook::sharedTheme();

  // Kind icons take the key colour; the feed icon keeps its own.
  const auto icon = iconImageView();
  if (!m_isRSS && icon->image()) icon->setImage(theme->imageWithKeyColorWithImage(icon->image()));
  CGRect iconFrame = icon->frame();
  iconFrame.origin.x = 10;
  icon->setFrame(iconFrame);

  const auto count = countLabel();
  count->sizeToFit();
  CGRect countFrame = count->frame();
  countFrame.origin.x = right - countFrame.size.width - 10;
  count->setFrame(ED::verticallyCenteredFrameForChildFrame(self, countFrame));

  const auto info = infoButton();
  CGRect infoFrame = info->frame();
  infoFrame.origin.x = std::ceil(count->frame().origin.x - infoFrame.size.width - 8);
  info->setFrame(ED::verticallyCenteredFrameForChildFrame(self, infoFrame));
  info->setHidden(!m_isRSS || m_isOffline);

  const auto name = title();
  name->sizeToFit();
  CGRect titleFrame = name->frame();
  titleFrame.origin = CGPointMake(CGRectGetMaxX(icon->frame()) + 10, 11);
  name->setFrame(titleFrame);

  const auto selection = selectionImageView();
  CGRect selectionFrame = selection->frame();
  selectionFrame.origin.x = right - selectionFrame.size.width;
  selection->setFrame(selectionFrame);

  if (!isSelected()) {
    name->setTextColor(UIColor::blackColor());
    count->setTextColor(UIColor::blackColor());
    selection->setHidden(true);
  } else {
    selection->setHidden(false);
  }
}
