#include "Controllers/Search/EDShareScreens.h"

#include "Controllers/Search/EDCourseShareController.h"
#include "Controllers/Search/EDEnrollViewController.h"

void EDShareScreens::install() {
  EDCourseShareController::setMaker([] { return std::make_shared<EDCourseShareController>(); });
  EDEnrollViewController::setMaker([](const std::shared_ptr<EDEnrollPreviewData> &preview) {
    return std::make_shared<EDEnrollViewController>(preview);
  });
}
