// What a teacher imports into the open course through the import screens (a web link, a feed
// subscription, a store item, a photo through the upload form, a document handed over by another
// application) reaches a student: a student library in a second process, on the phone with its
// own data folder, syncs the course and holds all of them, the feed's items included.

#include "UploadScreensTest.h"
#include "../StudentSecondProcess.h"
#include "../TeacherTaps.h"

#include "Controllers/Teacher/EDFileUploadMetadataViewController.h"
#include "Controllers/Teacher/Import/EDEnhancedLinkMetadataViewController.h"
#include "Controllers/Teacher/Import/EDHandedOverFile.h"
#include "Controllers/Teacher/Import/EDOpenInLiteCoursesViewController.h"
#include "Controllers/Teacher/Import/EDRSSSubscribeViewController.h"
#include "Controllers/Teacher/Import/EDStoreHitListViewController.h"
#include "Controllers/Teacher/Import/EDStoreSearchMaterialViewController.h"
#include "Controllers/Teacher/Import/EDTeacherImportScreens.h"
#include "Controllers/Teacher/Import/EDTeacherUploadScreens.h"
#include "Teacher/LMRMaterialService.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UISearchBar.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

using namespace lumora::test;

// Drives five import routes one after another into the course "c1" within a single test, then
// starts the student and checks the names it holds. The steps share the server, the root
// controller and the list of posted notices, so each sheet has to be gone before the next is
// presented. The student runs last against that same server, so an import that changed only the
// teacher's side would be missing from its report.
class EDImportStudentSyncTest : public UploadScreensTest {
protected:
  void SetUp() override {
    UploadScreensTest::SetUp();
    addCourseDirectoryRoutes(*server, {defaultStoreFixtureAccount()});
    StoreFixtureItem song;
    song.id = 12345;
    song.kind = QStringLiteral("song");
    // The search for "waltz", the awaited notice and the student's expected list all depend on
    // this name, so change them together.
    song.name = QStringLiteral("Physics Waltz");
    song.record = {{"artistName", "The Spectra"}, {"productUrl", "https://store.lumora.test/item/12345"}};
    server->scenario().catalogue()->addItem(song);
    QDir().mkpath(EDHandedOverFile::inboxDirectory());
  }
  void TearDown() override {
    // Also clears a handed-over file left behind when a failed assertion ends the test before its
    // own remove.
    QDir(EDHandedOverFile::inboxDirectory()).removeRecursively();
    UploadScreensTest::TearDown();
  }
  void tap(const UIViewPtr &view) { tapMiddleOfView(view, [this](double s) { advance(s); }); }
  // The web-link form filled from the server's preview of the address, as link entry leaves it.
  std::shared_ptr<EDEnhancedLinkMetadataViewController> showLinkForm(const QString &address) {
    LMRURLPreviewPtr preview;
    bool done = false;
    LMRMaterialService().previewForURL(address, [&](const LMRURLPreviewPtr &p, const NSErrorPtr &) {
      preview = p;
      done = true;
    });
    // The callback sets done on failure too, so a refused preview ends the wait and gives null,
    // which the callers assert on. A step of 0 keeps the test clock still while the answer comes.
    if (!runUntil([&] { return done; }, 0) || !preview) return nullptr;
    auto form = std::make_shared<EDEnhancedLinkMetadataViewController>();
    form->setPreviewUrl(preview);
    form->setNameFieldText(preview->title());
    form->setAuthorFieldText(preview->author());
    form->setLinkFieldText(preview->finalUrl());
    form->setDescriptionFieldText(preview->description());
    navigation = present(form);
    return form;
  }
  void closeSheet() {
    // For flows that stay up after their import has finished; does nothing but settle when no
    // sheet is presented.
    if (root && root->presentedViewController()) root->dismissViewControllerAnimatedCompletion(false);
    settle();
  }

  std::shared_ptr<EDModalNavigationViewController> navigation;
};

