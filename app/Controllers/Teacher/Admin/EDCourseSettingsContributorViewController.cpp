#include "Controllers/Teacher/Admin/EDCourseSettingsContributorViewController.h"

#include "Controllers/Teacher/Admin/EDInstructorsCell.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "Views/UIColor+QVAdditions.h"

#include <cmath>

// MARK: - The card

EDContributorsViewPtr EDContributorsView::make(unsigned int role) {
  auto view = std::make_shared<EDContributorsView>(CGRectMake(0, 0, kWidth, 0));
  view->m_currentRole = role;
  view->setBackgroundColor(UIColor::whiteColor());
  return view;
}

void EDContributorsView::setRole(unsigned int role) {
  m_currentRole = role;
  setNeedsLayout();
}

void EDContributorsView::setName(const QString &name) {
  m_name = name;
  nameLabel()->setText(name.toLower() == QLatin1String("unknown") ? NSLocalizedString(QStringLiteral("Unknown")) : name);
  setNeedsLayout();
}

void EDContributorsView::setEmail(const QString &email) {
  m_email = email;
  emailLabel()->setText(email);
}

void EDContributorsView::setProfileImage(const UIImagePtr &image) {
  m_profileImage = image;
  profileImageView()->setImage(image);
}

const UIImageViewPtr &EDContributorsView::profileImageView() {
  if (!m_profileImageView) {
    m_profileImageView = std::make_shared<UIImageView>(CGRectZero);
    m_profileImageView->setClipsToBounds(true);
    addSubview(m_profileImageView);
  }
  return m_profileImageView;
}

const UILabelPtr &EDContributorsView::nameLabel() {
  if (!m_nameLabel) {
    m_nameLabel = std::make_shared<UILabel>(CGRectZero);
    addSubview(m_nameLabel);
  }
  return m_nameLabel;
}

UILabelPtr EDContributorsView::makeGreyLabel() {
  auto label = std::make_shared<UILabel>(CGRectZero);
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextColor(QV::colorWithHexValue(0x676666));
  label->setTextAlignment(NSTextAlignmentCenter);
  addSubview(label);
  return label;
}

const UILabelPtr &EDContributorsView::emailLabel() {
  if (!m_emailLabel) m_emailLabel = makeGreyLabel();
  return m_emailLabel;
}

const UILabelPtr &EDContributorsView::informationLabel() {
  if (!m_informationLabel) {
    m_informationLabel = makeGreyLabel();
    m_informationLabel->setNumberOfLines(3);
    m_informationLabel->setText(
        NSLocalizedString(QStringLiteral("Contributor has not yet accepted invitation to contribute to this course.")));
  }
  return m_informationLabel;
}

const EDCellButtonPtr &EDContributorsView::emailButton() {
  if (!m_emailButton) {
    const auto theme = EDThemeNotebook::sharedTheme();
    m_emailButton = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("Send email")));
    m_emailButton->setImageForState(theme->imageWithKeyColorWithImage(UIImage::imageNamed(QStringLiteral("glyph_mail"))),
                                    UIControlStateNormal);
    m_emailButton->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 23));
    m_emailButton->setTitleColor(theme->keyColor());
    m_emailButton->setIsTopBorderHidden(false);
    m_emailButton->setIsBottomBorderHidden(false);
    m_emailButton->addTargetActionForControlEvents(self(), QStringLiteral("didTapEmail:"), &EDContributorsView::didTapEmail,
                                                   UIControlEventTouchUpInside);
    addSubview(m_emailButton);
  }
  return m_emailButton;
}

