#pragma once
// The posts browser as the posts screens build it: the sidebar (list view) or the month calendars
// (calendar view) on its side of the tab, turning a chosen row into a view mode of the content
// container (pushed after the row on the phone), and a chosen or cleared day into the container's
// date filter. The last view type chosen on a course in session is remembered for the next one; a
// course out of session always shows the list. Store saves of the course's context reload the
// side shown.

#include "Controllers/Posts/EDCourseDateFiltering.h"
#include "Controllers/Posts/EDCoursePostsDetailViewController.h"
#include "Controllers/Posts/EDMonthlyCalendarsBrowseViewController.h"
#include "Controllers/Posts/EDPostsBrowseViewController.h"
#include "Controllers/Posts/EDPostsUberBrowseViewController.h"

#include <memory>

// The last post view type chosen for a course in session (0 calendar, 1 list).
inline const QString kEDLastInSessionPostViewTypeKey = QStringLiteral("kEDLastInSessionPostViewTypeKey");

class EDPostsBrowseRootViewController : public EDPostsBrowseViewController,
                                        public EDPostsUberBrowseViewControllerDelegate,
                                        public EDCourseDateFiltering {
public:
  enum PostViewType { Calendar = 0, List = 1 };

  // initWithTeacherMode:; the container's and sidebar's delegates are set here.
  static std::shared_ptr<EDPostsBrowseRootViewController> make(bool teacherMode = false);
  explicit EDPostsBrowseRootViewController(bool teacherMode);
  ~EDPostsBrowseRootViewController() override;

  bool teacherMode() const { return m_teacherMode; }
  const std::shared_ptr<EDEnhancedCourse> &course() const { return m_course; }
  std::shared_ptr<EDCoursePostsBrowseViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  const EDPostsUberBrowseViewControllerPtr &uberBrowseViewController() const { return m_uberBrowseViewController; }
  const EDMonthlyCalendarsBrowseViewControllerPtr &calendarController() const { return m_calendarController; }

  void setDelegate(const std::weak_ptr<EDCoursePostsBrowseViewControllerDelegate> &delegate) override {
    m_delegate = delegate;
  }
  void setCourse(const std::shared_ptr<EDEnhancedCourse> &course) override;
  // Any course the screens can show (the teacher's tab hands its course adapter over here).
  void setCourseDataSource(const EDCourseDataSourcePtr &course);
  const EDCourseDataSourcePtr &courseDataSource() const { return m_courseSource; }
  std::shared_ptr<EDCoursePostsDetailViewController> postDetailViewController() override { return m_detail; }
  void reloadData() override;

  int postViewType() const { return m_postViewType; }
  // The user's choice: a change clears the date filter (popping the container) and, for a course
  // in session, is remembered.
  void setPostViewType(int type);
  // The same switch for a navigation (search, a navigation URL): both lists take the type's
  // sections, the filter is cleared without popping, nothing is remembered.
  void setPostViewTypeForSearch(int type);
  // The stored choice; a missing one is stored as the list.
  static int inSessionPostViewTypePreference();
  // The sidebar or the calendar while it is this controller's child, else null.
  UIViewControllerPtr currentChildViewController() const;
  // The calendar's dated posts and assignments and its first and last dates (courses in session).
  void updateCalendarData();

  // The calendar view: the calendar data and Recent Posts; the list view: the sidebar's selection (Recent Posts when none) applied to the container.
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
  void switchViewControllerWithPostViewType(int type);
  void showChild(const UIViewControllerPtr &child);
  void removeChild(const UIViewControllerPtr &child);
  void registerForCourseChanges();
  void unregisterForCourseChanges();

  bool m_teacherMode = false;
  std::shared_ptr<EDEnhancedCourse> m_course;
  EDCourseDataSourcePtr m_courseSource;
  std::weak_ptr<EDCoursePostsBrowseViewControllerDelegate> m_delegate;
  EDPostsUberBrowseViewControllerPtr m_uberBrowseViewController;
  EDMonthlyCalendarsBrowseViewControllerPtr m_calendarController;
  EDCoursePostsDetailViewControllerPtr m_detail;
  int m_postViewType = Calendar;
  const void *m_observedContext = nullptr;
  // Set while a new course is handed over: the sidebar, shown, already reloaded its rows for it.
  bool m_sidebarReloadedForCourse = false;
};
