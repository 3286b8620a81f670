// The attached material row: its texts (entities, blanks, the subtitle and author line), the
// buttons made on request and their places, taps told to the delegate (a tap on no button is a
// tap on the material), and the thumbnail from the media host over TLS: loaded once per address,
// framed by kind, the default picture when none loads, and never onto a row refilled meanwhile.

#include "FixturePaths.h"
#include "ScenarioContentRoutes.h"
#include "StoreFixtureTest.h"
#include "../TeacherTaps.h"

#include "Controllers/Teacher/Posts/EDTeacherMaterialView.h"
#include "Library/EDUtil.h"
#include "Network/LMRImageUtils.h"
#include "Teacher/LMRMaterial.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

const QString kArt = QStringLiteral("https://cdn1.lumora-cdn.test/media/art/");

class EDTeacherMaterialViewTest_Taps : public EDTeacherMaterialViewDelegate {
public:
  void teacherMaterialViewDidTapMaterial(EDTeacherMaterialView *) override { taps << "material"; }
  void teacherMaterialViewDidTapDelete(EDTeacherMaterialView *, const UIButtonPtr &b) override { taps << name(b); }
  void teacherMaterialViewDidTapInfo(EDTeacherMaterialView *, const UIButtonPtr &b) override { taps << name(b); }
  void teacherMaterialViewDidTapDeepLink(EDTeacherMaterialView *, const UIButtonPtr &b) override { taps << name(b); }
  QString name(const UIButtonPtr &button) const {
    return button == row->deleteButton() ? "delete" : button == row->infoButton() ? "info" : "deep link";
  }
  EDTeacherMaterialViewPtr row;
  QStringList taps;
};

class EDTeacherMaterialViewTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    QString error;
    ASSERT_TRUE(server->loadScenario(fixturesDirectory() + QStringLiteral("/scenarios/library"), &error))
        << error.toStdString();
    addScenarioContentRoutes(*server);
    platform::resetTouches();
    LMRImageUtils::setSharedInstance(nullptr);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 700, 200));
    window->makeKeyAndVisible();
    row = EDTeacherMaterialView::make();
    row->setFrame(CGRectMake(0, 0, 600, 104));
    taps->row = row;
    row->setDelegate(taps);
    window->addSubview(row);
  }
  void TearDown() override {
    LMRImageUtils::sharedInstance()->downloadQueue()->waitUntilAllOperationsAreFinished();
    processEvents();
    row.reset();
    window.reset();
    LMRImageUtils::setSharedInstance(nullptr);
    platform::resetTouches();
    StoreTest::TearDown();
  }
  bool waitForImages() {
    return runUntil([] { return LMRImageUtils::sharedInstance()->downloadQueue()->operationCount() == 0; }, 0.1) &&
           (processEvents(), true);
  }
  int artRequests() const { return int(server->requestsTo(QStringLiteral("cdn1.lumora-cdn.test")).size()); }

  UIWindowPtr window;
  EDTeacherMaterialViewPtr row;
  std::shared_ptr<EDTeacherMaterialViewTest_Taps> taps = std::make_shared<EDTeacherMaterialViewTest_Taps>();
};

} // namespace

