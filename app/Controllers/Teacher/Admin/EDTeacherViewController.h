#pragma once
// The common base of a taught course's tabs (Admin, Info, Materials, Posts): the course title,
// the Library, Search and Now Playing items, an activity title while a tab saves, the reaction to
// course updates and the delivery of a pending navigation URL. A tab holds no course of its own:
// it reads the teacher session's current full course whenever it needs it.

#include "Controllers/Notebook/EDNotebookPageViewController.h"
#include "Shell/Views/EDProgressView.h"

#include <memory>

class LMRCourse;
class EDTeacherViewController;
using EDTeacherViewControllerPtr = std::shared_ptr<EDTeacherViewController>;

class EDTeacherViewController : public EDNotebookPageViewController {
public:
  static constexpr CGFloat kSearchSpace = 8;
  static constexpr CGFloat kLandscapeProgressMargin = 300;

  // initForTeacher: a notebook page without a course, in the notebook's theme. Subclasses take
  // the token and are made through initForTeacher<T>().
  explicit EDTeacherViewController(Token token);
  ~EDTeacherViewController() override;
  template <class T = EDTeacherViewController> static std::shared_ptr<T> initForTeacher() {
    return EDNotebookPageViewController::make<T>();
  }

  // The session's current full course, read anew on every call; nil when none.
  std::shared_ptr<LMRCourse> teacherCourse() const;

  QString courseTitleString() const override;
  // Replaces the notebook's Library item: the teacher's one leaves the course for the library.
  const UIBarButtonItemPtr &libraryButton() override;
  const UIBarButtonItemPtr &teacherLibraryButton() const { return m_teacherLibraryButton; }
  // Now playing (only while a teacher material plays), search, then an 8-point space.
  std::vector<UIBarButtonItemPtr> rightItems() override;

  void libraryButtonTap(const UIActionTargetPtr &sender);
  void onSearchButtonClick(const UIActionTargetPtr &sender);
  void onTeacherNowPlayingButtonClick(const UIActionTargetPtr &sender);

  // The activity title in place of the navigation title; a second call replaces the first.
  virtual void addActivityIndicatorWithTitle(const QString &title);
  virtual void removeActivityIndicator();
  const EDProgressViewPtr &progressView() const { return m_progressView; }

  // The notebook's overlay, and every item of the container's tab bar off while it shows.
  void showLeftSideOverlay() override;
  void hideLeftSideOverlay() override;

  // Hook: the container calls it after the session's current course changed, from any thread.
  // The base only queues a title change on the main queue; the tabs' versions replace it.
  virtual void currentCourseDidUpdate();

  // Handled at once when its text differs from the pending one's and the view is in a window;
  // otherwise on the next viewWillAppear. Handled exactly once, then cleared.
  void setNavigationURL(const std::shared_ptr<EDUINavigationURL> &url);
  const std::shared_ptr<EDUINavigationURL> &navigationURL() const { return m_navigationURL; }
  void handleUINavigationURLIfNeeded();
  // Hook: opens the place the URL names. The base does nothing.
  virtual void completeUINavigation(const std::shared_ptr<EDUINavigationURL> &url);

  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void viewWillAppear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;

protected:
  EDTeacherViewControllerPtr teacherSelf();

private:
  void placeProgressView(UIInterfaceOrientation orientation);

  UIBarButtonItemPtr m_teacherLibraryButton;
  std::shared_ptr<EDUINavigationURL> m_navigationURL;
  EDProgressViewPtr m_progressView;
};
