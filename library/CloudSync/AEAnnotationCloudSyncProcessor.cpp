#include "CloudSync/AEAnnotationCloudSyncProcessor.h"

#include "AssetsEngine/AEAnnotation.h"
#include "CoreData/NSPredicate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Logging/QVLogger.h"

#include <QSet>

namespace {
// A date as the store and the data source hand it over (NSNull and anything else: none).
std::optional<NSDate> AEAnnotationCloudSyncProcessor_date(const QVariant &value) {
  if (value.metaType() == QMetaType::fromType<NSDate>()) return value.value<NSDate>();
  if (value.typeId() == QMetaType::QDateTime) return NSDate::fromQDateTime(value.toDateTime());
  return std::nullopt;
}
} // namespace

AEAnnotationCloudSyncProcessorPtr AEAnnotationCloudSyncProcessor::initWithDataSource(
    const std::weak_ptr<AEAnnotationCloudSyncProcessorDataSource> &dataSource) {
  AEAnnotationCloudSyncProcessorPtr processor(new AEAnnotationCloudSyncProcessor(dataSource));
  processor->p_loadKeyGroups();
  return processor;
}

AEAnnotationCloudSyncProcessorPtr AEAnnotationCloudSyncProcessor::init() {
  NSException::raise(NSInvalidArgumentException,
                     QStringLiteral("%1's default initializer is %2")
                         .arg(QStringLiteral("AEAnnotationCloudSyncProcessor"), QStringLiteral("initWithDataSource:")));
}

std::shared_ptr<AEAnnotationCloudSyncProcessorDataSource> AEAnnotationCloudSyncProcessor::p_dataSource() const {
  return m_dataSource.lock();
}

void AEAnnotationCloudSyncProcessor::p_loadKeyGroups() {
  m_keyGroups.clear();
  const auto dataSource = p_dataSource();
  if (!dataSource) return;
  const int count = dataSource->numberOfKeyGroupsForProcessor(*this);
  for (int index = 0; index < count; ++index)
    m_keyGroups.emplace_back(dataSource->keyPrefixForKeyGroup(*this, index),
                             dataSource->annotationTypesForKeyGroup(*this, index), index);
}

const AEAnnotationCSKeyGroup *AEAnnotationCloudSyncProcessor::p_keyGroupForKey(const QString &key) const {
  for (const auto &group : m_keyGroups)
    if (key.startsWith(group.keyPrefix())) return &group;
  return nullptr;
}

bool AEAnnotationCloudSyncProcessor::canProcessKey(const QString &key) const { return p_keyGroupForKey(key); }

QString AEAnnotationCloudSyncProcessor::keyForAssetID(const QString &assetID, int group) const {
  if (group < 0 || group >= int(m_keyGroups.size())) return {};
  return QVCloudSyncNode::keyWithPrefix(m_keyGroups[group].keyPrefix(), assetID);
}

QString AEAnnotationCloudSyncProcessor::assetIDForKey(const QString &key, int group) const {
  if (group < 0 || group >= int(m_keyGroups.size())) return key;
  return QVCloudSyncNode::assetIDForKey(key, m_keyGroups[group].keyPrefix());
}

std::optional<QStringList> AEAnnotationCloudSyncProcessor::keysForTransaction(const QVCloudSyncTransactionPtr &t) {
  if (!t->keys().isEmpty()) return t->keys();
  return t->type() == QVCloudSyncTransactionTypeGet ? p_keysForGetTransaction() : p_keysForSetTransaction();
}

bool AEAnnotationCloudSyncProcessor::p_storeIsReady() const {
  return m_annotationProvider && m_annotationProvider->isReady();
}

QStringList AEAnnotationCloudSyncProcessor::p_keysForGetTransaction() {
  QStringList keys;
  const auto dataSource = p_dataSource();
  // Without a store nothing merged could be kept: nothing is asked for.
  if (!dataSource || !p_storeIsReady()) return keys;
  for (const auto &group : m_keyGroups) {
    if (!dataSource->shouldGetKeysForKeyGroup(*this, group.index()).value_or(true)) continue;
    if (const auto groupKeys =
            QVCloudSyncNode::keysWithPrefix(group.keyPrefix(), dataSource->assetIDsForKeyGroup(*this, group.index())))
      keys += *groupKeys;
  }
  return keys;
}

