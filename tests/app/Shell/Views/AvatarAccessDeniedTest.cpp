#include "Shell/Views/EDAccessDeniedView.h"
#include "Shell/Views/EDAvatarView.h"

#include "MediaFixtureRoutes.h"
#include "StoreFixtureTest.h"
#include "TestImages.h"

#include "Foundation/NSLocalizedString.h"
#include "Library/EDUtil.h"
#include "Network/LMRImageUtils.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIWindow.h"

#include <cfloat>

using namespace lumora::test;

namespace {

class TapLog : public EDAvatarViewDelegate {
public:
  void avatarViewDidTapAvatarPhotoFromRect(const EDAvatarViewPtr &, const CGRect &rect) override {
    rects.push_back(rect);
  }
  std::vector<CGRect> rects;
};

UIImagePtr solidImage(int width, int height, const QColor &colour) {
  QImage pixels(width, height, QImage::Format_ARGB32);
  pixels.fill(colour);
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(pixels));
}

EDAvatarViewPtr avatar(NSInteger mode, const QString &first, const QString &last) {
  auto view = EDAvatarView::viewWithFallbackMode(mode);
  view->setFrame(CGRectMake(0, 0, 300, 60));
  view->setFirstName(first);
  view->setLastName(last);
  return view;
}

} // namespace

class AvatarAccessDeniedTest : public LumoraTest {};

TEST_F(AvatarAccessDeniedTest, MonogramsAndNamesFollowTheNamesGiven) {
  struct Case {
    const char *first, *last, *monogram;
  };
  const Case cases[] = {{"ab", "cd", "AC"},        {"émile", "öz", "ÉÖ"},     {"\U0001D49C", "b", "\U0001D49CB"},
                        {"Ada", "", nullptr},      {"", "Lovelace", nullptr}, {"", "", nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.first);
    const auto view = avatar(EDAvatarView::kFallbackMonogram, QString::fromUtf8(c.first), QString::fromUtf8(c.last));
    EXPECT_EQ(view->monogram(), c.monogram ? QString::fromUtf8(c.monogram) : QString());
  }
  EXPECT_EQ(avatar(1, "Ada", "Lovelace")->nameLabel()->text(),
            EDUtil::localizedDisplayNameWithFirstName("Ada", "Lovelace", QString()));
  EXPECT_EQ(avatar(1, "Ada", "")->nameLabel()->text(), "Ada");
  EXPECT_EQ(avatar(1, "", "Lovelace")->nameLabel()->text(), "Lovelace");
  EXPECT_TRUE(avatar(1, "", "")->nameLabel()->text().isEmpty());
}

