#include "Controllers/Teacher/EDTeacherAvatarButton.h"

#include "Shell/Views/EDBadgeView.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
constexpr CGFloat kGap = 7;
constexpr CGFloat kGapWithBadge = 10;
constexpr CGFloat kBadgeSize = 18;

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
  button->m_badge = EDBadgeView::viewWithFrameBadgeCount(CGRectMake(0, 0, kBadgeSize, kBadgeSize),
                                                         QVariant::fromValue(qulonglong(notificationCount)));
  button->m_badge->setClipsToBounds(false);
  button->m_badge->setUserInteractionEnabled(false);
  button->addSubview(button->m_nameLabel);
  button->addSubview(button->m_avatarView);
  button->addSubview(button->m_badge);
  button->setName(teacherName);
  button->setNotifications(notificationCount);
  return button;
}

EDTeacherAvatarButton::EDTeacherAvatarButton(const CGRect &frame)
    : UIButton(UIButtonTypeCustom, frame),
      m_avatarView(std::make_shared<UIImageView>(CGRectMake(0, 0, kAvatarSize, kAvatarSize))),
      m_nameLabel(std::make_shared<UILabel>()) {
  m_nameLabel->setFont(UIFont::systemFontOfSize(14));
  m_nameLabel->setTextColor(UIColor::grayColor());
  m_nameLabel->setTextAlignment(NSTextAlignmentRight);
  m_nameLabel->setBackgroundColor(UIColor::clearColor());
  m_nameLabel->setUserInteractionEnabled(false);
  m_avatarView->setContentMode(UIViewContentModeScaleAspectFit);
  m_avatarView->setClipsToBounds(true);
  m_avatarView->layer()->setCornerRadius(kAvatarSize / 2);
  m_avatarView->layer()->setMasksToBounds(true);
  m_avatarView->setUserInteractionEnabled(false);
}

void EDTeacherAvatarButton::setTeacherAvatarImage(const UIImagePtr &image) {
  m_avatarView->setImage(image);
  setNeedsLayout();
  layoutIfNeeded();
}

void EDTeacherAvatarButton::setName(const QString &name) {
  if (name == m_nameLabel->text()) return;
  m_nameLabel->setText(name);
  setNeedsLayout();
}

QString EDTeacherAvatarButton::name() const { return m_nameLabel->text(); }

void EDTeacherAvatarButton::setNotifications(NSUInteger count) {
  m_notifications = count;
  if (m_badge) m_badge->setBadgeLabelNumber(QVariant::fromValue(qulonglong(count)));
  setNeedsLayout();
}

CGFloat EDTeacherAvatarButton::nameGap() const { return m_notifications > 0 ? kGapWithBadge : kGap; }

CGSize EDTeacherAvatarButton::sizeThatFits(const CGSize &) const {
  const CGSize label = m_nameLabel->sizeThatFits(CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX));
  CGFloat width = std::ceil(label.width) + kAvatarSize;
  if (m_notifications > 0)
    width += kGapWithBadge;
  else if (!m_nameLabel->text().isEmpty())
    width += kGap;
  return CGSizeMake(width, std::max<CGFloat>(std::ceil(label.height), kAvatarSize));
}

void EDTeacherAvatarButton::layoutSubviews() {
  UIButton::layoutSubviews();
  CGRect avatar = m_avatarView->frame();
  avatar.origin.y = 0;
  m_avatarView->setFrame(CGRectMake(std::round(avatar.origin.x), 0, kAvatarSize, kAvatarSize));
  if (m_badge) {
    m_badge->setHidden(m_notifications < 1);
    // Over the avatar's upper right.
    m_badge->setFrame(CGRectMake(kAvatarSize / 2 + 4, -8, kBadgeSize, kBadgeSize));
  }
  if (m_nameLabel->text().isEmpty()) return;
  m_nameLabel->sizeToFit();
  const CGSize size = m_nameLabel->frame().size;
  const CGFloat middle = bounds().size.height - kAvatarSize / 2;
  m_nameLabel->setFrame(CGRectMake(std::round(CGRectGetMaxX(m_avatarView->frame()) + nameGap()),
                                   std::round(middle - size.height / 2), size.width, size.height));
}
