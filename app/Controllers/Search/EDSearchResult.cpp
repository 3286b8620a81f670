#include "Controllers/Search/EDSearchResult.h"

#include "Controllers/Search/EDSearchSession.h"

#include "AssetsEngine/AEAnnotationProvider.h"
#include "CoreData/NSManagedObject.h"
#include "Foundation/NSLocalizedString.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"

#include <mutex>

namespace {
std::mutex EDSearchResult_mocLock;
NSManagedObjectContextPtr EDSearchResult_moc;
} // namespace

EDSearchResult::EDSearchResult(const std::shared_ptr<EDSearchSession> &session, int type, NSManagedObjectIDPtr asset,
                               NSManagedObjectIDPtr course)
    : m_session(session), m_type(type), m_asset(std::move(asset)), m_course(std::move(course)) {}

void EDSearchResult::addMatchedCriteria(const EDSearchCriteriaPtr &criteria) {
  if (!criteria) return;
  auto at = m_matched.begin();
  while (at != m_matched.end() && (*at)->relevanceWeight() >= criteria->relevanceWeight())
    ++at;
  m_matched.insert(at, criteria);
}

const QStringList &EDSearchResult::contextStrings() {
  if (m_contextStrings) return *m_contextStrings;
  m_contextStrings.emplace();
  if (!m_asset || m_matched.empty()) return *m_contextStrings;
  NSManagedObjectContextPtr moc;
  if (m_type == EDSearchResultTypeNote) {
    moc = annotationsMOC();
  } else if (auto library = EDCourseLibrary::sharedInstance()) {
    moc = library->libraryMoc();
  }
  if (!moc) return *m_contextStrings;
  const auto object = moc->existingObjectWithID(m_asset, nullptr);
  if (!object) return *m_contextStrings;
  const auto session = m_session.lock();
  const QString searchString = session ? session->searchString() : QString();
  for (const auto &criteria : m_matched) {
    const QString &key = criteria->propertyKeyPath();
    const auto *relationship = object->entity()->relationshipNamed(key);
    if (relationship && relationship->isToMany()) {
      if (searchString.isNull()) continue;
      for (const auto &member : object->objectsForKey(key)) {
        const QVariant value = member->valueForKey(criteria->secondaryKeyPath());
        if (value.metaType().id() != QMetaType::QString) break;
        const QString text = value.toString();
        if (text.contains(searchString, Qt::CaseInsensitive)) m_contextStrings->append(text);
      }
      continue;
    }
    const QVariant value = object->valueForKeyPath(key);
    if (value.metaType().id() == QMetaType::QString) m_contextStrings->append(value.toString());
  }
  return *m_contextStrings;
}

QString EDSearchResult::mostRelevantContextString() {
  const auto &strings = contextStrings();
  return strings.isEmpty() ? QString() : strings.first();
}

NSManagedObjectContextPtr EDSearchResult::annotationsMOC() {
  std::lock_guard lock(EDSearchResult_mocLock);
  if (!EDSearchResult_moc) {
    if (auto provider = AEAnnotationProvider::sharedInstance()) EDSearchResult_moc = provider->newManagedObjectContext();
  }
  return EDSearchResult_moc;
}

void EDSearchResult::resetAnnotationsMOCForTesting() {
  std::lock_guard lock(EDSearchResult_mocLock);
  EDSearchResult_moc.reset();
}

QString EDSearchResult::localizedNameForType(int type) {
  switch (type) {
  case EDSearchResultTypeCourse: return NSLocalizedString(QStringLiteral("Courses"));
  case EDSearchResultTypeInfo: return NSLocalizedString(QStringLiteral("Info"));
  case EDSearchResultTypePost: return NSLocalizedString(QStringLiteral("Posts"));
  case EDSearchResultTypeNote: return NSLocalizedString(QStringLiteral("Notes"));
  case EDSearchResultTypeMaterial: return NSLocalizedString(QStringLiteral("Materials"));
  default: return {};
  }
}

QString EDSearchResult::description() const {
  return QStringLiteral("<EDSearchResult> Type: %1 Relevance: %2 Asset: %3")
      .arg(m_type)
      .arg(m_relevance)
      .arg(m_asset ? m_asset->description() : QStringLiteral("(null)"));
}
