/*
 * Installs overlay classes onto target views by class name and reads labels back to see which
 * implementation answered. SetUp empties the overlay registry and the category list, then
 * registers AxPairOverlay's install function under its name; tests trigger it through
 * QVAccessibilityInstallSafeCategory. That function reads the static target when it runs, so a
 * test can redirect it between registration and install. Grafts and registrations outlive a test
 * body, which is why TearDown clears both again.
 */
#include "LumoraTest.h"

#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "UIKit/UIView.h"

#include <QStringList>

using namespace lumora::test;

namespace {

// A target that implements the label itself, and one that only inherits it.
class AxPairTarget : public UIView {
protected:
  QString ownAccessibilityLabel() const override { return QStringLiteral("own"); }
};
class AxPairTargetLeaf : public AxPairTarget {};

// The empty _super class between overlay and root is what makes a pair; AxUnpairedOverlay leaves
// it out and its install is refused.
class AxPairOverlay_super : public QVAccessibilitySafeCategory {};
class AxPairOverlay : public AxPairOverlay_super {
public:
  static void _initializeSafeCategory();
  static QString target;
};
QString AxPairOverlay::target = QStringLiteral("AxPairTarget");

void AxPairOverlay::_initializeSafeCategory() {
  installCategoryOnClassNamed<AxPairOverlay>(
      target, {
                  NSOverlayMethod::make<QString()>(QStringLiteral("accessibilityLabel"),
                                                   [](NSObject &, const NSSuper<QString()> &super) {
                                                     // super() runs what the target answered before the
                                                     // graft, so "own" comes back as "overlay(own)".
                                                     return QStringLiteral("overlay(%1)").arg(super());
                                                   }),
                  // Neither the target nor a superclass has it.
                  NSOverlayMethod::make<QString()>(QStringLiteral("axPairOnlyHere"),
                                                   [](NSObject &, const NSSuper<QString()> &super) {
                                                     // With no earlier implementation super tests false,
                                                     // so the closure checks it instead of calling it.
                                                     return super ? QStringLiteral("had super") : QStringLiteral("alone");
                                                   }),
                  NSOverlayMethod::make<void()>(QStringLiteral("load"), [](NSObject &, const NSSuper<void()> &) {}, true),
              });
}

// Breaks the pair: derived from the root directly.
class AxUnpairedOverlay : public QVAccessibilitySafeCategory {
public:
  static void _initializeSafeCategory() {
    installCategoryOnClassNamed<AxUnpairedOverlay>(
        QStringLiteral("AxPairTarget"), {NSOverlayMethod::make<QString()>(QStringLiteral("accessibilityLabel"),
                                                                          [](NSObject &, const NSSuper<QString()> &) {
                                                                            return QStringLiteral("unpaired");
                                                                          })});
  }
};

} // namespace

class QVAccessibilitySafeCategoryTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    // A test may have left target on an absent name, so it is set back before each test.
    AxPairOverlay::target = QStringLiteral("AxPairTarget");
    QVAccessibilityRegisterSafeCategory(QStringLiteral("AxPairOverlay"), &AxPairOverlay::_initializeSafeCategory);
  }
  void TearDown() override {
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    LumoraTest::TearDown();
  }
  static QString label(const UIViewPtr &view) { return view->accessibilityLabel(); }
};

TEST_F(QVAccessibilitySafeCategoryTest, GraftReachesTheTargetsOwnAnswerAsSuperOnceAndAgain) {
  const auto target = std::make_shared<AxPairTarget>();
  const auto leaf = std::make_shared<AxPairTargetLeaf>();
  const auto plain = std::make_shared<UIView>();
  QVAccessibilityInstallSafeCategory(QStringLiteral("AxPairOverlay"));
  EXPECT_EQ(label(target), QStringLiteral("overlay(own)"));
  EXPECT_EQ(label(leaf), QStringLiteral("overlay(own)"));
  // An unrelated UIView stays untouched. QString compares null and empty as equal, so either
  // passes here.
  EXPECT_EQ(label(plain), QString());
  // A second install would see the overlay's own graft as previous: the first one stays.
  QVAccessibilityInstallSafeCategory(QStringLiteral("AxPairOverlay"));
  // Wrapping the first graft again would give "overlay(overlay(own))".
  EXPECT_EQ(label(target), QStringLiteral("overlay(own)"));

  const Class targetClass = NSClassFromString(QStringLiteral("AxPairTarget"));
  EXPECT_EQ(NSOverlayPerform<QString()>(*target, NS_SELECTOR("axPairOnlyHere")), QStringLiteral("alone"));
  // The overlay lists load, yet it must not reach the target; _initializeSafeCategory is not
  // listed but is there after an install.
  EXPECT_FALSE(NSOverlayRespondsToSelector(targetClass, NS_SELECTOR("load"), true));
  EXPECT_TRUE(NSOverlayRespondsToSelector(targetClass, NS_SELECTOR("_initializeSafeCategory"), true));
}

TEST_F(QVAccessibilitySafeCategoryTest, AbsentNamesAndBrokenPairsLeaveEveryClassAsItWas) {
  const auto target = std::make_shared<AxPairTarget>();
  // An overlay name that names no class, and an overlay whose target is absent.
  QVAccessibilityInstallSafeCategory(QStringLiteral("AxNoSuchOverlayAccessibility"));
  AxPairOverlay::target = QStringLiteral("AxNoSuchTarget");
  QVAccessibilityInstallSafeCategory(QStringLiteral("AxPairOverlay"));
  EXPECT_EQ(label(target), QStringLiteral("own"));
  // An unchanged label alone could hide a graft parked under the absent name, so the registry must
  // be empty too.
  EXPECT_TRUE(NSOverlayDetail::registryIsEmpty());

  testing::internal::CaptureStderr();
  // Called directly, with no registration: the pair is checked by the install itself, and a
  // refusal is logged rather than thrown.
  AxUnpairedOverlay::_initializeSafeCategory();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(label(target), QStringLiteral("own"));
  EXPECT_NE(log.find("Accessibility error: AxUnpairedOverlay"), std::string::npos) << log;
}

TEST_F(QVAccessibilitySafeCategoryTest, LibraryListFollowsTheEnableFlag) {
  const QString first = QVAccessibilityLibrarySafeCategoryNames().first();
  // The overlay's class need not have landed: the test declares the name.
  static const QByteArray name = first.toUtf8();
  // The declaration holds a bare pointer into name's bytes, so both are static and stay valid
  // after the test returns.
  static const NSClassDeclaration declaration[] = {{name.constData(), "QVAccessibilitySafeCategory"}};
  NSRegisterClassDeclarations(declaration, 1);
  int installs = 0;
  QVAccessibilityRegisterSafeCategory(first, [&installs] { ++installs; });

  QVAccessibilitySetLibrarySafeCategoriesEnabled(false);
  QVAccessibilityInstallLibrarySafeCategories();
  EXPECT_EQ(installs, 0);
  // The flag is read at the install call, not at registration: the same registration goes from 0
  // runs to 1 once it is on.
  QVAccessibilitySetLibrarySafeCategoriesEnabled(true);
  QVAccessibilityInstallLibrarySafeCategories();
  EXPECT_EQ(installs, 1);
}
