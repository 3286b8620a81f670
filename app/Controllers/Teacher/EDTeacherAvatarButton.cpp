#include "Controllers/Teacher/EDTeacherAvatarButton.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
constexpr CGFloat kNameGap = 6;
constexpr CGFloat kBadgeHeight = 16;

std::mutex &EDTeacherAvatarButton_makerMutex() {
  static std::mutex mutex;
  return mutex;
}
EDTeacherAvatarButton::Maker &EDTeacherAvatarButton_maker() {
  static EDTeacherAvatarButton::Maker maker;
  return maker;
}
} // namespace

std::shared_ptr<EDTeacherAvatarButton> EDTeacherAvatarButton::make(const CGRect &frame, NSUInteger notificationCount,
                                                                   const QString &teacherName) {
  Maker maker;
  {
    std::lock_guard lock(EDTeacherAvatarButton_makerMutex());
    maker = EDTeacherAvatarButton_maker();
  }
  return maker ? maker(frame, notificationCount, teacherName) : makeOwn(frame, notificationCount, teacherName);
}

void EDTeacherAvatarButton::setMaker(Maker maker) {
  std::lock_guard lock(EDTeacherAvatarButton_makerMutex());
  EDTeacherAvatarButton_maker() = std::move(maker);
}

std::shared_ptr<EDTeacherAvatarButton> EDTeacherAvatarButton::makeOwn(const CGRect &frame, NSUInteger notificationCount,
                                                                      const QString &teacherName) {
  const std::shared_ptr<EDTeacherAvatarButton> button(new EDTeacherAvatarButton(frame));
  button->addSubview(button->m_nameLabel);
  button->addSubview(button->m_avatarView);
  button->addSubview(button->m_badgeLabel);
  button->setName(teacherName);
  button->setNotifications(notificationCount);
  return button;
}

EDTeacherAvatarButton::EDTeacherAvatarButton(const CGRect &frame)
    : UIButton(UIButtonTypeCustom, frame),
      m_avatarView(std::make_shared<UIImageView>(CGRectMake(0, 0, kAvatarSize, kAvatarSize))),
      m_nameLabel(std::make_shared<UILabel>()), m_badgeLabel(std::make_shared<UILabel>()) {
  m_nameLabel->setFont(UIFont::systemFontOfSize(14));
  m_nameLabel->setTextColor(UIColor::grayColor());
  m_nameLabel->setTextAlignment(NSTextAlignmentRight);
  m_nameLabel->setBackgroundColor(UIColor::clearColor());
  m_nameLabel->setUserInteractionEnabled(false);
  m_avatarView->layer()->setCornerRadius(kAvatarSize / 2);
  m_avatarView->layer()->setMasksToBounds(true);
  m_avatarView->setUserInteractionEnabled(false);
  m_badgeLabel->setFont(UIFont::boldSystemFontOfSize(11));
  m_badgeLabel->setTextColor(UIColor::whiteColor());
  m_badgeLabel->setTextAlignment(NSTextAlignmentCenter);
  m_badgeLabel->setBackgroundColor(UIColor::colorWithRed(230 / 255.0, 40 / 255.0, 36 / 255.0, 1));
  m_badgeLabel->layer()->setCornerRadius(kBadgeHeight / 2);
  m_badgeLabel->layer()->setMasksToBounds(true);
  m_badgeLabel->setUserInteractionEnabled(false);
  m_badgeLabel->setHidden(true);
}

void EDTeacherAvatarButton::setTeacherAvatarImage(const UIImagePtr &image) {
  m_avatarView->setImage(image);
  setNeedsLayout();
}

void EDTeacherAvatarButton::setName(const QString &name) {
  m_nameLabel->setText(name);
  m_nameLabel->setHidden(name.isEmpty());
  setNeedsLayout();
}

QString EDTeacherAvatarButton::name() const { return m_nameLabel->text(); }

void EDTeacherAvatarButton::setNotifications(NSUInteger count) {
  m_notifications = count;
  m_badgeLabel->setText(count ? QString::number(count) : QString());
  m_badgeLabel->setHidden(count == 0);
  setNeedsLayout();
}

CGSize EDTeacherAvatarButton::sizeThatFits(const CGSize &) const {
  const QString text = m_nameLabel->text();
  const CGFloat nameWidth =
      text.isEmpty() ? 0 : std::ceil(m_nameLabel->sizeThatFits(CGSizeMake(1e6, 1e6)).width) + kNameGap;
  return CGSizeMake(nameWidth + kAvatarSize, kAvatarSize);
}

void EDTeacherAvatarButton::layoutSubviews() {
  UIButton::layoutSubviews();
  const CGRect b = bounds();
  const CGFloat avatarX = std::max<CGFloat>(0, b.size.width - kAvatarSize);
  const CGFloat avatarY = std::round((b.size.height - kAvatarSize) / 2);
  m_avatarView->setFrame(CGRectMake(avatarX, avatarY, kAvatarSize, kAvatarSize));
  m_nameLabel->setFrame(CGRectMake(0, 0, std::max<CGFloat>(0, avatarX - kNameGap), b.size.height));
  if (!m_badgeLabel->isHidden()) {
    const CGFloat width = std::max(kBadgeHeight, std::ceil(m_badgeLabel->sizeThatFits(CGSizeMake(1e6, 1e6)).width) + 8);
    // Over the avatar's top right corner, a little outside it.
    m_badgeLabel->setFrame(CGRectMake(avatarX + kAvatarSize - width + 6, avatarY - 5, width, kBadgeHeight));
  }
}
