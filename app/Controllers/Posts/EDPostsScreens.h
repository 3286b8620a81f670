#pragma once
// The installer of the posts screens' folders: sets every maker whose screen lives there (for now
// the notepad pane). Called once at launch through EDScreenInstallers::installAll(), and by the
// screen tests, so that a test's pane is the application's pane.

class EDPostsScreens {
public:
  static void install();
};
