#include "Controllers/Teacher/Info/EDInfoInstructorEditViewController.h"

#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourse.h"
#include "Teacher/LMRCourseTeacher.h"
#include "Teacher/LMRTeacherService.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/dispatch.h"

std::shared_ptr<LMRCourseTeacher> EDInfoInstructorEditViewController::courseOwner() {
  const auto course = LMRQXSession::currentCourse();
  return course ? course->courseOwner() : nullptr;
}

QString EDInfoInstructorEditViewController::stringByReplacingNil(const QString &string) {
  return LMR::isEmptyString(string) ? QStringLiteral("") : string;
}

// MARK: - Views

void EDInfoInstructorEditViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  m_firstAppear = true;
  const auto root = view();
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->setAutoresizesSubviews(true);
  root->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  if (const auto parent = parentViewController()) {
    root->setFrame(parent->view()->frame());
    root->setNeedsLayout();
  }
}

void EDInfoInstructorEditViewController::viewWillLayoutSubviews() {
  const auto parent = parentViewController();
  if (parent && !CGRectEqualToRect(parent->view()->frame(), view()->frame())) {
    view()->setFrame(parent->view()->frame());
    if (m_editInstructorProfileView) m_editInstructorProfileView->setFrame(view()->bounds());
  }
  UIViewController::viewWillLayoutSubviews();
  editInstructorProfileView();
}

void EDInfoInstructorEditViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (m_editInstructorProfileView) m_editInstructorProfileView->setNeedsLayout();
}

void EDInfoInstructorEditViewController::viewDidAppear(bool animated) {
  UIViewController::viewDidAppear(animated);
  if (!m_firstAppear) return;
  m_firstAppear = false;
  editInstructorProfileView()->becomeFirstResponder();
}

const EDEditInstructorProfileViewPtr &EDInfoInstructorEditViewController::editInstructorProfileView() {
  if (!m_editInstructorProfileView) {
    auto form = EDEditInstructorProfileView::make(view()->bounds(), EDEditInstructorProfileView::kModeCourseInstructor,
                                                  nullptr);
    form->setEditProfileViewDelegate(std::static_pointer_cast<EDEditInstructorProfileViewDelegate>(self()));
    setForm(form);
    loadInstructorInfo();
    form->setFrame(view()->bounds());
  }
  return m_editInstructorProfileView;
}

void EDInfoInstructorEditViewController::setForm(const EDEditInstructorProfileViewPtr &form) {
  if (m_editInstructorProfileView) m_editInstructorProfileView->removeFromSuperview();
  m_editInstructorProfileView = form;
  if (form) view()->addSubview(form);
}

void EDInfoInstructorEditViewController::loadInstructorInfo() {
  const auto owner = courseOwner();
  const auto &form = m_editInstructorProfileView;
  if (!owner || !form) {
    // Nothing to edit: Done stays off.
    if (const auto done = doneBarButtonItem()) done->setEnabled(false);
    return;
  }
  form->setPrefix(owner->salutation());
  form->setFirstName(owner->firstName());
  form->setLastName(owner->lastName());
  form->setTitle(owner->title());
  form->setAllowStudentsToEmail(owner->doesAllowEmailing());
  form->setEmail(owner->email());
  form->setBio(owner->description());
  if (owner->isImageURLBase64EncodedImage())
    form->setAvatarImage(owner->profileImage());
  else
    form->setAvatarImageURL(owner->imageUrl());
  // The editor writes the HTML it shows in its own way: what it loaded is what counts as unchanged.
  m_loadedBio = form->bio();
}

void EDInfoInstructorEditViewController::editInstructorProfileViewValidationStatusDidChange(EDEditInstructorProfileView *,
                                                                                            NSInteger status) {
  if (const auto done = doneBarButtonItem())
    done->setEnabled(courseOwner() && status == EDEditInstructorProfileView::kStatusComplete);
}

// MARK: - Saving

bool EDInfoInstructorEditViewController::courseTeacherDidChange(const std::shared_ptr<LMRCourseTeacher> &teacher) {
  const auto &form = editInstructorProfileView();
  const std::pair<QString, QString> pairs[] = {
      {form->prefix(), teacher->salutation()}, {form->firstName(), teacher->firstName()},
      {form->lastName(), teacher->lastName()}, {form->title(), teacher->title()},
      {form->email(), teacher->email()},
  };
  for (const auto &[shown, stored] : pairs)
    if (stringByReplacingNil(shown) != stringByReplacingNil(stored)) return true;
  return stringByReplacingNil(form->bio()) != stringByReplacingNil(m_loadedBio) || form->avatarImageChanged();
}

void EDInfoInstructorEditViewController::save() {
  const auto owner = courseOwner();
  if (!owner || m_saving) return;
  const auto teacher = std::static_pointer_cast<LMRCourseTeacher>(owner->copyObject());
  if (!courseTeacherDidChange(teacher)) {
    if (const auto d = delegate()) d->didNotNeedToSavePage();
    finish();
    return;
  }
  const auto &form = editInstructorProfileView();
  form->writeProfileInto(*teacher);
  teacher->setEmail(form->email());
  const auto session = LMRQXSession::sharedInstance();
  const auto course = session ? session->teacherSessionData()->currentLiteCourse() : nullptr;
  m_saving = true;
  const std::weak_ptr<EDInfoInstructorEditViewController> weak = self();
  LMRTeacherService().updateCourseTeacher(teacher, course, [weak](const auto &saved, const NSErrorPtr &error) {
    dispatch_async(dispatch_get_main_queue(), [weak, saved, error] {
      const auto me = weak.lock();
      if (!me) return;
      me->m_saving = false;
      const auto d = me->delegate();
      if (error) {
        // The input stays for another Done; an error the transport did not show is told here.
        if (!d) return;
        if (ED::isErrorPresentedToUser(error))
          d->canSavePage(true);
        else
          d->didErrorOnUpdate(error);
        return;
      }
      if (d) d->didUpdateCourseTeacher(saved);
      me->finish();
    });
  });
}

void EDInfoInstructorEditViewController::cancel() { finish(); }

void EDInfoInstructorEditViewController::finish() {
  if (const auto done = doneBarButtonItem()) done->setEnabled(true);
  setForm(nullptr);
  m_firstAppear = true;
}
