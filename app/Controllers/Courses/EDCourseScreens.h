#pragma once
// The installer of the Courses folder: sets every maker whose screen lives here (the notebook's
// Info and Materials pages). The application calls it once at launch, through
// EDScreenInstallers::installAll(), and screen tests call the same, so a test's page is the
// application's page.
//
// A later screen registers itself the same way: its folder gets one installer like this one (a
// class named after the folder with a static install() that sets each maker the folder provides
// on the hook of the class that calls it), and one line in EDScreenInstallers::installAll(). The
// shell itself sets no maker.

class EDCourseScreens {
public:
  static void install();
};
