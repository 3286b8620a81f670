// The hand-off sheets of a dashboard course against the fixture's teacher pod: the send-copy and
// transfer form with every answer turned into its message, the confirmation and its dismiss
// reason, and the public catalogue request with its outcomes.

#include "TeacherScreensTest.h"
#include "../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/EDPublishCourseViewController.h"
#include "Controllers/Teacher/EDSendCourseCopyViewController.h"
#include "Controllers/Teacher/EDTeacherSuccessViewController.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRLiteCourse.h"
#include "Teacher/LMRTeacherService.h"

#include "UIKit/UINavigationController.h"

#include <QJsonDocument>

using namespace lumora::test;

namespace {
QByteArray EDHandOffTest_serverError(const char *code) {
  return QJsonDocument::fromVariant(QVariantMap{{"errorType", "MarkException"},
                                                {"message", "refused"},
                                                {"errorCode", QLatin1String(code)},
                                                {"errorCodes", QVariantList{QLatin1String(code)}}})
      .toJson(QJsonDocument::Compact);
}
} // namespace

class EDTeacherHandOffTest : public TeacherScreensTest {
protected:
  void SetUp() override {
    TeacherScreensTest::SetUp();
    listCourses();
  }
  std::shared_ptr<LMRLiteCourse> course(const QString &id) {
    for (const auto &c : LMRQXSession::currentFilteredLiteCourses())
      if (c->id() == id) return c;
    return nullptr;
  }
  void show(const UIViewControllerPtr &form) {
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 540, 620));
    navigation = std::make_shared<UINavigationController>(form);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    settle();
  }
  std::shared_ptr<EDSendCourseCopyViewController> showForm(unsigned type, const QString &courseId = "T-botany") {
    auto form = std::make_shared<EDSendCourseCopyViewController>(course(courseId), type);
    form->setModalDismissHandler([this](unsigned reason) { reasons << int(reason); });
    show(form);
    return form;
  }
  static void type(const std::shared_ptr<EDSendCourseCopyViewController> &form, const QString &text) {
    const auto field = form->courseCopyView()->recipientEmailField()->rightTextField();
    field->setText(text);
    form->textFieldDidChange(field);
  }
  QString errorLine(const std::shared_ptr<EDSendCourseCopyViewController> &form) {
    return form->courseCopyView()->sendErrorLabel()->text();
  }
  void fault(const char *route, const FixtureFault &f) {
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST",
                     QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/T-botany/") + QLatin1String(route), f);
  }
  bool sent(const std::shared_ptr<EDSendCourseCopyViewController> &form) {
    form->sendTapped();
    return runUntil([&] { return form->sendItem()->isEnabled() || navigation->topViewController() != form; }, 0.1);
  }

  std::shared_ptr<UINavigationController> navigation;
  QList<int> reasons;
};

TEST_F(EDTeacherHandOffTest, SendFollowsTheTrimmedRecipient) {
  const auto form = showForm(EDSendCourseCopyViewController::SendCopy);
  EXPECT_FALSE(form->sendItem()->isEnabled());
  type(form, QStringLiteral("   "));
  EXPECT_FALSE(form->sendItem()->isEnabled());
  type(form, QStringLiteral("  new.owner@lumora.test \n"));
  EXPECT_TRUE(form->sendItem()->isEnabled());
  EXPECT_EQ(form->recipient(), "new.owner@lumora.test");
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("send-copy"), QStringLiteral("teacher")));
  ASSERT_TRUE(sent(form));
  ASSERT_TRUE(std::dynamic_pointer_cast<EDTeacherSuccessViewController>(navigation->topViewController()));
  settle();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("copy-sent"), QStringLiteral("teacher")));
  std::static_pointer_cast<EDTeacherSuccessViewController>(navigation->topViewController())->doneTapped();
  EXPECT_EQ(reasons, QList<int>{1});
}

