#pragma once
// One hit of a search: its kind, the object found and the course it is listed under (both as
// object IDs, so results cross threads), its relevance and the criteria that matched it. The
// session that made it owns it.

#include "Controllers/Search/EDSearchCriteria.h"

#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectID.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class EDSearchSession;
class EDSearchResult;
using EDSearchResultPtr = std::shared_ptr<EDSearchResult>;

// The kinds of hit, shared by every part of the search.
enum EDSearchResultType : int {
  EDSearchResultTypeNone = 0,
  EDSearchResultTypeCourse = 1,
  EDSearchResultTypeInfo = 2,
  EDSearchResultTypePost = 3,
  EDSearchResultTypeNote = 4,
  EDSearchResultTypeMaterial = 5,
};

class EDSearchResult {
public:
  EDSearchResult(const std::shared_ptr<EDSearchSession> &session, int type, NSManagedObjectIDPtr asset,
                 NSManagedObjectIDPtr course);

  int type() const { return m_type; }
  void setType(int type) { m_type = type; }
  const NSManagedObjectIDPtr &asset() const { return m_asset; }
  void setAsset(const NSManagedObjectIDPtr &asset) { m_asset = asset; }
  const NSManagedObjectIDPtr &containingCourse() const { return m_course; }
  std::uint32_t relevance() const { return m_relevance; }
  void setRelevance(std::uint32_t relevance) { m_relevance = relevance; }
  // Highest weight first; equal weights keep the order they matched in.
  const std::vector<EDSearchCriteriaPtr> &sortedMatchedCriteria() const { return m_matched; }
  void addMatchedCriteria(const EDSearchCriteriaPtr &criteria);
  std::shared_ptr<EDSearchSession> session() const { return m_session.lock(); }

  // The matched fields' texts, read once (main thread): the field of each matched criterion by
  // descending weight; of a to-many field, the members' texts holding the search string (case
  // only ignored).
  const QStringList &contextStrings();
  // The first context string; null when none.
  QString mostRelevantContextString();

  // The context on the annotation store that note hits are read through on the main thread; made
  // on first use and kept.
  static NSManagedObjectContextPtr annotationsMOC();
  // Tests: forgets the kept context (the annotation store is replaced between tests).
  static void resetAnnotationsMOCForTesting();
  // "Courses", "Info", "Posts", "Notes", "Materials" (localized); null for other kinds.
  static QString localizedNameForType(int type);
  // For logs only.
  QString description() const;

private:
  std::weak_ptr<EDSearchSession> m_session;
  int m_type;
  NSManagedObjectIDPtr m_asset;
  NSManagedObjectIDPtr m_course;
  std::uint32_t m_relevance = 0;
  std::vector<EDSearchCriteriaPtr> m_matched;
  std::optional<QStringList> m_contextStrings;
};
