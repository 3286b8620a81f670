#pragma once
// The editor of a course's instructor page: the course owner's profile in the instructor form's
// course mode. Done sends a copy of the owner with the form's values, and only when something
// differs from what is stored; the session's course changes only through the refetch. The form
// lives from the first layout to the next save or cancel, so each edit starts from the stored
// owner. A course without an owner leaves the form empty and sends nothing.

#include "Controllers/Teacher/EDEditInstructorProfileView.h"
#include "Controllers/Teacher/Info/EDPageEditDelegate.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIViewController.h"

#include <memory>

class LMRCourseTeacher;
class LMRPage;

class EDInfoInstructorEditViewController : public UIViewController, public EDEditInstructorProfileViewDelegate {
public:
  EDInfoInstructorEditViewController() = default;

  const std::shared_ptr<LMRPage> &page() const { return m_page; }
  void setPage(const std::shared_ptr<LMRPage> &page) { m_page = page; }
  std::shared_ptr<EDPageEditDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDPageEditDelegate> &delegate) { m_delegate = delegate; }
  UIBarButtonItemPtr doneBarButtonItem() const { return m_doneBarButtonItem.lock(); }
  void setDoneBarButtonItem(const std::weak_ptr<UIBarButtonItem> &item) { m_doneBarButtonItem = item; }
  // Made on first use (the first layout or appearance); nil once saved or cancelled.
  const EDEditInstructorProfileViewPtr &editInstructorProfileView();
  bool hasForm() const { return m_editInstructorProfileView != nullptr; }
  bool isFirstAppear() const { return m_firstAppear; }
  bool isSaving() const { return m_saving; }

  void save();
  void cancel();
  void loadInstructorInfo();
  // Whether the form differs from `teacher`, a stored nil reading as the empty string; the
  // biography counts as changed once it differs from the editor's export of what it loaded.
  bool courseTeacherDidChange(const std::shared_ptr<LMRCourseTeacher> &teacher);
  static QString stringByReplacingNil(const QString &string);

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void editInstructorProfileViewValidationStatusDidChange(EDEditInstructorProfileView *view, NSInteger status) override;

private:
  std::shared_ptr<EDInfoInstructorEditViewController> self() {
    return std::static_pointer_cast<EDInfoInstructorEditViewController>(shared_from_this());
  }
  void setForm(const EDEditInstructorProfileViewPtr &form);
  void finish();
  static std::shared_ptr<LMRCourseTeacher> courseOwner();

  std::shared_ptr<LMRPage> m_page;
  std::weak_ptr<EDPageEditDelegate> m_delegate;
  std::weak_ptr<UIBarButtonItem> m_doneBarButtonItem;
  EDEditInstructorProfileViewPtr m_editInstructorProfileView;
  QString m_loadedBio;
  bool m_firstAppear = true;
  bool m_saving = false;
};
using EDInfoInstructorEditViewControllerPtr = std::shared_ptr<EDInfoInstructorEditViewController>;
