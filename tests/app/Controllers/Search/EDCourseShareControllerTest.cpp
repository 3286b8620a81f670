// Sharing a synced course through the share sheet: each activity's answers as a table, the mail
// body before and after the tell-a-friend fetch (over TLS from the fixture, on the virtual clock),
// the sheet dropped when it ends, copy to the pasteboard and mail through the composer.

#include "../Notebook/NotebookScenarioTest.h"
#include "ServiceRegistryScope.h"

#include "Controllers/Search/EDCourseShareController.h"
#include "Controllers/Search/EDShareEnrollmentCodeViewController.h"
#include "Controllers/Search/EDTellAFriendHTMLGenerator.h"
#include "Model/EDEnhancedCourse.h"
#include "Teacher/LMRInstitution.h"
#include "Services/Pasteboard/UIPasteboard.h"

#include "CoreData/NSFetchRequest.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "UIKit/UIActivity.h"
#include "UIKit/UIMarkupTextPrintFormatter.h"

#include "CoreGraphics/CGPDFDocument.h"

#include <QFile>

using namespace lumora::test;

namespace {
const QString kWeb = QString::fromLatin1(FixtureHost::kWeb);
const QString kPath = QStringLiteral("/Servalon/QFUserPublishing.svx/wa/tellAFriendEmailBody");
const QString kSocial = QStringLiteral("https://www.lumora.test/course/c1/social");
const QString kStore = QStringLiteral("https://store.lumora.test/course/c1");
constexpr quint64 kTarvid = 5551;

QString text(const char *key) { return NSLocalizedString(QString::fromLatin1(key)); }

// A written message with its quoted-printable body decoded.
QString decodedMessage(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray raw = file.readAll();
  raw.replace("=\r\n", "");
  QByteArray out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw[i] == '=' && i + 2 < raw.size()) {
      bool ok = false;
      const int byte = raw.mid(i + 1, 2).toInt(&ok, 16);
      if (ok) {
        out += char(byte);
        i += 2;
        continue;
      }
    }
    out += raw[i];
  }
  return QString::fromUtf8(out);
}
} // namespace

class EDCourseShareControllerTest : public NotebookScenarioTest {
protected:
  void SetUp() override {
    NotebookScenarioTest::SetUp();
    UIPasteboard::useMemoryPasteboard(true);
    server->route(kWeb, "GET", kPath,
                  HTTPScriptedResponse::text(
                      200, "<html><body><table><tr><td>Optics, <b>told</b><script>x()</script></td></tr></table></body></html>",
                      "text/html"));
    ASSERT_NO_FATAL_FAILURE(syncTheLibrary("phone", {}));
    auto request = NSFetchRequest::fetchRequestWithEntityName(EDEnhancedCourse::entityName);
    request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("courseID == %@"), QStringLiteral("c1")));
    NSErrorPtr error;
    const auto found = library->libraryMoc()->executeFetchRequestOf<EDEnhancedCourse>(request, &error);
    ASSERT_EQ(found.size(), 1u);
    course = found.front();
    course->setTarvidID(kTarvid);
    course->setSocialURL(kSocial);
    course->setStoreURL(kStore);
    share = EDCourseShareController::make();
    ASSERT_TRUE(share) << "the installer registers the maker";
  }
  void TearDown() override {
    share.reset();
    EDTellAFriendHTMLGenerator::sharedInstance()->didReceiveMemoryWarning();
    UIPasteboard::useMemoryPasteboard(false);
    NotebookScenarioTest::TearDown();
  }
  UIActivityViewControllerPtr sheet() {
    return std::dynamic_pointer_cast<UIActivityViewController>(share->activityViewController());
  }
  QString message() const {
    return NSStringWithFormat(text("Course_Message_Body"), course->shortName(), course->institutionName(), kSocial);
  }

  std::shared_ptr<EDEnhancedCourse> course;
  EDCourseShareControllerPtr share;
};

