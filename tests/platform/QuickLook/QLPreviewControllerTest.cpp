#include "LumoraTest.h"

#include "QuickLook/QLPreviewController.h"
#include "Services/Mail/MFMailComposeViewController.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Services/DeviceSettings.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWebView.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIBarButtonItemView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTemporaryDir>

using namespace lumora::test;

namespace {

void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

void writePDF(const QString &path, int pages, qreal width = 300, qreal height = 400) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QPdfWriter writer(path);
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  for (int i = 0; i < pages; ++i) {
    if (i > 0) writer.newPage();
    painter.fillRect(QRectF(0, 0, width, height), QColor::fromHsv((i * 40) % 360, 200, 220));
  }
}

class PreviewSource : public QLPreviewControllerDataSource {
public:
  std::vector<QLPreviewItemPtr> items;
  NSInteger numberOfPreviewItemsInPreviewController(QLPreviewController *) override { return NSInteger(items.size()); }
  QLPreviewItemPtr previewItemAtIndex(QLPreviewController *, NSInteger index) override { return items.at(index); }
};

class PathItem : public QLPreviewItem {
public:
  explicit PathItem(const QString &path) : m_url(NSURL::fileURLWithPath(path)) {}
  NSURL previewItemURL() const override { return m_url; }

private:
  NSURL m_url;
};

QLPreviewItemPtr itemAt(const QString &path) { return std::make_shared<PathItem>(path); }

} // namespace

class QLPreviewControllerTest : public LumoraTest {
protected:
  QString docs(const QString &name) const { return dataDir() + QStringLiteral("/Documents/") + name; }

  QLPreviewControllerPtr present(const QString &path, CGSize size = CGSizeMake(375, 667)) {
    source->items = {itemAt(path)};
    auto controller = std::make_shared<QLPreviewController>();
    controller->setDataSource(source);
    controller->reloadData();
    controller->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
    controller->view()->layoutIfNeeded();
    controller->viewDidLayoutSubviews();
    // A PDF opens off the main thread.
    EXPECT_TRUE(runUntil([&] { return !controller->isOpeningDocument(); }));
    return controller;
  }

  std::shared_ptr<PreviewSource> source = std::make_shared<PreviewSource>();
};

// The kind comes from the content, never the name; files outside the data folder, also through a
// link, are nothing the previewers read.
TEST_F(QLPreviewControllerTest, KindsAreSniffedFromContentInsideTheDataFolderOnly) {
  writePDF(docs("notes.txt"), 1);
  QImage png(8, 8, QImage::Format_ARGB32);
  png.fill(Qt::red);
  QDir().mkpath(dataDir() + QStringLiteral("/Documents"));
  ASSERT_TRUE(png.save(docs("picture.pdf"), "PNG"));
  writeFile(docs("readme"), QByteArray("Week 1\n\tRead chapter \xc3\xa9tude 3.\r\n"));
  writeFile(docs("archive.bin"), QByteArray("PK\x03\x04\x00\x01\x02garbage", 15));
  writeFile(docs("empty"), QByteArray());
  QTemporaryDir outside;
  writeFile(outside.path() + QStringLiteral("/secret.txt"), "top secret\n");
  ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/secret.txt"), docs("link.txt")));

  const struct {
    QString path;
    QLPreviewContentKind kind;
  } cases[] = {
      {docs("notes.txt"), QLPreviewContentKind::PDF},
      {docs("picture.pdf"), QLPreviewContentKind::Image},
      {docs("readme"), QLPreviewContentKind::Text},
      {docs("archive.bin"), QLPreviewContentKind::None},
      {docs("empty"), QLPreviewContentKind::None},
      {docs("missing"), QLPreviewContentKind::None},
      {outside.path() + QStringLiteral("/secret.txt"), QLPreviewContentKind::None},
      {docs("link.txt"), QLPreviewContentKind::None},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(QLPreviewContent::kindOfItemAtURL(NSURL::fileURLWithPath(c.path)), c.kind);
    EXPECT_EQ(QLPreviewController::canPreviewItem(itemAt(c.path)), c.kind != QLPreviewContentKind::None);
  }
  EXPECT_FALSE(QLPreviewController::canPreviewItem(nullptr));
}

