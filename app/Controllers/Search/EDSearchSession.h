#pragma once
// Everything one search produced, grouped by the course each hit is listed under and then by
// kind, with a relevance sum per course; and what the user did with it: the navigation URL of the
// result opened from it, whose item the detail screens highlight the searched text in until the
// user leaves that item. Filled and ended on the engine's thread, read on the main thread after.

#include "Controllers/Search/EDSearchResult.h"

#include "CoreData/NSManagedObjectID.h"
#include "Shell/Navigation/EDUINavigationURL.h"

#include <QString>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

inline const QString EDSearchSessionDidClearNavigationURL = QStringLiteral("EDSearchSessionDidClearNavigationURL");

class EDSearchSession;
using EDSearchSessionPtr = std::shared_ptr<EDSearchSession>;

class EDSearchSession : public std::enable_shared_from_this<EDSearchSession> {
public:
  // The hits of one course: their relevance sum and the hits by kind, in the order added.
  struct CourseContainer {
    NSManagedObjectIDPtr course;
    std::uint64_t relSum = 0;
    std::unordered_map<int, std::vector<EDSearchResultPtr>> resultsByType;
  };

  // An empty session that follows no navigation (for stand-ins of the coordinator).
  EDSearchSession() = default;
  virtual ~EDSearchSession();
  EDSearchSession(const EDSearchSession &) = delete;
  EDSearchSession &operator=(const EDSearchSession &) = delete;
  // A session for the string, following navigation changes ("EDUINavigationURLDidChange").
  static EDSearchSessionPtr initWithSearchString(const QString &searchString);

  const QString &searchString() const { return m_searchString; }
  // Engine's thread, before delivery: in the order given; a result without course is logged.
  void addResultsOfType(const std::vector<EDSearchResultPtr> &results, int type);
  // Engine's thread: announces the clearing on the main thread, orders the courses, finishes.
  void endSession();
  void computeCourseObjectIDsOfResults();
  bool isFinished() const { return m_finished; }

  // Courses holding results, highest relevance sum first; empty until ended.
  const std::vector<NSManagedObjectIDPtr> &courseObjectIDsOfResults() const { return m_courseOrder; }
  const NSManagedObjectIDPtr &filterCourseObjectID() const { return m_filterCourse; }
  void setFilterCourseObjectID(const NSManagedObjectIDPtr &course) { m_filterCourse = course; }

  // How many of the kinds 2 to 5 the container holds (course hits are not counted).
  static NSUInteger searchResultTypesCountWithCourseContainer(const CourseContainer *container);
  // The filter course's count, else the sum over all courses.
  NSUInteger searchResultTypesCount() const;
  NSUInteger searchResultTypesCountForCourseObjectID(const NSManagedObjectIDPtr &course);
  // The filter course's hits of the kind (null when none), else all courses' joined.
  std::optional<std::vector<EDSearchResultPtr>> searchResultsOfType(int type) const;
  const CourseContainer *containerForCourse(const NSManagedObjectIDPtr &course) const;

  const EDUINavigationURLPtr &currentSearchUINavigationURL() const { return m_searchURL; }
  void setCurrentSearchUINavigationURL(const EDUINavigationURLPtr &url) { m_searchURL = url; }
  bool suspendClearingSearchURL() const { return m_suspendClearing; }
  // While set, leaving the opened result keeps the session's navigation URL.
  virtual void setSuspendClearingSearchURL(bool suspend) { m_suspendClearing = suspend; }
  // The searched text when the session's navigation URL points at that item (2 any info page, 3 a
  // post by postID, 4 a note by noteID, 5 a material by materialID); null otherwise.
  virtual QString highlightStringForResultTypeAsset(int resultType, const QString &assetID);
  // Drops the navigation URL and announces it (main thread, later); nothing without one.
  void clearCurrentSearchUINavigationURL();
  static void postClearNavigationURLNotification();
  // The navigation change: keeps the URL while the new place still shows its item.
  void uiContextChange();

private:
  QString m_searchString;
  std::vector<std::unique_ptr<CourseContainer>> m_containers;
  std::unordered_map<NSManagedObjectIDPtr, CourseContainer *, NSManagedObjectIDHash, NSManagedObjectIDEqualTo>
      m_byCourse;
  std::vector<NSManagedObjectIDPtr> m_courseOrder;
  std::atomic<bool> m_finished{false};
  NSManagedObjectIDPtr m_filterCourse;
  EDUINavigationURLPtr m_searchURL;
  bool m_suspendClearing = false;
  bool m_observing = false;
};