// What each item answers per activity; a private course's texts carry no link.
TEST_F(EDCourseShareControllerTest, EachActivityGetsItsTextLinkAndSubject) {
  server->setFault(kWeb, "GET", kPath, FixtureFault::delay(60));
  share->setCourse(course);
  const auto s = sheet();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->excludedActivityTypes(),
            (QStringList{UIActivityTypeAddToReadingList, UIActivityTypeAssignToContact, UIActivityTypePostToFlickr,
                         UIActivityTypePostToVimeo, UIActivityTypeSaveToCameraRoll}));
  const QString shortName = course->shortName(), institution = course->institutionName();
  struct Case {
    QString type;
    QVariantList items;
    QString subject;
  };
  const std::vector<Case> cases{
      {UIActivityTypePostToFacebook,
       {NSStringWithFormat(text("Course_Facebook_Body"), shortName, institution),
        QVariant::fromValue(NSURL::URLWithString(kSocial))},
       {}},
      {UIActivityTypePostToWeibo, {NSStringWithFormat(text("Course_Sina_Weibo_Body"), shortName, institution, kSocial)}, {}},
      {UIActivityTypePostToTencentWeibo,
       {NSStringWithFormat(text("Course_Sina_Weibo_Body"), shortName, institution, kSocial)},
       {}},
      {UIActivityTypePostToTwitter,
       {NSStringWithFormat(text("Course_Tweet_Body"), shortName, institution),
        QVariant::fromValue(NSURL::URLWithString(kSocial))},
       {}},
      {UIActivityTypeMessage, {message()}, {}},
      {UIActivityTypeMail, {message()},
       NSStringWithFormat(text("Email_Course_Subject"), course->longName(), institution)},
      {UIActivityTypeCopyToPasteboard, {message()}, {}},
      {UIActivityTypeSendwisp, {QVariant::fromValue(NSURL::URLWithString(kStore))}, {}},
      {QStringLiteral("com.other.extension.share"), {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type.toStdString());
    const QVariantList items = s->activityItemsForActivityType(c.type);
    ASSERT_EQ(items.size(), c.items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
      if (c.items[i].typeId() == QMetaType::QString)
        EXPECT_EQ(items[i].toString(), c.items[i].toString());
      else
        EXPECT_EQ(items[i].value<NSURL>(), c.items[i].value<NSURL>());
    }
    EXPECT_EQ(s->subjectForActivityType(c.type), c.subject);
  }

  // No link: the private text, and no URL for the services that take one.
  course->setSocialURL(QString());
  course->setStoreURL(QString());
  EXPECT_EQ(s->activityItemsForActivityType(UIActivityTypeMessage),
            QVariantList{NSStringWithFormat(text("Private_Course_Message_Body"), shortName, institution)});
  EXPECT_EQ(s->activityItemsForActivityType(UIActivityTypePostToFacebook).size(), 1);
  EXPECT_TRUE(s->activityItemsForActivityType(UIActivityTypeSendwisp).isEmpty());
}