// Only the pages near the visible area hold pictures; scrolling gives the far ones back.
TEST_F(QLPreviewControllerTest, PdfPagesArePicturedNearTheVisibleAreaOnly) {
  writePDF(docs("reader.pdf"), 6);
  auto controller = present(docs("reader.pdf"));
  ASSERT_EQ(controller->currentContentKind(), QLPreviewContentKind::PDF);
  EXPECT_EQ(controller->renderedPageNumbers(), (std::vector<size_t>{1, 2, 3}));
  const CGSize pixels = controller->renderedPagePixelSize(1);
  EXPECT_EQ(pixels.width, (375 - 16) * UIDeviceProfile::current().scale);

  const auto &scroll = controller->contentScrollView();
  scroll->setContentOffset(CGPointMake(0, scroll->contentSize().height - 667));
  EXPECT_EQ(controller->renderedPageNumbers(), (std::vector<size_t>{4, 5, 6}));
}

// The document opens off the main thread, a spinner showing meanwhile; however many pages it has,
// only those near the visible area get views.
TEST_F(QLPreviewControllerTest, APdfOpensOffTheMainThreadWithViewsOnlyNearTheVisiblePages) {
  writePDF(docs("long.pdf"), 300);
  source->items = {itemAt(docs("long.pdf"))};
  auto controller = std::make_shared<QLPreviewController>();
  controller->setDataSource(source);
  controller->reloadData();
  controller->view()->setFrame(CGRectMake(0, 0, 375, 667));
  controller->view()->layoutIfNeeded();
  EXPECT_TRUE(controller->isOpeningDocument());
  EXPECT_EQ(controller->currentContentKind(), QLPreviewContentKind::PDF);
  EXPECT_EQ(controller->pageViewCount(), 0u);
  ASSERT_TRUE(runUntil([&] { return !controller->isOpeningDocument(); }));

  const auto &scroll = controller->contentScrollView();
  const CGFloat page = std::round((375 - 16) * 400.0 / 300);
  EXPECT_EQ(scroll->contentSize().height, 8 + 300 * (page + 8)) << "every page has its place";
  EXPECT_EQ(controller->renderedPageNumbers(), (std::vector<size_t>{1, 2, 3}));
  EXPECT_LE(controller->pageViewCount(), 3u);
  const struct {
    CGFloat top;
    std::vector<size_t> pages;
  } scrolls[] = {
      {scroll->contentSize().height - 667, {298, 299, 300}},
      {8 + 149 * (page + 8), {148, 149, 150, 151, 152}},
      {0, {1, 2, 3}},
  };
  for (const auto &s : scrolls) {
    scroll->setContentOffset(CGPointMake(0, s.top));
    EXPECT_EQ(controller->renderedPageNumbers(), s.pages) << s.top;
    EXPECT_EQ(controller->pageViewCount(), s.pages.size()) << s.top;
    EXPECT_LE(scroll->subviews().size(), s.pages.size() + 3) << "no views kept for far pages";
  }
}

// A huge page is drawn within the pixel bound, whatever its size in points.
TEST_F(QLPreviewControllerTest, PagePicturesAreBoundedInPixels) {
  EXPECT_EQ(QLPreviewContent::boundedPagePixels(CGSizeMake(100, 10000), 1000, 3, 2048, 2048 * 2048).height, 2048);
  const CGSize wide = QLPreviewContent::boundedPagePixels(CGSizeMake(20000, 20000), 4000, 2, 2048, 1000000);
  EXPECT_LE(wide.width * wide.height, 1000000);
  EXPECT_EQ(QLPreviewContent::boundedPagePixels(CGSizeMake(0, 10), 100, 2, 2048, 1 << 22).width, 0);
}

// A picture shows upright as its EXIF orientation says.
TEST_F(QLPreviewControllerTest, PicturesShowUprightByTheirExifOrientation) {
  const QString from =
      fixturePath(QStringLiteral("exif-orientation/recurser-exif-orientation-examples-Landscape_6.jpg"));
  QDir().mkpath(dataDir() + QStringLiteral("/Documents"));
  ASSERT_TRUE(QFile::copy(from, docs("turned.jpg")));
  const UIImagePtr image = QLPreviewContent::uprightImageAtURL(NSURL::fileURLWithPath(docs("turned.jpg")), 4096);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->CGImage()->qImage().size(), QSize(1800, 1200));
  const UIImagePtr small = QLPreviewContent::uprightImageAtURL(NSURL::fileURLWithPath(docs("turned.jpg")), 900);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->CGImage()->qImage().size(), QSize(900, 600));
  auto controller = present(docs("turned.jpg"));
  EXPECT_EQ(controller->currentContentKind(), QLPreviewContentKind::Image);
}

