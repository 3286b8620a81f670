#include "EDUserDataCloudSyncProcessor.h"

#include "Library/EDCourseLibrary.h"
#include "Logging/QVLogger.h"
#include "Model/EDAssignment.h"
#include "Model/EDBaseCourse.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDMaterial.h"
#include "Model/EDPost.h"
#include "Sync/EDFetchRows.h"

#include "AssetsEngine/AEAnnotation.h"
#include "Database/NSManagedObjectContext+QVAdditions.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNull.h"

namespace {
const QString kEDUserDataCloudSyncProcessor_modificationDate = QStringLiteral("cloudSyncModificationDate");

std::optional<NSDate> EDUserDataCloudSyncProcessor_date(const QVariant &value) {
  if (value.metaType() == QMetaType::fromType<NSDate>()) return value.value<NSDate>();
  if (value.typeId() == QMetaType::QDateTime) return NSDate::fromQDateTime(value.toDateTime());
  return std::nullopt;
}

// The first match; none without a context (no course store was given).
template <class T>
std::shared_ptr<T> EDUserDataCloudSyncProcessor_first(const NSManagedObjectContextPtr &moc, const QString &entity,
                                                      const NSPredicatePtr &predicate) {
  if (!moc) return nullptr;
  const auto rows = ED::fetchRows<T>(moc, entity, predicate, 1);
  return rows.empty() ? nullptr : rows.front();
}

QVariant EDUserDataCloudSyncProcessor_dateOrNull(const QVariant &value) {
  const auto date = EDUserDataCloudSyncProcessor_date(value);
  return date ? QVariant::fromValue(*date) : QVariant::fromValue(NSNull());
}
} // namespace

EDUserDataCloudSyncProcessor::~EDUserDataCloudSyncProcessor() {
  NSNotificationCenter::defaultCenter()->removeObserver(this);
}

AEAnnotationCloudSyncProcessorPtr EDUserDataCloudSyncProcessor::annotationsProcessor() {
  if (!m_annotationsProcessor) {
    auto self = std::dynamic_pointer_cast<EDUserDataCloudSyncProcessor>(shared_from_this());
    m_annotationsProcessor = AEAnnotationCloudSyncProcessor::initWithDataSource(
        std::static_pointer_cast<AEAnnotationCloudSyncProcessorDataSource>(self));
    m_annotationsProcessor->setAnnotationProvider(m_annotationProvider);
  }
  return m_annotationsProcessor;
}

void EDUserDataCloudSyncProcessor::observeMoc(const NSManagedObjectContextPtr &moc) {
  NSNotificationCenter::defaultCenter()->addObserver(
      this,
      [](const NSNotification &notification) {
        EDCourseLibrary::sharedInstance()->mergeChangesFromContextDidSaveNotification(notification);
      },
      NSManagedObjectContextDidSaveNotification, moc);
}

NSManagedObjectContextPtr EDUserDataCloudSyncProcessor::coursesMoc() {
  if (!m_coursesDatabase) return nullptr;
  if (!m_coursesMoc || m_mocThread != std::this_thread::get_id()) {
    if (m_coursesMoc) NSNotificationCenter::defaultCenter()->removeObserver(this);
    m_course.reset();
    m_coursesMoc = m_coursesDatabase->newManagedObjectContext();
    m_mocThread = std::this_thread::get_id();
    if (!m_coursesMoc) return nullptr;
    // The context's own values win over what others saved meanwhile.
    m_coursesMoc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
    observeMoc(m_coursesMoc);
  }
  return m_coursesMoc;
}

std::shared_ptr<EDBaseCourse> EDUserDataCloudSyncProcessor::course() {
  const auto moc = coursesMoc();
  if (!moc || m_courseID.isEmpty()) return nullptr;
  if (!m_course)
    m_course = EDUserDataCloudSyncProcessor_first<EDBaseCourse>(
        moc, EDBaseCourse::entityName, NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), m_courseID));
  return m_course;
}

std::optional<EDUserDataCloudSyncProcessorCacheObject> EDUserDataCloudSyncProcessor::cached(const QString &key) {
  std::lock_guard lock(m_mutex);
  const auto it = m_userDataObjectCache.constFind(key);
  if (it == m_userDataObjectCache.constEnd()) return std::nullopt;
  return *it;
}

void EDUserDataCloudSyncProcessor::cache(const EDUserDataCloudSyncProcessorCacheObject &object) {
  std::lock_guard lock(m_mutex);
  m_userDataObjectCache.insert(object.key, object);
}

void EDUserDataCloudSyncProcessor::cacheRow(const QString &key, const QVariantMap &row,
                                            const QString &versionProperty) {
  EDUserDataCloudSyncProcessorCacheObject object;
  object.key = key;
  object.version = row.value(versionProperty).toString();
  object.objectID = row.value(QStringLiteral("objectID")).value<NSManagedObjectIDPtr>();
  cache(object);
}

