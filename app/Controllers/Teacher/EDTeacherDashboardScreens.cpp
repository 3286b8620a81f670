#include "Controllers/Teacher/EDTeacherDashboardScreens.h"

#include "Controllers/Teacher/EDCourseDeleteViewController.h"
#include "Controllers/Teacher/EDPublishCourseViewController.h"
#include "Controllers/Teacher/EDSendCourseCopyViewController.h"
#include "Controllers/Teacher/EDTeacherDashboardCourseActionHandler.h"
#include "Controllers/Teacher/EDTeacherDashboardMenuViewController.h"
#include "Controllers/Teacher/EDTeacherDashboardViewController.h"
#include "Teacher/LMRUploadManager.h"

void EDTeacherDashboardScreens::install() {
  EDTeacherCoursesViewController::setMaker([] { return EDTeacherDashboardViewController::make(); });
  EDTeacherMenuViewController::setMaker([] { return EDTeacherDashboardMenuViewController::make(); });
  EDTeacherDashboardCourseActionHandler::setSendFormMaker(
      [](const std::shared_ptr<LMRLiteCourse> &course, NSUInteger type,
         EDTeacherDashboardCourseActionHandler::DismissHandler dismissed) -> UIViewControllerPtr {
        auto form = std::make_shared<EDSendCourseCopyViewController>(course, unsigned(type));
        form->setModalDismissHandler([dismissed](unsigned reason) {
          if (dismissed) dismissed(reason);
        });
        return form;
      });
  EDTeacherDashboardCourseActionHandler::setCatalogueFormMaker(
      [](const std::shared_ptr<LMRLiteCourse> &course, EDTeacherDashboardCourseActionHandler::DismissHandler dismissed,
         std::function<void(const UIViewControllerPtr &)> whenLoaded) {
        auto sheet = EDPublishCourseViewController::make(course);
        sheet->setModalDismissHandler([dismissed](unsigned reason) {
          if (dismissed) dismissed(reason);
        });
        // Shown once its page is ready; the sheet keeps itself until then.
        sheet->preloadWebViewWithCompletion([sheet, whenLoaded] {
          if (whenLoaded) whenLoaded(sheet);
        });
      });
  EDCourseDeleteViewController::setMaker(
      [](const std::shared_ptr<LMRLiteCourse> &course,
         const std::weak_ptr<EDCourseDeleteViewControllerDelegate> &delegate) -> UIViewControllerPtr {
        auto remover = std::make_shared<EDCourseDeleteViewController>(course);
        remover->setDelegate(delegate);
        return remover;
      });
  EDTeacherScreens::setHasEverQueuedUploads([] {
    const auto uploads = LMRUploadManager::sharedInstance();
    return uploads && !uploads->allQueuedUploadsEver().isEmpty();
  });
}
