// The student's library as the screen reader walks it, from the scenario synced through the real
// library: the shelf, the list and the list in editing, on the phone and the tablet. Each spoken
// sequence is a golden text.

#include "../Controllers/Notebook/NotebookScenarioTest.h"

#include "Accessibility/EDAccessibilitySafeCategories.h"
#include "Accessibility/QVAccessibilitySafeCategory.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/NSUserDefaults.h"
#include "Shell/Root/EDStudyViewController.h"
#include "UIKit/UIAccessibilityInspector.h"

#include <QFile>

using namespace lumora::test;

// Drives one synced library through its screens and compares what the reader would speak at each
// stop with a stored text. SetUp puts the overlays in and turns the reader on before a walk builds
// any screen. Both walk and walkStartUp then sync, show the root and hand each settled state to
// expectGoldenSequence. The stops of walk build on one another: editing is turned on in the list
// that the stop before left showing.
class LibraryAccessibilityWalkTest : public NotebookScenarioTest {
protected:
  void SetUp() override {
    NotebookScenarioTest::SetUp();
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    EDAccessibilityInstallSafeCategories();
    platform::setVoiceOverRunning(true);
  }
  void TearDown() override {
    // The slider's overlay comes about a second after the others, so the clock runs past it while
    // the fixture still stands.
    advance(2);
    platform::setVoiceOverRunning(false);
    NotebookScenarioTest::TearDown();
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
  }
  // Each call starts a new inspector, so the lines reflect the screen as it is now. Two elements
  // "A" and "B" give "A\nB\n".
  void expectGoldenSequence(const QString &name) {
    QStringList spoken;
    for (const auto &e : UIAccessibilityInspector::start()->elements())
      spoken << e.spokenText();
    const QString text = spoken.join('\n') + '\n';
    QFile file(fixturePath(QStringLiteral("accessibility/%1.txt").arg(name)));
    // With the variable at 1 the golden is overwritten and nothing is compared; unset reads as 0
    // and compares.
    if (qEnvironmentVariableIntValue("LUMORA_REBASELINE") == 1) {
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(text.toUtf8());
      return;
    }
    // A fatal failure here leaves only this function, so the walk still goes on to its later
    // goldens.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(text, QString::fromUtf8(file.readAll())) << name.toStdString();
  }

  void walk(const char *device) {
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary(device, {}));
    const auto root = showRoot(device);
    const auto study = root->studyViewController();
    ASSERT_TRUE(study);
    const auto libraryScreen = study->libraryViewController();
    ASSERT_TRUE(libraryScreen);
    const QString suffix = QString::fromLatin1(device);
    expectGoldenSequence(QStringLiteral("library-shelf-") + suffix);

    libraryScreen->setViewType(1);
    advance(1);
    window->layoutIfNeeded();
    expectGoldenSequence(QStringLiteral("library-list-") + suffix);

    libraryScreen->setEditingAnimated(true, false);
    advance(1);
    window->layoutIfNeeded();
    expectGoldenSequence(QStringLiteral("library-list-editing-") + suffix);
  }
};

TEST_F(LibraryAccessibilityWalkTest, PhoneShelfListAndEditing) { walk("phone"); }
TEST_F(LibraryAccessibilityWalkTest, TabletShelfListAndEditing) { walk("tablet"); }



// A first start: the welcome page over the library. With it up the reader reads only the page.
class StartUpAccessibilityWalkTest : public LibraryAccessibilityWalkTest {
protected:
  void walkStartUp(const char *device) {
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary(device, {}));
    // Must be stored before showRoot builds the screens.
    NSUserDefaults::standardUserDefaults()->setInteger(0, QStringLiteral("EDWelcomeScreenVersion"));
    showRoot(device);
    advance(1);
    window->layoutIfNeeded();
    expectGoldenSequence(QStringLiteral("startup-welcome-") + QString::fromLatin1(device));
  }
};

TEST_F(StartUpAccessibilityWalkTest, PhoneWelcome) { walkStartUp("phone"); }
TEST_F(StartUpAccessibilityWalkTest, TabletWelcome) { walkStartUp("tablet"); }
