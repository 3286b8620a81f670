#include "Controllers/Courses/EDInfoDetailViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<QVariantMap()> &EDInfoDetailViewController_title() {
  static QVRegisteredHook<QVariantMap()> hook(
      QStringLiteral("Info pages: no typography registered; titles in their labels' fonts"));
  return hook;
}
QVRegisteredHook<QVariantMap()> &EDInfoDetailViewController_subtitle() {
  static QVRegisteredHook<QVariantMap()> hook(
      QStringLiteral("Info pages: no typography registered; subtitles in their labels' fonts"));
  return hook;
}
} // namespace

void EDInfoDetailViewController::setTypography(Typography typography) {
  EDInfoDetailViewController_title().set(std::move(typography.titleAttributes));
  EDInfoDetailViewController_subtitle().set(std::move(typography.subtitleAttributes));
}

QVariantMap EDInfoDetailViewController::defaultInfoPageTitleAttributes() {
  const auto attributes = EDInfoDetailViewController_title().get();
  return attributes ? attributes() : QVariantMap();
}

QVariantMap EDInfoDetailViewController::defaultInfoPageSubtitleAttributes() {
  const auto attributes = EDInfoDetailViewController_subtitle().get();
  return attributes ? attributes() : QVariantMap();
}
