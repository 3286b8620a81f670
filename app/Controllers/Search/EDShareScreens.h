#pragma once
// The installer of the enrolment and sharing screens: sets the makers of the enrolment sheet
// (the study screen shows it for a preview) and of the sharing controllers. Called once at launch
// through EDScreenInstallers::installAll(), and by screen tests.

class EDShareScreens {
public:
  static void install();
};
