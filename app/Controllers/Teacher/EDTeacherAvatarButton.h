#pragma once
// The avatar bar button of the library and the teacher screens: a 28 x 28 round avatar, the
// teacher's name (system 14, grey) after it, and a red badge with the inbox alert count over the
// avatar's upper right while the count is above zero. The name starts 10 points after the avatar
// with a badge, 7 without. make() builds this button unless a maker is registered (a screen that
// needs its own kind of button).

#include "UIKit/UIButton.h"

#include <QString>

#include <functional>
#include <memory>

class EDBadgeView;
class UIImageView;
class UILabel;

class EDTeacherAvatarButton : public UIButton {
public:
  using Maker = std::function<std::shared_ptr<EDTeacherAvatarButton>(const CGRect &frame, NSUInteger notificationCount,
                                                                     const QString &teacherName)>;
  static constexpr CGFloat kAvatarSize = 28;

  // initWithFrame:notificationCount:teacherName:.
  static std::shared_ptr<EDTeacherAvatarButton> make(const CGRect &frame, NSUInteger notificationCount,
                                                     const QString &teacherName);
  // An empty maker unregisters.
  static void setMaker(Maker maker);

  // Shows the picture (or none) in the avatar and lays the button out again.
  virtual void setTeacherAvatarImage(const UIImagePtr &image);
  // The name left of the avatar; empty shows the avatar alone.
  void setName(const QString &name);
  QString name() const;
  // The alert count in the badge; 0 hides the badge.
  void setNotifications(NSUInteger count);
  NSUInteger notifications() const { return m_notifications; }
  // Only stores the count: the badge keeps its number until setNotifications or a new button.
  void setNotificationCount(NSUInteger count) { m_notifications = count; }

  const std::shared_ptr<UIImageView> &avatarView() const { return m_avatarView; }
  const std::shared_ptr<UILabel> &nameLabel() const { return m_nameLabel; }
  const std::shared_ptr<EDBadgeView> &badge() const { return m_badge; }

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

protected:
  explicit EDTeacherAvatarButton(const CGRect &frame);

private:
  CGFloat nameGap() const;
  static std::shared_ptr<EDTeacherAvatarButton> makeOwn(const CGRect &frame, NSUInteger notificationCount,
                                                        const QString &teacherName);

  std::shared_ptr<UIImageView> m_avatarView;
  std::shared_ptr<UILabel> m_nameLabel;
  std::shared_ptr<EDBadgeView> m_badge;
  NSUInteger m_notifications = 0;
};
