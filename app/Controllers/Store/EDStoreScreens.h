#pragma once
// What the store pages' script asks of the screens: leaving the store for the library, starting
// the library's enrol flow, and presenting the preview player. install(), the Store folder's
// installer, registers the root's screens and the store controllers' additions; until the
// screens are registered, each call logs once and does nothing.

#include "Foundation/NSURL.h"

#include <functional>
#include <memory>

class EDStoreScreens {
public:
  virtual ~EDStoreScreens() = default;
  // The study screen's store controller's showLibrary:, with the animation flag.
  virtual void showLibrary(bool animated) = 0;
  // The library screen's enrollInACourse.
  virtual void enrollInACourse() = 0;
  // The store preview player over the root, animated, playing the URL.
  virtual void presentPreviewPlayer(const NSURL &url) = 0;

  // The Store folder's installer (see EDScreenInstallers).
  static void install();

  // Null when unregistered (logged once).
  static std::shared_ptr<EDStoreScreens> shared();
  static void setShared(std::function<std::shared_ptr<EDStoreScreens>()> screens);
};
