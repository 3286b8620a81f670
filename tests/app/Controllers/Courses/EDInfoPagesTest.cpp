#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../../Shell/Views/ShellViewsPictures.h"
#include "EDInfoPagesFixture.h"
#include "MediaFixtureRoutes.h"

#include "Controllers/Courses/EDComposeMailData.h"
#include "Controllers/Courses/EDInfoCustomViewController.h"
#include "Controllers/Courses/EDInfoDetailViewController.h"
#include "Controllers/Courses/EDInfoInstructorViewController.h"
#include "Controllers/Courses/EDInfoOutlineCell.h"
#include "Controllers/Courses/EDInfoOutlineViewController.h"
#include "Controllers/Courses/EDInfoOverviewViewController.h"
#include "Controllers/Courses/EDWebViewController.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Services/DeviceSettings.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDataDetectors.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIWindow.h"

#include <QDir>
#include <QFileInfo>

using namespace lumora::test;

namespace {

void EDInfoPagesTest_setCanSendMail(bool can) {
  QDir().mkpath(QFileInfo(platform::deviceSettingsPath()).absolutePath());
  ASSERT_TRUE(NSPropertyListSerialization::writePropertyListToFile(
      QVariant(QVariantMap{{QStringLiteral("mail.canSendMail"), can ? 1 : 0}}), platform::deviceSettingsPath(),
      NSPropertyListXMLFormat_v1_0, true));
}

} // namespace

class EDInfoPagesTest : public InfoPagesTest {
protected:
  void TearDown() override {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    navigation.reset();
    platform::setNetworkStatus(2);
    InfoPagesTest::TearDown();
  }

  // The page area in a navigation stack in a window of the given size, showing the page.
  std::shared_ptr<EDInfoDetailViewController> showPage(const QString &courseID, const QString &pageID, CGSize size) {
    auto detail = std::make_shared<EDInfoDetailViewController>();
    detail->setUseNativeInfoPageUI(course(courseID)->hasNativeInfoPageData());
    detail->setInfoPageIDs(pageIDs(courseID));
    detail->setSelectedInfoPageID(pageID);
    navigation = std::make_shared<UINavigationController>(detail);
    navigation->setNavigationBarHidden(true);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, size.width, size.height));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    processEvents();
    return detail;
  }
  template <class Page> std::shared_ptr<Page> shown(const std::shared_ptr<EDInfoDetailViewController> &detail) {
    return std::dynamic_pointer_cast<Page>(detail->selectedInfoPageViewController());
  }

  std::shared_ptr<UINavigationController> navigation;
  UIWindowPtr window;
};