// Mail right away sends the message text; once the fetch has ended, the sanitised tell-a-friend
// HTML. Each sheet ends once (done or cancelled) and the next request builds a new one; copy puts
// the text on the pasteboard; setting the course again starts no second fetch.
TEST_F(EDCourseShareControllerTest, MailBeforeAndAfterTheFetchCopyAndANewSheetEachTime) {
  server->setFault(kWeb, "GET", kPath, FixtureFault::delay(5).once());
  share->setCourse(course);
  share->setCourse(course);
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  const auto host = std::make_shared<UIViewController>();
  window->setRootViewController(host);
  window->makeKeyAndVisible();

  const auto first = sheet();
  host->presentViewControllerAnimatedCompletion(first, false);
  processEvents();
  ASSERT_TRUE(first->availableActivityTypes().contains(UIActivityTypeMail));
  ASSERT_TRUE(first->performActivity(UIActivityTypeMail));
  advance(1);
  auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(host->presentedViewController());
  ASSERT_TRUE(composer);
  EXPECT_EQ(composer->messageBody(), message());
  EXPECT_FALSE(composer->isHTML());
  EXPECT_EQ(composer->subject(), first->subjectForActivityType(UIActivityTypeMail));
  composer->send();
  advance(1);
  ASSERT_FALSE(composer->lastWrittenPath().isEmpty());
  EXPECT_TRUE(decodedMessage(composer->lastWrittenPath()).contains(message()));
  EXPECT_FALSE(host->presentedViewController());

  ASSERT_TRUE(runUntil([] { return !EDTellAFriendHTMLGenerator::sharedInstance()->HTMLForTarvidID(kTarvid).isNull(); },
                       0.5));
  EXPECT_EQ(server->requestsTo(kWeb).size(), 1u) << "one fetch for the course set twice";
  const auto second = sheet();
  EXPECT_NE(second, first) << "the ended sheet was dropped";
  host->presentViewControllerAnimatedCompletion(second, false);
  processEvents();
  ASSERT_TRUE(second->performActivity(UIActivityTypeMail));
  advance(1);
  composer = std::dynamic_pointer_cast<MFMailComposeViewController>(host->presentedViewController());
  ASSERT_TRUE(composer);
  EXPECT_TRUE(composer->isHTML());
  EXPECT_TRUE(composer->messageBody().contains(QStringLiteral("<b>told</b>"))) << composer->messageBody().toStdString();
  EXPECT_FALSE(composer->messageBody().contains(QStringLiteral("script")));
  composer->cancel();
  advance(1);

  const auto third = sheet();
  EXPECT_NE(third, second);
  host->presentViewControllerAnimatedCompletion(third, false);
  processEvents();
  third->cancel();
  advance(1);
  const auto fourth = sheet();
  EXPECT_NE(fourth, third) << "a cancelled sheet is dropped too";
  host->presentViewControllerAnimatedCompletion(fourth, false);
  processEvents();
  ASSERT_TRUE(fourth->performActivity(UIActivityTypeCopyToPasteboard));
  advance(1);
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), message());
  EXPECT_FALSE(host->presentedViewController());
  EXPECT_FALSE(fourth->performActivity(UIActivityTypeAddToReadingList));
}