TEST_F(EDTeacherMaterialViewTest, TextsButtonsPlacesAndTaps) {
  const struct {
    const char *title, *shown;
  } titles[] = {{"Light &amp; Shade", "Light & Shade"}, {"A &amp;amp; B", "A &amp; B"}, {"   ", ""}};
  for (const auto &t : titles) {
    row->setTitle(QString::fromUtf8(t.title));
    EXPECT_EQ(row->title(), QString::fromUtf8(t.shown));
  }
  const struct {
    const char *subtitle, *author, *line;
  } lines[] = {{"12 MB", "R. Vance", "12 MB - R. Vance"}, {"12 MB", "", "12 MB"}, {"", "R. Vance", "R. Vance"}};
  for (const auto &l : lines) {
    row->setSubtitle(QString::fromUtf8(l.subtitle));
    row->setAuthor(QString::fromUtf8(l.author));
    EXPECT_EQ(row->subtitleAuthorLabel()->text(), QString::fromUtf8(l.line));
  }

  // Without buttons the text starts at 103, 20 above the middle.
  row->layoutIfNeeded();
  EXPECT_EQ(row->titleLabel()->frame(), CGRectMake(103, 32, 600 - 103 - 6, 20));
  EXPECT_FALSE(row->showDeleteButton() || row->showInfoButton() || row->deepLinkButton());

  row->setShowDeleteButton(true);
  row->setShowInfoButton(true);
  row->setDeepLinkName(QStringLiteral("Link to a chapter"));
  row->setShowInfoButton(false); // stays
  row->layoutIfNeeded();
  ASSERT_TRUE(row->showInfoButton());
  EXPECT_EQ(row->deepLinkName(), "Link to a chapter");
  EXPECT_EQ(row->titleLabel()->frame(), CGRectMake(153, 22, 600 - 153 - 70, 20));
  EXPECT_EQ(row->mediaTypeImageView()->frame(), CGRectMake(153, 44, 16, 16));
  EXPECT_EQ(row->subtitleAuthorLabel()->frame(), CGRectMake(175, 42, 600 - 153 - 70 - 22, 20));
  EXPECT_EQ(row->deepLinkButton()->frame().origin, CGPointMake(153, 62));
  EXPECT_EQ(row->deleteButton()->frame(), CGRectIntegral(CGRectMake(27, 40.5, 23, 23)));
  EXPECT_EQ(row->infoButton()->frame(), CGRectMake(543, 30, 44, 44));

  const auto advanceBy = [this](double s) { advance(s); };
  tapMiddleOfView(row->deleteButton(), advanceBy);
  tapMiddleOfView(row->infoButton(), advanceBy);
  tapMiddleOfView(row->deepLinkButton(), advanceBy);
  tapMiddleOfView(row->titleLabel(), advanceBy);
  advance(0.5);
  EXPECT_EQ(taps->taps, (QStringList{"delete", "info", "deep link", "material"}));

  // A blank name takes the deep-link button away; the title goes back to 20 above the middle.
  row->setDeepLinkName(QStringLiteral(" "));
  row->layoutIfNeeded();
  EXPECT_FALSE(row->deepLinkButton());
  EXPECT_TRUE(row->deepLinkName().isNull());
  EXPECT_EQ(row->titleLabel()->frame().origin.y, 32);
}

TEST_F(EDTeacherMaterialViewTest, ThumbnailsLoadOnceAreFramedByKindAndLandOnlyWhereStillWanted) {
  struct Case {
    const char *name;
    QString url, type;
    bool loaded, rounded;
  };
  const Case cases[] = {
      {"an app", kArt + "algebra-alpha.png", "software", true, true},
      {"a document", kArt + "history-tall.png", "doc_pdf", true, false},
      {"missing", kArt + "no-such-picture.png", "video_mp4", false, false},
      {"no address", QString(), "book", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    row->setThumbnailUrlWithMediaTypeAndDefaultImage({}, {}, nullptr); // a fresh row
    server->clearRequests();
    const auto fallback = LMRMaterial::defaultThumbnailForType(c.type);
    row->setThumbnailUrlMediaType(c.url, c.type);
    ASSERT_TRUE(waitForImages());
    row->layoutIfNeeded();
    const auto layer = row->thumbnailImageView()->layer();
    EXPECT_EQ(row->thumbnailImageView()->image() != fallback, c.loaded);
    EXPECT_EQ(layer->cornerRadius(), c.rounded ? 15 : 0);
    EXPECT_EQ(layer->borderWidth(), c.loaded && !c.rounded ? EDUtil::onePixel() : 0);
    EXPECT_EQ(artRequests(), c.url.isEmpty() ? 0 : 1);
    if (c.loaded) {
      // The longer side drawn 80 points, centred at x 46 and the middle.
      const CGRect frame = row->thumbnailImageView()->frame();
      EXPECT_DOUBLE_EQ(std::max(frame.size.width, frame.size.height), 80);
      EXPECT_DOUBLE_EQ(CGRectGetMidX(frame), 46);
      EXPECT_DOUBLE_EQ(CGRectGetMidY(frame), 52);
      // The same address again asks nothing.
      row->setThumbnailUrlMediaType(c.url, c.type);
      ASSERT_TRUE(waitForImages());
      EXPECT_EQ(artRequests(), 1);
    }
  }

  // Refilled for another material before the picture came: the first picture never lands.
  server->clearRequests();
  row->setThumbnailUrlMediaType(kArt + "history-tall.png", "doc_pdf");
  row->setThumbnailUrlMediaType(QString(), "book");
  ASSERT_TRUE(waitForImages());
  EXPECT_EQ(row->thumbnailImageView()->image(), LMRMaterial::defaultThumbnailForType("book"));
  EXPECT_EQ(row->thumbnailImageView()->layer()->borderWidth(), 0);
}