QStringList AEAnnotationCloudSyncProcessor::p_keysForSetTransaction() {
  QStringList keys;
  QVariantMap sent;
  if (const auto dataSource = p_dataSource(); dataSource && p_storeIsReady()) {
    for (const auto &group : m_keyGroups) {
      const QVariantMap dirty = p_assetsWithDirtyAnnotationsOfTypes(
          group.annotationTypes(), dataSource->maxModificationDatesDictionaryForKeyGroup(*this, group.index()));
      for (auto it = dirty.cbegin(); it != dirty.cend(); ++it)
        sent.insert(it.key(), it.value());
      if (const auto groupKeys = QVCloudSyncNode::keysWithPrefix(group.keyPrefix(), dirty.keys())) keys += *groupKeys;
    }
  }
  m_sentMaxModificationDates = sent;
  return keys;
}

QVariantMap AEAnnotationCloudSyncProcessor::p_assetsWithDirtyAnnotationsOfTypes(const std::vector<NSInteger> &types,
                                                                                const QVariantMap &lastUploaded) {
  QVariantMap dirty;
  if (types.empty() || lastUploaded.isEmpty() || !m_annotationProvider) return dirty;
  QVariantList typeNumbers;
  for (NSInteger type : types)
    typeNumbers << QVariant::fromValue(qlonglong(type));
  const auto predicate = NSPredicate::predicateWithFormat(
      QStringLiteral("annotationType IN %@ AND annotationAssetID IN %@"), typeNumbers, lastUploaded.keys());
  const QVariantMap latest = AEAnnotation::maxModificationDateForAssetsWithPredicate(predicate, p_moc());
  for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
    const auto date = AEAnnotationCloudSyncProcessor_date(it.value());
    if (!date) continue;
    // NSNull: never uploaded. A value that is no date counts the same, so nothing is held back.
    const auto uploaded = AEAnnotationCloudSyncProcessor_date(lastUploaded.value(it.key()));
    if (!uploaded || *date > *uploaded) dirty.insert(it.key(), QVariant::fromValue(*date));
  }
  return dirty;
}

QString AEAnnotationCloudSyncProcessor::p_versionForKey(const QString &key) {
  const auto *group = p_keyGroupForKey(key);
  const int index = group ? group->index() : 0;
  const auto dataSource = p_dataSource();
  return dataSource ? dataSource->versionForAssetID(*this, assetIDForKey(key, index), index) : QString();
}

QString AEAnnotationCloudSyncProcessor::versionForGetTransaction(const QVCloudSyncTransactionPtr &,
                                                                 const QString &key) {
  return p_versionForKey(key);
}

std::optional<QByteArray> AEAnnotationCloudSyncProcessor::dataForSetTransaction(const QVCloudSyncTransactionPtr &t,
                                                                                const QString &key,
                                                                                QString *version) {
  const auto *group = p_keyGroupForKey(key);
  if (!group || m_keyGroups.empty()) group = m_keyGroups.empty() ? nullptr : &m_keyGroups.front();
  if (!group) return std::nullopt;
  AEAnnotationCloudSyncNode node(key, p_versionForKey(key), {});
  node.setTransaction(t);
  p_populateValueForNode(node, *group);
  if (version) *version = node.version();
  if (node.value().isEmpty()) return std::nullopt;
  return node.value();
}

void AEAnnotationCloudSyncProcessor::p_populateValueForNode(AEAnnotationCloudSyncNode &node,
                                                            const AEAnnotationCSKeyGroup &group) {
  const QString assetID = assetIDForKey(node.key(), group.index());
  const auto moc = p_moc();
  QString revision;
  if (node.key().startsWith(AEAnnotationCloudSyncNode::kGlobalAnnotationsPrefix)) {
    const auto global = moc ? AEAnnotation::globalAnnotationForAssetID(assetID, moc) : nullptr;
    if (!global) {
      // Nothing to say for the asset: the wrapper alone.
      const QVariantMap wrapper{{QStringLiteral("DataVersion"), node.cloudDataCurrentRevision()}};
      node.setValue(
          NSPropertyListSerialization::dataWithPropertyList(wrapper, NSPropertyListXMLFormat_v1_0, 0, nullptr));
      return;
    }
    if (global->usesLegacySerializationMethod()) revision = kAEAnnotationVersion1;
    if (!global->annotationVersion().isEmpty()) revision = global->annotationVersion();
    node.setWrapperRevision(revision);
    node.setDictionaryValue(global->dictionaryRepresentation());
    return;
  }
  const auto annotations = moc ? AEAnnotation::annotationsForAssetID(assetID, true, moc) : AEAnnotationArray();
  if (!annotations.empty() && annotations.back()->usesLegacySerializationMethod()) revision = kAEAnnotationVersion1;
  if (moc) {
    const QVariantMap versions = AEAnnotation::maxAnnotationVersionForAssetsWithPredicate(
        AEAnnotation::predicateForAnnotationsWithAssetID(assetID, true), moc);
    const QString highest = versions.value(assetID).toMap().value(QStringLiteral("futureProofing2")).toString();
    if (!highest.isEmpty()) revision = highest;
  }
  node.setWrapperRevision(revision);
  QVariantList array;
  for (const QVariantMap &dictionary : AEAnnotation::dictionaryRepresentationsForAnnotations(annotations))
    array << dictionary;
  node.setArrayValue(array);
}

