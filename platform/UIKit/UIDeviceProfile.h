#pragma once
// The device this process pretends to be: idiom, model, OS version, screen and orientation. Every
// UIDevice, UIScreen and UIApplication answer comes from the current profile.

#include "CoreGraphics/CGGeometry.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

enum UIUserInterfaceIdiom : int {
  UIUserInterfaceIdiomUnspecified = -1,
  UIUserInterfaceIdiomPhone = 0,
  UIUserInterfaceIdiomPad = 1,
};

enum UIDeviceOrientation : int {
  UIDeviceOrientationUnknown = 0,
  UIDeviceOrientationPortrait = 1,
  UIDeviceOrientationPortraitUpsideDown = 2,
  UIDeviceOrientationLandscapeLeft = 3,
  UIDeviceOrientationLandscapeRight = 4,
  UIDeviceOrientationFaceUp = 5,
  UIDeviceOrientationFaceDown = 6,
};

enum UIInterfaceOrientation : int {
  UIInterfaceOrientationUnknown = 0,
  UIInterfaceOrientationPortrait = 1,
  UIInterfaceOrientationPortraitUpsideDown = 2,
  UIInterfaceOrientationLandscapeLeft = 4,
  UIInterfaceOrientationLandscapeRight = 3,
};

struct UIDeviceProfile {
  QString name;           // what --device takes
  QString hardwareModel;  // the machine field of uname, e.g. "iPad4,1"
  QString model;          // UIDevice model, e.g. "iPad"
  QString systemName = QStringLiteral("iPhone OS");
  QString systemVersion;  // e.g. "8.4"
  UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone;
  bool answersIdiom = true;         // older systems do not answer userInterfaceIdiom
  bool answersMultitasking = true;
  bool multitaskingSupported = true;
  CGSize screenPoints;              // portrait bounds in points
  CGFloat scale = 1;
  CGFloat nativeScale = 0;          // 0: same as scale
  CGSize nativePixels;              // zero: points × native scale
  CGSize modePixels;                // zero: points × scale
  bool hasScreenMode = true;
  UIDeviceOrientation deviceOrientation = UIDeviceOrientationPortrait;
  UIInterfaceOrientation statusBarOrientation = UIInterfaceOrientationPortrait;
  bool statusBarHidden = false;
  bool hardwareKeyboard = false;    // typing comes from a real keyboard: the on-screen one never shows
  int cpuCount = 2;
  int cpuSubtype = 0;
  // The screen-reader flag held on or off for the whole run (tests, a device set up with or
  // without a reader); empty: on while a desktop reader listens.
  std::optional<bool> voiceOver;

  static const std::vector<UIDeviceProfile> &builtInProfiles();
  static std::optional<UIDeviceProfile> builtInProfileNamed(const QString &name);
  static QString defaultProfileName();

  // The profile in force for the process (the default until set).
  static const UIDeviceProfile &current();
  static void setCurrent(const UIDeviceProfile &profile);

  bool isLandscape() const {
    return statusBarOrientation == UIInterfaceOrientationLandscapeLeft ||
           statusBarOrientation == UIInterfaceOrientationLandscapeRight;
  }
  // Bounds in points as the interface is oriented now.
  CGSize orientedPoints() const;
};
