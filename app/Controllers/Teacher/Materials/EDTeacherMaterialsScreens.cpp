#include "Controllers/Teacher/Materials/EDTeacherMaterialsScreens.h"

#include "Controllers/Teacher/EDTeacherCoursesViewController.h"
#include "Controllers/Teacher/EDTeacherNotebookViewController.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialCell.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialsListViewController.h"
#include "Controllers/Teacher/Materials/LMRMaterialViewer.h"

void EDTeacherMaterialsScreens::install() {
  EDTeacherNotebookViewController::setMaker(&EDTeacherNotebookViewController::makeContainer);
  EDTeacherScreens::setMyMaterialsMaker([]() -> UIViewControllerPtr {
    const auto list = EDTeacherMaterialsListViewController::initWithMyMaterialsMode(true);
    list->reloadTeacherMaterialsWithLoadingView(true);
    return list;
  });
  EDStoreHitCell::setMaker([](const QString &reuseIdentifier) -> std::shared_ptr<EDStoreHitCell> {
    return std::make_shared<EDTeacherMaterialCell>(UITableViewCellStyleDefault, reuseIdentifier);
  });
  EDStoreHitRows::setStoreSheetPresenter([](std::uint64_t tarvidID, const UIViewControllerPtr &over) {
    auto viewer = std::make_shared<LMRMaterialViewer>();
    viewer->setViewControllerToPresentMaterial(over);
    viewer->presentStoreSheetFromTarvidID(tarvidID);
    return std::shared_ptr<void>(viewer);
  });
}