std::optional<QStringList> EDUserDataCloudSyncProcessor::keysForTransaction(const QVCloudSyncTransactionPtr &t) {
  if (!t->keys().isEmpty()) return t->keys();
  QStringList keys = userDataKeysForType(t->type());
  if (const auto annotationKeys = annotationsProcessor()->keysForTransaction(t)) keys += *annotationKeys;
  return keys;
}

QStringList EDUserDataCloudSyncProcessor::userDataKeysForType(qint32 type) {
  QStringList keys;
  const auto c = course();
  if (!c) return keys;
  if (const auto material = keysForEntity(EDMaterial::entityName, QStringLiteral("materialID"),
                                          NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), c), type,
                                          &EDCloudSyncNode::materialKeyForMaterialID))
    keys += *material;
  if (const auto enhanced = std::dynamic_pointer_cast<EDEnhancedCourse>(c)) {
    if (const auto post = keysForEntity(EDPost::entityName, QStringLiteral("postID"),
                                        NSPredicate::predicateWithFormat(QStringLiteral("course == %@"), c), type,
                                        &EDCloudSyncNode::postKeyForPostID))
      keys += *post;
    if (!enhanced->posts().empty())
      if (const auto assignment =
              keysForEntity(EDAssignment::entityName, QStringLiteral("assignmentID"),
                            NSPredicate::predicateWithFormat(QStringLiteral("post.course == %@"), c), type,
                            &EDCloudSyncNode::assignmentKeyForAssignmentID))
        keys += *assignment;
  }
  return keys;
}

std::optional<QStringList> EDUserDataCloudSyncProcessor::keysForEntity(const QString &entity, const QString &idProperty,
                                                                       const NSPredicatePtr &predicate, qint32 type,
                                                                       QString (*keyBlock)(const QString &)) {
  NSPredicatePtr query = predicate;
  if (type == QVCloudSyncTransactionTypeSet)
    query = QV::mergePredicate(predicate, NSPredicate::predicateWithFormat(QStringLiteral("cloudSyncDirty == YES")));
  const auto rows = ED::fetchDictionaries(
      coursesMoc(), entity, query, {QStringLiteral("cloudSyncVersion"), ED::objectIDFetchProperty(), idProperty});
  if (rows.empty()) return std::nullopt;
  QStringList keys;
  for (const QVariantMap &row : rows) {
    const QString id = row.value(idProperty).toString();
    if (id.isEmpty()) continue;
    const QString key = keyBlock(id);
    if (key.isNull()) continue;
    cacheRow(key, row, QStringLiteral("cloudSyncVersion"));
    keys << key;
  }
  return keys;
}

QString EDUserDataCloudSyncProcessor::versionForGetTransaction(const QVCloudSyncTransactionPtr &t, const QString &key) {
  if (annotationsProcessor()->canProcessKey(key)) return annotationsProcessor()->versionForGetTransaction(t, key);
  return EDCloudSyncProcessor::versionForGetTransaction(t, key);
}

std::optional<QByteArray> EDUserDataCloudSyncProcessor::dataForSetTransaction(const QVCloudSyncTransactionPtr &t,
                                                                              const QString &key, QString *version) {
  if (annotationsProcessor()->canProcessKey(key)) return annotationsProcessor()->dataForSetTransaction(t, key, version);
  return EDCloudSyncProcessor::dataForSetTransaction(t, key, version);
}

void EDUserDataCloudSyncProcessor::mergeData(const QVCloudSyncTransactionPtr &t, const std::optional<QByteArray> &data,
                                             const QString &key, const QString &version, bool mismatch,
                                             FinishedBlock finished) {
  const auto annotations = annotationsProcessor();
  if (!annotations->canProcessKey(key))
    return EDCloudSyncProcessor::mergeData(t, data, key, version, mismatch, finished);
  auto self = std::dynamic_pointer_cast<EDUserDataCloudSyncProcessor>(shared_from_this());
  delegateDispatchAsyncWithName(
      AEAnnotationCloudSyncNodeName_Annotations, [self, annotations, t, data, key, version, mismatch, finished] {
        annotations->mergeData(t, data, key, version, mismatch, [self, finished](bool changed) {
          self->saveMOCsIfHaveChanges();
          if (finished) finished(changed);
        });
      });
}

QString EDUserDataCloudSyncProcessor::versionForNode(EDCloudSyncNode &node) {
  if (node.isAnnotationsNode()) return annotationsProcessor()->versionForGetTransaction(node.transaction(), node.key());
  if (node.isUserDataNode()) return versionForUserDataNode(node);
  return EDCloudSyncProcessor::versionForNode(node);
}

