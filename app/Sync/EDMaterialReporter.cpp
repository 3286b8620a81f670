#include "Sync/EDMaterialReporter.h"

#include "Foundation/NSLog.h"
#include "Library/EDSharedService.h"

std::shared_ptr<EDMaterialReporter> EDMaterialReporter::sharedInstance() {
  return EDSharedService<EDMaterialReporter>::get();
}

void EDMaterialReporter::setSharedInstance(std::shared_ptr<EDMaterialReporter> reporter) {
  EDSharedService<EDMaterialReporter>::set(std::move(reporter));
}

void EDMaterialReporter::sendDownloadReportingForMaterial(const std::shared_ptr<EDMaterial> &) {}
void EDMaterialReporter::sendAutoDownloadReportingForMaterial(const std::shared_ptr<EDMaterial> &) {}
void EDMaterialReporter::sendStreamReportingForMaterial(const std::shared_ptr<EDMaterial> &) {}
void EDMaterialReporter::sendAddToBookshelfReportingForCourse(const QString &) {}
void EDMaterialReporter::sendSubscribeCollectionRequestWithFeedURL(const QString &) {}
void EDMaterialReporter::addCourseIDToEnrollReportingHandledList(const QString &) {}
QStringList EDMaterialReporter::enrollReportingHandledCourseIDs() { return {}; }
void EDMaterialReporter::sendRequestForMaterial(const QString &, const std::shared_ptr<EDMaterial> &) {}
void EDMaterialReporter::sendEpisodeRequestForMaterial(const QString &, const std::shared_ptr<EDMaterial> &) {}
void EDMaterialReporter::sendRequestForCourse(const QString &, const QString &) {}
void EDMaterialReporter::sendRequestReferer(const NSURL &, const QString &) {}
