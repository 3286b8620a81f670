#pragma once
// The shared search coordinator: not a screen itself, it owns the modal stack of search pages,
// chooses the scope (one course, or the whole library), starts searches on the engine, keeps the
// latest delivered session, remembers the last string per scope and pushes the drill-down and
// show-all pages. The Search folder's installer registers the maker; until then
// sharedController() logs once and answers nil, so no search opens and nothing is highlighted.

#include "Controllers/Search/EDSearchSession.h"

#include "UIKit/UIResponder.h"
#include "UIKit/UIViewController.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class EDBaseCourse;
class EDSearchNavigationController;
class EDSearchView;
class EDSearchViewController;
class LMRCourse;
using EDSearchViewControllerPtr = std::shared_ptr<EDSearchViewController>;

// Told before the search sheet is dismissed.
class EDSearchViewControllerDelegate {
public:
  virtual ~EDSearchViewControllerDelegate() = default;
  virtual void willDismissSearchController(EDSearchViewController *controller) { (void)controller; }
};

// The key the whole library's string is remembered under.
inline const QString kEDSearchFromShelfKey = QStringLiteral("FROM_SHELF");

class EDSearchViewController : public UIActionTarget, public std::enable_shared_from_this<EDSearchViewController> {
public:
  using Maker = std::function<EDSearchViewControllerPtr()>;
  EDSearchViewController() = default;
  ~EDSearchViewController() override;

  // Made by the registered maker on first use and kept; nil without one.
  static EDSearchViewControllerPtr sharedController();
  // An empty maker unregisters (and drops the kept coordinator).
  static void setMaker(Maker maker);

  // The search screen over one course, or over the whole library without one.
  virtual void presentForViewControllerForCourse(const UIViewControllerPtr &viewController,
                                                 const std::shared_ptr<EDBaseCourse> &course);
  // Over the local course of a taught course (matched by its external ID), else the library.
  void presentForViewControllerForTeacherCourse(const UIViewControllerPtr &viewController,
                                                const std::shared_ptr<LMRCourse> &teacherCourse);
  void dismiss(bool animated) { dismissCompletion(animated, {}); }
  void dismissCompletion(bool animated, std::function<void()> completion);
  // The back and Done buttons' actions ("backAction:", "cancelAction:").
  void backAction();
  void cancelAction();
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  // Not retained; an empty pointer clears it.
  virtual void setDelegate(const std::weak_ptr<EDSearchViewControllerDelegate> &delegate) { m_delegate = delegate; }
  std::shared_ptr<EDSearchViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  // The latest delivered search; nil when none.
  virtual std::shared_ptr<EDSearchSession> recentSearchSession() { return m_recentSearchSession; }

  // Cancels what runs and starts a search of the text in the scope; the session is shown when it
  // arrives, unless a newer search has started meanwhile.
  void performSearchForText(const QString &text);
  // Main thread: installs the session and reloads the root table.
  void searchCompleted(const EDSearchSessionPtr &session);
  void clearRecentSearchSession();
  // Drops the session and puts the string into the root field.
  void setSearchString(const QString &string);
  const QString &searchString() const { return m_searchString; }
  bool isSearchComplete() const { return m_searchComplete; }
  bool isDrilledIntoCourse() const { return m_drilledIntoCourse; }

  const std::shared_ptr<EDBaseCourse> &course() const { return m_course; }
  // A different course empties the root field; the root page takes the course's mode.
  void setCourse(const std::shared_ptr<EDBaseCourse> &course);
  const std::shared_ptr<LMRCourse> &teacherCourse() const { return m_teacherCourse; }

  // The page stack, built on first use.
  const std::shared_ptr<EDSearchNavigationController> &contentController();
  const std::shared_ptr<EDSearchView> &searchView() const { return m_searchView; }
  void drilldownToCourse(const std::shared_ptr<EDBaseCourse> &course);
  void showAllResultsOfType(int type);

  void storeDefaultSearchStringForCourseID(const QString &string, const QString &courseID);
  void storeDefaultSearchStringForCourseID(const QString &courseID) {
    storeDefaultSearchStringForCourseID(m_searchString, courseID);
  }
  // "" while nothing is remembered at all or for a nil ID; else the ID's string, or nil.
  QString defaultSearchStringForCourseID(const QString &courseID) const;

  // The searched text when the latest search led to this material; empty otherwise (and without
  // search screens).
  static QString highlightStringForMaterialID(const QString &materialID);

private:
  void privateSetSearchSession(const EDSearchSessionPtr &session);
  // Reloads the root table and its empty-results label.
  void reloadRoot();

  std::shared_ptr<EDBaseCourse> m_course;
  std::shared_ptr<LMRCourse> m_teacherCourse;
  EDSearchSessionPtr m_recentSearchSession;
  // The session of the latest search started here: an older one that arrives late is dropped.
  EDSearchSessionPtr m_pendingSession;
  QString m_searchString;
  std::atomic<bool> m_searchComplete{true};
  bool m_drilledIntoCourse = false;
  std::optional<QVariantMap> m_searchStringRepository;
  std::shared_ptr<EDSearchNavigationController> m_contentController;
  std::shared_ptr<EDSearchView> m_searchView;
  std::weak_ptr<EDSearchViewControllerDelegate> m_delegate;
};
