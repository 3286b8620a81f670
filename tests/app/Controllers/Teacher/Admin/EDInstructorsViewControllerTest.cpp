// The Instructors pane in the Admin tab against the fixture: the owner's list with invitations in
// grey italics, the contributor card, a removal confirmed and faded out, an invitation appended,
// Email All leaving out the owner, and a contributor's list without info buttons that leaves the
// course.

#include "AdminPaneTest.h"

#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Teacher/Admin/EDInstructorsViewController.h"
#include "Shell/Root/EDRootViewController.h"
#include "Teacher/LMRCourseTeacher.h"

#include "Services/Mail/MFMailComposeViewController.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Services/DeviceSettings.h"
#include "UIKit/UIFont.h"

#include <QDir>
#include <QFileInfo>

using namespace lumora::test;

namespace {

QVariantMap EDInstructorsTest_teacher(const char *id, const char *role, const char *first, const char *email,
                                      const char *zelvarId = "") {
  const bool named = *first != 0;
  return {{"externalId", id},          {"role", role},   {"firstName", first}, {"lastName", named ? "Quill" : ""},
          {"accountPrimaryEmail", email}, {"zelvarId", zelvarId}};
}

const QVariantList &EDInstructorsTest_teachers() {
  static const QVariantList list{
      EDInstructorsTest_teacher("CT-owner", "owner", "Ada", "ada@lumen.test"),
      EDInstructorsTest_teacher("CT-2", "EDITOR", "Ben", "ben@lumen.test"),
      EDInstructorsTest_teacher("CT-3", "EDITOR", "Cai", "cai@lumen.test"),
      EDInstructorsTest_teacher("CT-4", "EDITOR_REQUESTED", "", "dee@lumen.test", "dee@lumen.test"),
      EDInstructorsTest_teacher("CT-5", "EDITOR_DECLINED", "", "eve@lumen.test", "eve@lumen.test")};
  return list;
}

} // namespace

class EDInstructorsViewControllerTest : public AdminPaneTest {
protected:
  void TearDown() override {
    // Leaving the course made the root, and the library's cover cache with it.
    EDRootViewController::setSharedInstance(nullptr);
    processEvents();
    EDCourseCoverCache::setSharedInstance(nullptr);
    AdminPaneTest::TearDown();
  }
  const std::shared_ptr<EDInstructorsViewController> &pane() { return tab->rightVC()->instructorsViewController(); }
  EDInstructorsCellPtr row(NSInteger index) {
    return std::dynamic_pointer_cast<EDInstructorsCell>(
        pane()->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(index, 0)));
  }
  void waitForRequest() {
    EXPECT_TRUE(runUntil([&] { return !pane()->isRequesting(); }, 0));
    settle();
  }
  void tapAlertButton(NSInteger index) {
    const auto alert = shownAlert();
    ASSERT_TRUE(alert);
    alert->dismissWithClickedButtonIndexAnimated(index, false);
    processEvents();
  }
};

TEST_F(EDInstructorsViewControllerTest, TheOwnerSeesEveryoneAndRemovesAContributor) {
  show({{"courseTeachers", EDInstructorsTest_teachers()}}, InstructorsRow);
  ASSERT_EQ(tab->rightVC()->currentViewPresented(), pane()->view());
  ASSERT_EQ(pane()->numberOfRowsInSection(pane()->tableView(), 0), 5);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-instructors-owner"), QStringLiteral("teacher")));

  // Owner bold without the card; contributors plain; invitations by account, grey italics.
  const struct {
    NSInteger row;
    const char *name, *role;
    bool info, italic;
  } rows[] = {{0, "Ada Quill", "Owner", false, false},
              {1, "Ben Quill", "Contributor", true, false},
              {3, "dee@lumen.test", "Pending", true, true},
              {4, "eve@lumen.test", "Declined", true, true}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.role);
    const auto cell = row(r.row);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->fullName()->text().endsWith(QString::fromUtf8(r.name))) << cell->fullName()->text().toStdString();
    EXPECT_EQ(cell->role()->text(), r.role);
    EXPECT_EQ(!cell->infoButton()->isHidden(), r.info);
    EXPECT_EQ(cell->role()->font()->fontName().contains("Italic"), r.italic) << cell->role()->font()->fontName().toStdString();
  }
  EXPECT_FALSE(pane()->instructorsFooterView()->emailButton()->isHidden());

  // Email All: everyone but the owner, invitations included.
  EXPECT_EQ(pane()->contributorsEmail(),
            (QStringList{"ben@lumen.test", "cai@lumen.test", "dee@lumen.test", "eve@lumen.test"}));

  // The pending card carries the notice; Remove asks, then the row fades out at the fixture's word.
  tap(row(3)->infoButton());
  const auto &card = pane()->contributorViewController()->contributorsView();
  EXPECT_TRUE(pane()->popoverViewController()->isPopoverVisible());
  EXPECT_FALSE(card->informationLabel()->isHidden());
  EXPECT_EQ(card->nameLabel()->text(), "Unknown");
  settle();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-instructors-contributor-popover"),
                            QStringLiteral("teacher")));
  pane()->popoverViewController()->dismissPopoverAnimated(false);
  tap(row(1)->infoButton());
  EXPECT_TRUE(card->informationLabel()->isHidden());
  EXPECT_EQ(card->emailLabel()->text(), "ben@lumen.test");
  tap(card->removeButton());
  EXPECT_FALSE(pane()->popoverViewController()->isPopoverVisible());
  tapAlertButton(1);
  waitForRequest();
  ASSERT_EQ(pane()->numberOfRowsInSection(pane()->tableView(), 0), 4);
  EXPECT_EQ(pane()->tableViewDataSource().at(1)->externalId(), "CT-3");
  int deletes = 0;
  for (const auto &r : podRequests()) deletes += r.method == "DELETE" && r.path == podPath("/courses/C1/editors/CT-2");
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(stored().value("courseTeachers").toList().size(), 4);

  // Refused: everything stays.
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "DELETE", podPath("/courses/C1/editors/CT-3"),
                   teacherFault(TeacherErrorScenario::ServerError));
  tap(row(1)->infoButton());
  tap(card->removeButton());
  tapAlertButton(1);
  waitForRequest();
  dismissAlerts();
  EXPECT_EQ(pane()->numberOfRowsInSection(pane()->tableView(), 0), 4);
}

