#pragma once
// The upload screens' installer (see EDScreenInstallers): registers the upload form for documents
// handed over by other applications, and makes the form for the add-material menu's photos and
// videos.

#include "Controllers/Teacher/EDFileUploadMetadataViewController.h"

class EDTeacherUploadScreens {
public:
  static void install();
  // The media form as the add-material menu shows it: `data` (a photo's PNG bytes or a recorded
  // movie) or `stream` (a library video), its picture, in a navigation controller as a form sheet,
  // ready to present.
  static UIViewControllerPtr makeMediaUploadForm(int type, const QByteArray &data, const EDUploadStreamPtr &stream,
                                                 const UIImagePtr &preview,
                                                 const EDTeacherAddMaterialDelegateWeak &delegate);
};
