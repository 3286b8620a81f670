// The instructor profile form in its three modes (what makes each complete, the rows' order by the
// device's language) and "My Instructor Profile" from the teacher menu against the fixture's pod:
// filled from the fetched teacher, Save sending the changed fields, a refusal keeping the input.

#include "TeacherScreensTest.h"
#include "../../../platform/QuartzCore/GoldenImage.h"
#include "TestImages.h"

#include "Controllers/Teacher/EDEditInstructorProfileViewController.h"
#include "Controllers/Teacher/EDInstitutionPickerViewController.h"
#include "Controllers/Teacher/Materials/EDGenericPropertyListViewController.h"
#include "Network/LMRGeneralDAO.h"
#include "Teacher/LMRGenericProperty.h"
#include "Teacher/LMRServerConstants.h"
#include "Teacher/LMRTeacher.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/_UIAlertWindow.h"

#include <QJsonDocument>

using namespace lumora::test;

namespace {
void EDEditInstructorProfileTest_type(const EDCellTextFieldPtr &row, const QString &text) {
  const auto field = row->rightTextField();
  field->setText(text);
  field->sendActionsForControlEvents(UIControlEventEditingChanged);
}

void EDEditInstructorProfileTest_typeBio(const EDEditInstructorProfileViewPtr &form, const QString &text) {
  form->textViewDidBeginEditing(form->bioTextView());
  form->bioTextView()->insertText(text);
}

class StatusRecorder : public EDEditInstructorProfileViewDelegate {
public:
  void editInstructorProfileViewValidationStatusDidChange(EDEditInstructorProfileView *, NSInteger status) override {
    statuses.push_back(status);
  }
  std::vector<NSInteger> statuses;
};
} // namespace

class EDEditInstructorProfileTest : public TeacherScreensTest {
protected:
  void SetUp() override {
    TeacherScreensTest::SetUp();
    fetchServerConstants();
    languages = NSLocale::preferredLanguages();
    NSLocale::setPreferredLanguages({QStringLiteral("en-US")});
  }
  void TearDown() override {
    NSLocale::setPreferredLanguages(languages);
    profile.reset();
    sheet.reset();
    TeacherScreensTest::TearDown();
  }

  // The teacher workspace, then "My Instructor Profile" from its menu.
  void openProfile() {
    NSUserDefaults::standardUserDefaults()->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
    ASSERT_TRUE(launchToTeacherWorkspace());
    const auto container = EDRootViewController::sharedInstance()->studyViewController()->librariesContainingViewController();
    container->editProfileTapped();
    settle();
    sheet = std::dynamic_pointer_cast<UINavigationController>(container->presentedViewController());
    ASSERT_TRUE(sheet);
    profile = std::dynamic_pointer_cast<EDEditInstructorProfileViewController>(sheet->topViewController());
    ASSERT_TRUE(profile);
  }
  std::vector<QVariantMap> teacherPuts() const {
    std::vector<QVariantMap> bodies;
    for (const auto &request : server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)))
      if (request.method == "PUT" && request.path.endsWith(QStringLiteral("/teachers/5150")))
        bodies.push_back(QJsonDocument::fromJson(request.body).toVariant().toMap());
    return bodies;
  }
  int alertsShown() const {
    int shown = 0;
    for (auto view = _UIAlertWindow::top(); view; view = _UIAlertWindow::top()) {
      const auto alert = std::dynamic_pointer_cast<UIAlertView>(view);
      if (!alert) break;
      ++shown;
      alert->dismissWithClickedButtonIndexAnimated(alert->cancelButtonIndex(), false);
      processEvents();
    }
    return shown;
  }

  QStringList languages;
  std::shared_ptr<UINavigationController> sheet;
  std::shared_ptr<EDEditInstructorProfileViewController> profile;
};

