#pragma once
// How the add-material menu opens the store search: the screen made here, with the materials of
// the list the menu was opened from; the menu wraps it in a navigation controller shown as a page
// sheet.

#include "Teacher/LMRMaterial.h"

#include "UIKit/UIViewController.h"

#include <QList>

class EDTeacherImportScreens {
public:
  static UIViewControllerPtr makeStoreSearch(const QList<LMRMaterialPtr> &teacherMaterials);
};