const EDCellButtonPtr &EDContributorsView::removeButton() {
  if (!m_removeButton) {
    m_removeButton = EDCellButton::buttonWithTitle(NSLocalizedString(QStringLiteral("Remove")));
    // A centred title keeps the colour set for its state.
    m_removeButton->setTitleColor(UIColor::redColor());
    m_removeButton->setTitleColorForState(UIColor::redColor(), UIControlStateNormal);
    m_removeButton->setIsTopBorderHidden(false);
    m_removeButton->setIsBottomBorderHidden(true);
    m_removeButton->addTargetActionForControlEvents(self(), QStringLiteral("didTapRemove:"),
                                                    &EDContributorsView::didTapRemove, UIControlEventTouchUpInside);
    addSubview(m_removeButton);
  }
  return m_removeButton;
}

void EDContributorsView::didTapEmail(const UIActionTargetPtr &) {
  if (const auto d = delegate()) d->emailTapped();
}

void EDContributorsView::didTapRemove(const UIActionTargetPtr &) {
  if (const auto d = delegate()) d->removeTapped();
}

void EDContributorsView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGFloat width = bounds().size.width;
  const auto &picture = profileImageView();
  picture->setFrame(CGRectMake(50, 20, 80, 80));
  picture->layer()->setCornerRadius(40);
  const auto &name = nameLabel();
  name->sizeToFit();
  const CGFloat nameX = CGRectGetMaxX(picture->frame()) + 5;
  name->setFrame(CGRectIntegral(CGRectMake(nameX, 48, width - nameX - 10, name->frame().size.height)));
  emailLabel()->setFrame(CGRectMake(0, CGRectGetMaxY(picture->frame()) + 5, width, 20));
  const bool pending = m_currentRole == EDInstructorsCell::Pending;
  const auto &notice = informationLabel();
  const CGSize fitted = notice->sizeThatFits(CGSizeMake(280, CGFLOAT_MAX));
  notice->setFrame(CGRectIntegral(CGRectMake(20, CGRectGetMaxY(emailLabel()->frame()) + 5, 280, fitted.height)));
  notice->setHidden(!pending);
  const CGFloat buttonY = (pending ? CGRectGetMaxY(notice->frame()) : CGRectGetMaxY(emailLabel()->frame())) + 5;
  emailButton()->setFrame(CGRectMake(0, buttonY, width, 44));
  removeButton()->setFrame(CGRectMake(0, CGRectGetMaxY(emailButton()->frame()), width, 44));
  setFrame(CGRectMake(0, 0, kWidth, CGRectGetMaxY(removeButton()->frame())));
}

// MARK: - The controller

void EDCourseSettingsContributorViewController::setProfileImage(const UIImagePtr &image) {
  m_profileImage = image;
  contributorsView()->setProfileImage(image);
}

void EDCourseSettingsContributorViewController::setName(const QString &name) {
  m_name = name;
  contributorsView()->setName(name);
}

void EDCourseSettingsContributorViewController::setEmail(const QString &email) {
  m_email = email;
  contributorsView()->setEmail(email);
}

void EDCourseSettingsContributorViewController::setState(unsigned int state) {
  m_state = state;
  contributorsView()->setRole(state);
}

const EDContributorsViewPtr &EDCourseSettingsContributorViewController::contributorsView() {
  if (!m_contributorsView) {
    m_contributorsView = EDContributorsView::make(m_state);
    m_contributorsView->setDelegate(
        std::static_pointer_cast<EDContributorsViewDelegate>(
            std::static_pointer_cast<EDCourseSettingsContributorViewController>(shared_from_this())));
    view()->addSubview(m_contributorsView);
  }
  return m_contributorsView;
}

void EDCourseSettingsContributorViewController::emailTapped() {
  if (const auto d = delegate()) d->emailContributorTapped();
}

void EDCourseSettingsContributorViewController::removeTapped() {
  if (const auto d = delegate()) d->removeContributorTapped();
}

void EDCourseSettingsContributorViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  const auto &card = contributorsView();
  card->setFrame(CGRectMake(0, 0, EDContributorsView::kWidth, card->frame().size.height));
}

void EDCourseSettingsContributorViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const auto &card = contributorsView();
  card->layoutIfNeeded();
  // The popover fits its card.
  setPreferredContentSize(card->frame().size);
}