// A course with native pages gets a controller by type, in the page list's order; the same list
// changes nothing, a new list keeps the controllers of the pages it still lists, and an identifier
// without a stored page gets an empty page in its place. Without native pages every page is HTML.
TEST_F(EDInfoPagesTest, PageControllersByTypeArePairedByPositionAndKept) {
  useInfoDevice(QStringLiteral("tablet"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  const QStringList c1 = pageIDs(QStringLiteral("c1"));
  ASSERT_EQ(c1, (QStringList{"c1desc", "c1instructor", "c1outline", "c1-pg-lab"}));
  ASSERT_TRUE(course(QStringLiteral("c1"))->hasNativeInfoPageData());

  auto detail = std::make_shared<EDInfoDetailViewController>();
  detail->setUseNativeInfoPageUI(true);
  detail->setInfoPageIDs(c1);
  const auto first = detail->orderedInfoPageViewControllers();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_TRUE(std::dynamic_pointer_cast<EDInfoOverviewViewController>(first[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<EDInfoInstructorViewController>(first[1]));
  EXPECT_TRUE(std::dynamic_pointer_cast<EDInfoOutlineViewController>(first[2]));
  EXPECT_TRUE(std::dynamic_pointer_cast<EDInfoCustomViewController>(first[3]));
  // The first page is selected; a child before the view loads, its view inserted once it does.
  EXPECT_EQ(detail->selectedInfoPageID(), QStringLiteral("c1desc"));
  ASSERT_EQ(detail->childViewControllers().size(), 1u);
  EXPECT_FALSE(first[0]->isViewLoaded());
  detail->view()->setFrame(CGRectMake(0, 0, 700, 600));
  detail->viewDidLoad();
  EXPECT_EQ(first[0]->view()->superview(), detail->view());
  EXPECT_EQ(first[0]->view()->frame(), detail->view()->bounds());
  EXPECT_EQ(detail->navigationItem()->title(), QStringLiteral("Overview"));

  detail->setInfoPageIDs(c1);
  EXPECT_EQ(detail->orderedInfoPageViewControllers(), first);
  detail->setSelectedInfoPageID(QStringLiteral("c1outline"));
  ASSERT_EQ(detail->childViewControllers().size(), 1u);
  EXPECT_EQ(detail->childViewControllers().front(), first[2]);
  EXPECT_FALSE(first[0]->view()->superview());

  // Kept by identifier, reordered; the unknown identifier takes its place without shifting.
  detail->setInfoPageIDs({"c1outline", "c1-gone", "c1desc"});
  const auto second = detail->orderedInfoPageViewControllers();
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], first[2]);
  EXPECT_FALSE(dynamic_cast<EDInfoPageViewControllerProtocol *>(second[1].get()));
  EXPECT_EQ(second[2], first[0]);
  EXPECT_EQ(detail->selectedInfoPageViewController(), first[2]);
  detail->setSelectedInfoPageID(QStringLiteral("c1-gone"));
  EXPECT_EQ(detail->selectedInfoPageViewController(), second[1]);

  detail->setInfoPageIDs({});
  EXPECT_TRUE(detail->childViewControllers().empty());
  EXPECT_EQ(detail->selectedInfoPageID(), QStringLiteral("c1-gone"));

  const QStringList c2 = pageIDs(QStringLiteral("c2"));
  // Its overview, two custom pages and the outline every course with an owner has.
  ASSERT_EQ(c2.size(), 4);
  EXPECT_FALSE(course(QStringLiteral("c2"))->hasNativeInfoPageData());
  auto html = std::make_shared<EDInfoDetailViewController>();
  html->setInfoPageIDs(c2);
  for (const auto &page : html->orderedInfoPageViewControllers())
    EXPECT_TRUE(std::dynamic_pointer_cast<EDWebViewController>(page));
}

// The shared typography: the same tables every time, bold at 16 points for the converter.
TEST_F(EDInfoPagesTest, TypographyTablesAreSharedAndSizedByDevice) {
  struct Case {
    const char *device;
    CGFloat title, subtitle;
  };
  for (const Case &c : {Case{"tablet", 26, 20}, Case{"phone", 18, 14}}) {
    SCOPED_TRACE(c.device);
    useInfoDevice(QString::fromLatin1(c.device));
    const QVariantMap &title = EDInfoDetailViewController::defaultInfoPageTitleAttributes();
    EXPECT_EQ(&title, &EDInfoDetailViewController::defaultInfoPageTitleAttributes());
    EXPECT_EQ(title.value(NSFontAttributeName).value<UIFontPtr>()->pointSize(), c.title);
    EXPECT_EQ(EDInfoDetailViewController::defaultInfoPageSubtitleAttributes()
                  .value(NSFontAttributeName)
                  .value<UIFontPtr>()
                  ->pointSize(),
              c.subtitle);
  }
  const QVariantMap &body = EDInfoDetailViewController::defaultInfoPageBodyAttributes();
  EXPECT_EQ(&body, &EDInfoDetailViewController::defaultInfoPageBodyAttributes());
  EXPECT_EQ(body.size(), 6);
  EXPECT_EQ(body.value(QStringLiteral("kEDBoldStyle")).toDouble(), 16.0);
}

// The overview from the fixture: header, owner, department; dates in a second column on tablets,
// in the one column on phones.
TEST_F(EDInfoPagesTest, OverviewHasTwoColumnsOnTabletsAndOneOnPhones) {
  struct Case {
    const char *device;
    CGSize size;
    bool twoColumns;
  };
  for (const Case &c : {Case{"tablet", {768, 700}, true}, Case{"phone", {320, 568}, false}}) {
    SCOPED_TRACE(c.device);
    useInfoDevice(QString::fromLatin1(c.device));
    if (!library) {
      ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
    }
    const auto detail = showPage(QStringLiteral("c1"), QStringLiteral("c1desc"), c.size);
    const auto overview = shown<EDInfoOverviewViewController>(detail);
    ASSERT_TRUE(overview);
    const auto view = overview->overviewView();
    view->layoutIfNeeded();
    EXPECT_EQ(view->headerView()->courseTitleLabel()->text(), QStringLiteral("Introduction to Optics"));
    EXPECT_TRUE(view->instructorLabel()->text().contains(QStringLiteral("Dr. Ada Lens")));
    EXPECT_TRUE(view->departmentLabel()->text().contains(QStringLiteral("Physics")));
    EXPECT_EQ(view->descriptionTextView()->text(),
              QStringLiteral("Light, lenses and mirrors: how images form and how instruments use them."));
    const CGRect department = view->departmentLabel()->frame(), created = view->createDateLabel()->frame();
    if (c.twoColumns) {
      EXPECT_GT(created.origin.x, CGRectGetMaxX(department) - 1);
      EXPECT_LT(created.origin.y, department.origin.y);
    } else {
      EXPECT_EQ(created.origin.x, department.origin.x);
      EXPECT_GE(created.origin.y, CGRectGetMaxY(department));
    }
  }
}

// The overview's art at launch: a course whose art is not held yet shows the placeholder, then the
// art once its download lands, on either device; one whose shelf cover was composed shows that art
// at once.
TEST_F(EDInfoPagesTest, OverviewArtTakesThePlaceholdersPlaceWhenItArrives) {
  UIImagePtr crop;
  for (const char *device : {"tablet", "phone"}) {
    SCOPED_TRACE(device);
    useInfoDevice(QString::fromLatin1(device));
    if (!library) {
      ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
    }
    const auto &images = cache->imageCache();
    // The square crop the sync composed c1's shelf cover from.
    if (!crop) crop = images->imageForKey(QStringLiteral("c1"));
    ASSERT_TRUE(crop);
    images->setImage(crop, QStringLiteral("c1"));
    const QString artKey = EDCourseCoverCache::coverArtKey(QStringLiteral("c1"));
    images->removeImageForKey(artKey, true);
    const auto art = [&](const std::shared_ptr<EDInfoOverviewViewController> &overview) {
      return overview->overviewView()->headerView()->courseCoverArtView()->image();
    };
    const auto composed =
        shown<EDInfoOverviewViewController>(showPage(QStringLiteral("c1"), QStringLiteral("c1desc"), {768, 700}));
    ASSERT_TRUE(composed);
    ASSERT_TRUE(art(composed));
    EXPECT_EQ(art(composed)->size(), crop->size());

    // As before the first sync: neither the crop nor the art is held, and the art is on its way.
    images->removeImageForKey(QStringLiteral("c1"), true);
    ASSERT_FALSE(images->imageForKey(QStringLiteral("c1")));
    const auto media = server->scenario().media();
    const QString file = QStringLiteral("art/optics-wide.jpg");
    MediaFixtureFile held = media->file(file);
    held.holdAt = 0;
    media->setFile(file, held);
    const auto overview =
        shown<EDInfoOverviewViewController>(showPage(QStringLiteral("c1"), QStringLiteral("c1desc"), {768, 700}));
    ASSERT_TRUE(overview);
    ASSERT_TRUE(art(overview));
    EXPECT_EQ(art(overview)->size(), UIImage::imageNamed(QStringLiteral("defaultCourseCoverInside"))->size());
    // The file is served whole from now on: on a loaded machine the request may reach the server
    // only after the release, and would otherwise be held for good.
    held.holdAt = -1;
    media->setFile(file, held);
    server->releaseHeldBodies();
    ASSERT_TRUE(runUntil([&] { return images->hasImageForKey(artKey); }, 0));
    EXPECT_TRUE(runUntil([&] { return art(overview)->size() == images->imageForKey(artKey)->size(); }, 0))
        << "the header kept the placeholder";
  }
}

// The custom page: title, then the body in the info pages' style: bold 16, slanted italics, a
// yellow highlight, the link kept.
TEST_F(EDInfoPagesTest, CustomPageShowsBoldItalicAndHighlightInTheBodyStyle) {
  useInfoDevice(QStringLiteral("tablet"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  const auto detail = showPage(QStringLiteral("c1"), QStringLiteral("c1-pg-lab"), {768, 700});
  const auto custom = shown<EDInfoCustomViewController>(detail);
  ASSERT_TRUE(custom);
  const auto text = custom->bodyTextView()->attributedText();
  ASSERT_TRUE(text);
  const QString s = text->string();
  ASSERT_TRUE(s.startsWith(QStringLiteral("Lab rules\n\n"))) << s.toStdString();
  EXPECT_TRUE(s.contains(QStringLiteral("Dr. Lens\u2019s office"))) << s.toStdString();
  const auto font = [&](const char *word) {
    return text->attributeAtIndex(NSFontAttributeName, NSUInteger(s.indexOf(QLatin1String(word))))
        .value<UIFontPtr>();
  };
  EXPECT_EQ(font("Lab rules")->pointSize(), 26);
  // The bold run takes the bold system face, whose name does not say bold.
  const QString boldFace = UIFont::boldSystemFontOfSize(16)->fontName();
  EXPECT_EQ(font("goggles")->fontName(), boldFace);
  EXPECT_EQ(font("goggles")->pointSize(), 16);
  EXPECT_NE(font("Wear")->fontName(), boldFace);
  EXPECT_EQ(font("Wear")->pointSize(), 16);
  const auto at = [&](const QString &name, const char *word) {
    return text->attributeAtIndex(name, NSUInteger(s.indexOf(QLatin1String(word))));
  };
  EXPECT_EQ(at(NSObliquenessAttributeName, "all").toDouble(), 0.25);
  EXPECT_FALSE(at(NSObliquenessAttributeName, "Wear").isValid());
  ASSERT_TRUE(at(NSBackgroundColorAttributeName, "never").value<UIColorPtr>());
  EXPECT_TRUE(at(NSBackgroundColorAttributeName, "never").value<UIColorPtr>()->isEqual(UIColor::yellowColor()));
  EXPECT_EQ(at(NSUnderlineStyleAttributeName, "beam").toInt(), 1);
  EXPECT_EQ(at(NSStrikethroughStyleAttributeName, "sandals").toInt(), 1);
  EXPECT_TRUE(at(NSLinkAttributeName, "the lab page").isValid());
}

// The instructor page: the owner's picture from the fixture, circular and unbordered; a picture
// that answers 404 leaves the bordered placeholder. Email Instructor addresses the owner with the
// course's short name; without a mail account it alerts instead.
TEST_F(EDInfoPagesTest, InstructorPagePhotoPlaceholderAndEmail) {
  useInfoDevice(QStringLiteral("tablet"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  auto detail = showPage(QStringLiteral("c1"), QStringLiteral("c1instructor"), {768, 700});
  auto page = shown<EDInfoInstructorViewController>(detail);
  ASSERT_TRUE(page);
  auto view = page->instructorView();
  ASSERT_TRUE(view->instructorImageView()->image());
  EXPECT_NE(view->instructorImageView()->image(), UIImage::imageNamed(QStringLiteral("placeholder_instr-image_sq")));
  EXPECT_EQ(view->instructorImageView()->layer()->borderWidth(), 0);
  EXPECT_EQ(view->instructorImageView()->layer()->cornerRadius(), 70);
  EXPECT_EQ(view->instructorNameLabel()->text(), QStringLiteral("Dr. Ada Lens"));
  EXPECT_EQ(view->instructorTitleLabel()->text(), QStringLiteral("Professor of Physics"));
  EXPECT_EQ(view->contributorsLabel()->text(), QStringLiteral("Contributors: Bo Prism, Cy Focal"));
  EXPECT_EQ(view->bioTextView()->text(), QStringLiteral("Dr. Ada Lens teaches optics and photonics."));

  view->emailButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  processEvents();
  auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(page->presentedViewController());
  ASSERT_TRUE(composer);
  EXPECT_EQ(composer->toRecipients(), QStringList{QStringLiteral("ada@lumora.test")});
  EXPECT_EQ(composer->subject(), QStringLiteral("OPT101"));
  composer->cancel();
  runUntil([&] { return !page->presentedViewController(); }, 0.1, 20);
  EXPECT_FALSE(page->presentedViewController());

  ASSERT_NO_FATAL_FAILURE(EDInfoPagesTest_setCanSendMail(false));
  view->emailButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  processEvents();
  EXPECT_FALSE(page->presentedViewController());
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->title(), QStringLiteral("No Mail Account"));

  detail = showPage(QStringLiteral("c3"), QStringLiteral("c3instructor"), {768, 700});
  page = shown<EDInfoInstructorViewController>(detail);
  ASSERT_TRUE(page);
  view = page->instructorView();
  EXPECT_EQ(view->instructorImageView()->image(), UIImage::imageNamed(QStringLiteral("placeholder_instr-image_sq")));
  EXPECT_EQ(view->instructorImageView()->layer()->borderWidth(), 1);
  EXPECT_EQ(view->instructorNameLabel()->text(), QStringLiteral("Dr. Ida Bond"));
}

// The outline from the fixture: depth first, counters as deep as the tree (twelve levels), the
// indentation held at 90 past the third level, numbered in the course's format.
TEST_F(EDInfoPagesTest, OutlineFlattensTheFixtureTreeDepthFirst) {
  useInfoDevice(QStringLiteral("phone"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  const auto detail = showPage(QStringLiteral("c1"), QStringLiteral("c1outline"), {320, 568});
  const auto outline = shown<EDInfoOutlineViewController>(detail);
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->navigationItem()->title(), QStringLiteral("Outline"));
  EXPECT_EQ(outline->numberFormat(), 1);
  const auto &items = outline->topicsList();
  ASSERT_EQ(items.size(), 15u);
  EXPECT_EQ(items[0]->text, QStringLiteral("Light"));
  EXPECT_EQ(items[11]->text, QStringLiteral("Edge case"));
  EXPECT_EQ(items[11]->outlinePosition, std::vector<NSUInteger>(12, 0));
  EXPECT_EQ(items[11]->rootTopicID, items[0]->topicID);
  EXPECT_EQ(items[13]->text, QStringLiteral("Snell's law"));
  EXPECT_EQ(items[13]->outlinePosition, (std::vector<NSUInteger>{1, 0}));
  EXPECT_EQ(items[14]->outlinePosition, (std::vector<NSUInteger>{2}));
  EXPECT_EQ(EDInfoOutlineViewController::prefixStringForOutlinePosition(items[11]->outlinePosition, 0),
            QStringLiteral("1.1.1.1.1.1.1.1.1.1.1.1."));

  const auto table = outline->outlineTableView();
  ASSERT_EQ(table->numberOfRowsInSection(0), 15);
  const auto cell = [&](NSInteger row) {
    return std::dynamic_pointer_cast<EDInfoOutlineCell>(
        outline->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(row, 0)));
  };
  EXPECT_EQ(cell(0)->outlineNumberLabel()->text(), QStringLiteral("I."));
  EXPECT_TRUE(cell(0)->isTopLevel());
  EXPECT_EQ(cell(1)->outlineNumberLabel()->text(), QStringLiteral("A."));
  EXPECT_EQ(cell(1)->titleIndentationWidth(), 60);
  EXPECT_EQ(cell(2)->titleIndentationWidth(), 90);
  EXPECT_EQ(cell(11)->titleIndentationWidth(), 90);
  EXPECT_EQ(cell(12)->outlineNumberLabel()->text(), QStringLiteral("II."));
  EXPECT_EQ(cell(14)->outlineNumberLabel()->text(), QStringLiteral("III."));
}

// The numbering formats as a table, past the alphabet and the small numerals.
TEST(EDInfoOutlineNumberingTest, PrefixesByFormatAndDepth) {
  struct Case {
    quint16 format;
    std::vector<NSUInteger> position;
    const char *prefix; // null: no prefix at all
  };
  const Case cases[] = {
      {0, {1, 0, 2}, "2.1.3."}, {0, {0}, "1."},     {1, {1}, "II."},    {1, {1, 0}, "A."},
      {1, {1, 0, 2}, "3."},     {1, {0, 25}, "Z."}, {1, {0, 26}, "AA."}, {1, {0, 27}, "AB."},
      {1, {0, 0, 0, 4}, "5."},  {1, {109}, "CX."},  {2, {1, 0, 2}, ""},  {3, {1}, nullptr},
  };
  for (const Case &c : cases) {
    const QString prefix = EDInfoOutlineViewController::prefixStringForOutlinePosition(c.position, c.format);
    SCOPED_TRACE(testing::Message() << "format " << c.format << " depth " << c.position.size());
    if (c.prefix) {
      EXPECT_EQ(prefix, QString::fromLatin1(c.prefix));
    } else
      EXPECT_TRUE(prefix.isNull());
  }
  for (const auto &[level, width] : std::vector<std::pair<NSUInteger, CGFloat>>{{0, 30}, {1, 60}, {2, 90}, {7, 90}})
    EXPECT_EQ(EDInfoOutlineViewController::indentationWidthForLevel(level, 2), width);
}

// The HTML page's links: its own document loads; mail links open the composer filled from the
// link; tapped web links go to the system; frames, redirects, refreshes and other schemes are
// refused and the page stays.
TEST_F(EDInfoPagesTest, HTMLPageLinkPolicy) {
  useInfoDevice(QStringLiteral("tablet"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  const auto detail = showPage(QStringLiteral("c2"), QStringLiteral("c2-pg-contact"), {768, 700});
  const auto page = shown<EDWebViewController>(detail);
  ASSERT_TRUE(page);
  const auto web = page->webView();
  ASSERT_TRUE(runUntil([&] { return !web->isLoading(); }, 0.1, 50));
  EXPECT_EQ(page->loadedBaseURL().absoluteString(), QStringLiteral("vivoridu:///"));
  EXPECT_EQ(web->request().URL(), page->loadedBaseURL());
  EXPECT_EQ(web->dataDetectorTypes(), NSUInteger(UIDataDetectorTypePhoneNumber));

  struct Case {
    const char *url;
    UIWebViewNavigationType type;
    bool opened;
  };
  const Case cases[] = {
      {"https://www.lumora.test/history", UIWebViewNavigationTypeLinkClicked, true},
      {"http://www.lumora.test/plain", UIWebViewNavigationTypeLinkClicked, true},
      {"https://www.lumora.test/embed", UIWebViewNavigationTypeOther, false},    // a frame
      {"https://www.lumora.test/moved", UIWebViewNavigationTypeOther, false},    // a redirect or refresh
      {"file:///etc/passwd", UIWebViewNavigationTypeLinkClicked, false},
      {"javascript:alert(1)", UIWebViewNavigationTypeLinkClicked, false},
      {"lmr-nav://course/c1", UIWebViewNavigationTypeLinkClicked, false},
      {"vivoridu:///", UIWebViewNavigationTypeOther, false}, // the document again, after its load
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    const qsizetype before = desktopOpenedURLs().size();
    EXPECT_FALSE(page->shouldStartLoadWithRequest(web, NSURLRequest(NSURL::URLWithString(QString::fromLatin1(c.url))),
                                                  c.type));
    EXPECT_EQ(desktopOpenedURLs().size(), before + (c.opened ? 1 : 0));
    if (c.opened) {
      EXPECT_EQ(desktopOpenedURLs().back(), QString::fromLatin1(c.url));
    }
  }
  EXPECT_EQ(web->request().URL(), page->loadedBaseURL());

  // Links the parser refuses show nothing.
  for (const char *refused : {"mailto:a@lumora.test?subject=x?y", "MAILTO:a@lumora.test"}) {
    EXPECT_FALSE(page->shouldStartLoadWithRequest(web, NSURLRequest(NSURL::URLWithString(QString::fromLatin1(refused))),
                                                  UIWebViewNavigationTypeLinkClicked));
    processEvents();
    EXPECT_FALSE(page->presentedViewController()) << refused;
  }
  EXPECT_FALSE(page->shouldStartLoadWithRequest(
      web, NSURLRequest(NSURL::URLWithString(QStringLiteral("mailto:history@lumora.test?subject=Question%20about%20HIS210"))),
      UIWebViewNavigationTypeLinkClicked));
  processEvents();
  const auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(page->presentedViewController());
  ASSERT_TRUE(composer);
  EXPECT_EQ(composer->toRecipients(), QStringList{QStringLiteral("history@lumora.test")});
  EXPECT_EQ(composer->subject(), QStringLiteral("Question about HIS210"));
  composer->cancel();
  runUntil([&] { return !page->presentedViewController(); }, 0.1, 20);

  ASSERT_NO_FATAL_FAILURE(EDInfoPagesTest_setCanSendMail(false));
  EXPECT_FALSE(page->shouldStartLoadWithRequest(
      web, NSURLRequest(NSURL::URLWithString(QStringLiteral("mailto:history@lumora.test"))),
      UIWebViewNavigationTypeLinkClicked));
  processEvents();
  EXPECT_FALSE(page->presentedViewController());
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->message(), QStringLiteral("Set up a mail account on this device to send email."));
}

// Offline, the page shows the pictures the course's cache holds: the base is the cache folder and
// the web view reads no other files.
TEST_F(EDInfoPagesTest, HTMLPageOfflineReadsOnlyTheCoursesCache) {
  useInfoDevice(QStringLiteral("phone"));
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  platform::setNetworkStatus(0);
  const auto detail = showPage(QStringLiteral("c2"), QStringLiteral("c2desc"), {320, 568});
  const auto page = shown<EDWebViewController>(detail);
  ASSERT_TRUE(page);
  ASSERT_TRUE(runUntil([&] { return !page->webView()->isLoading(); }, 0.1, 50));
  const QString folder = EDCourseLibrary::cacheDirectoryForCourse(course(QStringLiteral("c2")));
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_TRUE(page->loadedBaseURL().isFileURL());
  EXPECT_EQ(QDir(page->loadedBaseURL().path()).canonicalPath(), QDir(folder).canonicalPath());
  EXPECT_EQ(QDir(page->webView()->fileRoot()).canonicalPath(), QDir(folder).canonicalPath());
  EXPECT_EQ(page->navigationItem()->title(), QStringLiteral("Overview"));
}

class EDInfoPagesGoldenTest : public EDInfoPagesTest, public ::testing::WithParamInterface<const char *> {};

// Each of c1's native pages and c2's HTML page, on the device of the parameter.
TEST_P(EDInfoPagesGoldenTest, InfoPages) {
  const QString device = QString::fromLatin1(GetParam());
  useInfoDevice(device);
  ASSERT_NO_FATAL_FAILURE(syncTheLibrary());
  const CGSize size = device == QLatin1String("tablet") ? CGSize{768, 640} : CGSize{320, 568};
  struct Shot {
    const char *course, *page, *name;
  };
  for (const Shot &shot : {Shot{"c1", "c1desc", "overview"}, Shot{"c1", "c1instructor", "instructor"},
                           Shot{"c1", "c1outline", "outline"}, Shot{"c1", "c1-pg-lab", "custom"},
                           Shot{"c2", "c2-pg-contact", "html"}}) {
    SCOPED_TRACE(shot.name);
    const auto detail = showPage(QString::fromLatin1(shot.course), QString::fromLatin1(shot.page), size);
    if (const auto web = std::dynamic_pointer_cast<EDWebViewController>(detail->selectedInfoPageViewController())) {
      ASSERT_TRUE(runUntil([&] { return !web->webView()->isLoading(); }, 0.1, 50));
    }
    EXPECT_TRUE(matchesGolden(screenPicture(*window),
                              QStringLiteral("info-%1-%2").arg(QLatin1String(shot.name), device),
                              QStringLiteral("course-views")));
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, EDInfoPagesGoldenTest, ::testing::Values("phone", "tablet"));
