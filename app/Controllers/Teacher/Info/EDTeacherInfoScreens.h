#pragma once
// The installer of the teacher's Info tab (its page list, view-mode pages and page editors). The
// course workspace asks makeInfoTab() for the tab it shows first; until install() has run, the
// call logs once and answers nil. The application calls install() through
// EDScreenInstallers::installAll(); screen tests call the same.

#include <functional>
#include <memory>

class EDTeacherViewController;

class EDTeacherInfoScreens {
public:
  using Maker = std::function<std::shared_ptr<EDTeacherViewController>()>;
  static void install();
  // initForTeacher of the Info tab; nil while nothing is registered.
  static std::shared_ptr<EDTeacherViewController> makeInfoTab();
  static void setInfoTabMaker(Maker maker);
};
