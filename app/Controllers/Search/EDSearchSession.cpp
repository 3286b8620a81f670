#include "Controllers/Search/EDSearchSession.h"

#include "Controllers/Search/EDSearchViewController.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/dispatch.h"
#include "Logging/QVLogger.h"
#include "Shell/Navigation/EDCurrentUIContext.h"

#include <algorithm>

EDSearchSession::~EDSearchSession() {
  if (m_observing) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

EDSearchSessionPtr EDSearchSession::initWithSearchString(const QString &searchString) {
  auto session = std::make_shared<EDSearchSession>();
  session->m_searchString = searchString;
  session->m_observing = true;
  const std::weak_ptr<EDSearchSession> weak = session;
  NSNotificationCenter::defaultCenter()->addObserver(
      session.get(),
      [weak](const NSNotification &) {
        if (const auto self = weak.lock()) self->uiContextChange();
      },
      EDUINavigationURLDidChange);
  return session;
}

void EDSearchSession::addResultsOfType(const std::vector<EDSearchResultPtr> &results, int type) {
  for (const auto &result : results) {
    if (!result) continue;
    const auto &course = result->containingCourse();
    if (!course) {
      QVLog(QStringLiteral("%@ %@"), QStringLiteral("-[EDSearchSession addResults:ofType:]"), result->description());
      continue;
    }
    auto found = m_byCourse.find(course);
    CourseContainer *container;
    if (found == m_byCourse.end()) {
      m_containers.push_back(std::make_unique<CourseContainer>());
      container = m_containers.back().get();
      container->course = course;
      m_byCourse.emplace(course, container);
    } else {
      container = found->second;
    }
    container->relSum += result->relevance();
    container->resultsByType[type].push_back(result);
  }
}

void EDSearchSession::endSession() {
  dispatch_async(dispatch_get_main_queue(), [] { postClearNavigationURLNotification(); });
  computeCourseObjectIDsOfResults();
  m_finished = true;
}

void EDSearchSession::computeCourseObjectIDsOfResults() {
  std::vector<const CourseContainer *> order;
  order.reserve(m_containers.size());
  for (const auto &c : m_containers)
    order.push_back(c.get());
  std::stable_sort(order.begin(), order.end(),
                   [](const CourseContainer *a, const CourseContainer *b) { return a->relSum > b->relSum; });
  m_courseOrder.clear();
  for (const auto *c : order)
    m_courseOrder.push_back(c->course);
}

const EDSearchSession::CourseContainer *EDSearchSession::containerForCourse(const NSManagedObjectIDPtr &course) const {
  if (!course) return nullptr;
  const auto found = m_byCourse.find(course);
  return found == m_byCourse.end() ? nullptr : found->second;
}

NSUInteger EDSearchSession::searchResultTypesCountWithCourseContainer(const CourseContainer *container) {
  if (!container) return 0;
  NSUInteger count = 0;
  for (int type = EDSearchResultTypeInfo; type <= EDSearchResultTypeMaterial; ++type) {
    const auto found = container->resultsByType.find(type);
    if (found != container->resultsByType.end() && !found->second.empty()) ++count;
  }
  return count;
}

NSUInteger EDSearchSession::searchResultTypesCount() const {
  if (m_filterCourse) return searchResultTypesCountWithCourseContainer(containerForCourse(m_filterCourse));
  NSUInteger count = 0;
  for (const auto &c : m_containers)
    count += searchResultTypesCountWithCourseContainer(c.get());
  return count;
}

NSUInteger EDSearchSession::searchResultTypesCountForCourseObjectID(const NSManagedObjectIDPtr &course) {
  const auto previous = m_filterCourse;
  m_filterCourse = course;
  const NSUInteger count = searchResultTypesCount();
  m_filterCourse = previous;
  return count;
}

std::optional<std::vector<EDSearchResultPtr>> EDSearchSession::searchResultsOfType(int type) const {
  if (m_filterCourse) {
    const auto *container = containerForCourse(m_filterCourse);
    if (!container) return std::nullopt;
    const auto found = container->resultsByType.find(type);
    if (found == container->resultsByType.end()) return std::nullopt;
    return found->second;
  }
  std::vector<EDSearchResultPtr> joined;
  for (const auto &c : m_containers) {
    const auto found = c->resultsByType.find(type);
    if (found != c->resultsByType.end()) joined.insert(joined.end(), found->second.begin(), found->second.end());
  }
  return joined;
}

QString EDSearchSession::highlightStringForResultTypeAsset(int resultType, const QString &assetID) {
  if (!m_searchURL) return {};
  switch (resultType) {
  case EDSearchResultTypeInfo:
    return m_searchURL->valueForParameter(QStringLiteral("infoID")).isNull() ? QString() : m_searchString;
  case EDSearchResultTypePost:
    return m_searchURL->valueForParameter(QStringLiteral("postID")) == assetID ? m_searchString : QString();
  case EDSearchResultTypeNote:
    return m_searchURL->valueForParameter(QStringLiteral("noteID")) == assetID ? m_searchString : QString();
  case EDSearchResultTypeMaterial:
    return m_searchURL->valueForParameter(QStringLiteral("materialID")) == assetID ? m_searchString : QString();
  default: return {};
  }
}

void EDSearchSession::clearCurrentSearchUINavigationURL() {
  if (!m_searchURL) return;
  m_searchURL.reset();
  dispatch_async(dispatch_get_main_queue(), [] { postClearNavigationURLNotification(); });
}

void EDSearchSession::postClearNavigationURLNotification() {
  NSNotificationCenter::defaultCenter()->postNotificationName(EDSearchSessionDidClearNavigationURL);
}

void EDSearchSession::uiContextChange() {
  if (!m_searchURL || m_suspendClearing) return;
  const auto search = EDSearchViewController::sharedController();
  if (!search || search->recentSearchSession().get() != this) return;
  const auto position = EDCurrentUIContext::sharedCurrentUIContext()->uiNavigationURL();
  const QString searchCourse = m_searchURL->courseID();
  if (!position || searchCourse.isNull() || position->courseID() != searchCourse) {
    clearCurrentSearchUINavigationURL();
    return;
  }
  const auto value = [&](const char *key) { return position->valueForParameter(QString::fromLatin1(key)); };
  const QString infoID = value("infoID"), postID = value("postID"), noteID = value("noteID"),
                materialID = value("materialID"), tab = value("tab");
  // Each item the search URL names must still be the one shown, with no other item and on its tab.
  struct Check {
    const char *key;
    const QString &now;
    const char *tab;
  };
  const Check checks[] = {
      {"infoID", infoID, "info"}, {"postID", postID, "posts"}, {"noteID", noteID, "notes"},
      {"materialID", materialID, "materials"}};
  for (const auto &check : checks) {
    const QString mine = m_searchURL->valueForParameter(QString::fromLatin1(check.key));
    if (mine.isNull()) continue;
    bool keep = check.now.isNull() || check.now == mine;
    for (const auto &other : checks)
      if (&other != &check && !other.now.isNull()) keep = false;
    if (!tab.isNull() && tab != QString::fromLatin1(check.tab)) keep = false;
    if (keep && &check == &checks[2] && value("drilldown") == QStringLiteral("true")) keep = false;
    if (keep && &check == &checks[3]) {
      const QString browser = value("browser");
      if (!browser.isNull() && browser != QStringLiteral("all")) keep = false;
    }
    if (!keep) {
      clearCurrentSearchUINavigationURL();
      return;
    }
  }
}
