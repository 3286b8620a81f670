#include "Controllers/Teacher/EDTeacherAvatarButton.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
using EDTeacherAvatarButtonSignature = std::shared_ptr<EDTeacherAvatarButton>(const CGRect &, NSUInteger,
                                                                              const QString &);
QVRegisteredHook<EDTeacherAvatarButtonSignature> &EDTeacherAvatarButton_maker() {
  static QVRegisteredHook<EDTeacherAvatarButtonSignature> hook(
      QStringLiteral("Teacher avatar button: no teacher dashboard registered; no teacher item"));
  return hook;
}
} // namespace

std::shared_ptr<EDTeacherAvatarButton> EDTeacherAvatarButton::make(const CGRect &frame, NSUInteger notificationCount,
                                                                   const QString &teacherName) {
  const Maker maker = EDTeacherAvatarButton_maker().get();
  return maker ? maker(frame, notificationCount, teacherName) : nullptr;
}

void EDTeacherAvatarButton::setMaker(Maker maker) { EDTeacherAvatarButton_maker().set(std::move(maker)); }
