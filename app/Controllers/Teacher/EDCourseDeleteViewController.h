#pragma once
// The delete-or-leave popover of a teacher course: the owner deletes it (the materials too when
// asked), a contributor leaves it. The delegate hears first, then the request goes out; a failed
// removal clears the row's mark (the list is fetched again either way) and alerts unless the
// transport already did. The dashboard opens it through make(), whose maker the teacher screens'
// installer sets (unset: one log line, nil, no popover).

#include "Controllers/Teacher/EDCourseDeleteView.h"

#include "UIKit/UIViewController.h"

#include <QList>

#include <functional>
#include <memory>

class LMRLiteCourse;

class EDCourseDeleteViewControllerDelegate {
public:
  virtual ~EDCourseDeleteViewControllerDelegate() = default;
  virtual void startedDelete(const QList<std::shared_ptr<LMRLiteCourse>> &courses) = 0;
  virtual void cancelDelete() = 0;
  // A removal that failed: the course stays listed.
  virtual void failedDelete(const QList<std::shared_ptr<LMRLiteCourse>> &courses) { (void)courses; }
};

class EDCourseDeleteViewController : public UIViewController {
public:
  // initWithLiteCourse:, the delegate set.
  using Maker = std::function<UIViewControllerPtr(const std::shared_ptr<LMRLiteCourse> &course,
                                                  const std::weak_ptr<EDCourseDeleteViewControllerDelegate> &delegate)>;
  static UIViewControllerPtr make(const std::shared_ptr<LMRLiteCourse> &course,
                                  const std::weak_ptr<EDCourseDeleteViewControllerDelegate> &delegate);
  static void setMaker(Maker maker);

  explicit EDCourseDeleteViewController(std::shared_ptr<LMRLiteCourse> course);

  std::shared_ptr<EDCourseDeleteViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDCourseDeleteViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<LMRLiteCourse> &courseToDelete() const { return m_course; }
  // Built with the view.
  EDCourseDeleteViewPtr deleteCourseView();

  void loadView() override;
  void cancelTapped();
  void deleteTapped();

private:
  std::weak_ptr<EDCourseDeleteViewControllerDelegate> m_delegate;
  std::shared_ptr<LMRLiteCourse> m_course;
  EDCourseDeleteViewPtr m_deleteCourseView;
};
