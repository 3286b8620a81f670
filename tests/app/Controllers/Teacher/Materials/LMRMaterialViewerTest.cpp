// The teacher material viewer over the teacher scenario's course c1, whose materials of every kind
// are fetched through the teacher API: the store's product sheet, links through the open-URL
// policy, recordings in the player (streamed directly or behind the server's redirect), books
// with and without the reader, documents in the preview and its unsupported page, the failures'
// alerts, and deep links into books and recordings.

#include "../Import/ImportScreensTest.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"
#include "../../Player/PlayerEngineScope.h"
#include "FakeApplicationRegistry.h"
#include "TestFiles.h"
#include "../TeacherTaps.h"

#include "Controllers/Player/EDAVViewController.h"
#include "Controllers/Posts/EDAssignmentCellData.h"
#include "Controllers/Posts/EDAssignmentWidgetDetail.h"
#include "Controllers/Teacher/EDTeacherAssignment.h"
#include "Controllers/Teacher/Materials/EDTeacherMaterialInfoViewController.h"
#include "Controllers/Teacher/Posts/EDTeacherAssignmentMaterialView.h"
#include "Controllers/Teacher/Materials/LMRMaterialViewer.h"
#include "Services/Applications/ApplicationRegistry.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "StoreKit/SKStoreProductViewController.h"

#include "AssetsEngine/AEAssetEngine.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPopoverController.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace lumora::test;

namespace {

const QString kStream = QStringLiteral("https://cdn1.lumora-cdn.test/media/teacher/tone.mp3");
const QString kRedirected = QStringLiteral("https://cdn1.lumora-cdn.test/media/teacher/lab.m4v");

QByteArray onePagePDF() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.pdf"));
  {
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(300, 400), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 300, 400), Qt::white);
    painter.fillRect(QRectF(20, 20, 260, 40), QColor(0x2a6fb0));
    painter.fillRect(QRectF(20, 90, 200, 12), Qt::darkGray);
    painter.fillRect(QRectF(20, 115, 240, 12), Qt::darkGray);
  }
  return readTestFile(path);
}

