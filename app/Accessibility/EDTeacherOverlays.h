#pragma once
// The teacher screens' overlays: the outline editor's toolbar buttons and its spoken reordering.

#include "Accessibility/QVAccessibilitySafeCategory.h"

class EDInfoOutlineEditorViewControllerAccessibility_super : public QVAccessibilitySafeCategory {};
class EDInfoOutlineEditorViewControllerAccessibility : public EDInfoOutlineEditorViewControllerAccessibility_super {
public:
  static void _initializeSafeCategory();
};
