#include "Controllers/Teacher/EDFileUploadMetadataViewController.h"

#include "Runtime/QVRegisteredHook.h"

namespace {
QVRegisteredHook<std::shared_ptr<EDFileUploadMetadataViewController>(const NSURL &)> &
EDFileUploadMetadataViewController_maker() {
  static QVRegisteredHook<std::shared_ptr<EDFileUploadMetadataViewController>(const NSURL &)> hook(
      QStringLiteral("Upload form: no upload screens registered; a handed-over document is not offered for upload"));
  return hook;
}
} // namespace

std::shared_ptr<EDFileUploadMetadataViewController> EDFileUploadMetadataViewController::make(const NSURL &fileURL) {
  const Maker maker = EDFileUploadMetadataViewController_maker().get();
  return maker ? maker(fileURL) : nullptr;
}

void EDFileUploadMetadataViewController::setMaker(Maker maker) {
  EDFileUploadMetadataViewController_maker().set(std::move(maker));
}
