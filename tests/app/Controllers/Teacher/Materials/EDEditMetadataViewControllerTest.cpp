// Edit Material Info over the fixture's PUT of a library material: filling (line breaks and
// character references), when Save may be tapped, the licence chosen through the real chooser,
// what the PUT carries, a failed save kept editable, Cancel, and the student's next sync.

#include "../Import/ImportScreensTest.h"
#include "../TeacherTaps.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../../Teacher/TeacherCourseWithStudentCopyTest.h"

#include "Controllers/Teacher/EDLicenseChooserViewController.h"
#include "Controllers/Teacher/Import/EDEnhancedLinkMetadataViewController.h"
#include "Controllers/Teacher/Materials/EDEditMetadataViewController.h"
#include "Model/EDMaterial.h"
#include "Teacher/LMRObjectMapper.h"
#include "Teacher/LMRServerConstants.h"

#include "Foundation/NSJSONSerialization.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace lumora::test;

namespace {

// The licences of the process: built once, so another test may have made them first.
std::vector<EDLicenseTypePtr> EDEditMetadataTest_licenses() {
  if (EDLicenseType::getLicenses().size() < 2) {
    const LMRObjectMapper mapper{1};
    LMRQXSession::sharedInstance()->setServerConstants(mapper.newObjectFromJSONObject<LMRServerConstants>(
        NSJSONSerialization::JSONObjectWithData(R"json({"creativeCommons":[
          {"code":"by","name":"Attribution","symbol":"BY"},
          {"code":"pd","name":"Public Domain"}]})json")));
  }
  return EDLicenseType::getLicenses();
}

QVariantMap EDEditMetadataTest_record(const QString &licence) {
  QVariantMap record{{"externalId", "M7"},
                     {"name", "Cell walls"},
                     {"mediaType", "doc"},
                     {"fileName", "cell-walls.pdf"},
                     {"referenceLocation", "https://files.lumora.test/cell-walls.pdf"},
                     {"materialOrigin", "upload"},
                     {"description", "  Line one<br>Tom &amp; Jerry &lt;3&gt; &eacute;t&#233; &#x263A; &bogus; &amp<br>"},
                     {"isExplicit", false},
                     {"rank", 0},
                     {"course", "C1"}};
  if (!licence.isEmpty()) record["licenseType"] = licence;
  return record;
}

// The body of the last PUT of that material.
QVariantMap EDEditMetadataTest_lastPut(const FixtureServer &server, const QString &id) {
  QVariantMap body;
  for (const auto &r : server.requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
    if (r.method == "PUT" && r.path.endsWith(QStringLiteral("/materials/") + id))
      body = QJsonDocument::fromJson(r.body).object().toVariantMap();
  return body;
}

class EDEditMetadataTest : public ImportScreensTest {
protected:
  void SetUp() override {
    ImportScreensTest::SetUp();
    licenses = EDEditMetadataTest_licenses();
    ASSERT_GE(licenses.size(), 2u);
  }
  void TearDown() override {
    form.reset();
    ImportScreensTest::TearDown();
  }

  // The material in the teacher's library and the form showing it, as the library presents it.
  void show(const QString &licence) {
    const QVariantMap record = EDEditMetadataTest_record(licence);
    materials->putMaterial(teacher.store.dsid, record);
    material = LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRMaterial>(QVariant(record));
    form = std::make_shared<EDEditMetadataViewController>();
    delegate = delegateLogging();
    form->setDelegate(delegate);
    form->setMaterial(material);
    navigation = present(form);
  }
  void tap(const UIViewPtr &view) { tapMiddleOfView(view, [this](double s) { advance(s); }); }
  void typeName(const QString &text) {
    form->materialNameField()->rightTextField()->setText(text);
    form->validateNameField();
  }
  void flipSwitch() {
    form->explicitMaterialSwitch()->setOn(!form->explicitMaterialSwitch()->isOn());
    form->explicitChanged();
  }
  // Through the chooser, as the teacher taps it.
  void chooseLicence(int row) {
    tap(form->chooseLicenseButton());
    ASSERT_TRUE(runUntil([&] { return navigation->topViewController() != form; }, 0.1));
    const auto chooser = std::dynamic_pointer_cast<EDLicenseChooserViewController>(navigation->topViewController());
    ASSERT_TRUE(chooser);
    settle();
    chooser->didSelectRowAtIndexPath(chooser->tableView(), NSIndexPath::indexPathForRow(row, 0));
    chooser->didTapBack();
    ASSERT_TRUE(runUntil([&] { return navigation->topViewController() == form; }, 0.1));
    settle();
  }
  bool saveEnabled() const { return form->saveBarButtonItem()->isEnabled(); }

  std::vector<EDLicenseTypePtr> licenses;
  LMRMaterialPtr material;
  std::shared_ptr<EDEditMetadataViewController> form;
  std::shared_ptr<Delegate> delegate;
  std::shared_ptr<EDModalNavigationViewController> navigation;
};

} // namespace

// The stored description shows as lines with its references decoded (unknown ones as written);
// the licence row shows the material's licence; nothing changed leaves Save off.
TEST_F(EDEditMetadataTest, FillsTheFormFromTheMaterial) {
  show(licenses[0]->shortName());
  EXPECT_EQ(form->navigationItem()->title(), "Edit Material Info");
  EXPECT_EQ(form->materialNameField()->rightTextField()->text(), "Cell walls");
  EXPECT_EQ(form->materialAuthorField()->rightTextField()->text(), "");
  EXPECT_EQ(form->materialDescriptionTextView()->text(),
            QStringLiteral("Line one\nTom & Jerry <3> \u00e9t\u00e9 \u263a &bogus; &amp"));
  EXPECT_FALSE(form->explicitMaterialSwitch()->isOn());
  EXPECT_EQ(form->currentLicense(), licenses[0]);
  EXPECT_EQ(form->chooseLicenseButton()->rightTitleText(),
            licenses[0]->symbol().isEmpty() ? licenses[0]->name() : licenses[0]->symbol());
  EXPECT_FALSE(form->chooseLicenseButton()->isHidden());
  EXPECT_FALSE(saveEnabled());
  EXPECT_EQ(form->descriptionLabel()->frame(), CGRectMake(30, 140, 480, 30));
  EXPECT_EQ(form->chooseLicenseButton()->frame(), CGRectMake(30, 407, 480, 44));
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("edit-material-info"), QStringLiteral("teacher")));
}