class LMRMaterialViewerTest : public ImportScreensTest {
protected:
  void SetUp() override {
    ImportScreensTest::SetUp();
    NSUserDefaults::standardUserDefaults()->setInteger(1, QStringLiteral("EDWelcomeScreenVersion"));
    player = std::make_unique<ScopedPlayerEngine>();
    registerPlayerPlugin();
    player->fake().addMedia(NSURL::URLWithString(kStream), FakeMediaBackend::audio(60));
    player->fake().addMedia(NSURL::URLWithString(kRedirected), FakeMediaBackend::video(90, CGSizeMake(640, 360), Qt::darkBlue));
    platform::setDesktopURLOpener([this](const NSURL &url) {
      openedOutside << url.absoluteString();
      return true;
    });
    StoreFixtureItem song;
    song.id = 12345;
    song.kind = QStringLiteral("song");
    song.name = QStringLiteral("Physics Waltz");
    song.record = {{"artistName", "The Spectra"}, {"productUrl", "https://store.lumora.test/item/12345"}};
    server->scenario().catalogue()->addItem(song);
    putCourseMaterials();
    openCourse();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 1024, 768));
    root = EDRootViewController::sharedInstance();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    advance(1);
    // The dashboard behind the viewer's screens reaches the root with its list; pictures show it.
    ASSERT_TRUE(runUntil(
        [&] {
          const auto container = root->studyViewController()->librariesContainingViewController();
          const auto dashboard = container ? std::dynamic_pointer_cast<EDTeacherDashboardViewController>(
                                                 container->teacherCoursesViewController())
                                           : nullptr;
          return dashboard && !dashboard->courseTableVC()->courseList().isEmpty();
        },
        0.1));
    viewer = std::make_shared<LMRMaterialViewer>();
    viewer->setViewControllerToPresentMaterial(root);
  }
  void TearDown() override {
    // Every download and lookup ended before the screens go.
    runUntil([&] { return server->pendingCount() == 0; }, 0);
    waitForOtherThreads();
    processEvents();
    viewer.reset();
    if (const auto r = EDRootViewController::sharedInstance()) r->stopPlayer();
    player.reset();
    platform::resetURLOpenHandlers();
    ImportScreensTest::TearDown();
  }

  // The scenario's course with one material of each kind; their files on the teacher pod.
  void putCourseMaterials() {
    const auto file = [&](const char *id, const QByteArray &body, const QByteArray &type = "application/octet-stream",
                          const QString &stream = QString()) {
      teachers->putMaterial(QLatin1String(id), {teacher.store.dsid, body, type, stream});
      // A recording's address ends in "download": it streams only from where the server sends it.
      return teacherPodFixtureURL(1, stream.isNull() ? QStringLiteral("/materials/%1/content").arg(QLatin1String(id))
                                                     : QStringLiteral("/streams/%1/download").arg(QLatin1String(id)));
    };
    const auto record = [](const char *id, const char *name, const char *origin, const char *type,
                           const QString &download, const QVariantMap &more = {}) {
      QVariantMap m{{"externalId", id}, {"name", name},         {"materialOrigin", origin},
                    {"mediaType", type}, {"downloadUrl", download}, {"contentReference", QString::fromLatin1(id) + ".bin"}};
      for (auto it = more.begin(); it != more.end(); ++it) m.insert(it.key(), it.value());
      return m;
    };
    QVariantList list{
        record("store", "Physics Waltz", "store", "audio_mp3", QString(),
               {{"referenceLocation", "https://store.lumora.test/album/physics/id12345?i=12346"}}),
        record("storepdf", "Store notes", "store", "pdf", file("storepdf", onePagePDF(), "application/pdf"),
               {{"contentReference", "notes.pdf"}}),
        record("web", "Optics Society", "web", "web", QString(), {{"contentReference", "https://www.optics.test/start"}}),
        record("script", "Odd link", "web", "web", QString(), {{"contentReference", "javascript:alert(1)"}}),
        record("tone", "Tone", "upload", "audio_mp3", kStream, {{"duration", 60}}),
        record("lab", "Lab video", "upload", "video", file("lab", QByteArray(), "video/mp4", kRedirected),
               {{"duration", 90}}),
        record("lost", "Lost video", "upload", "video", file("lost", QByteArray(), "video/mp4", QStringLiteral(""))),
        record("book", "Optics Reader", "upload", "book", file("book", "PK\x03\x04 epub", "application/epub+zip"),
               {{"contentReference", "reader.epub"}}),
        record("pdf", "Week 1 notes", "upload", "pdf", file("pdf", onePagePDF(), "application/pdf"),
               {{"contentReference", "week1.pdf"}}),
        record("zip", "Lab data", "upload", "document", file("zip", "PK\x03\x04 data", "application/zip"),
               {{"contentReference", "data.zip"}}),
        record("missing", "Missing notes", "upload", "pdf",
               teacherPodFixtureURL(1, QStringLiteral("/materials/nowhere/content")),
               {{"contentReference", "missing.pdf"}}),
    };
    for (int i = 0; i < list.size(); ++i) {
      auto m = list[i].toMap();
      m.insert(QStringLiteral("rank"), i);
      list[i] = m;
    }
    QVariantMap course = *teachers->course(QStringLiteral("c1"));
    course[QStringLiteral("materials")] = list;
    teachers->putCourse(teacher.store.dsid, course);
  }
  LMRMaterialPtr material(const QString &id) const {
    for (const auto &m : LMRQXSession::currentCourse()->materials())
      if (m->externalId() == id) return m;
    ADD_FAILURE() << "no material " << id.toStdString();
    return nullptr;
  }
  int podRequests(const QString &id) const {
    int n = 0;
    for (const auto &r : server->requestsTo(QString::fromLatin1(FixtureHost::kTeacherPod)))
      n += r.path.contains(QStringLiteral("/materials/") + id + u'/');
    return n;
  }
  // Until the opening shows its end: a sheet, a link handed on, the player, a preview with its
  // item, or an alert.
  void finish() {
    EXPECT_TRUE(runUntil(
        [&] {
          return std::dynamic_pointer_cast<SKStoreProductViewController>(root->presentedViewController()) ||
                 !openedOutside.isEmpty() || shownPlayer() || (shownPreview() && viewer->quickLookItem()) || topAlert();
        },
        0.1));
    advance(1);
  }
  std::shared_ptr<EDMaterialPreviewViewController> shownPreview() const {
    return std::dynamic_pointer_cast<EDMaterialPreviewViewController>(root->presentedViewController());
  }
  std::shared_ptr<EDAVViewController> shownPlayer() const {
    return std::dynamic_pointer_cast<EDAVViewController>(root->topViewController());
  }
  void closePlayer() {
    if (const auto p = shownPlayer()) root->assetViewControllerRequestClose(p);
    advance(1);
  }
  void closePresented() {
    if (root->presentedViewController()) root->dismissViewControllerAnimatedCompletion(false);
    advance(1);
  }
  std::shared_ptr<UIAlertView> topAlert() const { return std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top()); }

  std::unique_ptr<ScopedPlayerEngine> player;
  ScopedFake<FakeApplicationRegistry> applications;
  EDRootViewControllerPtr root;
  LMRMaterialViewerPtr viewer;
  QStringList openedOutside;
};

} // namespace