// What each mode needs before it is complete; the delegate hears only changes between 2 and 4.
TEST_F(EDEditInstructorProfileTest, EachModeIsCompleteOnlyWithItsRequiredValues) {
  const auto type = LMRQXSession::sharedInstance()->serverConstants()->institutionTypes().value(0);
  ASSERT_TRUE(type);
  using Fill = std::function<void(const EDEditInstructorProfileViewPtr &)>;
  const Fill bio = [](const auto &form) { EDEditInstructorProfileTest_typeBio(form, QStringLiteral("I teach light.")); };
  const Fill picture = [](const auto &form) { form->didUpdatePhoto(nullptr, columnsImage(40, 40)); };
  const Fill school = [](const auto &form) { form->setInstitution(QStringLiteral("Lumen Academy")); };
  const Fill names = [](const auto &form) {
    form->setFirstName(QStringLiteral("Ada"));
    form->setLastName(QStringLiteral("Lumen"));
  };
  struct Case {
    const char *name;
    NSInteger mode;
    std::vector<Fill> fills;
    NSInteger status;
  } cases[] = {
      {"sign-up, all four", 1, {bio, picture, school, [&](const auto &form) { form->setInstitutionType(type); }}, 4},
      {"sign-up, no type", 1, {bio, picture, school}, 2},
      {"sign-up, no picture", 1, {bio, school, [&](const auto &form) { form->setInstitutionType(type); }}, 2},
      {"sign-up, blank institution", 1,
       {bio, picture, [](const auto &form) { form->setInstitution(QStringLiteral(" \n")); },
        [&](const auto &form) { form->setInstitutionType(type); }},
       2},
      {"sign-up, names alone change nothing", 1,
       {names, [](const auto &form) { form->setPrefix(QStringLiteral("Ms")); }}, 2},
      {"profile, institution and bio", 2, {school, bio}, 4},
      {"profile, bio typed as the placeholder", 2,
       {school, [](const auto &form) {
          EDEditInstructorProfileTest_typeBio(form, EDEditInstructorProfileView::bioPlaceholderString());
        }},
       2},
      {"course, names and bio, e-mail off", 4, {names, bio}, 4},
      {"course, last name missing", 4, {bio, [](const auto &form) { form->setFirstName(QStringLiteral("Ada")); }}, 2},
      {"course, e-mail on and empty", 4, {names, bio, [](const auto &form) { form->setAllowStudentsToEmail(true); }}, 2},
      {"course, e-mail on and given", 4,
       {names, bio,
        [](const auto &form) {
          form->setAllowStudentsToEmail(true);
          form->setEmail(QStringLiteral("ada@lumora.test"));
        }},
       4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto form = EDEditInstructorProfileView::make(CGRectMake(0, 0, 540, 620), c.mode, nullptr);
    const auto recorder = std::make_shared<StatusRecorder>();
    form->setEditProfileViewDelegate(recorder);
    for (const auto &fill : c.fills) fill(form);
    EXPECT_EQ(form->validationStatus(), c.status);
    ASSERT_FALSE(recorder->statuses.empty());
    EXPECT_EQ(recorder->statuses.back(), c.status);
    for (std::size_t i = 1; i < recorder->statuses.size(); ++i)
      EXPECT_NE(recorder->statuses[i], recorder->statuses[i - 1]);
  }

  // Off, the address reads empty whatever the row holds; setting the same value says nothing new.
  const auto form = EDEditInstructorProfileView::make(CGRectMake(0, 0, 540, 620), 4, nullptr);
  const auto recorder = std::make_shared<StatusRecorder>();
  form->setEditProfileViewDelegate(recorder);
  form->setEmail(QStringLiteral("ada@lumora.test"));
  EXPECT_EQ(form->email(), QStringLiteral(""));
  EXPECT_FALSE(form->email().isNull());
  form->setAllowStudentsToEmail(true);
  EXPECT_EQ(form->email(), QStringLiteral("ada@lumora.test"));
  names(form);
  bio(form);
  const auto heard = recorder->statuses.size();
  names(form);
  EXPECT_EQ(recorder->statuses.size(), heard);
  // A picture chosen here is a change; one set from outside is not.
  EXPECT_FALSE(form->avatarImageChanged());
  picture(form);
  EXPECT_TRUE(form->avatarImageChanged());
  form->setAvatarImage(columnsImage(20, 20));
  EXPECT_FALSE(form->avatarImageChanged());
}

// The name rows put the family name first where the device's first language is Chinese,
// Japanese or Korean; the first row drops its top line.
TEST_F(EDEditInstructorProfileTest, NameRowsFollowTheFirstPreferredLanguage) {
  struct Case {
    QStringList languages;
    bool familyFirst;
  } cases[] = {
      {{QStringLiteral("en-US"), QStringLiteral("ja-JP")}, false},
      {{QStringLiteral("ja-JP")}, true},
      {{QStringLiteral("zh-Hans-CN")}, true},
      {{QStringLiteral("ko-KR")}, true},
      {{QStringLiteral("de-DE")}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.languages.join(u',').toStdString());
    NSLocale::setPreferredLanguages(c.languages);
    for (const NSInteger mode : {2, 4}) {
      const auto form = EDEditInstructorProfileView::make(CGRectMake(0, 0, 540, 620), mode, nullptr);
      const auto &rows = form->basicInfoContainer()->subviews();
      ASSERT_EQ(rows.size(), 4u);
      const std::vector<UIViewPtr> expected =
          c.familyFirst ? std::vector<UIViewPtr>{form->lastNameRow(), form->firstNameRow(), form->prefixRow(), form->titleRow()}
                        : std::vector<UIViewPtr>{form->prefixRow(), form->firstNameRow(), form->lastNameRow(), form->titleRow()};
      EXPECT_EQ(std::vector<UIViewPtr>(rows.begin(), rows.end()), expected);
      EXPECT_EQ(form->lastNameRow()->isTopBorderHidden(), c.familyFirst);
      EXPECT_EQ(form->prefixRow()->isTopBorderHidden(), !c.familyFirst);
    }
  }
  // The sign-up form has no name rows at all.
  EXPECT_FALSE(EDEditInstructorProfileView::make(CGRectMake(0, 0, 540, 620), 1, nullptr)->basicInfoContainer());
}

// The menu's profile shows the fetched teacher ("<br>" as lines, a web picture untouched); Save
// sends what changed and closes; a 412 is shown once, keeps the sheet and the input, and a retry
// goes through.
TEST_F(EDEditInstructorProfileTest, TheMenusProfileSavesTheChangedFieldsAndKeepsInputOnRefusal) {
  const QString web = QStringLiteral("https://cdn1.lumora-cdn.test/media/teacher/ada.jpg");
  teachers->editTeacher(5150, [&](TeacherFixtureAccount &t) {
    t.salutation = QStringLiteral("Ms");
    t.teacherFields[QStringLiteral("description")] = QStringLiteral("Optics for all.<br>Office hours on Fridays.");
    t.teacherFields[QStringLiteral("imageURL")] = web;
  });
  refetchTeacher();
  openProfile();
  const auto form = profile->editInstructorProfileView();
  EXPECT_EQ(form->prefix(), QStringLiteral("Ms"));
  EXPECT_EQ(form->institution(), QStringLiteral("Lumen Academy"));
  EXPECT_EQ(form->bio(), QStringLiteral("Optics for all.\nOffice hours on Fridays."));
  EXPECT_FALSE(form->firstNameRow()->rightTextField()->isEnabled());
  EXPECT_TRUE(profile->saveItem()->isEnabled());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("instructor-profile"), QStringLiteral("teacher")));

  EDEditInstructorProfileTest_type(form->titleRow(), QStringLiteral("Head of Physics"));
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT",
                   QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/teachers/5150"),
                   teacherFault(TeacherErrorScenario::ConcurrentModification).once());
  profile->saveTapped();
  ASSERT_TRUE(runUntil([&] { return !profile->isSaving(); }, 0.1));
  settle();
  EXPECT_EQ(alertsShown(), 1);
  EXPECT_EQ(sheet->presentingViewController() != nullptr, true);
  EXPECT_EQ(form->title(), QStringLiteral("Head of Physics"));
  EXPECT_TRUE(profile->saveItem()->isEnabled());

  profile->saveTapped();
  ASSERT_TRUE(runUntil([&] { return !profile->isSaving(); }, 0.1));
  settle();
  EXPECT_EQ(alertsShown(), 0);
  EXPECT_FALSE(sheet->presentingViewController());
  const auto puts = teacherPuts();
  ASSERT_EQ(puts.size(), 2u);
  const auto &sent = puts.back();
  EXPECT_EQ(sent.value("title"), QStringLiteral("Head of Physics"));
  EXPECT_EQ(sent.value("salutation"), QStringLiteral("Ms"));
  EXPECT_EQ(sent.value("description"), QStringLiteral("Optics for all.<br/>Office hours on Fridays."));
  EXPECT_EQ(sent.value("imageURL"), web);
  EXPECT_FALSE(sent.contains("originalFilename"));
  EXPECT_EQ(LMRQXSession::sharedInstance()->teacher()->title(), QStringLiteral("Head of Physics"));
}

