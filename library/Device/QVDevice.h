#pragma once
// Device, screen and OS-version questions asked by nearly every layout decision. The answers
// that cannot change while the process runs are computed once.

#define QV_DECLARE_VERSION(major, minor)                                                                               \
  bool QVSystemVersionAtMost##major##_##minor();                                                                       \
  bool QVSystemVersionIs##major##_##minor();                                                                           \
  bool QVSystemVersionAtLeast##major##_##minor();

QV_DECLARE_VERSION(3, 2)
QV_DECLARE_VERSION(4, 0)
QV_DECLARE_VERSION(4, 1)
QV_DECLARE_VERSION(4, 2)
QV_DECLARE_VERSION(4, 3)
QV_DECLARE_VERSION(5, 0)
QV_DECLARE_VERSION(5, 1)
QV_DECLARE_VERSION(6, 0)
QV_DECLARE_VERSION(6, 1)
QV_DECLARE_VERSION(7, 0)
QV_DECLARE_VERSION(7, 1)
QV_DECLARE_VERSION(8, 0)

#undef QV_DECLARE_VERSION

bool QVDeviceIsPadIdiom();
bool QVDeviceIsPhoneIdiom();
bool QVDeviceSupportsMultitasking();
bool QVDeviceIsPodTouch();
bool QVDeviceModelIsPad1_1();
bool QVDeviceModelIsPod3_1();
bool QVDeviceModelIsPhone2_1();
bool QVDeviceModelIsPhone7_1();
bool QVDeviceModelIsPhone7_2();
bool QVDeviceIsARMv6();
bool QVDeviceHasMultipleCores();
bool QVStatusBarIsPortrait();
bool QVStatusBarIsLandscape();
bool QVIsPortraitOrientation();
bool QVScreenIsRetina();
bool QVScreenIsTallPhone();
bool QVScreenIsShortPhone();
bool QVScreenWidthAtLeast414();
bool QVScreenWidthFrom375To414();

namespace QV::testing {
// Forgets every answer kept for the process, so a test can switch the device profile.
void resetDeviceAnswers();
} // namespace QV::testing
