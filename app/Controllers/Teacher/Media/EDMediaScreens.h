#pragma once
// The media-picking folder's installer (see EDScreenInstallers): registers the photo flow's maker,
// so that the teacher screens' photo taps start a real flow.

class EDMediaScreens {
public:
  static void install();
};
