#include "Controllers/Search/EDSearchEngine.h"

#include "Controllers/Search/EDSearchTextIndex.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSExpressionDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSRelationshipDescription.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDLegacyCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace {

// The course-note creator: its notes hang on a course, every other note on a material.
const QString EDSearchEngine_courseNoteCreator = QStringLiteral("com.zelvar.lumora");
// Asset identifiers per note fetch: well below what one statement may bind.
constexpr qsizetype EDSearchEngine_assetChunk = 400;

NSFetchProperty objectIDProperty() {
  return NSExpressionDescription::make(QStringLiteral("objectID"), NSExpression::expressionForEvaluatedObject(),
                                       NSObjectIDAttributeType);
}
NSFetchProperty courseObjectIDProperty() {
  return NSExpressionDescription::make(QStringLiteral("courseObjectID"),
                                       NSExpression::expressionForKeyPath(QStringLiteral("course")),
                                       NSObjectIDAttributeType);
}

NSPredicatePtr conjunction(const NSPredicatePtr &base, const NSPredicatePtr &criterion) {
  if (!base) return criterion;
  return NSCompoundPredicate::andPredicateWithSubpredicates({base, criterion});
}

std::vector<QVariantMap> fetchDictionaries(const NSManagedObjectContextPtr &moc, const QString &entity,
                                           const NSPredicatePtr &predicate,
                                           const std::vector<NSFetchProperty> &properties, NSUInteger limit = 0) {
  auto request = NSFetchRequest::fetchRequestWithEntityName(entity);
  request->setPredicate(predicate);
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(properties);
  request->setFetchLimit(limit);
  NSErrorPtr error;
  auto rows = moc->executeFetchRequestForDictionaries(request, &error);
  if (error) {
    QV::logRecursively(error);
    return {};
  }
  return rows;
}

NSManagedObjectIDPtr idValue(const QVariantMap &row, const QString &key) {
  return row.value(key).value<NSManagedObjectIDPtr>();
}

// The rows of one criterion: a string criterion of three or more folded characters asks the
// text index and keeps the base predicate's rows it names (`baseRows`, fetched once per caller;
// with `keepBase`, kept by the index until a save); anything else is one fetch of the base
// predicate and the criterion.
std::vector<QVariantMap> criterionRows(const NSManagedObjectContextPtr &moc, const QString &entity,
                                       const NSPredicatePtr &base, const EDSearchCriteria &criterion,
                                       const QString &text, const std::vector<NSFetchProperty> &properties,
                                       std::shared_ptr<const EDSearchTextIndex::Rows> &baseRows,
                                       bool keepBase) {
  // A to-many criterion ("ANY assignments.message") asks the index of the members' key for their
  // owners.
  QString indexEntity = entity, attribute = criterion.stringAttributeName(), owner;
  if (attribute.isEmpty() && !criterion.secondaryKeyPath().isEmpty() && moc->model()) {
    const auto *described = moc->model()->entityForName(entity);
    const auto *relationship = described ? described->relationshipNamed(criterion.propertyKeyPath()) : nullptr;
    if (relationship && relationship->isToMany() && relationship->inverseRelationship() &&
        !relationship->inverseRelationship()->isToMany()) {
      indexEntity = relationship->destinationEntity()->name();
      attribute = criterion.secondaryKeyPath();
      owner = relationship->inverseRelationship()->name();
    }
  }
  if (!attribute.isEmpty()) {
    const auto index = EDSearchTextIndex::sharedInstance();
    const auto ids = index->objectIDsMatching(moc, indexEntity, attribute, text, owner);
    if (ids) {
      if (ids->empty()) return {};
      if (!baseRows) {
        const auto all = base ? base : NSPredicate::predicateWithValue(true);
        baseRows = keepBase ? index->rowsMatching(moc, entity, all, properties)
                            : EDSearchTextIndex::indexRows(fetchDictionaries(moc, entity, all, properties));
      }
      if (!baseRows) return {};
      // In the base rows' order, as a fetch of both predicates would give them.
      std::vector<quint32> kept;
      kept.reserve(std::min(ids->size(), baseRows->rows.size()));
      for (const auto &id : *ids)
        if (const auto found = baseRows->byID.find(id); found != baseRows->byID.end()) kept.push_back(found->second);
      std::sort(kept.begin(), kept.end());
      std::vector<QVariantMap> rows;
      rows.reserve(kept.size());
      for (const quint32 i : kept)
        rows.push_back(baseRows->rows[i]);
      return rows;
    }
  }
  return fetchDictionaries(moc, entity, conjunction(base, criterion.predicateForSearchString(text)), properties);
}

void sortByRelevance(std::vector<EDSearchResultPtr> &results) {
  std::sort(results.begin(), results.end(),
            [](const EDSearchResultPtr &a, const EDSearchResultPtr &b) { return a->relevance() > b->relevance(); });
}

