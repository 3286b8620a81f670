#pragma once
// One-way pings that tell the store how course content is used: a download started (by the user
// or automatically), a material streamed, a course added to the bookshelf, a feed subscribed. The
// addresses come from the store URL bag; a missing address or parameter means no ping. Pings go
// out as store requests and their answers are not read; nothing is retried. Also keeps the list of
// courses whose bookshelf ping was sent. Safe from any thread; a material is read on the caller's
// thread, so call with a material of the caller's context.

#include "Foundation/NSURL.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class EDMaterial;

inline const QString kEDReportingEnrollHandledCourseIDsKey = QStringLiteral("kEDReportingEnrollHandledCourseIDsKey");

class EDMaterialReporter {
public:
  virtual ~EDMaterialReporter() = default;
  // The one reporter, never nil; tests put a double in its place.
  static std::shared_ptr<EDMaterialReporter> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDMaterialReporter> reporter);

  virtual void sendDownloadReportingForMaterial(const std::shared_ptr<EDMaterial> &material);
  virtual void sendAutoDownloadReportingForMaterial(const std::shared_ptr<EDMaterial> &material);
  virtual void sendStreamReportingForMaterial(const std::shared_ptr<EDMaterial> &material);
  // The course's reporting parameters (a query string); nil sends nothing.
  virtual void sendAddToBookshelfReportingForCourse(const QString &reportingParameters);
  virtual void sendSubscribeCollectionRequestWithFeedURL(const QString &feedURL);
  // Appends to the handled list in the user defaults (no duplicate check); nil does nothing.
  virtual void addCourseIDToEnrollReportingHandledList(const QString &courseID);

  // The handled list as stored.
  static QStringList enrollReportingHandledCourseIDs();

protected:
  void sendRequestForMaterial(const QString &bagKey, const std::shared_ptr<EDMaterial> &material);
  void sendEpisodeRequestForMaterial(const QString &bagKey, const std::shared_ptr<EDMaterial> &material);
  void sendRequestForCourse(const QString &bagKey, const QString &parameters);
  void sendRequestReferer(const NSURL &url, const QString &referer);

private:
  std::mutex m_lock;
};
