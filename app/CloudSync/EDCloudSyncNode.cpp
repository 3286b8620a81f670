#include "EDCloudSyncNode.h"

QString EDCloudSyncNode::name() const {
  if (isCourseListNode()) return EDCloudSyncNodeName_EDAdditions_CourseList;
  if (isAnnotationsNode()) return AEAnnotationCloudSyncNodeName_Annotations;
  return QVCloudSyncNode::name();
}

QString EDCloudSyncNode::assetID() const {
  for (const QString *prefix : {&kCoursePrefix, &kMaterialPrefix, &kPostPrefix, &kAssignmentPrefix})
    if (key().startsWith(*prefix)) return assetIDForKey(key(), *prefix);
  return AEAnnotationCloudSyncNode::assetID();
}
