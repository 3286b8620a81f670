#pragma once
// The root of every accessibility overlay. An overlay is a pair of classes: a companion named
// after it with "_super" appended, derived directly from QVAccessibilitySafeCategory and empty,
// and the overlay itself derived from the companion. The overlay's _initializeSafeCategory
// grafts its methods onto its target class by name; the companion stands for the target's
// previous implementations, so a hook's super reaches the target's own behaviour. Targets never
// refer to their overlays, and an overlay whose target is absent does nothing.
//
// Writing an overlay (its header in library/Accessibility or app/Accessibility, where the build
// finds it by the pair and lists its _initializeSafeCategory under its name):
//   class QVGridViewCellAccessibility_super : public QVAccessibilitySafeCategory {};
//   class QVGridViewCellAccessibility : public QVGridViewCellAccessibility_super {
//   public:
//     static void _initializeSafeCategory();
//   };
//   // .cpp
//   void QVGridViewCellAccessibility::_initializeSafeCategory() {
//     installCategoryOnClassNamed<QVGridViewCellAccessibility>(QStringLiteral("QVGridViewCell"), {
//         NSOverlayMethod::make<QString()>(QStringLiteral("accessibilityLabel"),
//             [](NSObject &self, const NSSuper<QString()> &super) { ... }),
//     });
//   }

#include "Foundation/NSObjCRuntimeOverlays.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>
#include <typeinfo>
#include <vector>

class QVAccessibilitySafeCategory : public NSObject {
public:
  QVAccessibilitySafeCategory() = delete;

  // Grafts the overlay's own methods onto the class named `targetName`: instance methods, then
  // class methods (one named "load" never), its _initializeSafeCategory among them. Nothing, and
  // nothing reported, when no class has that name.
  template <typename Overlay>
  static void installCategoryOnClassNamed(const QString &targetName, const std::vector<NSOverlayMethod> &methods) {
    static_assert(std::is_base_of_v<QVAccessibilitySafeCategory, Overlay>, "overlays derive from their _super pair");
    std::vector<NSOverlayMethod> all = methods;
    all.push_back(NSOverlayMethod::make<void()>(
        QStringLiteral("_initializeSafeCategory"),
        [](NSObject &, const NSSuper<void()> &) { Overlay::_initializeSafeCategory(); }, true));
    installCategoryOnClassNamed(NSClassNameFromTypeInfo(typeid(Overlay)), targetName, all);
  }
  static void installCategoryOnClassNamed(const QString &overlayName, const QString &targetName,
                                          const std::vector<NSOverlayMethod> &methods);
  // Grafts one method of the overlay; the first previous implementation it replaced stays the
  // overlay's super (a second install keeps it).
  static void _addCategoryMethod(const QString &overlayName, const NSOverlayMethod &method, Class target,
                                 bool isClass);
};

// Overlays known by name: the build lists each overlay of library/Accessibility and
// app/Accessibility; a test may list its own. A later entry under a name replaces the earlier.
using QVSafeCategoryInitializer = std::function<void()>;
void QVAccessibilityRegisterSafeCategory(const QString &overlayName, QVSafeCategoryInitializer initialize);
// The build's lists, null-terminated; names already registered keep their entries.
struct QVSafeCategoryEntry {
  const char *name;
  void (*initialize)();
};
void QVAccessibilityRegisterSafeCategories(const QVSafeCategoryEntry *entries);

// Sends _initializeSafeCategory to the overlay class named `overlayName`; a name that names no
// class is skipped without any report.
void QVAccessibilityInstallSafeCategory(const QString &overlayName);

// The library's overlays, in the order they are installed.
const QStringList &QVAccessibilityLibrarySafeCategoryNames();
// With the enable flag set (the default), installs the library's overlays in order.
void QVAccessibilityInstallLibrarySafeCategories();
void QVAccessibilitySetLibrarySafeCategoriesEnabled(bool enabled);

namespace QV::testing {
// Forgets every registered overlay and sets the enable flag again (the build's lists register
// again at the next install).
void resetSafeCategories();
} // namespace QV::testing
