#pragma once
// The installer of the Notes folder: sets every maker whose screen lives here (the phone's notes
// browse list and its companion, the tablet notebook's Notes page). The application calls it once
// at launch through EDScreenInstallers::installAll(), and screen tests call the same.

class EDNoteScreens {
public:
  static void install();
};
