#include "Controllers/Teacher/Import/EDTeacherUploadScreens.h"

#include "UIKit/UINavigationController.h"

void EDTeacherUploadScreens::install() {
  EDFileUploadMetadataViewController::setMaker(
      [](const NSURL &fileURL) { return EDFileUploadMetadataViewController::initWithOpenInItemURL(fileURL); });
}

UIViewControllerPtr EDTeacherUploadScreens::makeMediaUploadForm(int type, const QByteArray &data,
                                                                const EDUploadStreamPtr &stream,
                                                                const UIImagePtr &preview,
                                                                const EDTeacherAddMaterialDelegateWeak &delegate) {
  const auto form = stream ? EDFileUploadMetadataViewController::initWithTypeUploadStream(type, stream)
                           : EDFileUploadMetadataViewController::initWithTypeData(type, data);
  form->setDelegate(delegate);
  form->setImage(preview);
  form->setEdgesForExtendedLayout(UIRectEdgeNone);
  auto navigation = std::make_shared<UINavigationController>(form);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  return navigation;
}
