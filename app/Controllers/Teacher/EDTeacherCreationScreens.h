#pragma once
// The installer of the course-creation screens: the new-course wizard (with its licence chooser)
// that the dashboard and the onboarding open, and the instructor profile screen of the teacher
// menu. The application calls it once at launch through EDScreenInstallers::installAll(); screen
// tests call the same.

class EDTeacherCreationScreens {
public:
  static void install();
};
