#pragma once
// A teacher's course workspace: the Info, Posts, Notes, Materials and Admin tabs of one taught
// course. It fetches the full course first and pushes itself on the presenting navigation
// controller only once it arrived; the delegate hears how the opening went. Navigation URLs reach
// the tab they name. The teacher screens register the maker; until then make() logs once and
// answers nil (the course does not open).

#include "Controllers/Notebook/EDNotebookPageViewController.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <mutex>

class EDBaseCourse;
class EDNotesPageViewController;
class EDTeacherMaterialsViewController;
class EDTeacherNotebookViewController;
class EDTeacherViewController;
class EDUINavigationURL;
class LMRCourse;
class LMRCourseService;
class NSError;
using EDTeacherNotebookViewControllerPtr = std::shared_ptr<EDTeacherNotebookViewController>;

class EDTeacherNotebookViewControllerDelegate {
public:
  virtual ~EDTeacherNotebookViewControllerDelegate() = default;
  // 0 opened (pushed when its navigation controller still exists), 1 no connection, 2 any other
  // failure.
  virtual void teacherNotebookViewControllerDidAttemptToOpenCourseIDWithStatus(
      const EDTeacherNotebookViewControllerPtr &controller, const QString &courseID, int status) = 0;
};

// What other screens may hand a navigation URL to.
class EDTeacherNotebookNavigation {
public:
  virtual ~EDTeacherNotebookNavigation() = default;
  virtual void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) = 0;
};

class EDTeacherNotebookViewController : public UIViewController,
                                        public EDNotebookPageViewControllerDelegate,
                                        public UITabBarControllerDelegate,
                                        public EDTeacherNotebookNavigation {
public:
  enum TabIndex : NSUInteger { InfoTab = 0, PostsTab = 1, NotesTab = 2, MaterialsTab = 3, AdminTab = 4 };
  enum OpenStatus : int { Opened = 0, NoConnection = 1, Failed = 2 };

  using Maker = std::function<EDTeacherNotebookViewControllerPtr(
      const std::shared_ptr<EDUINavigationURL> &url, const UINavigationControllerPtr &presentingNavigationController,
      const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &delegate, bool animated)>;

  // initWithNavigationURL:presentingNavigationController:delegate:animated:.
  static EDTeacherNotebookViewControllerPtr make(const std::shared_ptr<EDUINavigationURL> &url,
                                                 const UINavigationControllerPtr &presentingNavigationController,
                                                 const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &delegate,
                                                 bool animated);
  static void setMaker(Maker maker);
  // The container itself, for the installer: the tabs made, the fetch started.
  static EDTeacherNotebookViewControllerPtr makeContainer(
      const std::shared_ptr<EDUINavigationURL> &url, const UINavigationControllerPtr &presentingNavigationController,
      const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &delegate, bool animated);

  struct Token {
  private:
    Token() = default;
    friend class EDTeacherNotebookViewController;
  };
  EDTeacherNotebookViewController(Token token, const std::shared_ptr<EDUINavigationURL> &url,
                                  const UINavigationControllerPtr &presentingNavigationController,
                                  const std::weak_ptr<EDTeacherNotebookViewControllerDelegate> &delegate,
                                  bool animated);
  ~EDTeacherNotebookViewController() override;

  std::shared_ptr<EDTeacherNotebookViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  // Null until the fetch ended, and after a failed one.
  std::shared_ptr<LMRCourse> course() const;
  void setCourse(const std::shared_ptr<LMRCourse> &course);
  const std::shared_ptr<EDUINavigationURL> &navigationURL() const { return m_navigationURL; }
  const UITabBarControllerPtr &tabController() const { return m_tabController; }
  const std::shared_ptr<EDTeacherMaterialsViewController> &materialsVC() const { return m_materialsVC; }
  const std::shared_ptr<EDTeacherViewController> &infoVC() const { return m_infoVC; }
  const std::shared_ptr<EDTeacherViewController> &adminVC() const { return m_adminVC; }
  const std::shared_ptr<EDTeacherViewController> &postsVC() const { return m_postsVC; }
  const std::shared_ptr<EDNotesPageViewController> &notesVC() const { return m_notesVC; }
  UINavigationControllerPtr presentingNavigationController() const { return m_presentingNavigationController.lock(); }
  bool animated() const { return m_animated; }

  // Selects the tab the URL names and hands it the URL; a URL naming none changes nothing.
  void openWithUINavigationURL(const std::shared_ptr<EDUINavigationURL> &url) override;
  // The local course record of the id; nil when there is none.
  static std::shared_ptr<EDBaseCourse> studentCourseWithId(const QString &courseID);
  // Ends the opening: the fetch's outcome.
  void initializeWithCourseID(const QString &courseID, const std::shared_ptr<LMRCourse> &course,
                              const std::shared_ptr<NSError> &error);
  // The Materials, Info, Admin and Posts tabs rebuild from the session's course (Notes is not told).
  void currentCourseUpdated();
  void updateTabBarItems();

  void notebookPageControllerPressedLibrary(const EDNotebookPageViewControllerPtr &page) override;
  void didSelectViewController(const UITabBarControllerPtr &tabBarController,
                               const UIViewControllerPtr &viewController) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

private:
  EDTeacherNotebookViewControllerPtr self();
  void startOpening(const QString &courseID);
  void selectTab(NSUInteger index);
  void reloadAdminRoster();

  std::weak_ptr<EDTeacherNotebookViewControllerDelegate> m_delegate;
  mutable std::mutex m_courseMutex; // course() may be read from any thread
  std::shared_ptr<LMRCourse> m_course;
  std::shared_ptr<EDUINavigationURL> m_navigationURL;
  UITabBarControllerPtr m_tabController;
  std::shared_ptr<LMRCourseService> m_courseService;
  std::shared_ptr<EDTeacherMaterialsViewController> m_materialsVC;
  std::shared_ptr<EDTeacherViewController> m_infoVC;
  std::shared_ptr<EDTeacherViewController> m_adminVC;
  std::shared_ptr<EDTeacherViewController> m_postsVC;
  std::shared_ptr<EDNotesPageViewController> m_notesVC;
  std::weak_ptr<UINavigationController> m_presentingNavigationController;
  bool m_animated = false;
};