// Save follows the fields and whether the switch or the licence differs from the material, each
// judged on its own: a licence chosen stays a change when the switch goes back.
TEST_F(EDEditMetadataTest, SaveIsOnExactlyWhenSomethingDiffers) {
  show(licenses[0]->shortName());
  struct Step {
    const char *what;
    std::function<void()> act;
    bool enabled;
  };
  const Step steps[] = {
      {"switch on", [&] { flipSwitch(); }, true},
      {"switch back", [&] { flipSwitch(); }, false},
      {"another licence", [&] { chooseLicence(1); }, true},
      {"switch on with it", [&] { flipSwitch(); }, true},
      {"switch back, licence still changed", [&] { flipSwitch(); }, true},
      {"the material's licence again", [&] { chooseLicence(0); }, false},
      {"name changed", [&] { typeName(QStringLiteral("Cell walls 2")); }, true},
      {"name restored, no author", [&] { typeName(QStringLiteral("Cell walls")); }, false},
      {"spaces only, switch changed", [&] { typeName(QStringLiteral(" \t ")), flipSwitch(); }, false},
      {"name back", [&] { typeName(QStringLiteral("Cell walls")); }, true},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(saveEnabled(), step.enabled);
  }
}

// The PUT carries the edits with the description escaped and its lines as "<br>", no licence
// code when none was chosen; a failed save withdraws the overlay, alerts once and keeps the form
// and the material as they were; the retry succeeds, notifies, then dismisses.
TEST_F(EDEditMetadataTest, SaveSendsTheEditsAndSurvivesAFailure) {
  show(QString());
  EXPECT_EQ(form->chooseLicenseButton()->rightTitleText(), "");
  EXPECT_EQ(form->chooseLicenseButton()->rightPlaceholderText(), "Choose a License");
  typeName(QStringLiteral("Cell walls, revised"));
  form->materialAuthorField()->rightTextField()->setText(QStringLiteral("R. Hooke"));
  form->materialDescriptionTextView()->setText(QStringLiteral("\n First line\nTom & Jerry <3 \"quoted\"\n\n"));
  form->textViewDidChange(form->materialDescriptionTextView());
  flipSwitch();
  ASSERT_TRUE(saveEnabled());

  const QString put = QLatin1String(TeacherFixturePath::kBase) +
                      QStringLiteral("/teachers/%1/materials/M7").arg(teacher.store.dsid);
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT", put, teacherFault(TeacherErrorScenario::ServerError));
  tap(form->saveBarButtonItem()->view());
  EXPECT_FALSE(saveEnabled()) << "one save at a time";
  EXPECT_EQ(form->loadingView()->superview(), navigation->view()) << "the overlay covers the bar";
  ASSERT_TRUE(runUntil([&] { return alertShown(); }, 0.1));
  QString title;
  ASSERT_TRUE(closeAlert(0, &title));
  EXPECT_FALSE(alertShown());
  EXPECT_EQ(title, "Server is unavailable.");
  EXPECT_EQ(form->loadingView()->layer()->opacity(), 0);
  EXPECT_TRUE(saveEnabled());
  EXPECT_EQ(form->materialNameField()->rightTextField()->text(), "Cell walls, revised");
  EXPECT_EQ(material->name(), "Cell walls") << "the failed edit went into a copy";
  EXPECT_TRUE(root->presentedViewController());
  EXPECT_TRUE(posted.isEmpty()) << posted.join(u',').toStdString();

  server->clearFaults();
  tap(form->saveBarButtonItem()->view());
  ASSERT_TRUE(dismissed());
  EXPECT_EQ(posted, (QStringList{"editMetadataDidUpdateMaterial(Cell walls, revised)", "dismissed"}));
  const QVariantMap sent = EDEditMetadataTest_lastPut(*server, QStringLiteral("M7"));
  EXPECT_EQ(sent.value("name"), "Cell walls, revised");
  EXPECT_EQ(sent.value("artistName"), "R. Hooke");
  EXPECT_EQ(sent.value("description"), "First line<br>Tom &amp; Jerry &lt;3 &quot;quoted&quot;");
  EXPECT_EQ(sent.value("isExplicit"), true);
  EXPECT_FALSE(sent.contains("licenseType") && !sent.value("licenseType").toString().isEmpty());
  EXPECT_NE(form->material(), material) << "the server's material replaced the form's";
  EXPECT_EQ(form->material()->name(), "Cell walls, revised");
}