// Send writes one RFC 5322 message to the outbox with its header fields encoded; a line break in
// the subject cannot add a header, and addresses that are no plain mailboxes are left out.
TEST_F(QLPreviewControllerTest, MailSendWritesAnEncodedMessageToTheOutbox) {
  struct Delegate : MFMailComposeViewControllerDelegate {
    std::vector<MFMailComposeResult> results;
    void didFinishWithResult(MFMailComposeViewController *, MFMailComposeResult result, const NSErrorPtr &) override {
      results.push_back(result);
    }
  };
  auto delegate = std::make_shared<Delegate>();
  EXPECT_TRUE(MFMailComposeViewController::canSendMail());
  auto mail = std::make_shared<MFMailComposeViewController>();
  mail->setMailComposeDelegate(delegate);
  mail->setToRecipients({QStringLiteral("teacher@school.test"), QStringLiteral("x@y.test\r\nBcc: evil@bad.test"),
                         QStringLiteral("Name <a@b.test>")});
  mail->setSubject(QStringLiteral("Frage zur Übung\r\nBcc: evil@bad.test"));
  mail->setMessageBodyIsHTML(QStringLiteral("Grüße,\nAnna"), false);
  EXPECT_EQ(mail->toRecipients(), QStringList{QStringLiteral("teacher@school.test")});
  mail->send();
  ASSERT_EQ(delegate->results, (std::vector<MFMailComposeResult>{MFMailComposeResultSent}));
  ASSERT_TRUE(mail->lastWrittenPath().startsWith(MFMailComposeViewController::outboxDirectory() + u'/'));
  QFile file(mail->lastWrittenPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray message = file.readAll();
  const qsizetype split = message.indexOf("\r\n\r\n");
  ASSERT_GT(split, 0);
  const QByteArray header = message.left(split);
  EXPECT_TRUE(header.contains("To: teacher@school.test\r\n"));
  EXPECT_FALSE(header.contains("evil"));
  EXPECT_FALSE(header.contains("\nBcc"));
  EXPECT_TRUE(header.contains("Subject: =?UTF-8?B?"));
  EXPECT_TRUE(header.contains("Content-Type: text/plain; charset=UTF-8"));
  for (const QByteArray &line : header.split('\n'))
    EXPECT_LE(line.size(), 79) << line.toStdString();
  EXPECT_TRUE(message.mid(split + 4).startsWith("Gr=C3=BC=C3=9Fe,\r\nAnna"));

  mail->cancel();
  EXPECT_EQ(delegate->results.back(), MFMailComposeResultCancelled);

  QVariantMap settings{{QStringLiteral("mail.canSendMail"), 0}};
  QDir().mkpath(QFileInfo(platform::deviceSettingsPath()).absolutePath());
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(QVariant(settings), platform::deviceSettingsPath(),
                                                                   NSPropertyListXMLFormat_v1_0, true));
  EXPECT_FALSE(MFMailComposeViewController::canSendMail());
}

// A web view's file root narrows the files its loads may read; a root outside the data folder is
// refused.
TEST_F(QLPreviewControllerTest, WebViewFileRootNarrowsFileLoads) {
  writeFile(dataDir() + QStringLiteral("/Library/Caches/c1/page.html"), "<p>in the course</p>");
  writeFile(dataDir() + QStringLiteral("/Documents/other.html"), "<p>elsewhere</p>");
  struct Delegate : UIWebViewDelegate {
    int finished = 0, failed = 0;
    void webViewDidFinishLoad(const UIWebViewPtr &) override { ++finished; }
    void didFailLoadWithError(const UIWebViewPtr &, const NSErrorPtr &) override { ++failed; }
  };
  auto delegate = std::make_shared<Delegate>();
  auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 200));
  web->setDelegate(delegate);
  web->setFileRoot(dataDir() + QStringLiteral("/Library/Caches/c1"));
  EXPECT_FALSE(web->fileRoot().isEmpty());
  QTemporaryDir outside;
  web->setFileRoot(outside.path());
  EXPECT_TRUE(web->fileRoot().endsWith(QStringLiteral("/Library/Caches/c1")));

  web->loadRequest(NSURLRequest(NSURL::fileURLWithPath(dataDir() + QStringLiteral("/Library/Caches/c1/page.html"))));
  processEvents();
  EXPECT_EQ(delegate->finished, 1);
  web->loadRequest(NSURLRequest(NSURL::fileURLWithPath(dataDir() + QStringLiteral("/Documents/other.html"))));
  processEvents();
  EXPECT_EQ(delegate->failed, 1);
  web->setFileRoot(QString());
  web->loadRequest(NSURLRequest(NSURL::fileURLWithPath(dataDir() + QStringLiteral("/Documents/other.html"))));
  processEvents();
  EXPECT_EQ(delegate->finished, 2);
}

