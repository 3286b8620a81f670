#pragma once
// The installer of the teacher dashboard's screens (the dashboard the library container makes on
// a teacher's tablet) and of what they answer others (whether uploads were ever queued). The
// application calls it once at launch through EDScreenInstallers::installAll(); screen tests call
// the same.

class EDTeacherDashboardScreens {
public:
  static void install();
};