// Cancel posts "didSelectMaterial" with nothing at once, and the delegate hears of the dismissal
// only once it is over.
TEST_F(EDEditMetadataTest, CancelPostsNothingChosenThenTellsTheDelegate) {
  show(QString());
  tap(form->cancelBarButtonItem()->view());
  EXPECT_EQ(posted, QStringList{"didSelectMaterial(nil)"});
  ASSERT_TRUE(dismissed());
  EXPECT_EQ(posted, (QStringList{"didSelectMaterial(nil)", "dismissed"}));
  EXPECT_FALSE(EDEditMetadataTest_lastPut(*server, QStringLiteral("M7")).size());
}

namespace {

// The same form over course C1 that the student side also holds.
class EDEditMetadataStudentTest : public TeacherCourseWithStudentCopyTest {
protected:
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
    data->setCurrentFullCourse(nullptr);
    data->setCurrentLiteCourses({});
    processEvents();
    TeacherCourseWithStudentCopyTest::TearDown();
  }
  UIWindowPtr window;
};

} // namespace

// A teacher's saved edit reaches the student's next sync of a course that holds the material.
TEST_F(EDEditMetadataStudentTest, TheStudentsNextSyncShowsTheNewName) {
  useProfile(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
  const auto materialRoutes = std::make_shared<TeacherMaterialFixture>();
  addTeacherMaterialRoutes(*server, materialRoutes, teachers);
  const QVariantMap record = EDEditMetadataTest_record(QString());
  teachers->editCourse(QStringLiteral("C1"), [&](QVariantMap &r) { r["materials"] = QVariantList{record}; });
  materialRoutes->putMaterial(teacher.store.dsid, record);
  holdOnTheStudentSide();
  const auto data = LMRQXSession::sharedInstance()->teacherSessionData();
  data->setCurrentLiteCourses({course});
  data->setCurrentFullCourse(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRCourse>(
      QVariant(*teachers->course(QStringLiteral("C1")))));
  processEvents();

  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
  auto root = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto form = std::make_shared<EDEditMetadataViewController>();
  form->setMaterial(LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRMaterial>(QVariant(record)));
  auto navigation = std::make_shared<UINavigationController>(form);
  navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
  root->presentViewControllerAnimatedCompletion(navigation, false);
  window->layoutIfNeeded();
  form->materialNameField()->rightTextField()->setText(QStringLiteral("Cell walls and membranes"));
  form->validateNameField();
  form->didTapSave();
  ASSERT_TRUE(runUntil([&] { return !root->presentedViewController(); }, 0.1));

  EDCourseLibrary::sharedInstance()->refreshEnhancedCourseWithID(QStringLiteral("C1"));
  settleStudentSync();
  EXPECT_EQ(studentValues<EDMaterial>([](const EDMaterial &m) { return m.title(); }),
            QStringList{"Cell walls and membranes"});
}

// The web-link form's edit mode reads a stored description the same way: its lines and decoded
// references, unchanged until the teacher edits.
TEST_F(EDEditMetadataTest, TheWebLinkFormEditsTheDescriptionAsLines) {
  auto record = EDEditMetadataTest_record(QString());
  record["mediaType"] = "link";
  record["contentReference"] = "https://www.other.test/walls";
  const auto link = LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRMaterial>(QVariant(record));
  auto web = std::make_shared<EDEnhancedLinkMetadataViewController>();
  web->setIsEditingMaterial(true);
  web->setMaterial(link);
  web->setNameFieldText(link->name());
  web->setLinkFieldText(link->contentReference());
  web->setDescriptionFieldText(link->description());
  EXPECT_EQ(web->descriptionTextView()->text(),
            QStringLiteral("Line one\nTom & Jerry <3> \u00e9t\u00e9 \u263a &bogus; &amp"));
  EXPECT_FALSE(web->readyForSave());
  web->descriptionTextView()->setText(QStringLiteral("A & B\nC"));
  EXPECT_TRUE(web->readyForSave());
}
