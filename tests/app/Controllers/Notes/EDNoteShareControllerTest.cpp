// Sharing one note: mail writes a message whose HTML page parses, holds a hostile note escaped
// with its breaks, the quote cut at 200 words and the logo row before any store footer; copy puts
// the bare text on the pasteboard; print writes a PDF of the same page; only those three are
// offered.

#include "NotesStoreFixture.h"
#include "ServiceRegistryScope.h"

#include "Controllers/Notes/EDNoteShareController.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSStringFormat.h"
#include "Services/Pasteboard/UIPasteboard.h"
#include "UIKit/UIActivity.h"
#include "UIKit/UIWindow.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace lumora::test;

class EDNoteShareControllerTest : public NotesStoreTest {
protected:
  void SetUp() override {
    NotesStoreTest::SetUp();
    UIPasteboard::useMemoryPasteboard(true);
    course->setLongName(QStringLiteral("Tides & <Currents>"));
    course->setInstitutionName(QStringLiteral("Harbour College"));
    course->setShortName(QStringLiteral("OC101"));
  }
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    UIPasteboard::useMemoryPasteboard(false);
    NotesStoreTest::TearDown();
  }
  UIWindowPtr window;
};

TEST_F(EDNoteShareControllerTest, MailCopyAndPrintOfOneNote) {
  const QString hostile = QStringLiteral("<script>x()</script> & %@ %1\nsecond line");
  const auto highlight = note(hostile, 100, QStringLiteral("book-1"), kAEAnnotationCreatorIdentifierLumora, 2);
  QStringList words;
  for (int i = 0; i < 250; ++i) words << QStringLiteral("w%1").arg(i);
  highlight->setAnnotationSelectedText(words.join(u' '));
  highlight->setAnnotationStyle(2);
  highlight->setAnnotationCreationDate(NSDate::dateWithTimeIntervalSince1970(1700000000));

  const auto share = std::make_shared<EDNoteShareController>();
  share->setCourse(course);
  share->setNote(highlight);
  EXPECT_EQ(share->shareEmailTitle(),
            NSStringWithFormat(NSLocalizedString(QStringLiteral("Email_Subject")), course->longName(),
                               QStringLiteral("Harbour College")));
  const QString html = share->shareHTML();
  EXPECT_FALSE(html.contains(QLatin1String("<script>")));
  EXPECT_TRUE(html.contains(QLatin1String("&lt;script&gt;x()&lt;/script&gt; &amp; %@ %1<br>\nsecond line")));
  EXPECT_TRUE(html.contains(QLatin1String("Tides &amp; &lt;Currents&gt;")));
  // The kit's word cut keeps the text up to just behind the 201st space.
  EXPECT_TRUE(html.contains(QLatin1String("w199")));
  EXPECT_FALSE(html.contains(QLatin1String("w201"))) << "the quote is cut";
  EXPECT_TRUE(html.contains(AEAnnotationHTMLGenerator::highlightCSSForAnnotationStyle(2)));
  EXPECT_TRUE(html.contains(NSLocalizedString(QStringLiteral("Email_SentFromLumora")))) << "the logo row, no footer yet";
  EXPECT_TRUE(html.contains(QLatin1String("OC101")));

  QTemporaryDir dir;
  QFile page(dir.filePath(QStringLiteral("note.html")));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write(html.toUtf8());
  page.close();
  QProcess lint;
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), page.fileName()});
  ASSERT_TRUE(lint.waitForFinished(30000));
  const QByteArray complaints = lint.readAllStandardError();
  EXPECT_FALSE(complaints.contains("parser error")) << complaints.toStdString();

  window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  const auto host = std::make_shared<UIViewController>();
  window->setRootViewController(host);
  window->makeKeyAndVisible();
  writeDeviceSettings({{QStringLiteral("message.canSendText"), 1}});
  const auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(share->activityViewController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->availableActivityTypes(),
            (QStringList{UIActivityTypeMail, UIActivityTypePrint, UIActivityTypeCopyToPasteboard}));
  host->presentViewControllerAnimatedCompletion(sheet, false);
  advance(1);
  ASSERT_TRUE(sheet->performActivity(UIActivityTypeMail));
  advance(1);
  const auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(host->presentedViewController());
  ASSERT_TRUE(composer);
  EXPECT_TRUE(composer->isHTML());
  EXPECT_EQ(composer->messageBody(), html);
  composer->send();
  advance(1);
  QFile eml(composer->lastWrittenPath());
  ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
  EXPECT_TRUE(eml.readAll().contains("Content-Type: text/html; charset=UTF-8"));

  const auto again = std::dynamic_pointer_cast<UIActivityViewController>(share->activityViewController());
  ASSERT_NE(again, sheet);
  host->presentViewControllerAnimatedCompletion(again, false);
  advance(1);
  ASSERT_TRUE(again->performActivity(UIActivityTypeCopyToPasteboard));
  advance(1);
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), hostile);

  const auto print = std::dynamic_pointer_cast<UIActivityViewController>(share->activityViewController());
  const QVariantList items = print->activityItemsForActivityType(UIActivityTypePrint);
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].value<UIMarkupTextPrintFormatterPtr>()->markupText(), html);
  host->presentViewControllerAnimatedCompletion(print, false);
  advance(1);
  ASSERT_TRUE(print->performActivity(UIActivityTypePrint));
  advance(1);
  QFile pdf(print->lastPrintedPath());
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5) == "%PDF-");

  // Under a right-to-left first language the note part comes from its own template.
  const QStringList languages = NSLocale::preferredLanguages();
  NSLocale::setPreferredLanguages({QStringLiteral("he"), QStringLiteral("en")});
  const QString hebrew = share->shareHTML();
  NSLocale::setPreferredLanguages(languages);
  EXPECT_TRUE(hebrew.contains(QLatin1String("class=\"note\" dir=\"rtl\"")));
  EXPECT_FALSE(html.contains(QLatin1String("dir=\"rtl\"")));

  // A note without text copies nothing.
  const auto bare = note(QString(), 200);
  share->setNote(bare);
  EXPECT_TRUE(share->sharePasteboardText().isNull());
}