void AEAnnotationCloudSyncProcessor::mergeData(const QVCloudSyncTransactionPtr &t,
                                               const std::optional<QByteArray> &data, const QString &key,
                                               const QString &version, bool mismatch, FinishedBlock finished) {
  AEAnnotationCloudSyncNode node(key, version, data.value_or(QByteArray()));
  node.setMismatch(mismatch);
  node.setTransaction(t);
  const auto *group = p_keyGroupForKey(key);
  if (!group && !m_keyGroups.empty()) group = &m_keyGroups.front();
  bool changed = false;
  if (group) changed = p_mergeNode(node, *group);
  if (finished) finished(changed);
}

bool AEAnnotationCloudSyncProcessor::p_mergeNode(const AEAnnotationCloudSyncNode &node,
                                                 const AEAnnotationCSKeyGroup &group) {
  const QString assetID = assetIDForKey(node.key(), group.index());
  bool changed = false;
  if (node.hasData()) {
    std::optional<QVariantList> server;
    if (node.key().startsWith(AEAnnotationCloudSyncNode::kGlobalAnnotationsPrefix)) {
      if (const auto dictionary = node.dictionaryValue()) server = QVariantList{*dictionary};
    } else {
      server = node.arrayValue();
    }
    if (server) {
      p_acknowledgeMergingServerAnnotations(*server, assetID);
      if (const auto moc = p_moc()) changed = AEAnnotation::mergeServerAnnotations(*server, assetID, moc);
    }
  }
  // The server's version stands for what was merged: it is recorded only once that is saved, so
  // that a failed save leaves the old version and the next GET brings the data again.
  if (!p_saveMocsIfHaveChanges()) return false;
  std::optional<NSDate> date;
  const auto t = node.transaction();
  if (!(node.mismatch() && changed) && t && t->type() == QVCloudSyncTransactionTypeSet) {
    date = AEAnnotationCloudSyncProcessor_date(m_sentMaxModificationDates.value(assetID));
  }
  if (const auto dataSource = p_dataSource()) dataSource->setVersion(*this, node.version(), date, assetID, group.index());
  return changed;
}

void AEAnnotationCloudSyncProcessor::p_acknowledgeMergingServerAnnotations(const QVariantList &serverAnnotations,
                                                                           const QString &assetID) {
  if (!m_annotationProvider) return;
  QStringList versions;
  for (const QVariant &entry : serverAnnotations) {
    const QVariant version = entry.toMap().value(QStringLiteral("futureProofing3"));
    if (NSNull::isNilOrNull(version)) continue;
    const QString text = version.toString();
    if (!versions.contains(text)) versions << text;
  }
  for (const QString &version : versions)
    m_annotationProvider->acknowledgeMergingAnnotationsWithAssetVersionMismatch(version, assetID);
}

bool AEAnnotationCloudSyncProcessor::p_saveMocsIfHaveChanges() {
  if (!m_moc || m_mocThread != std::this_thread::get_id() || !m_moc->hasChanges()) return true;
  if (m_annotationProvider && m_annotationProvider->saveManagedObjectContext(m_moc)) return true;
  // Nothing of the failed merge may linger for a later save to carry without its version.
  m_moc->rollback();
  QVLog(QStringLiteral("The merged annotations could not be saved; the server's version is not recorded, so the "
                       "next sync brings them again"));
  return false;
}

NSManagedObjectContextPtr AEAnnotationCloudSyncProcessor::p_moc() {
  // Contexts belong to the thread that made them, and the controller computes keys on its queue
  // but merges elsewhere: a step on another thread gets a context of its own (each merge saves
  // before it returns, so nothing is left behind in the one replaced).
  if (m_annotationProvider && (!m_moc || m_mocThread != std::this_thread::get_id())) {
    m_moc = m_annotationProvider->newManagedObjectContext();
    m_moc->setMergePolicy(NSMergeByPropertyObjectTrumpMergePolicy);
    m_mocThread = std::this_thread::get_id();
  }
  return m_moc;
}
