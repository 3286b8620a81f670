#include "Controllers/Search/EDEnrollViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<std::shared_ptr<EDEnrollViewController>(const std::shared_ptr<EDEnrollPreviewData> &)> &
EDEnrollViewController_maker() {
  static QVRegisteredHook<std::shared_ptr<EDEnrollViewController>(const std::shared_ptr<EDEnrollPreviewData> &)> hook(
      QStringLiteral("Enrolment: no confirmation screen registered; the preview is not shown"));
  return hook;
}
} // namespace

std::shared_ptr<EDEnrollViewController> EDEnrollViewController::make(
    const std::shared_ptr<EDEnrollPreviewData> &previewData) {
  const Maker maker = EDEnrollViewController_maker().get();
  return maker ? maker(previewData) : nullptr;
}
void EDEnrollViewController::setMaker(Maker maker) { EDEnrollViewController_maker().set(std::move(maker)); }