// Each kind opens its way; what fails says so, and nothing else opens.
TEST_F(LMRMaterialViewerTest, MaterialsOpenByTheirKind) {
  applications->install(platform::kPaginetBundleIdentifier, QStringLiteral("1.6"));
  enum Shown { Sheet, Outside, Player, Preview, Nothing };
  struct Case {
    const char *id;
    Shown shown;
    QString detail;     // sheet item, opened URL, played URL, or the preview's content
    QString alertTitle; // with an alert: its title and message
    QString alertMessage;
  };
  const QString unable = QStringLiteral("Unable to view material at this time. Please try again later.");
  const Case cases[] = {
      {"store", Sheet, "12345", {}, {}},
      {"storepdf", Preview, "pdf", {}, {}},
      {"web", Outside, "https://www.optics.test/start", {}, {}},
      {"script", Nothing, {}, "Unable to open link", {}},
      {"tone", Player, kStream, {}, {}},
      {"lab", Player, kRedirected, {}, {}},
      {"lost", Nothing, {}, {}, unable},
      {"book", Preview, "unsupported", {}, {}},
      {"pdf", Preview, "pdf", {}, {}},
      {"zip", Preview, "unsupported", {}, {}},
      {"missing", Nothing, {}, {}, unable},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    openedOutside.clear();
    viewer = std::make_shared<LMRMaterialViewer>();
    viewer->setViewControllerToPresentMaterial(root);
    const auto m = material(QLatin1String(c.id));
    ASSERT_TRUE(m);
    viewer->presentMaterial(m);
    finish();
    EXPECT_EQ(openedOutside, c.shown == Outside ? QStringList{c.detail} : QStringList());
    const auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(root->presentedViewController());
    EXPECT_EQ(bool(sheet), c.shown == Sheet);
    if (sheet) {
      EXPECT_EQ(sheet->parameters().value(SKStoreProductParameterITunesItemIdentifier).toString(), c.detail);
      EXPECT_EQ(sheet->parameters().value(QStringLiteral("i")).toString(), "12346") << "the link's own parameters go too";
      sheet->doneButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
      advance(1);
      EXPECT_FALSE(root->presentedViewController()) << "Done takes the sheet away";
    }
    const auto played = shownPlayer();
    EXPECT_EQ(bool(played), c.shown == Player);
    if (played) {
      EXPECT_EQ(played->asset()->url().absoluteString(), c.detail);
      EXPECT_EQ(m->streamURL().absoluteString(), c.detail);
      EXPECT_EQ(played->options().value("end").toDouble(), m->duration().toDouble()) << "from 0 to its duration";
      closePlayer();
    }
    const auto preview = shownPreview();
    EXPECT_EQ(bool(preview), c.shown == Preview);
    if (preview) {
      ASSERT_TRUE(viewer->quickLookItem());
      EXPECT_EQ(viewer->quickLookItem()->previewItemTitle(), m->name());
      EXPECT_EQ(preview->currentPreviewItem(), viewer->quickLookItem());
      EXPECT_EQ(preview->showUnsupportedView() ? QStringLiteral("unsupported") : QStringLiteral("pdf"), c.detail);
      preview->dismissFromDoneButton();
      advance(1);
      EXPECT_FALSE(viewer->quickLookItem()) << "closing the preview drops its item";
    }
    const auto alert = topAlert();
    EXPECT_EQ(bool(alert), !c.alertTitle.isEmpty() || !c.alertMessage.isEmpty());
    if (alert) {
      EXPECT_EQ(alert->title(), c.alertTitle);
      EXPECT_EQ(alert->message(), c.alertMessage);
      EXPECT_FALSE(root->presentedViewController()) << "a failed download closes its preview";
      closeAlert(0);
    }
    closePresented();
  }
  EXPECT_EQ(podRequests(QStringLiteral("tone")), 0) << "a streamable recording needs no request";
}

