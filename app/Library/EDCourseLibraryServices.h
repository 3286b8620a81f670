#pragma once
// What the course library needs from the application shell and from the cloud sync, which are
// built above it. The shell and the cloud sync fill these in at start-up; tests record them. A
// missing member skips its step (said once in the log), so the library works before either exists.

#include "CoreData/NSManagedObjectID.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class EDEnrollPreviewData;

struct EDCourseLibraryServices {
  // The study screen. Main thread.
  // The object ID of the course whose notebook shows; null while the library shows.
  std::function<NSManagedObjectIDPtr()> openedCourseObjectID;
  // When the notebook shown belongs to the course, shows the library.
  std::function<void(const NSManagedObjectIDPtr &courseObjectID)> closeCourseWithObjectID;
  // Dismisses what the study screen presents and presents the enrolment screen for the preview.
  std::function<void(const std::shared_ptr<EDEnrollPreviewData> &preview)> presentEnrollConfirmWithPreviewData;
  // The root screen's pending-approval alert.
  std::function<void()> showCoursePendingApprovalAlert;

  // The application delegate: the device token for remote notifications; empty until registered.
  std::function<QByteArray()> pushDeviceToken;

  // The cloud course list. Any thread.
  // Adds the feed ID to the record's add blacklist.
  std::function<void(const QString &feedID)> addCloudAddBlacklistEntryWithID;
  // Stamps the record's modification date with now and marks it dirty.
  std::function<void()> updateCloudSyncModificationDate;
  // Schedules the transaction that writes the course-list record to the cloud.
  std::function<void()> setCourseList;
};
