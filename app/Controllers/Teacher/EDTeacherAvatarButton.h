#pragma once
// The avatar bar button of the library and the teacher screens: the name (system 14, grey, right
// aligned) left of a 28 x 28 round avatar, and a red badge with the alert count on the avatar's
// top right corner while the count is above zero. It sizes itself in sizeThatFits: the name's
// width and a 6-point gap (none without a name), then the avatar. make() builds this button
// unless a maker is registered (a screen that needs its own kind of button).

#include "UIKit/UIButton.h"

#include <QString>

#include <functional>
#include <memory>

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

  const std::shared_ptr<UIImageView> &avatarView() const { return m_avatarView; }
  const std::shared_ptr<UILabel> &nameLabel() const { return m_nameLabel; }
  const std::shared_ptr<UILabel> &badgeLabel() const { return m_badgeLabel; }

  CGSize sizeThatFits(const CGSize &size) const override;
  void layoutSubviews() override;

protected:
  explicit EDTeacherAvatarButton(const CGRect &frame);

private:
  static std::shared_ptr<EDTeacherAvatarButton> makeOwn(const CGRect &frame, NSUInteger notificationCount,
                                                        const QString &teacherName);

  std::shared_ptr<UIImageView> m_avatarView;
  std::shared_ptr<UILabel> m_nameLabel;
  std::shared_ptr<UILabel> m_badgeLabel;
  NSUInteger m_notifications = 0;
};