// A server failure has its own alert; the reader missing stops a book before any download.
TEST_F(LMRMaterialViewerTest, ServerErrorsAndAMissingReader) {
  server->setFault(QLatin1String(FixtureHost::kTeacherPod), "GET",
                   QString::fromLatin1(TeacherFixturePath::kBase) + QStringLiteral("/materials/pdf/*"),
                   FixtureFault::withStatus(500).once());
  viewer->presentMaterial(material(QStringLiteral("pdf")));
  finish();
  QString title, message;
  ASSERT_TRUE(closeAlert(0, &title, &message));
  EXPECT_EQ(title, "Server is unavailable.");
  EXPECT_EQ(message, "Unable to view material at this time. Please try again later.");
  EXPECT_FALSE(root->presentedViewController());

  viewer->presentMaterial(material(QStringLiteral("book")));
  finish();
  const auto alert = topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->tag(), kEDRootPaginetNotInstalledAlertTag);
  EXPECT_EQ(podRequests(QStringLiteral("book")), 0);
  EXPECT_FALSE(root->presentedViewController());
}

// Deep links: a book at a chapter location (only as an "#epubcfi" fragment), a recording between
// its marks (an empty end mark stays empty), a document whole, an empty start as a plain open.
TEST_F(LMRMaterialViewerTest, DeepLinksOpenBooksAndRecordingsAtTheirMarks) {
  const NSURL file = NSURL::fileURLWithPath(QStringLiteral("/data/Caches/Downloads/book.epub"));
  const struct {
    const char *location, *url;
  } locations[] = {
      {"#epubcfi(/6/4[ch01]!/4/2:0)", "file:///data/Caches/Downloads/book.epub#epubcfi(/6/4%5Bch01%5D!/4/2:0)"},
      {"chapter 3#epubcfi(/6/8)", "file:///data/Caches/Downloads/book.epub#epubcfi(/6/8)"},
      {"../../Documents/secret", "file:///data/Caches/Downloads/book.epub"},
      {"", "file:///data/Caches/Downloads/book.epub"},
  };
  for (const auto &l : locations)
    EXPECT_EQ(LMRMaterialViewer::bookURLWithLocation(file, QString::fromUtf8(l.location)).absoluteString(),
              QString::fromUtf8(l.url))
        << l.location;

  // The book opens at its location even without the reader: the preview shows it.
  viewer->presentMaterialWithStartMarkerWithEndMarker(material(QStringLiteral("book")),
                                                      QStringLiteral("#epubcfi(/6/4)"), QString());
  finish();
  ASSERT_TRUE(shownPreview());
  ASSERT_TRUE(viewer->quickLookItem());
  EXPECT_EQ(viewer->quickLookItem()->previewItemURL().fragment(), "epubcfi(/6/4)");
  closePresented();

  viewer->presentMaterialWithStartMarkerWithEndMarker(material(QStringLiteral("lab")), QStringLiteral("12"), QString());
  finish();
  auto played = shownPlayer();
  ASSERT_TRUE(played);
  EXPECT_EQ(played->asset()->url().absoluteString(), kRedirected);
  EXPECT_EQ(played->options().value("start").toDouble(), 12.0);
  EXPECT_FALSE(played->options().contains("end"));
  closePlayer();

  viewer->presentMaterialWithStartMarkerWithEndMarker(material(QStringLiteral("pdf")), QStringLiteral("12"),
                                                      QStringLiteral("20"));
  finish();
  ASSERT_TRUE(shownPreview()) << "a document opens whole";
  EXPECT_TRUE(viewer->quickLookItem()->previewItemURL().fragment().isEmpty());
  closePresented();

  viewer->presentMaterialWithStartMarkerWithEndMarker(material(QStringLiteral("tone")), QStringLiteral("  "),
                                                      QStringLiteral("20"));
  finish();
  played = shownPlayer();
  ASSERT_TRUE(played) << "a blank start is a plain open";
  EXPECT_EQ(played->options().value("end").toDouble(), 60.0);
  closePlayer();

  viewer->presentMaterialWithStartMarkerWithEndMarker(material(QStringLiteral("store")), QStringLiteral("12"), QString());
  finish();
  EXPECT_TRUE(std::dynamic_pointer_cast<SKStoreProductViewController>(root->presentedViewController()));
  closePresented();
}

