#pragma once
// The application's cloud keys: a course's annotations, each material's, post's and assignment's
// user data, and the course list. Course keys count as annotation keys, so their merges run where
// annotations are merged; the course list's merges run on the course library's queue.

#include "CloudSync/QVCloudSyncNode.h"

inline const QString EDCloudSyncNodeName_EDAdditions_CourseList =
    QStringLiteral("EDCloudSyncNodeName_EDAdditions_CourseList");
inline const QString AEAnnotationCloudSyncNodeName_Annotations = AEAnnotationCloudSyncNode::kNodeName;

class EDCloudSyncNode : public AEAnnotationCloudSyncNode {
public:
  using AEAnnotationCloudSyncNode::AEAnnotationCloudSyncNode;

  static inline const QString kCourseListKey = QStringLiteral("ED-CL-12192011-1-");
  static inline const QString kCoursePrefix = QStringLiteral("ED-GN-12152011-1-");
  static inline const QString kMaterialPrefix = QStringLiteral("ED-MAT-12162011-2-");
  static inline const QString kPostPrefix = QStringLiteral("ED-PST-12162011-1-");
  static inline const QString kAssignmentPrefix = QStringLiteral("ED-ASMT-12162011-1-");

  // Null when the key is registered as newer on the server.
  static QString courseListKey() { return keyWithPrefix(kCourseListKey, QString()); }
  static QString courseKeyForDatabaseKey(const QString &courseID) { return keyWithPrefix(kCoursePrefix, courseID); }
  static QString materialKeyForMaterialID(const QString &id) { return keyWithPrefix(kMaterialPrefix, id); }
  static QString postKeyForPostID(const QString &id) { return keyWithPrefix(kPostPrefix, id); }
  static QString assignmentKeyForAssignmentID(const QString &id) { return keyWithPrefix(kAssignmentPrefix, id); }

  bool isCourseListNode() const { return key() == kCourseListKey; }
  bool isCourseNode() const { return key().startsWith(kCoursePrefix); }
  bool isMaterialNode() const { return key().startsWith(kMaterialPrefix); }
  bool isPostNode() const { return key().startsWith(kPostPrefix); }
  bool isAssignmentNode() const { return key().startsWith(kAssignmentPrefix); }
  bool isUserDataNode() const { return isMaterialNode() || isPostNode() || isAssignmentNode(); }
  bool isAnnotationsNode() const { return AEAnnotationCloudSyncNode::isAnnotationsNode() || isCourseNode(); }

  QString name() const override;
  // The key without its prefix for course and user-data keys.
  QString assetID() const;
};
