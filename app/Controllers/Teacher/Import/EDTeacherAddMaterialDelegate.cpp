#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"

#include "Foundation/dispatch_main.h"

const QString kEDDidSelectMaterialNotification = QStringLiteral("didSelectMaterial");
const QString kEDMaterialAlreadyExistsNotification = QStringLiteral("materialAlreadyExists");
const QString kEDDidErrorOutNotification = QStringLiteral("didErrorOut");
const QString kEDEditMetadataDidUpdateMaterialNotification = QStringLiteral("editMetadataDidUpdateMaterial");
const QString kEDRSSFeedDidUpdateNotification = QStringLiteral("rssFeedDidUpdateNotification");
const QString kEDUploadTaskDidFinishNotification = QStringLiteral("uploadTaskDidFinish");

namespace EDMaterialImport {

void post(const QString &name, const NSNotificationObject &object) {
  NSNotificationCenter::defaultCenter()->postNotificationName(name, object);
}

void tellDismissed(const EDTeacherAddMaterialDelegateWeak &delegate) {
  if (const auto d = delegate.lock()) d->didDismissViewController();
}

NSNotificationObserverToken observeOnMain(const QString &name, NSNotificationCallback handler) {
  return NSNotificationCenter::defaultCenter()->addObserverForName(
      name, {}, [](std::function<void()> call) { platform::runOnMain(std::move(call)); }, std::move(handler));
}

} // namespace EDMaterialImport
