#pragma once
// The teacher's list of own courses, the teacher side of the library container. The teacher
// dashboard makes the real list and registers its maker; until then make() logs once and answers
// nil, and the container shows the student library alone.

#include "Controllers/Library/EDCourseEnrollmentAndCreationDelegate.h"

#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDTeacherCoursesViewController : public UIViewController {
public:
  using Maker = std::function<std::shared_ptr<EDTeacherCoursesViewController>()>;
  static std::shared_ptr<EDTeacherCoursesViewController> make();
  static void setMaker(Maker maker);

  void setCreateCourseDelegate(const std::shared_ptr<EDCourseEnrollmentAndCreationDelegate> &delegate) {
    m_createCourseDelegate = delegate;
  }
  std::shared_ptr<EDCourseEnrollmentAndCreationDelegate> createCourseDelegate() const {
    return m_createCourseDelegate.lock();
  }
  // Course creation as if Create a Course were tapped.
  virtual void showAddCourse() = 0;
  // The embedded course table's narrow column layout.
  virtual void setUseReducedWidthLayout(bool reduced) = 0;
  // Wakes the teacher session and fetches the teacher and the course list again.
  virtual void forceRefreshOfTeacherData() = 0;

private:
  std::weak_ptr<EDCourseEnrollmentAndCreationDelegate> m_createCourseDelegate;
};

// The teacher's instructor profile editor and own materials list, presented from the teacher
// menu; made by the teacher screens once they register (nil until then, and nothing shows).
class EDTeacherScreens {
public:
  // One setter per maker: each issue that brings a screen sets only its own.
  static void setEditInstructorProfileMaker(std::function<UIViewControllerPtr()> maker);
  // initWithMyMaterialsMode: YES, already told reloadTeacherMaterialsWithLoadingView: YES.
  static void setMyMaterialsMaker(std::function<UIViewControllerPtr()> maker);
  // LMRUploadManager allQueuedUploadsEver is not empty.
  static void setHasEverQueuedUploads(std::function<bool()> answer);
  static UIViewControllerPtr makeEditInstructorProfile();
  static UIViewControllerPtr makeMyMaterials();
  static bool hasEverQueuedUploads();
};
