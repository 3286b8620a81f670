#pragma once
// The teacher's upload form: a picture, name, author and description before a photo, a video or a
// handed-over document is queued on the shared upload manager. Media mode uploads to the open
// course (or the teacher's library); open-in mode (a document another application handed over)
// adds the destination chooser and, after the upload, a completion view. The form is told the
// outcome as the manager's delegate; only the form that queued last hears it. The upload screens
// register the open-in maker; until then make() logs once and answers nil (no form is shown).

#include "Controllers/Teacher/Import/EDHandedOverFile.h"
#include "Controllers/Teacher/Import/EDOpenInAddedView.h"
#include "Controllers/Teacher/Import/EDOpenInLiteCoursesViewController.h"
#include "Controllers/Teacher/Import/EDOpenInTitleView.h"
#include "Controllers/Teacher/Import/EDTeacherAddMaterialDelegate.h"
#include "Shell/Views/EDLoadingView.h"
#include "Teacher/EDMediaUploadMaterial.h"
#include "Teacher/EDUploadStream.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRUploadManagerDelegate.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPopoverController.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class UIAlertView;

enum EDUploadMediaType : int {
  EDUploadMediaTypeVideo = 0,
  EDUploadMediaTypeImage = 1,
};

class EDFileUploadMetadataViewController : public UIViewController,
                                           public UITextFieldDelegate,
                                           public LMRUploadManagerDelegate,
                                           public EDOpenInTitleViewDelegate,
                                           public EDOpenInLiteCoursesViewControllerDelegate,
                                           public UIPopoverControllerDelegate,
                                           public EDOpenInAddedViewDelegate {
public:
  using Maker = std::function<std::shared_ptr<EDFileUploadMetadataViewController>(const NSURL &fileURL)>;
  // initWithOpenInItemURL: through the registered maker.
  static std::shared_ptr<EDFileUploadMetadataViewController> make(const NSURL &fileURL);
  static void setMaker(Maker maker);

  // Media mode: a photo or a recorded movie in memory, or a library video streamed.
  static std::shared_ptr<EDFileUploadMetadataViewController> initWithTypeData(int type, const QByteArray &data);
  static std::shared_ptr<EDFileUploadMetadataViewController> initWithTypeUploadStream(int type,
                                                                                     const EDUploadStreamPtr &stream);
  // Open-in mode, over the file taken from the inbox (its handle is read from then on); null, with
  // the alert shown, when the file is refused.
  static std::shared_ptr<EDFileUploadMetadataViewController> initWithOpenInItemURL(const NSURL &fileURL);

  // The server's name of an upload: separators and control characters replaced, at most
  // kMaximumFileNameLength characters with the extension, "Untitled" for an empty name.
  static constexpr qsizetype kMaximumFileNameLength = 200;
  static QString serverFileName(const QString &name, const QString &extension);

  EDFileUploadMetadataViewController() = default;
  ~EDFileUploadMetadataViewController() override;

  const UIImagePtr &image() const { return m_image; }
  // Nil stands for the picture of the media type.
  void setImage(const UIImagePtr &image);
  EDTeacherAddMaterialDelegateWeak delegate() const { return m_delegate; }
  void setDelegate(const EDTeacherAddMaterialDelegateWeak &delegate) { m_delegate = delegate; }
  const QString &previousAppBundleIdentifier() const { return m_previousAppBundleIdentifier; }
  void setPreviousAppBundleIdentifier(const QString &identifier) { m_previousAppBundleIdentifier = identifier; }
  bool isOpenInMode() const { return m_openInMode; }
  void setIsOpenInMode(bool openInMode) { m_openInMode = openInMode; }
  const QString &fileDisplayName() const { return m_fileDisplayName; }
  const QString &fileExtension() const { return m_fileExtension; }
  const EDHandedOverFilePtr &openInFile() const { return m_openInFile; }
  const LMRLiteCoursePtr &selectedLiteCourse() const { return m_selectedLiteCourse; }
  const QByteArray &mediaData() const { return m_mediaData; }
  const EDUploadStreamPtr &uploadStream() const { return m_uploadStream; }
  int mediaType() const { return m_mediaType; }
  bool isAudioVideoUpload() const { return m_isAudioVideoUpload; }
  bool isUploading() const { return m_uploading; }

  // Made on first use and kept.
  const UIImageViewPtr &previewImage();
  const UIViewPtr &headerWrapper();
  const UILabelPtr &nameLabel();
  const UITextFieldPtr &nameField();
  const UILabelPtr &authorLabel();
  const UITextFieldPtr &authorField();
  const UILabelPtr &descriptionLabel();
  const UITextViewPtr &descriptionTextView();
  const UIBarButtonItemPtr &addButton();
  const UIBarButtonItemPtr &cancelButton();
  const UIBarButtonItemPtr &doneButton();
  const EDLoadingViewPtr &loadingView();
  const UILabelPtr &addToLabel();
  const EDOpenInTitleViewPtr &addToLabelView();
  const std::shared_ptr<EDOpenInLiteCoursesViewController> &openInLiteCoursesViewController();
  const std::shared_ptr<UIPopoverController> &genericPopoverController();
  const EDOpenInAddedViewPtr &completedView() const { return m_completedView; }
  const std::shared_ptr<UIAlertView> &shownAlert() const { return m_alert; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void didTapAdd();
  void didTapCancel();
  void didTapDone();
  void validateNameField();
  // The name's length with spaces and tabs trimmed at both ends.
  qsizetype nameFieldLength() const;
  void textFieldDidBeginEditing(const UITextFieldPtr &textField) override;
  void textFieldDidEndEditing(const UITextFieldPtr &textField) override;

  void didUploadMaterial(const std::shared_ptr<LMRMaterial> &material,
                         const std::shared_ptr<LMRUploadMaterialRequest> &request) override;
  void didErrorWhileUploadingMaterial(const NSErrorPtr &error,
                                      const std::shared_ptr<LMRUploadMaterialRequest> &request) override;

  void didTapTitle(const UIViewPtr &view) override;
  void didSelectLiteCourse(const LMRLiteCoursePtr &course) override;
  void didSelectMyMaterials() override;
  void willRepositionPopoverToRectInView(const UIPopoverControllerPtr &popover, CGRect *rect,
                                         UIViewPtr *view) override;
  void didTapOpenCourse() override;
  void didTapOpenPreviousApp() override;
  void didTapMyMaterials() override;
  void didTapCourseMaterials() override;

  // The teacher is in a course of the workspace, not on the dashboard.
  static bool isInsideOfACourse();

private:
  std::shared_ptr<EDFileUploadMetadataViewController> me();
  void initWithTypeDataOrUploadStream(int type, const QByteArray &data, const EDUploadStreamPtr &stream);
  void layoutForMedia();
  void layoutForOpenIn();
  UILabelPtr rowLabel(const QString &text, CGFloat y);
  void placeRow(const UILabelPtr &label, const UIViewPtr &field, CGFloat y, CGFloat gap);
  void addSeparator(CGFloat x, CGFloat y);
  void updateAddButton();
  void wakeUpTeacher();
  void cleanupAndBeginDownload();
  void beganUpload();
  EDMediaUploadMaterialPtr typedMetadata() const;
  void presentTestAlertViewWithMessage(const NSErrorPtr &error);
  void dismissThenTellDelegate();
  void showLoadingView();
  void hideLoadingView();
  void showOpenInConfirmationForMaterial(const std::shared_ptr<LMRMaterial> &material);
  void addOpenInCompletedViewWithConfigurationType(int configuration);
  void addCompletedNavigationBarItems();
  void wantsToNavigateToCourseSection(const LMRLiteCoursePtr &course, NSUInteger section);
  void presentMyMaterialsWithMyMaterialsMode(bool myMaterialsMode);
  void keyboardWillHide();
  void reachabilityChanged();
  void restoreIdleTimer();

  UIImagePtr m_image;
  EDTeacherAddMaterialDelegateWeak m_delegate;
  QString m_previousAppBundleIdentifier;
  bool m_openInMode = false;
  QString m_fileDisplayName, m_fileExtension;
  EDHandedOverFilePtr m_openInFile;
  LMRLiteCoursePtr m_selectedLiteCourse;
  QByteArray m_mediaData;
  EDUploadStreamPtr m_uploadStream;
  int m_mediaType = EDUploadMediaTypeImage;
  bool m_isAudioVideoUpload = false;
  bool m_uploading = false;
  bool m_idleTimerTaken = false;

  UIImageViewPtr m_previewImage;
  UIViewPtr m_headerWrapper;
  UILabelPtr m_nameLabel, m_authorLabel, m_descriptionLabel, m_addToLabel;
  UITextFieldPtr m_nameField, m_authorField;
  UITextViewPtr m_descriptionTextView;
  UIBarButtonItemPtr m_addButton, m_cancelButton, m_doneButton;
  EDLoadingViewPtr m_loadingView;
  EDOpenInTitleViewPtr m_addToLabelView;
  std::shared_ptr<EDOpenInLiteCoursesViewController> m_openInLiteCoursesViewController;
  std::shared_ptr<UIPopoverController> m_genericPopoverController;
  EDOpenInAddedViewPtr m_completedView;
  std::shared_ptr<UIAlertView> m_alert;
  NSNotificationObserverToken m_updateError, m_reachability, m_keyboardHide;
};
