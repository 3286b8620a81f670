#include "Controllers/Teacher/EDEditInstructorProfileViewController.h"

#include "Library/EDCourseLibrary.h"
#include "Model/EDStudent.h"
#include "Network/LMRQXSession.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/LMRTeacherService.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {
const QString kEDProfileCancel = QStringLiteral("cancelTapped:");
const QString kEDProfileSave = QStringLiteral("saveTapped:");

std::shared_ptr<LMRTeacher> EDProfile_teacher() {
  const auto session = LMRQXSession::sharedInstance();
  return session ? session->teacher() : nullptr;
}
} // namespace

const EDEditInstructorProfileViewPtr &EDEditInstructorProfileViewController::editInstructorProfileView() {
  if (!m_editInstructorProfileView) {
    m_editInstructorProfileView = EDEditInstructorProfileView::make(view()->bounds(), EDEditInstructorProfileView::kModeProfile,
                                                                    navigationController());
    m_editInstructorProfileView->setEditProfileViewDelegate(std::static_pointer_cast<EDEditInstructorProfileViewDelegate>(self()));
    loadInstructorInfo();
    view()->addSubview(m_editInstructorProfileView);
  }
  return m_editInstructorProfileView;
}

void EDEditInstructorProfileViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  const auto root = view();
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->setAutoresizesSubviews(true);
  root->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  setEdgesForExtendedLayout(UIRectEdgeNone);
  navigationItem()->setTitle(NSLocalizedString(QStringLiteral("Instructor Profile")));
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto me = std::static_pointer_cast<UIActionTarget>(self());
  m_cancelItem = theme->doneButtonItemWithTitle(NSLocalizedString(QStringLiteral("Cancel")), me, kEDProfileCancel);
  m_saveItem = theme->doneButtonItemWithTitle(NSLocalizedString(QStringLiteral("Save")), me, kEDProfileSave);
  m_saveItem->setEnabled(false);
  navigationItem()->setLeftBarButtonItem(m_cancelItem);
  navigationItem()->setRightBarButtonItem(m_saveItem);
  editInstructorProfileView();
}

void EDEditInstructorProfileViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  // An institution chosen in the pushed picker reaches the form on its layout.
  editInstructorProfileView()->setNeedsLayout();
}

void EDEditInstructorProfileViewController::loadInstructorInfo() {
  if (NSThread::isMainThread()) {
    fillForm();
    return;
  }
  const std::weak_ptr<EDEditInstructorProfileViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (const auto me = weak.lock()) me->fillForm();
  });
}

void EDEditInstructorProfileViewController::fillForm() {
  const auto teacher = EDProfile_teacher();
  const auto &form = m_editInstructorProfileView;
  if (!teacher || !form) return;
  form->setPrefix(teacher->salutation());
  form->setFirstName(teacher->firstName());
  form->setLastName(teacher->lastName());
  form->setTitle(teacher->title());
  form->setInstitution(teacher->primaryInstitution() ? teacher->primaryInstitution()->name() : QString());
  form->setBio(teacher->descriptionWithNewLines());
  if (teacher->isImageURLBase64EncodedImage())
    form->setAvatarImage(teacher->profileImage());
  else
    form->setAvatarImageURL(teacher->imageURL());
  const auto studentID = EDCourseLibrary::currentStudentObjectID();
  const auto library = EDCourseLibrary::sharedInstance();
  if (studentID && library) {
    NSErrorPtr error;
    if (const auto student =
            std::dynamic_pointer_cast<EDStudent>(library->libraryMoc()->existingObjectWithID(studentID, &error)))
      form->setZelvarId(student->zelvarID());
  }
}

void EDEditInstructorProfileViewController::editInstructorProfileViewValidationStatusDidChange(EDEditInstructorProfileView *,
                                                                                               NSInteger status) {
  if (m_saveItem) m_saveItem->setEnabled(!m_saving && status == EDEditInstructorProfileView::kStatusComplete);
}

void EDEditInstructorProfileViewController::cancelTapped() { dismissViewControllerAnimatedCompletion(true, {}); }

void EDEditInstructorProfileViewController::saveTapped() {
  const auto current = EDProfile_teacher();
  if (!current || m_saving) return;
  const auto &form = editInstructorProfileView();
  form->resignFirstResponder();
  const auto teacher = std::static_pointer_cast<LMRTeacher>(current->copyObject());
  form->writeProfileInto(*teacher);
  teacher->setInstitution(form->institution());
  // One save at a time: Save comes back when the answer does.
  m_saving = true;
  m_saveItem->setEnabled(false);
  const std::weak_ptr<EDEditInstructorProfileViewController> weak = self();
  LMRTeacherService().updateTeacher(teacher, [weak](const auto &, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, error] {
      const auto me = weak.lock();
      if (!me) return;
      me->m_saving = false;
      if (!error) {
        me->dismissViewControllerAnimatedCompletion(true, {});
        return;
      }
      me->m_saveItem->setEnabled(me->editInstructorProfileView()->validationStatus() ==
                                 EDEditInstructorProfileView::kStatusComplete);
      if (ED::isErrorPresentedToUser(error)) return;
      me->m_alert = std::make_shared<UIAlertView>(NSLocalizedString(QStringLiteral("CONCURRENT_MODIFICATION_ERROR_TITLE")),
                                                  QString(), std::weak_ptr<UIAlertViewDelegate>(),
                                                  NSLocalizedString(QStringLiteral("OK")));
      me->m_alert->show();
    });
  });
}

bool EDEditInstructorProfileViewController::performActionWithSenderForEvent(const QString &action,
                                                                            const UIActionTargetPtr &sender,
                                                                            const std::shared_ptr<UIEvent> &event) {
  if (action == kEDProfileCancel)
    cancelTapped();
  else if (action == kEDProfileSave)
    saveTapped();
  else
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}
