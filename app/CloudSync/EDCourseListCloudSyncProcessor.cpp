#include "EDCourseListCloudSyncProcessor.h"

std::optional<QStringList> EDCourseListCloudSyncProcessor::keysForTransaction(const QVCloudSyncTransactionPtr &t) {
  const QString key = EDCloudSyncNode::courseListKey();
  if (key.isNull()) return QStringList();
  if (t->type() == QVCloudSyncTransactionTypeSet && !courseList()->cloudSyncDirty()) return QStringList();
  return QStringList{key};
}

QString EDCourseListCloudSyncProcessor::versionForNode(EDCloudSyncNode &node) {
  return node.isCourseListNode() ? courseList()->cloudSyncVersion() : QString();
}

void EDCourseListCloudSyncProcessor::populateValueForNode(EDCloudSyncNode &node) {
  node.setDictionaryValue(courseList()->cloudSyncDictionaryRepresentation());
}

bool EDCourseListCloudSyncProcessor::mergeDataFromNode(EDCloudSyncNode &node) {
  const auto list = courseList();
  bool changed = false;
  if (node.hasData()) {
    if (const auto record = node.dictionaryValue()) list->cloudSyncDeserializeFromDictionary(*record);
    changed = list->cloudSyncDirty();
  }
  list->setCloudSyncVersion(node.version());
  return changed;
}
