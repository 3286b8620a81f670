#include "Controllers/Search/EDSearchViewController.h"

#include "Controllers/Search/EDSearchContentViewController.h"
#include "Controllers/Search/EDSearchEngine.h"
#include "Controllers/Search/EDSearchNavigationController.h"
#include "Controllers/Search/EDSearchTableViewController.h"
#include "Controllers/Search/EDSearchView.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Foundation/dispatch.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDBaseCourse.h"
#include "Runtime/QVRegisteredHook.h"
#include "Teacher/LMRCourse.h"

#include <mutex>

namespace {
QVRegisteredHook<EDSearchViewControllerPtr()> &EDSearchViewController_maker() {
  static QVRegisteredHook<EDSearchViewControllerPtr()> hook(
      QStringLiteral("Search: no search screens registered; no search opens"));
  return hook;
}
std::mutex EDSearchViewController_lock;
EDSearchViewControllerPtr EDSearchViewController_shared;

void configurePage(const std::shared_ptr<EDSearchView> &view, int mode, int filterType,
                   const std::shared_ptr<EDBaseCourse> &filterCourse) {
  view->setMode(mode);
  const auto &table = view->tableViewController();
  table->setFilterType(filterType);
  table->setFilterCourse(filterCourse);
  // The table loaded with its view; it shows the page's shape from now on.
  table->tableView()->reloadData();
}
} // namespace

EDSearchViewControllerPtr EDSearchViewController::sharedController() {
  {
    std::lock_guard lock(EDSearchViewController_lock);
    if (EDSearchViewController_shared) return EDSearchViewController_shared;
  }
  const Maker maker = EDSearchViewController_maker().get();
  if (!maker) return nullptr;
  auto made = maker();
  std::lock_guard lock(EDSearchViewController_lock);
  if (!EDSearchViewController_shared) EDSearchViewController_shared = std::move(made);
  return EDSearchViewController_shared;
}

void EDSearchViewController::setMaker(Maker maker) {
  EDSearchViewController_maker().set(std::move(maker));
  EDSearchViewControllerPtr dropped;
  std::lock_guard lock(EDSearchViewController_lock);
  // Released after the lock (declared first, destroyed last): its pages may ask for the controller.
  dropped = std::move(EDSearchViewController_shared);
  EDSearchViewController_shared.reset();
}

EDSearchViewController::~EDSearchViewController() = default;

QString EDSearchViewController::highlightStringForMaterialID(const QString &materialID) {
  const auto search = sharedController();
  const auto session = search ? search->recentSearchSession() : nullptr;
  return session ? session->highlightStringForResultTypeAsset(EDSearchResultTypeMaterial, materialID) : QString();
}

const std::shared_ptr<EDSearchNavigationController> &EDSearchViewController::contentController() {
  if (!m_contentController) {
    auto page = std::make_shared<EDSearchContentViewController>();
    m_searchView = EDSearchView::make(CGRectZero);
    m_searchView->setMode(2);
    page->setView(m_searchView);
    m_contentController = std::make_shared<EDSearchNavigationController>(page);
    m_contentController->setNavigationBarHidden(true);
  }
  return m_contentController;
}

void EDSearchViewController::presentForViewControllerForCourse(const UIViewControllerPtr &viewController,
                                                               const std::shared_ptr<EDBaseCourse> &course) {
  const auto &stack = contentController();
  stack->popToRootViewControllerAnimated(false);
  m_drilledIntoCourse = !m_course && course;
  if (course != m_course) clearRecentSearchSession();
  m_course = course;
  m_searchView->setMode(course ? 2 : 0);
  const auto &table = m_searchView->tableViewController();
  table->setFilterType(course ? 0 : 1);
  table->setFilterCourse(nullptr);
  if (m_recentSearchSession) m_recentSearchSession->setFilterCourseObjectID(nullptr);
  table->tableView()->reloadData();
  m_searchString = defaultSearchStringForCourseID(course ? course->courseID() : kEDSearchFromShelfKey);
  if (QVDeviceIsPadIdiom()) stack->setModalPresentationStyle(UIModalPresentationFormSheet);
  if (viewController) viewController->presentViewControllerAnimatedCompletion(stack, true);
}

void EDSearchViewController::presentForViewControllerForTeacherCourse(const UIViewControllerPtr &viewController,
                                                                      const std::shared_ptr<LMRCourse> &teacherCourse) {
  std::shared_ptr<EDBaseCourse> course;
  if (teacherCourse) {
    m_teacherCourse = teacherCourse;
    if (const auto library = EDCourseLibrary::sharedInstance()) {
      auto request = NSFetchRequest::fetchRequestWithEntityName(EDBaseCourse::entityName);
      request->setPredicate(
          NSPredicate::predicateWithFormat(QStringLiteral("courseID = %@"), teacherCourse->externalId()));
      NSErrorPtr error;
      const auto found = library->libraryMoc()->executeFetchRequestOf<EDBaseCourse>(request, &error);
      QV::logRecursively(error);
      if (!found.empty()) course = found.front();
    }
  }
  presentForViewControllerForCourse(viewController, course);
}

void EDSearchViewController::dismissCompletion(bool animated, std::function<void()> completion) {
  if (const auto delegate = m_delegate.lock()) delegate->willDismissSearchController(this);
  const auto presenter = m_contentController ? m_contentController->presentingViewController() : nullptr;
  if (!presenter) {
    if (completion) completion();
    return;
  }
  presenter->dismissViewControllerAnimatedCompletion(animated, std::move(completion));
}

