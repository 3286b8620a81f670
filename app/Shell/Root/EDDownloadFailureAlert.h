#pragma once
// Tells the user when a material's download failed, in the words of the downloader's failure
// ("Download Manager Failed", which the root listens to): one alert at a time, however many jobs
// fail together.

#include <QString>

class EDDownloadFailureAlert {
public:
  // The alert for a failure with this text (empty: a general one); nothing while one is up.
  static void show(const QString &message);
};
