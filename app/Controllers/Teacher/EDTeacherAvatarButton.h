#pragma once
// The teacher's bar button: the name (system 14, grey, right aligned), a 28 x 28 round avatar and
// a badge with the alert count, sized in sizeThatFits:. The teacher dashboard makes the real
// button and registers its maker; until then make() logs once and answers nil.

#include "UIKit/UIButton.h"

#include <QString>

#include <functional>
#include <memory>

class EDTeacherAvatarButton : public UIButton {
public:
  using Maker = std::function<std::shared_ptr<EDTeacherAvatarButton>(const CGRect &frame, NSUInteger notificationCount,
                                                                     const QString &teacherName)>;
  // initWithFrame:notificationCount:teacherName:.
  static std::shared_ptr<EDTeacherAvatarButton> make(const CGRect &frame, NSUInteger notificationCount,
                                                     const QString &teacherName);
  // An empty maker unregisters.
  static void setMaker(Maker maker);

  // Shows the picture (or none) in the avatar and lays the button out again.
  virtual void setTeacherAvatarImage(const UIImagePtr &image) = 0;

protected:
  explicit EDTeacherAvatarButton(const CGRect &frame) : UIButton(UIButtonTypeCustom, frame) {}
};