struct IDPairHash {
  std::size_t operator()(const std::pair<NSManagedObjectIDPtr, NSManagedObjectIDPtr> &p) const {
    return NSManagedObjectIDHash()(p.first) * 31 + NSManagedObjectIDHash()(p.second);
  }
};
struct IDPairEqual {
  bool operator()(const std::pair<NSManagedObjectIDPtr, NSManagedObjectIDPtr> &a,
                  const std::pair<NSManagedObjectIDPtr, NSManagedObjectIDPtr> &b) const {
    return NSManagedObjectIDEqual(a.first, b.first) && NSManagedObjectIDEqual(a.second, b.second);
  }
};

class EDSearchOperation : public NSOperation {
public:
  EDSearchOperation(EDSearchSessionPtr session, QString courseID, EDSearchEngine::Completion completion)
      : m_session(std::move(session)), m_courseID(std::move(courseID)), m_completion(std::move(completion)) {}

  void main() override {
    const auto library = EDCourseLibrary::sharedInstance();
    const auto db = library ? library->libraryDb() : nullptr;
    const auto moc = db ? db->newManagedObjectContext() : nullptr;
    if (!moc) return;
    const QString &text = m_session->searchString();
    auto run = [&](const EDSearchSetup &setup) {
      if (isCancelled()) return;
      auto results = EDSearchEngine::searchWithSetupSearchStringInMOCSession(setup, text, moc, m_session);
      if (isCancelled() || !results) return;
      sortByRelevance(*results);
      m_session->addResultsOfType(*results, setup.resultType);
    };
    if (m_courseID.isNull())
      for (const auto &setup : EDSearchEngine::courseSetups())
        run(setup);
    for (const auto &setup : EDSearchEngine::contentSetups(m_courseID))
      run(setup);
    if (isCancelled()) return;
    searchNotes(moc);
    m_session->endSession();
    if (!isCancelled() && m_completion) m_completion(m_session);
  }

private:
  QStringList noteAssetIDs(const NSManagedObjectContextPtr &moc) const {
    QStringList assets;
    auto collect = [&](const QString &entity, const NSPredicatePtr &predicate, const QString &key) {
      for (const auto &row : fetchDictionaries(moc, entity, predicate, {key})) {
        const QString value = row.value(key).toString();
        if (!value.isNull()) assets << value;
      }
    };
    if (!m_courseID.isNull()) {
      assets << m_courseID;
      collect(EDMaterial::entityName,
              NSPredicate::predicateWithFormat(
                  QStringLiteral("course.courseID == %@ AND course.hidden == %d AND assetID != NULL"), m_courseID, 0),
              QStringLiteral("assetID"));
    } else {
      collect(EDEnhancedCourse::entityName,
              NSPredicate::predicateWithFormat(QStringLiteral("hidden == %d AND versionSynced != NULL"), 0),
              QStringLiteral("courseID"));
      // Hidden courses stay out of library-wide notes, as they do of every other kind.
      collect(EDMaterial::entityName,
              NSPredicate::predicateWithFormat(QStringLiteral("assetID != NULL AND course.hidden == %d"), 0),
              QStringLiteral("assetID"));
    }
    assets.removeDuplicates();
    return assets;
  }