TEST_F(EDImportStudentSyncTest, AStudentInAnotherProcessReceivesEveryImport) {
  openCourse();
  // A web page.
  const auto link = showLinkForm(QStringLiteral("https://www.other.test/cells"));
  ASSERT_TRUE(link);
  link->nameField()->setText(QStringLiteral("Cells up close"));
  // Setting the text from code does not count as typing, so the check that enables Add is run by
  // hand.
  link->validateNameField();
  tap(link->addButton()->view());
  ASSERT_TRUE(dismissed());

  // A feed, subscribed.
  const auto feed = showLinkForm(QStringLiteral("https://feeds.other.test/bio.rss"));
  ASSERT_TRUE(feed);
  tap(feed->rssWrapper());
  std::shared_ptr<EDRSSSubscribeViewController> subscribe;
  // The cast gives null while the form is still on top, so the wait ends, with subscribe set, once
  // the subscription screen has replaced it.
  ASSERT_TRUE(runUntil(
      [&] { return bool(subscribe = std::dynamic_pointer_cast<EDRSSSubscribeViewController>(navigation->topViewController())); },
      0.1));
  settle();
  tap(subscribe->subscribeButton()->view());
  ASSERT_TRUE(dismissed());

  // A store item found by search.
  const auto search =
      std::dynamic_pointer_cast<EDStoreSearchMaterialViewController>(EDTeacherImportScreens::makeStoreSearch({}));
  ASSERT_TRUE(search);
  navigation = present(search);
  search->searchBar()->setText(QStringLiteral("waltz"));
  // Stands in for the keyboard's Search key, since setting the bar's text starts no search.
  search->searchBarSearchButtonClicked(search->searchBar());
  // A result alone is not enough: the loading view must also have faded out before the cell is
  // read.
  ASSERT_TRUE(runUntil([&] { return bool(search->searchResult()) && search->loadingView()->alpha() == 0; }, 0.1));
  settle();
  const auto hit = std::dynamic_pointer_cast<EDStoreHitCell>(
      search->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(hit);
  posted.clear();
  search->didTapAddStoreItem(hit);
  // The search screen stays open after an add, so the notice marks the end of this import and the
  // sheet is closed by hand.
  ASSERT_TRUE(runUntil([&] { return posted.contains(QStringLiteral("didAddMaterial(Physics Waltz)")); }, 0));
  closeSheet();

  // A photo through the upload form.
  QImage picture(40, 30, QImage::Format_RGB32);
  // A new QImage has undefined pixels until it is filled.
  picture.fill(QColor(0x33, 0x88, 0x55));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  const auto photoSheet = std::dynamic_pointer_cast<UINavigationController>(EDTeacherUploadScreens::makeMediaUploadForm(
      EDUploadMediaTypeImage, png, nullptr, UIImage::imageWithData(png), delegateLogging()));
  ASSERT_TRUE(photoSheet);
  const auto photo = std::dynamic_pointer_cast<EDFileUploadMetadataViewController>(photoSheet->topViewController());
  // The factory returns the form already inside a navigation controller, so it goes straight onto
  // the root, and navigation keeps pointing at the store sheet.
  root->presentViewControllerAnimatedCompletion(photoSheet, false);
  settle();
  photo->nameField()->setText(QStringLiteral("Cell photo"));
  photo->validateNameField();
  tap(photo->addButton()->view());
  ASSERT_TRUE(dismissed());

  // A PDF handed over, sent to the course.
  const QString path = EDHandedOverFile::inboxDirectory() + QStringLiteral("handout.pdf");
  {
    // The inner scope closes the file, which flushes its bytes to disk before the form is made
    // from the path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 handed over");
  }
  const auto form = EDFileUploadMetadataViewController::make(NSURL::fileURLWithPath(path));
  ASSERT_TRUE(form);
  form->setPreviousAppBundleIdentifier(QStringLiteral("com.example.reader"));
  form->setIsOpenInMode(true);
  navigation = present(form);
  // With the file gone before Add is tapped, the upload has to work from what the form has already
  // taken.
  ASSERT_TRUE(QFile::remove(path));
  const auto chooser = form->openInLiteCoursesViewController();
  // The chooser is not put on screen here; asking for its view loads it before its table is used.
  chooser->view();
  NSInteger row = -1;
  // Courses start at table row 1, so "c1" at index 0 gives row 1. Without a match row stays -1 and
  // the assertion below stops the test.
  for (qsizetype i = 0; i < chooser->courses().size(); ++i)
    if (chooser->courses()[i]->id() == QStringLiteral("c1")) row = NSInteger(i) + 1;
  ASSERT_GT(row, 0);
  chooser->didSelectRowAtIndexPath(chooser->tableView(), NSIndexPath::indexPathForRow(row, 0));
  processEvents();
  tap(form->addButton()->view());
  // This mode ends on a completed view instead of a dismissal, and the superview shows that it has
  // really been added.
  ASSERT_TRUE(runUntil([&] { return form->completedView() && form->completedView()->superview(); }, 0.1));
  closeSheet();

  // A data folder of its own keeps the student from finding the teacher's local files in place of
  // synced ones.
  const auto report = runStudentSecondProcess(*server, QDir(dataDir()).filePath(QStringLiteral("student")),
                                              QStringLiteral("c1"));
  EXPECT_EQ(report.value("device"), "phone");
  // Names are compared whole and with their case; a missing one is reported without hiding the
  // others, and extra ones do not fail the test.
  const QStringList held = studentReportList(report, "materials");
  // The five imports, the feed's items, and the course's own materials of other kinds than links.
  for (const char *name : {"Cells up close", "Feed /bio.rss, episode 1", "Feed /bio.rss, episode 2",
                           "Feed /bio.rss, episode 3", "Physics Waltz", "Cell photo", "handout.pdf", "Syllabus",
                           "Ray Tracer", "Optics Weekly, episode 1", "Full Lecture Recording"})
    EXPECT_TRUE(held.contains(QString::fromUtf8(name))) << name << " not in " << held.join(", ").toStdString();
}