namespace {
class DismissRecorder : public QLPreviewControllerDelegate {
public:
  QStringList heard;
  void previewControllerWillDismiss(QLPreviewController *) override { heard << QStringLiteral("will"); }
  void previewControllerDidDismiss(QLPreviewController *) override { heard << QStringLiteral("did"); }
};

UIViewPtr doneButtonView(const UINavigationBarPtr &bar) {
  for (const UIViewPtr &v : bar->subviews()) {
    const auto item = std::dynamic_pointer_cast<_UIBarButtonItemView>(v);
    if (item && item->item() && item->item()->systemItem() == UIBarButtonSystemItemDone && !item->isHidden()) return v;
  }
  return nullptr;
}
} // namespace

// Presented, the preview has its own bar below the status bar with the item's title and Done, on
// the phone and the tablet; Done dismisses it and the delegate hears it, once. Pushed, the
// navigation controller's bar serves and there is no Done; dismissed by its presenter, the
// delegate hears it too.
TEST_F(QLPreviewControllerTest, PresentedItShowsItsBarWithTitleAndDoneThatDismisses) {
  writePDF(docs("Syllabus.pdf"), 2);
  source->items = {itemAt(docs("Syllabus.pdf"))};
  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    useDevice(QString::fromLatin1(device));
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto recorder = std::make_shared<DismissRecorder>();
    auto preview = std::make_shared<QLPreviewController>();
    preview->setDataSource(source);
    preview->setDelegate(recorder);
    root->presentViewControllerAnimatedCompletion(preview, true);
    advance(1);
    window->layoutIfNeeded();

    const auto bar = preview->navigationBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->frame(), CGRectMake(0, 20, window->bounds().size.width, 44)) << "below the status bar";
    ASSERT_TRUE(bar->topItem());
    EXPECT_EQ(bar->topItem()->title(), QStringLiteral("Syllabus.pdf"));
    EXPECT_EQ(preview->contentScrollView()->UIView::frame().origin.y, 64) << "the pages start below the bar";
    const UIViewPtr done = doneButtonView(bar);
    ASSERT_TRUE(done);
    EXPECT_GT(done->convertRectToView(done->bounds(), nullptr).origin.x, window->bounds().size.width / 2);

    UIEventGenerator(window).tapView(done);
    advance(1);
    EXPECT_FALSE(root->presentedViewController()) << "Done dismissed the preview";
    EXPECT_EQ(recorder->heard, (QStringList{"will", "did"}));

    // Dismissed by the presenter: did, once.
    recorder->heard.clear();
    root->presentViewControllerAnimatedCompletion(preview, false);
    advance(1);
    root->dismissViewControllerAnimatedCompletion(false);
    advance(1);
    EXPECT_EQ(recorder->heard, (QStringList{"did"}));

    // Pushed: under the navigation controller's bar, with no Done.
    auto pushed = std::make_shared<QLPreviewController>();
    pushed->setDataSource(source);
    auto navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    window->setRootViewController(navigation);
    navigation->pushViewControllerAnimated(pushed, false);
    advance(1);
    window->layoutIfNeeded();
    EXPECT_TRUE(pushed->navigationBar()->isHidden());
    EXPECT_FALSE(pushed->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(navigation->navigationBar()->topItem()->title(), QStringLiteral("Syllabus.pdf"));
    window->setRootViewController(nullptr);
  }
}