  void searchNotes(const NSManagedObjectContextPtr &moc) {
    const QStringList assets = noteAssetIDs(moc);
    if (assets.isEmpty()) return;
    const auto provider = AEAnnotationProvider::sharedInstance();
    const auto notes = provider ? provider->newManagedObjectContext() : nullptr;
    if (!notes) return;
    const std::vector<EDSearchCriteriaPtr> criteria = {
        EDSearchCriteria::searchCriteriaWithStringAttributeNameWeight(QStringLiteral("annotationNote"), 50),
        EDSearchCriteria::searchCriteriaWithStringAttributeNameWeight(QStringLiteral("annotationSelectedText"), 50)};
    const std::vector<NSFetchProperty> properties = {objectIDProperty(), QStringLiteral("annotationAssetID"),
                                                     QStringLiteral("annotationType"),
                                                     QStringLiteral("annotationCreatorIdentifier")};
    const auto courseNoteLookup = NSPredicate::predicateWithFormat(QStringLiteral("courseID == $COURSE_ID"));
    const auto materialLookup =
        m_courseID.isNull()
            ? NSPredicate::predicateWithFormat(QStringLiteral("assetID == $MAT_ASSET_ID AND course.hidden == %d"), 0)
            : NSPredicate::predicateWithFormat(QStringLiteral("course.courseID == %@ AND assetID == $MAT_ASSET_ID"),
                                               m_courseID);
    QHash<QString, std::vector<NSManagedObjectIDPtr>> courseNoteCourses, materialCourses;
    std::unordered_map<std::pair<NSManagedObjectIDPtr, NSManagedObjectIDPtr>, EDSearchResultPtr, IDPairHash,
                       IDPairEqual>
        merged;
    std::vector<EDSearchResultPtr> order;
    const QString &text = m_session->searchString();

    std::vector<std::shared_ptr<const EDSearchTextIndex::Rows>> chunkRows(
        std::size_t((assets.size() + EDSearchEngine_assetChunk - 1) / EDSearchEngine_assetChunk));
    for (const auto &criterion : criteria) {
      for (qsizetype from = 0; from < assets.size(); from += EDSearchEngine_assetChunk) {
        if (isCancelled()) break;
        const auto base =
            AEAnnotation::predicateForUserAnnotationsWithAssetIDInList(assets.mid(from, EDSearchEngine_assetChunk), false);
        const auto rows = criterionRows(notes, AEAnnotation::entityName, base, *criterion, text, properties,
                                        chunkRows[std::size_t(from / EDSearchEngine_assetChunk)], false);
        for (const auto &row : rows) {
          const auto objectID = idValue(row, QStringLiteral("objectID"));
          const QString asset = row.value(QStringLiteral("annotationAssetID")).toString();
          if (!objectID || asset.isNull()) continue;
          std::vector<NSManagedObjectIDPtr> courses;
          const bool courseNote = row.value(QStringLiteral("annotationType")).toInt() == 1 &&
                                  row.value(QStringLiteral("annotationCreatorIdentifier")).toString() ==
                                      EDSearchEngine_courseNoteCreator;
          if (courseNote) {
            auto found = courseNoteCourses.constFind(asset);
            if (found == courseNoteCourses.constEnd()) {
              auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
              request->setPredicate(
                  courseNoteLookup->predicateWithSubstitutionVariables({{QStringLiteral("COURSE_ID"), asset}}));
              request->setFetchLimit(1);
              NSErrorPtr error;
              const auto ids = moc->executeFetchRequestForIDs(request, &error);
              QV::logRecursively(error);
              // A course note whose course is missing is looked up again for its next row.
              if (ids.empty()) continue;
              found = courseNoteCourses.insert(asset, {ids.front()});
            }
            courses = *found;
          } else {
            auto found = materialCourses.constFind(asset);
            if (found == materialCourses.constEnd()) {
              std::vector<NSManagedObjectIDPtr> list;
              for (const auto &m : fetchDictionaries(
                       moc, EDMaterial::entityName,
                       materialLookup->predicateWithSubstitutionVariables({{QStringLiteral("MAT_ASSET_ID"), asset}}),
                       {courseObjectIDProperty()}))
                if (auto c = idValue(m, QStringLiteral("courseObjectID"))) list.push_back(c);
              found = materialCourses.insert(asset, list);
            }
            courses = *found;
          }
          for (const auto &course : courses) {
            auto &result = merged[{objectID, course}];
            if (!result) {
              result = std::make_shared<EDSearchResult>(m_session, EDSearchResultTypeNote, objectID, course);
              order.push_back(result);
            }
            result->setRelevance(result->relevance() + criterion->relevanceWeight());
            result->addMatchedCriteria(criterion);
          }
        }
      }
    }
    if (order.empty() || isCancelled()) return;
    sortByRelevance(order);
    m_session->addResultsOfType(order, EDSearchResultTypeNote);
  }

  EDSearchSessionPtr m_session;
  QString m_courseID;
  EDSearchEngine::Completion m_completion;
};

} // namespace

const std::shared_ptr<EDSearchEngine> &EDSearchEngine::sharedInstance() {
  static const auto engine = std::make_shared<EDSearchEngine>();
  return engine;
}

EDSearchEngine::~EDSearchEngine() {
  if (m_queue) m_queue->cancelAllOperations();
}

const NSOperationQueuePtr &EDSearchEngine::searchQueue() {
  if (!m_queue) {
    m_queue = std::make_shared<NSOperationQueue>();
    m_queue->setMaxConcurrentOperationCount(2);
    m_queue->setName(QStringLiteral("EDSearchEngine"));
  }
  return m_queue;
}

EDSearchSessionPtr EDSearchEngine::searchWithStringOptionsCompletionBlock(const QString &searchString,
                                                                          const QVariantMap &options,
                                                                          Completion completion) {
  if (searchString.isNull() || !completion) return nullptr;
  auto session = EDSearchSession::initWithSearchString(searchString);
  const QVariant courseID = options.value(QStringLiteral("courseID"));
  searchQueue()->addOperation(std::make_shared<EDSearchOperation>(
      session, courseID.isValid() ? courseID.toString() : QString(), std::move(completion)));
  return session;
}