// Each refusal of the affiliation check and of the transfer becomes its line; the recipient shows
// as typed, a "%" included; after each, the form can be used again.
TEST_F(EDTeacherHandOffTest, TransferRefusalsShowTheirMessages) {
  const auto form = showForm(EDSendCourseCopyViewController::SendTransfer);
  const QString recipient = QStringLiteral("a%1%@b@lumora.test");
  struct Case {
    const char *route;
    QByteArray body;
    QString line;
  } cases[] = {
      {"checkAffiliation", "not an zelvar id",
       "The email address you entered is not a valid Zelvar ID. Try a different address."},
      {"checkAffiliation", "recipient lacks required affiliation",
       "This course cannot be transferred to the Zelvar ID you entered. The recipient must be affiliated with Lumen "
       "Academy."},
      {"checkAffiliation", "recipient in different storefront",
       "This course cannot be transferred to the Zelvar ID you entered. The recipient must be in the same store."},
      {"transfer", "course already offered to someone",
       "A transfer of this course has already been initiated. You must cancel the pending transfer to transfer to "
       "someone else."},
      {"transfer", "recipient has existing contributor request for course. cannot offer transfer course",
       recipient + " is already a contributor. Try a different Zelvar ID."},
      {"transfer", "quota exceeded", "No more than 5 contributors can work on a course."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body.constData());
    server->clearFaults();
    fault(c.route, FixtureFault::withStatus(404, c.body));
    type(form, recipient);
    ASSERT_TRUE(sent(form));
    EXPECT_EQ(errorLine(form), c.line);
    EXPECT_TRUE(form->cancelItem()->isEnabled());
    EXPECT_TRUE(form->courseCopyView()->recipientEmailField()->rightTextField()->isEnabled());
  }
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("transfer-error"), QStringLiteral("teacher")));

  // Several offers (the service's result 8): the alert, whose Cancel Transfer closes the form and
  // sends nothing.
  server->clearRequests();
  form->handleTransferResult(LMRTeacherService::TransferMultipleOffers);
  ASSERT_TRUE(form->shownAlert());
  EXPECT_EQ(form->shownAlert()->title(), "A transfer of this course to " + recipient + " has already been initiated.");
  form->shownAlert()->dismissWithClickedButtonIndexAnimated(form->shownAlert()->cancelButtonIndex(), false);
  processEvents();
  EXPECT_TRUE(server->requestsTo(QLatin1String(FixtureHost::kTeacherPod)).empty());
  EXPECT_EQ(reasons, QList<int>{0});
}

TEST_F(EDTeacherHandOffTest, AnAcceptedTransferIsPendingInTheList) {
  const auto form = showForm(EDSendCourseCopyViewController::SendTransfer);
  type(form, QStringLiteral("new.owner@lumora.test"));
  ASSERT_TRUE(sent(form));
  ASSERT_TRUE(std::dynamic_pointer_cast<EDTeacherSuccessViewController>(navigation->topViewController()));
  EXPECT_EQ(teachers->course("T-botany")->value("transferRecipient"), "new.owner@lumora.test");
  settle();
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("transfer-sent"), QStringLiteral("teacher")));
}

// The page loaded once before the sheet shows; each outcome; Submit stays off after an error.
TEST_F(EDTeacherHandOffTest, TheCatalogueRequestShowsEachOutcome) {
  struct Case {
    const char *name;
    std::optional<FixtureFault> fault;
    QString error;
  } cases[] = {
      {"no store account", FixtureFault::withStatus(500, EDHandOffTest_serverError("CRS_MARK_FAIL_NO_STORE_ACCT")),
       "To submit this course to the Lumora catalog, you must have an Zelvar ID set up for use in the Corvane Store."},
      {"unaffiliated", FixtureFault::withStatus(500, EDHandOffTest_serverError("CRS_MARK_FAIL_TCHR_UNAFFIL")),
       "To submit this course to the Lumora catalog, you must be affiliated with an institution."},
      {"other", teacherFault(TeacherErrorScenario::NotFound), "Unable to submit request, please try again later."},
      {"sent", std::nullopt, QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server->clearFaults();
    if (c.fault)
      server->setFault(QLatin1String(FixtureHost::kTeacherPod), "PUT",
                       QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/T-botany/mark"), *c.fault);
    auto sheet = EDPublishCourseViewController::make(course("T-botany"));
    sheet->setModalDismissHandler([this](unsigned reason) { reasons << int(reason); });
    int loaded = 0;
    sheet->preloadWebViewWithCompletion([&] { ++loaded; });
    ASSERT_TRUE(runUntil([&] { return loaded > 0; }, 0.1));
    show(sheet);
    EXPECT_EQ(loaded, 1);
    sheet->submitTapped();
    ASSERT_TRUE(runUntil([&] { return sheet->cancelItem()->isEnabled() || navigation->topViewController() != sheet; }, 0.1));
    if (c.error.isEmpty()) {
      ASSERT_TRUE(std::dynamic_pointer_cast<EDTeacherSuccessViewController>(navigation->topViewController()));
      settle();
      EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("catalog-sent"), QStringLiteral("teacher")));
      continue;
    }
    EXPECT_EQ(sheet->sendErrorLabel()->text(), c.error);
    EXPECT_FALSE(sheet->submitItem()->isEnabled());
    if (QByteArray(c.name) == "no store account") {
      settle();
      EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("catalog-error"), QStringLiteral("teacher")));
    }
    sheet->cancelTapped();
  }
  EXPECT_EQ(reasons, (QList<int>{0, 0, 0}));
}