// Without a picture: the monogram on the border colour (mode 4 with both names), else the
// placeholder with its frame, titled "Add Photo" in mode 2; a picture replaces both.
TEST_F(AvatarAccessDeniedTest, FallbackModesDrawTheCircle) {
  const auto theme = EDThemeNotebook::sharedTheme();
  struct Case {
    NSInteger mode;
    const char *first, *last;
    QString title;
    bool placeholder;
  };
  const Case cases[] = {{4, "Ada", "Lovelace", "AL", false},
                        {4, "Ada", "", QString(), true},
                        {2, "Ada", "Lovelace", NSLocalizedString("Add Photo"), true},
                        {1, "Ada", "Lovelace", QString(), true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    const auto view = avatar(c.mode, c.first, c.last);
    const auto &button = view->avatarButton();
    EXPECT_EQ(button->titleForState(UIControlStateNormal), c.title);
    EXPECT_EQ(bool(button->backgroundImageForState(UIControlStateNormal)), c.placeholder);
    EXPECT_EQ(button->layer()->borderWidth(), c.placeholder ? 1 : 0);
    EXPECT_TRUE(button->backgroundColor()->isEqual(c.placeholder ? theme->assignmentMaterialDrilldownBackgroundColor()
                                                                 : theme->topBorderColor()));
    view->setAvatarImage(solidImage(10, 10, Qt::red));
    EXPECT_TRUE(button->imageForState(UIControlStateNormal));
    EXPECT_TRUE(button->titleForState(UIControlStateNormal).isEmpty());
    EXPECT_FALSE(button->backgroundImageForState(UIControlStateNormal));
    EXPECT_EQ(button->layer()->borderWidth(), 0);
  }
}

TEST_F(AvatarAccessDeniedTest, AvatarLayoutCentresCircleAndLabelsAsOneBlock) {
  const auto view = avatar(1, "Ada", "Lovelace");
  view->setEmail("ada@lumora.test");
  view->layoutIfNeeded();
  const CGFloat name = view->nameLabel()->sizeThatFits(CGSizeMake(300 - 60 - 8, CGFLOAT_MAX)).width;
  const CGFloat email = view->emailLabel()->sizeThatFits(CGSizeMake(300 - 60 - 8, CGFLOAT_MAX)).width;
  const CGFloat x = 150 - (std::max(name, email) + 60 + 8) / 2;
  EXPECT_EQ(view->avatarButton()->frame(), CGRectMake(x, 0, 60, 60));
  EXPECT_EQ(view->avatarButton()->layer()->cornerRadius(), 30);
  EXPECT_EQ(view->nameLabel()->frame().origin.x, x + 68);
  EXPECT_EQ(view->emailLabel()->frame().origin.y, CGRectGetMaxY(view->nameLabel()->frame()) + 1);
  const CGFloat block = view->nameLabel()->frame().size.height + view->emailLabel()->frame().size.height + 1;
  EXPECT_EQ(view->nameLabel()->frame().origin.y, 30 - block / 2);

  // Labels hidden: the margin still counts, so the circle sits M/2 left of the centre.
  view->setHideLabels(true);
  EXPECT_EQ(view->avatarImageHorizontalOffset(), 150 - (60 + 8) / 2.0);
  view->setCenterAlign(false);
  view->setHorizontalMargins(12);
  EXPECT_EQ(view->avatarImageHorizontalOffset(), 12);
}

TEST_F(AvatarAccessDeniedTest, AccessDeniedCentresLockTitleAndMessage) {
  const auto deniedView = EDAccessDeniedView::view(CGRectMake(0, 0, 320, 480));
  EDAccessDeniedView &denied = *deniedView;
  denied.setTitle(QStringLiteral("This app does not have access to your photos or videos."));
  denied.setMessage(QStringLiteral("You can enable access in Privacy Settings."));
  denied.layoutIfNeeded();
  ASSERT_TRUE(denied.lockImageView()->image());
  const CGSize lock = denied.lockImageView()->image()->size();
  const CGFloat title = denied.titleLabel()->frame().size.height, message = denied.messageLabel()->frame().size.height;
  EXPECT_GT(title, 0);
  EXPECT_EQ(denied.lockImageView()->frame(),
            CGRectMake(160 - lock.width / 2, 240 - (lock.height + title + message + 44) / 2 + 10, lock.width, lock.height));
  EXPECT_EQ(denied.titleLabel()->frame().origin.y, CGRectGetMaxY(denied.lockImageView()->frame()) + 18);
  EXPECT_EQ(denied.messageLabel()->frame().origin.y, CGRectGetMaxY(denied.titleLabel()->frame()) + 6);
  EXPECT_EQ(denied.titleLabel()->frame().size.width, 300);
  EXPECT_EQ(denied.title(), QStringLiteral("This app does not have access to your photos or videos."));

  // A title of spaces shows nothing; the block stays centred with no title height.
  denied.setTitle(QStringLiteral("   "));
  EXPECT_FALSE(EDAccessDeniedView::attributedTitleStringWithTitle(QStringLiteral("   ")));
  denied.layoutIfNeeded();
  EXPECT_EQ(denied.titleLabel()->frame().size.height, 0);
  EXPECT_EQ(denied.lockImageView()->frame().origin.y, 240 - (lock.height + message + 44) / 2 + 10);

  const auto attributed = EDAccessDeniedView::attributedMessageStringWithMessage(QStringLiteral("m"));
  const auto style = attributed->attributeAtIndex(NSParagraphStyleAttributeName, 0).value<NSParagraphStylePtr>();
  EXPECT_EQ(style->minimumLineHeight(), 17);
  EXPECT_EQ(style->maximumLineHeight(), 17);
  EXPECT_EQ(style->alignment(), NSTextAlignmentCenter);
  EXPECT_TRUE(attributed->attributeAtIndex(NSForegroundColorAttributeName, 0)
                  .value<UIColorPtr>()
                  ->isEqual(EDThemeNotebook::sharedTheme()->midGreyTextColor()));
}

// ---- the teacher's picture from the fixture's media host

class AvatarPictureTest : public StoreServerTest {
protected:
  void SetUp() override {
    StoreServerTest::SetUp();
    LMRImageUtils::setSharedInstance(nullptr);
    media = std::make_shared<MediaFixture>();
    addMediaRoutes(*server, media);
    MediaFixtureFile picture;
    picture.content = solidPNG(400, 400, QColor(30, 120, 200));
    picture.contentType = "image/png";
    picture.holdAt = 64;
    media->setFile(QStringLiteral("teacher.png"), picture);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  }
  // The picture comes whole from now on, and a held answer goes on.
  void releasePicture() {
    MediaFixtureFile picture = media->file(QStringLiteral("teacher.png"));
    picture.holdAt = -1;
    media->setFile(QStringLiteral("teacher.png"), picture);
    server->releaseHeldBodies();
  }
  void TearDown() override {
    releasePicture();
    drainQueue(*LMRImageUtils::sharedInstance()->downloadQueue());
    waitForOtherThreads();
    window.reset();
    LMRImageUtils::setSharedInstance(nullptr);
    StoreServerTest::TearDown();
  }
  std::shared_ptr<MediaFixture> media;
  UIWindowPtr window;
  const QString url = mediaFixtureURL(QStringLiteral("teacher.png"));
};

// The circle shows the monogram at once; the picture arrives later and takes its place, asked at
// the circle's size (200 × 200 while the view has no height), and a tap names the circle.
TEST_F(AvatarPictureTest, TheTeachersPictureArrivesAfterTheButtonShows) {
  auto view = avatar(EDAvatarView::kFallbackMonogram, "Ada", "Lovelace");
  view->setFrame(CGRectMake(10, 100, 300, 0));
  auto log = std::make_shared<TapLog>();
  view->setDelegate(log);
  window->addSubview(view);
  view->setAvatarImageURL(NSURL::URLWithString(url));
  view->setFrame(CGRectMake(10, 100, 300, 60));
  window->layoutIfNeeded();
  ASSERT_TRUE(runUntil([&] { return !server->requests().empty(); }, 0));
  EXPECT_EQ(view->avatarButton()->titleForState(UIControlStateNormal), "AL");
  EXPECT_FALSE(view->avatarImage());

  releasePicture();
  ASSERT_TRUE(runUntil([&] { return bool(view->avatarImage()); }, 0));
  EXPECT_TRUE(view->avatarButton()->imageForState(UIControlStateNormal));
  EXPECT_TRUE(view->avatarButton()->titleForState(UIControlStateNormal).isEmpty());
  EXPECT_TRUE(LMRImageUtils::isImageForURLCached(url, CGSizeMake(200, 200)));

  UIEventGenerator touches(window);
  touches.tapView(view->avatarButton());
  ASSERT_EQ(log->rects.size(), 1u);
  EXPECT_EQ(log->rects[0], view->avatarButton()->frame());
}

// A picture that arrives after its view is gone, or after a newer request, changes nothing.
TEST_F(AvatarPictureTest, LateOrStalePicturesAreDropped) {
  MediaFixtureFile other;
  other.content = solidPNG(50, 50, Qt::red);
  other.contentType = "image/png";
  media->setFile(QStringLiteral("newer.png"), other);
  auto view = avatar(EDAvatarView::kFallbackPlaceholder, "Ada", "Lovelace");
  view->setAvatarImageURL(NSURL::URLWithString(url));
  view->setAvatarImageURL(NSURL::URLWithString(mediaFixtureURL(QStringLiteral("newer.png"))));
  ASSERT_TRUE(runUntil([&] { return bool(view->avatarImage()); }, 0));
  const UIImagePtr newer = view->avatarImage();
  releasePicture();
  ASSERT_TRUE(runUntil([&] { return LMRImageUtils::isImageForURLCached(url, CGSizeMake(60, 60)); }, 0));
  processEvents();
  EXPECT_EQ(view->avatarImage(), newer);

  std::weak_ptr<EDAvatarView> gone = view;
  view->setAvatarImageURL(NSURL::URLWithString(mediaFixtureURL(QStringLiteral("newer.png"))));
  view.reset();
  waitForOtherThreads();
  processEvents();
  EXPECT_TRUE(gone.expired());
}
