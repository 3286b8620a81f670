#include "Controllers/Teacher/Import/EDTeacherImportScreens.h"

#include "Controllers/Teacher/Import/EDStoreSearchMaterialViewController.h"

UIViewControllerPtr EDTeacherImportScreens::makeStoreSearch(const QList<LMRMaterialPtr> &teacherMaterials) {
  auto search = std::make_shared<EDStoreSearchMaterialViewController>();
  search->setTeacherMaterials(teacherMaterials);
  search->setEdgesForExtendedLayout(UIRectEdgeNone);
  return search;
}