void EDUserDataCloudSyncProcessor::populateValueForNode(EDCloudSyncNode &node) {
  if (node.isUserDataNode()) return populateValueForUserDataNode(node);
  EDCloudSyncProcessor::populateValueForNode(node);
}

bool EDUserDataCloudSyncProcessor::mergeDataFromNode(EDCloudSyncNode &node) {
  if (node.isUserDataNode()) return mergeDataFromUserDataNode(node);
  return EDCloudSyncProcessor::mergeDataFromNode(node);
}

void EDUserDataCloudSyncProcessor::saveMOCsIfHaveChanges() {
  if (!m_coursesMoc || m_mocThread != std::this_thread::get_id() || !m_coursesMoc->hasChanges()) return;
  NSErrorPtr error;
  if (!m_coursesMoc->save(&error))
    QVLog(QStringLiteral("Could not save MOC: %@ ; Error: %@"), QVLogAddress(m_coursesMoc.get()), error);
}

std::shared_ptr<EDCloudSyncedObject> EDUserDataCloudSyncProcessor::objectWithID(const NSManagedObjectIDPtr &objectID) {
  const auto moc = coursesMoc();
  if (!moc || !objectID) return nullptr;
  NSErrorPtr error;
  return std::dynamic_pointer_cast<EDCloudSyncedObject>(moc->existingObjectWithID(objectID, &error));
}

std::shared_ptr<EDCloudSyncedObject>
EDUserDataCloudSyncProcessor::cloudSyncingObjectForNode(const EDCloudSyncNode &node) {
  if (const auto object = cached(node.key()))
    if (auto found = objectWithID(object->objectID)) return found;
  // Each kind is looked up by its own identifier only, so a post never stands in for a material.
  QString entity, property;
  if (node.isMaterialNode())
    entity = EDMaterial::entityName, property = QStringLiteral("materialID");
  else if (node.isPostNode())
    entity = EDPost::entityName, property = QStringLiteral("postID");
  else if (node.isAssignmentNode())
    entity = EDAssignment::entityName, property = QStringLiteral("assignmentID");
  else
    return nullptr;
  return EDUserDataCloudSyncProcessor_first<EDCloudSyncedObject>(
      coursesMoc(), entity, NSPredicate::predicateWithFormat(QStringLiteral("%K == %@"), property, node.assetID()));
}

QString EDUserDataCloudSyncProcessor::versionForUserDataNode(const EDCloudSyncNode &node) {
  if (const auto object = cached(node.key())) return object->version;
  const auto object = cloudSyncingObjectForNode(node);
  return object ? object->cloudSyncVersion() : QString();
}

void EDUserDataCloudSyncProcessor::populateValueForUserDataNode(EDCloudSyncNode &node) {
  const auto object = cloudSyncingObjectForNode(node);
  if (!object) return;
  node.setDictionaryValue(object->cloudSyncDictionaryRepresentation());
  auto entry = cached(node.key())
                   .value_or(EDUserDataCloudSyncProcessorCacheObject{node.key(), node.version(), object->objectID(),
                                                                     false, std::nullopt});
  entry.sent = true;
  entry.sentModificationDate = object->cloudSyncModificationDate();
  cache(entry);
}

bool EDUserDataCloudSyncProcessor::mergeDataFromUserDataNode(EDCloudSyncNode &node) {
  const auto object = cloudSyncingObjectForNode(node);
  if (!object) return false;
  // Compared with what the store holds now, not with what this context read when it was sent.
  if (const auto moc = coursesMoc()) moc->refreshObject(object, false);
  const auto record = node.hasData() ? node.dictionaryValue() : std::nullopt;
  bool sendAgain = false;
  if (record) {
    const NSDate remote = NSDate::dateWithTimeIntervalSinceReferenceDate(
        record->value(kEDUserDataCloudSyncProcessor_modificationDate).toDouble());
    const auto local = object->cloudSyncModificationDate();
    if (!local || remote > *local) {
      object->cloudSyncDeserializeFromDictionary(*record);
      object->setCloudSyncDirty(false);
    } else {
      // A refused push whose local change stands goes again at once under the server's version;
      // else the other devices would keep the older value until this one next pushes.
      sendAgain = node.mismatch() && object->cloudSyncDirty();
    }
  } else {
    // The server took what was sent: the mark goes only if nothing changed locally since.
    const auto sent = cached(node.key());
    if (sent && sent->sent && sent->sentModificationDate == object->cloudSyncModificationDate())
      object->setCloudSyncDirty(false);
  }
  object->setCloudSyncVersion(node.version());
  return sendAgain;
}

QString EDUserDataCloudSyncProcessor::keyPrefixForKeyGroup(AEAnnotationCloudSyncProcessor &, int group) {
  if (group == 0) return EDCloudSyncNode::kCoursePrefix;
  if (group == 1) return AEAnnotationCloudSyncNode::kUserAnnotationsPrefix;
  return {};
}