// A teacher's assignment panel: a tap on its material row opens the material at the assignment's
// marks from the root screen, each time in a new viewer; the info button shows the material's
// information, read-only, in a popover that lets go once it closes.
TEST_F(LMRMaterialViewerTest, AnAssignmentPanelOpensItsMaterialAtItsMarks) {
  auto assignment = std::make_shared<EDTeacherAssignment>();
  assignment->setMaterialsList(QList<LMRMaterialPtr>{material(QStringLiteral("lab"))});
  assignment->setStartMarker(QStringLiteral("12"));
  assignment->setEndMarker(QStringLiteral("20"));
  const auto panel = EDAssignmentWidgetDetail::detailWithFrame(CGRectMake(100, 200, 530, 88));
  panel->setData(EDAssignmentCellData::cellDataWithAssignment(assignment));
  window->addSubview(panel);
  window->layoutIfNeeded();
  const auto row = std::dynamic_pointer_cast<EDTeacherAssignmentMaterialView>(panel->teacherMaterialView());
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->showInfoButton());
  const auto advanceBy = [this](double s) { advance(s); };

  tapMiddleOfView(row->titleLabel(), advanceBy);
  finish();
  const auto played = shownPlayer();
  ASSERT_TRUE(played);
  EXPECT_EQ(played->asset()->url().absoluteString(), kRedirected);
  EXPECT_EQ(played->options().value("start").toDouble(), 12.0);
  EXPECT_EQ(played->options().value("end").toDouble(), 20.0);
  const auto first = row->materialViewer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->viewControllerToPresentMaterial(), root);
  closePlayer();
  tapMiddleOfView(row->titleLabel(), advanceBy);
  finish();
  EXPECT_TRUE(shownPlayer());
  EXPECT_NE(row->materialViewer(), first);
  closePlayer();

  tapMiddleOfView(row->infoButton(), advanceBy);
  advance(1);
  const auto popover = row->popoverController();
  ASSERT_TRUE(popover && popover->isPopoverVisible());
  const auto navigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
  ASSERT_TRUE(navigation);
  const auto info = std::dynamic_pointer_cast<EDTeacherMaterialInfoViewController>(navigation->topViewController());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->material(), material(QStringLiteral("lab")));
  EXPECT_FALSE(info->allowEdit());
  EXPECT_EQ(popover->popoverArrowDirection() & (UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight),
            popover->popoverArrowDirection());
  row->popoverControllerDidDismissPopover(popover);
  EXPECT_FALSE(row->popoverController());
  panel->removeFromSuperview();
}

// What the teacher sees of each kind that opens inside the application: the store's product
// sheet, a document's preview and the unsupported page of a file no previewer shows.
TEST_F(LMRMaterialViewerTest, PicturesOfEachKind) {
  const struct {
    const char *id, *golden;
  } kinds[] = {
      {"store", "material-viewer-store-sheet"},
      {"pdf", "material-viewer-document"},
      {"zip", "material-viewer-unsupported"},
  };
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.id);
    viewer = std::make_shared<LMRMaterialViewer>();
    viewer->setViewControllerToPresentMaterial(root);
    viewer->presentMaterial(material(QLatin1String(k.id)));
    finish();
    if (const auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(root->presentedViewController())) {
      EXPECT_TRUE(runUntil([&] { return !sheet->shownTitle().isEmpty() || !sheet->shownError().isEmpty(); }, 0.1));
      // The item's page answered too.
      EXPECT_TRUE(runUntil([&] { return server->pendingCount() == 0; }, 0.1));
      waitForOtherThreads();
    }
    if (const auto preview = shownPreview()) {
      EXPECT_TRUE(runUntil([&] { return !preview->isOpeningDocument(); }, 0.1));
    }
    settle();
    EXPECT_TRUE(matchesGolden(screenPicture(*window), QLatin1String(k.golden), QStringLiteral("teacher")));
    closePresented();
  }
}