TEST_F(EDInstructorsViewControllerTest, AnOwnerAloneGetsTheHelpTextAndAnInvitationAppendsARow) {
  show({}, InstructorsRow);
  ASSERT_EQ(pane()->numberOfRowsInSection(pane()->tableView(), 0), 1);
  const auto &footer = pane()->instructorsFooterView();
  EXPECT_TRUE(footer->emailButton()->isHidden());
  EXPECT_TRUE(footer->hasFooterLabel() && !footer->footerLabel()->isHidden());
  tap(footer->contributorButton());
  settle();
  const auto sheet = pane()->addContributorViewController();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->sendType(), EDSendCourseCopyViewController::SendInvitation);
  // The sheet sends the invitation; the pane hears of the teacher the server made.
  ASSERT_TRUE(sheet->courseCopyView());
  const auto field = sheet->courseCopyView()->recipientEmailField()->rightTextField();
  field->setText(QStringLiteral("fay@lumen.test"));
  field->sendActionsForControlEvents(UIControlEventEditingChanged);
  sheet->sendTapped();
  EXPECT_TRUE(runUntil([&] { return pane()->numberOfRowsInSection(pane()->tableView(), 0) == 2; }, 0));
  settle();
  if (pane()->presentedViewController()) pane()->dismissViewControllerAnimatedCompletion(false);
  settle();
  ASSERT_EQ(pane()->numberOfRowsInSection(pane()->tableView(), 0), 2);
  EXPECT_EQ(row(1)->role()->text(), "Pending");
  EXPECT_FALSE(footer->emailButton()->isHidden());

  // No mail account: the alert, no composer.
  QDir().mkpath(QFileInfo(platform::deviceSettingsPath()).absolutePath());
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(QVariant(QVariantMap{{"mail.canSendMail", 0}}),
                                                                   platform::deviceSettingsPath(),
                                                                   NSPropertyListXMLFormat_v1_0, true));
  tap(footer->emailButton());
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), NSLocalizedString(QStringLiteral("Email_No_AccountTitle")));
  EXPECT_FALSE(pane()->presentedViewController());
  EXPECT_TRUE(NSPropertyListSerialization::writePropertyListToFile(QVariant(QVariantMap{{"mail.canSendMail", 1}}),
                                                                   platform::deviceSettingsPath(),
                                                                   NSPropertyListXMLFormat_v1_0, true));
}

TEST_F(EDInstructorsViewControllerTest, AContributorSeesNoInfoButtonsAndLeavesTheCourse) {
  asContributor = true;
  show({{"courseTeachers", EDInstructorsTest_teachers()}}, InstructorsRow);
  ASSERT_EQ(pane()->numberOfRowsInSection(pane()->tableView(), 0), 5);
  for (NSInteger i = 0; i < 5; ++i) EXPECT_TRUE(row(i)->infoButton()->isHidden()) << i;
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-instructors-contributor"),
                            QStringLiteral("teacher")));
  tap(pane()->instructorsFooterView()->contributorButton());
  tapAlertButton(1);
  waitForRequest();
  int declines = 0;
  for (const auto &r : podRequests())
    declines += r.method == "PUT" && r.path.startsWith(podPath("/courses/C1/editors/")) && r.path.endsWith("/decline");
  EXPECT_EQ(declines, 1);
  EXPECT_FALSE(teachers->teacher(teacher.store.dsid)->contributes.contains("C1"));
}

// Turned to landscape with a contributor's card open: the list fills the wider pane and the card
// follows its row's info button.
TEST_F(EDInstructorsViewControllerTest, TurningTheTabletKeepsTheCardAtItsRow) {
  show({{"courseTeachers", EDInstructorsTest_teachers()}}, InstructorsRow);
  tap(row(1)->infoButton());
  ASSERT_TRUE(pane()->popoverViewController()->isPopoverVisible());
  window->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, false);
  settle();
  ASSERT_TRUE(pane()->popoverViewController()->isPopoverVisible());
  EXPECT_EQ(pane()->contributorViewController()->contributorsView()->emailLabel()->text(), "ben@lumen.test");
  const auto button = row(1)->infoButton();
  const CGRect anchor =
      CGRectInset(button->convertRectToView(button->bounds(), nullptr), -20, -20);
  const auto card = pane()->popoverViewController()->popoverView();
  EXPECT_TRUE(CGRectIntersectsRect(anchor, card->convertRectToView(card->bounds(), nullptr)));
  EXPECT_EQ(pane()->tableView()->bounds().size.width, tab->rightVC()->view()->bounds().size.width);
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("admin-instructors-owner-landscape"),
                            QStringLiteral("teacher")));
}