std::vector<NSInteger> EDUserDataCloudSyncProcessor::annotationTypesForKeyGroup(AEAnnotationCloudSyncProcessor &, int) {
  std::vector<NSInteger> types;
  for (const QVariant &type : AEAnnotation::userAnnotationTypeValues())
    types.push_back(NSInteger(type.toLongLong()));
  return types;
}

std::vector<QVariantMap> EDUserDataCloudSyncProcessor::materialAssetRows(AEAnnotationCloudSyncProcessor &processor) {
  const auto rows = ED::fetchDictionaries(
      coursesMoc(), EDMaterial::entityName,
      NSPredicate::predicateWithFormat(QStringLiteral("assetID != NULL AND course.courseID ==[c] %@"), m_courseID),
      {QStringLiteral("assetID"), QStringLiteral("cloudSyncAnnotationsMaxModificationDate"),
       QStringLiteral("cloudSyncAnnotationsVersion"), ED::objectIDFetchProperty()});
  std::vector<QVariantMap> kept;
  for (const QVariantMap &row : rows) {
    const QString assetID = row.value(QStringLiteral("assetID")).toString();
    if (assetID.isEmpty()) continue;
    const QString key = processor.keyForAssetID(assetID, 1);
    if (key.isNull()) continue;
    cacheRow(key, row, QStringLiteral("cloudSyncAnnotationsVersion"));
    kept.push_back(row);
  }
  return kept;
}

QStringList EDUserDataCloudSyncProcessor::assetIDsForKeyGroup(AEAnnotationCloudSyncProcessor &processor, int group) {
  if (group == 0) return m_courseID.isEmpty() ? QStringList() : QStringList{m_courseID};
  QStringList assetIDs;
  if (group == 1)
    for (const QVariantMap &row : materialAssetRows(processor))
      assetIDs << row.value(QStringLiteral("assetID")).toString();
  return assetIDs;
}

QVariantMap
EDUserDataCloudSyncProcessor::maxModificationDatesDictionaryForKeyGroup(AEAnnotationCloudSyncProcessor &processor,
                                                                        int group) {
  QVariantMap dates;
  if (group == 0) {
    if (const auto c = course())
      dates.insert(m_courseID, c->cloudSyncMaxModificationDate()
                                   ? QVariant::fromValue(*c->cloudSyncMaxModificationDate())
                                   : QVariant::fromValue(NSNull()));
  } else if (group == 1) {
    for (const QVariantMap &row : materialAssetRows(processor))
      dates.insert(row.value(QStringLiteral("assetID")).toString(),
                   EDUserDataCloudSyncProcessor_dateOrNull(
                       row.value(QStringLiteral("cloudSyncAnnotationsMaxModificationDate"))));
  }
  return dates;
}

QString EDUserDataCloudSyncProcessor::versionForAssetID(AEAnnotationCloudSyncProcessor &processor,
                                                        const QString &assetID, int group) {
  if (group == 0) {
    const auto c = course();
    return c ? c->cloudSyncVersion() : QString();
  }
  if (group != 1) return {};
  if (const auto object = cached(processor.keyForAssetID(assetID, 1))) return object->version;
  const auto material = EDUserDataCloudSyncProcessor_first<EDMaterial>(
      coursesMoc(), EDMaterial::entityName, NSPredicate::predicateWithFormat(QStringLiteral("assetID == %@"), assetID));
  return material ? material->cloudSyncAnnotationsVersion() : QString();
}

void EDUserDataCloudSyncProcessor::setVersion(AEAnnotationCloudSyncProcessor &processor, const QString &version,
                                              const std::optional<NSDate> &maxModificationDate, const QString &assetID,
                                              int group) {
  if (group == 0) {
    const auto c = course();
    if (!c) return;
    c->setCloudSyncVersion(version);
    if (maxModificationDate) c->setCloudSyncMaxModificationDate(maxModificationDate);
    return;
  }
  if (group != 1) return;
  std::shared_ptr<EDMaterial> material;
  if (const auto object = cached(processor.keyForAssetID(assetID, 1))) {
    NSErrorPtr error;
    if (const auto moc = coursesMoc(); moc && object->objectID)
      material = std::dynamic_pointer_cast<EDMaterial>(moc->existingObjectWithID(object->objectID, &error));
  }
  if (!material)
    material = EDUserDataCloudSyncProcessor_first<EDMaterial>(
        coursesMoc(), EDMaterial::entityName,
        NSPredicate::predicateWithFormat(QStringLiteral("assetID == %@"), assetID));
  if (!material) return;
  material->setCloudSyncAnnotationsVersion(version);
  if (maxModificationDate) material->setCloudSyncAnnotationsMaxModificationDate(maxModificationDate);
}
