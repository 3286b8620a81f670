#pragma once
// The Info tab's page area, of which only the shared typography is reached from here: the text
// attributes of the info pages' titles and subtitles. The info pages register them when they
// land; until then the attributes log once and are empty, and texts show in their labels' fonts.

#include <QVariantMap>

#include <functional>

class EDInfoDetailViewController {
public:
  struct Typography {
    std::function<QVariantMap()> titleAttributes;
    std::function<QVariantMap()> subtitleAttributes;
  };
  static void setTypography(Typography typography);

  static QVariantMap defaultInfoPageTitleAttributes();
  static QVariantMap defaultInfoPageSubtitleAttributes();
};