// A new picture goes as "profile-pic.jpg" in Base64 with the stored address and reference dropped;
// an institution none of the teacher's bears is emptied by the picker left without a choice.
TEST_F(EDEditInstructorProfileTest, ANewPictureAndTheInstitutionPicker) {
  teachers->editTeacher(5150, [&](TeacherFixtureAccount &t) {
    t.teacherFields[QStringLiteral("description")] = QStringLiteral("Optics for all.");
  });
  refetchTeacher();
  openProfile();
  const auto form = profile->editInstructorProfileView();
  ASSERT_TRUE(profile->saveItem()->isEnabled());

  form->setInstitution(QStringLiteral("Nowhere College"));
  form->institutionButtonTapped();
  settle();
  ASSERT_EQ(sheet->topViewController(), form->institutionPicker());
  EXPECT_FALSE(form->institutionPicker()->selectedInstitution());
  sheet->popViewControllerAnimated(false);
  settle();
  EXPECT_EQ(form->institution(), QString());
  EXPECT_FALSE(profile->saveItem()->isEnabled());

  form->institutionButtonTapped();
  settle();
  const auto picker = form->institutionPicker();
  picker->setSelectedInstitution(LMRQXSession::sharedInstance()->teacher()->institutions().value(0));
  sheet->popViewControllerAnimated(false);
  settle();
  EXPECT_EQ(form->institution(), QStringLiteral("Lumen Academy"));
  EXPECT_TRUE(profile->saveItem()->isEnabled());

  form->didUpdatePhoto(nullptr, columnsImage(60, 60));
  profile->saveTapped();
  ASSERT_TRUE(runUntil([&] { return !profile->isSaving(); }, 0.1));
  settle();
  const auto puts = teacherPuts();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].value("originalFilename"), QStringLiteral("profile-pic.jpg"));
  const QByteArray jpeg = QByteArray::fromBase64(puts[0].value("imageURL").toByteArray());
  EXPECT_TRUE(jpeg.startsWith("\xff\xd8"));
  EXPECT_TRUE(puts[0].value("imageUrl").isNull());
  EXPECT_TRUE(puts[0].value("imageRef").isNull());
}

// The keyboard rising over the biography scrolls it into view; going, it takes the form back.
TEST_F(EDEditInstructorProfileTest, TheBiographyIsScrolledAboveTheKeyboard) {
  openProfile();
  const auto form = profile->editInstructorProfileView();
  ASSERT_TRUE(form->bioTextView()->becomeFirstResponder());
  settle();
  ASSERT_TRUE(UIKeyboard::isVisible());
  const CGRect bio = window->convertRectFromView(form->bioTextView()->UIView::frame(), form);
  EXPECT_LE(CGRectGetMaxY(bio), CGRectGetMinY(UIKeyboard::frame()) + 1) << "offset " << form->contentOffset().y;
  form->resignFirstResponder();
  settle();
  EXPECT_EQ(form->contentOffset().y, 0);
  EXPECT_EQ(form->bottomPadding(), EDEditInstructorProfileView::kBottomPadding);
}