void EDSearchViewController::backAction() {
  if (m_contentController) m_contentController->popViewControllerAnimated(true);
}

void EDSearchViewController::cancelAction() { dismiss(true); }

bool EDSearchViewController::performActionWithSenderForEvent(const QString &action,
                                                             const std::shared_ptr<UIActionTarget> &,
                                                             const std::shared_ptr<UIEvent> &) {
  if (action == QLatin1String("backAction:")) {
    backAction();
    return true;
  }
  if (action == QLatin1String("cancelAction:")) {
    cancelAction();
    return true;
  }
  return false;
}

void EDSearchViewController::performSearchForText(const QString &text) {
  m_searchComplete = false;
  m_searchString = text;
  const auto &engine = EDSearchEngine::sharedInstance();
  engine->cancelSearches();
  QVariantMap options;
  if (m_course && !m_course->courseID().isNull()) options.insert(QStringLiteral("courseID"), m_course->courseID());
  const std::weak_ptr<EDSearchViewController> weak = weak_from_this();
  m_pendingSession =
      engine->searchWithStringOptionsCompletionBlock(text, options, [weak](const EDSearchSessionPtr &session) {
        dispatch_async(dispatch_get_main_queue(), [weak, session] {
          const auto self = weak.lock();
          // Only the newest search is shown; one that ends after a later one started is dropped.
          if (!self || session != self->m_pendingSession) return;
          self->m_pendingSession.reset();
          self->m_searchComplete = session->isFinished();
          self->searchCompleted(session);
        });
      });
  if (!m_pendingSession) m_searchComplete = true;
}

void EDSearchViewController::searchCompleted(const EDSearchSessionPtr &session) {
  privateSetSearchSession(session);
  reloadRoot();
  // New results start at their top, where the empty-results label sits too.
  if (m_searchView && m_searchView->tableViewController()->isViewLoaded()) {
    const auto table = m_searchView->tableViewController()->tableView();
    table->setContentOffset(CGPointMake(0, -table->contentInset().top));
  }
}

void EDSearchViewController::clearRecentSearchSession() {
  m_recentSearchSession.reset();
  reloadRoot();
}

void EDSearchViewController::setSearchString(const QString &string) {
  m_recentSearchSession.reset();
  m_searchString = string;
  if (m_searchView) m_searchView->searchField()->setText(string);
  reloadRoot();
}

void EDSearchViewController::privateSetSearchSession(const EDSearchSessionPtr &session) {
  m_recentSearchSession = session;
}

void EDSearchViewController::reloadRoot() {
  if (!m_searchView) return;
  const auto &table = m_searchView->tableViewController();
  if (!table->isViewLoaded()) return;
  table->tableView()->reloadData();
  m_searchView->updateNoResultsLabel();
}

void EDSearchViewController::setCourse(const std::shared_ptr<EDBaseCourse> &course) {
  if (m_searchView && course != m_course) m_searchView->searchField()->setText(QString());
  m_course = course;
  if (m_searchView) m_searchView->setMode(course ? 2 : 0);
}

void EDSearchViewController::drilldownToCourse(const std::shared_ptr<EDBaseCourse> &course) {
  if (!course || !m_contentController) return;
  if (m_recentSearchSession) {
    const auto library = EDCourseLibrary::sharedInstance();
    const auto moc = library ? library->libraryMoc() : nullptr;
    for (const auto &id : m_recentSearchSession->courseObjectIDsOfResults())
      if (moc && moc->existingObjectWithID(id, nullptr).get() == static_cast<NSManagedObject *>(course.get())) {
        m_recentSearchSession->setFilterCourseObjectID(id);
        break;
      }
  }
  auto page = std::make_shared<EDSearchContentViewController>();
  const auto view = EDSearchView::make(CGRectZero);
  configurePage(view, 1, 0, course);
  page->setView(view);
  m_contentController->pushViewControllerAnimated(page, true);
}

void EDSearchViewController::showAllResultsOfType(int type) {
  if (!m_contentController) return;
  std::shared_ptr<EDBaseCourse> course;
  if (const auto top = std::dynamic_pointer_cast<EDSearchContentViewController>(m_contentController->topViewController()))
    if (const auto view = top->searchView()) course = view->tableViewController()->filterCourse();
  auto page = std::make_shared<EDSearchContentViewController>();
  const auto view = EDSearchView::make(CGRectZero);
  configurePage(view, 3, type, course);
  page->setView(view);
  m_contentController->pushViewControllerAnimated(page, true);
}

void EDSearchViewController::storeDefaultSearchStringForCourseID(const QString &string, const QString &courseID) {
  if (courseID.isNull()) return;
  if (!m_searchStringRepository) m_searchStringRepository.emplace();
  m_searchStringRepository->insert(courseID, string.isNull() ? QStringLiteral("") : string);
}

QString EDSearchViewController::defaultSearchStringForCourseID(const QString &courseID) const {
  if (courseID.isNull() || !m_searchStringRepository) return QStringLiteral("");
  const auto found = m_searchStringRepository->constFind(courseID);
  return found == m_searchStringRepository->constEnd() ? QString() : found->toString();
}
