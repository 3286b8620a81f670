#pragma once
// The posts browser as the posts screens build it: the sidebar on its side of the tab, turning a
// chosen row into a view mode of the content container (pushed after the row on the phone), and
// a chosen or cleared day into the container's date filter. Store saves of the course's context
// reload the sidebar. The month calendars are not part of it yet: it always shows the sidebar.

#include "Controllers/Posts/EDCourseDateFiltering.h"
#include "Controllers/Posts/EDCoursePostsDetailViewController.h"
#include "Controllers/Posts/EDPostsBrowseViewController.h"
#include "Controllers/Posts/EDPostsUberBrowseViewController.h"

#include <memory>

class EDPostsBrowseRootViewController : public EDPostsBrowseViewController,
                                        public EDPostsUberBrowseViewControllerDelegate,
                                        public EDCourseDateFiltering {
public:
  // initWithTeacherMode:; the container's and sidebar's delegates are set here.
  static std::shared_ptr<EDPostsBrowseRootViewController> make(bool teacherMode = false);
  explicit EDPostsBrowseRootViewController(bool teacherMode);
  ~EDPostsBrowseRootViewController() override;

  bool teacherMode() const { return m_teacherMode; }
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  std::shared_ptr<EDCoursePostsBrowseViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  const EDPostsUberBrowseViewControllerPtr &uberBrowseViewController() const { return m_uberBrowseViewController; }

  void setDelegate(const std::weak_ptr<EDCoursePostsBrowseViewControllerDelegate> &delegate) override {
    m_delegate = delegate;
  }
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course) override;
  std::shared_ptr<EDCoursePostsDetailViewController> postDetailViewController() override { return m_detail; }
  void reloadData() override;

  // The sidebar's selection (Recent Posts when none) applied to the container.
  void updatePostsPage();
  void setPostDetailViewModeForBrowseSelectionKey(const QString &key);
  void setViewModeToAllTopics();
  void setViewModeToAllDiscussions();

  void filterCourseWithDate(const std::optional<NSDate> &date, bool popNavigationStack) override;
  void postsUberBrowseViewControllerDidSelectKey(EDPostsUberBrowseViewController *controller,
                                                 const QString &key) override;

  void loadView() override;
  void viewDidLoad() override;

private:
  std::shared_ptr<EDPostsBrowseRootViewController> selfPtr();
  void registerForCourseChanges();
  void unregisterForCourseChanges();

  bool m_teacherMode = false;
  std::shared_ptr<EDEnhancedCourse> m_course;
  std::weak_ptr<EDCoursePostsBrowseViewControllerDelegate> m_delegate;
  EDPostsUberBrowseViewControllerPtr m_uberBrowseViewController;
  EDCoursePostsDetailViewControllerPtr m_detail;
  const void *m_observedContext = nullptr;
};