void EDSearchEngine::cancelSearches() {
  if (!m_queue) return;
  m_queue->cancelAllOperations();
  m_queue.reset();
}

std::optional<std::vector<EDSearchResultPtr>> EDSearchEngine::searchWithSetupSearchStringInMOCSession(
    const EDSearchSetup &setup, const QString &searchString, const NSManagedObjectContextPtr &moc,
    const EDSearchSessionPtr &session) {
  if (setup.entityName.isEmpty() || !moc || searchString.isNull()) return std::nullopt;
  const bool courseKind = setup.resultType == EDSearchResultTypeCourse;
  std::vector<NSFetchProperty> properties = {objectIDProperty()};
  if (!courseKind) properties.push_back(courseObjectIDProperty());
  std::unordered_map<NSManagedObjectIDPtr, EDSearchResultPtr, NSManagedObjectIDHash, NSManagedObjectIDEqualTo> merged;
  std::vector<EDSearchResultPtr> results;
  std::shared_ptr<const EDSearchTextIndex::Rows> baseRows;
  for (const auto &criterion : setup.criteria) {
    const auto rows = criterionRows(moc, setup.entityName, setup.basePredicate, *criterion, searchString, properties,
                                    baseRows, true);
    for (const auto &row : rows) {
      const auto objectID = idValue(row, QStringLiteral("objectID"));
      const auto course = courseKind ? objectID : idValue(row, QStringLiteral("courseObjectID"));
      if (!objectID || !course) continue;
      auto &result = merged[objectID];
      if (!result) {
        result = std::make_shared<EDSearchResult>(session, setup.resultType, objectID, course);
        results.push_back(result);
      }
      result->setRelevance(result->relevance() + criterion->relevanceWeight());
      result->addMatchedCriteria(criterion);
    }
  }
  if (results.empty()) return std::nullopt;
  return results;
}

std::vector<EDSearchSetup> EDSearchEngine::courseSetups() {
  auto names = [] {
    return std::vector<EDSearchCriteriaPtr>{
        EDSearchCriteria::searchCriteriaWithStringAttributeNameWeight(QStringLiteral("shortName"), 50),
        EDSearchCriteria::searchCriteriaWithStringAttributeNameWeight(QStringLiteral("longName"), 50),
        EDSearchCriteria::searchCriteriaWithStringAttributeNameWeight(QStringLiteral("institutionName"), 50)};
  };
  return {
      {EDEnhancedCourse::entityName, EDSearchResultTypeCourse,
       NSPredicate::predicateWithFormat(QStringLiteral("hidden == %d AND versionSynced != NULL"), 0), names()},
      {EDLegacyCourse::entityName, EDSearchResultTypeCourse,
       NSPredicate::predicateWithFormat(QStringLiteral("hidden == %d"), 0), names()},
  };
}

std::vector<EDSearchSetup> EDSearchEngine::contentSetups(const QString &courseID) {
  const bool one = !courseID.isNull();
  auto inCourse = [&] {
    return one ? NSPredicate::predicateWithFormat(QStringLiteral("course.courseID == %@ AND course.hidden == %d"),
                                                  courseID, 0)
               : NSPredicate::predicateWithFormat(QStringLiteral("course.hidden == %d"), 0);
  };
  auto string = [](const char *name, std::uint32_t weight) {
    return EDSearchCriteria::searchCriteriaWithStringAttributeNameWeight(QString::fromLatin1(name), weight);
  };
  const auto assignments = EDSearchCriteria::searchCriteriaWithPredicateWeightPropertyKeyPathSecondaryKeyPath(
      NSPredicate::predicateWithFormat(QStringLiteral("ANY assignments.message CONTAINS[cd] $SEARCH_STRING")), 60,
      QStringLiteral("assignments"), QStringLiteral("message"));
  const auto materials =
      one ? NSPredicate::predicateWithFormat(QStringLiteral("(course.subscribed == YES OR downloadState == %d) AND "
                                                            "course.courseID == %@ AND course.hidden == %d"),
                                             4, courseID, 0)
          : NSPredicate::predicateWithFormat(
                QStringLiteral("(course.subscribed == YES OR downloadState == %d) AND course.hidden == %d"), 4, 0);
  return {
      {EDPost::entityName, EDSearchResultTypePost, inCourse(),
       {string("title", 80), string("plainTextMessage", 40), assignments}},
      {EDMaterial::entityName, EDSearchResultTypeMaterial, materials,
       {string("title", 80), string("attribution", 60), string("materialDescription", 40)}},
      {EDWebPage::entityName, EDSearchResultTypeInfo, inCourse(), {string("title", 80), string("plainTextBody", 40)}},
      {EDTopic::entityName, EDSearchResultTypeInfo, inCourse(), {string("name", 40)}},
  };
}