// Message is offered only where texts can be sent and writes the message text; Print makes a PDF
// of the mail text, escaped while it is plain (a name with "&" and "<"), the sanitised HTML once
// fetched.
TEST_F(EDCourseShareControllerTest, MessageAndPrint) {
  server->setFault(kWeb, "GET", kPath, FixtureFault::delay(5).once());
  course->setShortName(QStringLiteral("Optics & <Light>"));
  share->setCourse(course);
  window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
  const auto host = std::make_shared<UIViewController>();
  window->setRootViewController(host);
  window->makeKeyAndVisible();

  auto s = sheet();
  EXPECT_FALSE(s->availableActivityTypes().contains(UIActivityTypeMessage)) << "no texts by default";
  EXPECT_FALSE(s->performActivity(UIActivityTypeMessage));
  writeDeviceSettings({{QStringLiteral("message.canSendText"), 1}});
  ASSERT_TRUE(s->availableActivityTypes().contains(UIActivityTypeMessage));
  host->presentViewControllerAnimatedCompletion(s, false);
  processEvents();
  std::optional<std::pair<QString, bool>> ended;
  s->setCompletionHandler([&](const QString &type, bool completed) { ended = {type, completed}; });
  ASSERT_TRUE(s->performActivity(UIActivityTypeMessage));
  advance(1);
  const auto texts = std::dynamic_pointer_cast<MFMessageComposeViewController>(host->presentedViewController());
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->body(), message());
  texts->send();
  advance(1);
  QFile written(texts->lastWrittenPath());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(written.readAll()).endsWith(message()));
  EXPECT_EQ(ended, (std::pair<QString, bool>{UIActivityTypeMessage, true}));
  EXPECT_FALSE(host->presentedViewController());

  s = sheet();
  const QVariantList items = s->activityItemsForActivityType(UIActivityTypePrint);
  ASSERT_EQ(items.size(), 3) << "each item prints";
  const auto formatter = items[0].value<UIMarkupTextPrintFormatterPtr>();
  ASSERT_TRUE(formatter);
  EXPECT_NE(formatter, items[1].value<UIMarkupTextPrintFormatterPtr>()) << "a new formatter each";
  EXPECT_EQ(formatter->markupText(), message().toHtmlEscaped().replace(u'\n', QLatin1String("<br>")));
  EXPECT_TRUE(formatter->markupText().contains(QLatin1String("Optics &amp; &lt;Light&gt;")));
  host->presentViewControllerAnimatedCompletion(s, false);
  processEvents();
  ASSERT_TRUE(s->performActivity(UIActivityTypePrint));
  advance(1);
  ASSERT_TRUE(s->lastPrintedPath().endsWith(QLatin1String(".pdf")));
  EXPECT_TRUE(s->lastPrintedPath().startsWith(MFMailComposeViewController::outboxDirectory()));
  EXPECT_EQ(CGPDFDocument(s->lastPrintedPath()).numberOfPages(), 1u);
  EXPECT_FALSE(host->presentedViewController());

  ASSERT_TRUE(runUntil([] { return !EDTellAFriendHTMLGenerator::sharedInstance()->HTMLForTarvidID(kTarvid).isNull(); },
                       0.5));
  const auto fetched = sheet()->activityItemsForActivityType(UIActivityTypePrint);
  ASSERT_EQ(fetched.size(), 3);
  const QString markup = fetched[0].value<UIMarkupTextPrintFormatterPtr>()->markupText();
  EXPECT_TRUE(markup.contains(QLatin1String("<b>told</b>")));
  EXPECT_FALSE(markup.contains(QLatin1String("script")));
}

// A teacher's enrolment code: the add-to-shelf link in the texts and for Sendwisp, eight types
// excluded (print and Weibo among them), and, with a non-numeric external identifier, the message
// text as the mail body.
TEST(EDShareEnrollmentCodeViewControllerTest, TheCodeTravelsAsTheAddToShelfLink) {
  auto course = std::make_shared<LMRCourse>();
  course->setShortName(QStringLiteral("PHO101"));
  course->setLongName(QStringLiteral("Digital Photography"));
  course->setAddToShelfUrl(QStringLiteral("https://www.lumora.test/enroll/photo-2014"));
  course->setExternalId(QStringLiteral("not-a-number"));
  auto institution = std::make_shared<LMRInstitution>();
  institution->setName(QStringLiteral("Harbour College"));
  course->setInstitution(institution);
  const auto share = std::make_shared<EDShareEnrollmentCodeViewController>();
  share->setCourse(course);
  const auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(share->activityViewController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->excludedActivityTypes().size(), 8);
  EXPECT_TRUE(sheet->excludedActivityTypes().contains(UIActivityTypePrint));
  EXPECT_TRUE(sheet->excludedActivityTypes().contains(UIActivityTypePostToWeibo));
  const QString message = NSStringWithFormat(text("Course_Message_Body"), QStringLiteral("PHO101"),
                                             QStringLiteral("Harbour College"), course->addToShelfUrl());
  EXPECT_EQ(sheet->activityItemsForActivityType(UIActivityTypeMail), QVariantList{message});
  EXPECT_EQ(sheet->subjectForActivityType(UIActivityTypeMail),
            NSStringWithFormat(text("Email_Course_Subject"), QStringLiteral("Digital Photography"),
                               QStringLiteral("Harbour College")));
  const QVariantList sendwisp = sheet->activityItemsForActivityType(UIActivityTypeSendwisp);
  ASSERT_EQ(sendwisp.size(), 1);
  EXPECT_EQ(sendwisp[0].value<NSURL>().absoluteString(), course->addToShelfUrl());
}
