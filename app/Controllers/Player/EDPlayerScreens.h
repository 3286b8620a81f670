#pragma once
// The Player folder's installer (see EDScreenInstallers): registers the tablet and phone player
// screens, the now-playing bar button, the audio/video note row, and the root's view of the shared
// media engine.

class EDPlayerScreens {
public:
  EDPlayerScreens() = delete;
  static void install();
};
