// A feed address becomes a subscription of the open course: the web-link form's feed row, the
// subscription screen's counts, Subscribe with the course fetched again before the notice and the
// dismissal 0.3 s later, and a refused subscription's web-link fallback with each outcome.

#include "ImportScreensTest.h"
#include "../TeacherTaps.h"
#include "../../../../platform/QuartzCore/GoldenImage.h"

#include "Controllers/Teacher/Import/EDEnhancedLinkMetadataViewController.h"
#include "Controllers/Teacher/Import/EDRSSSubscribeViewController.h"
#include "Teacher/LMRMaterialService.h"

#include "Views/UIImage+QVAdditions.h"

#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

using namespace lumora::test;

class EDFeedImportTest : public ImportScreensTest {
protected:
  void tap(const UIViewPtr &view) { tapMiddleOfView(view, [this](double s) { advance(s); }); }
  LMRURLPreviewPtr preview(const QString &address) {
    LMRURLPreviewPtr found;
    bool done = false;
    LMRMaterialService().previewForURL(address, [&](const LMRURLPreviewPtr &p, const NSErrorPtr &) {
      found = p;
      done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done; }, 0));
    return found;
  }
  // The web-link form of add mode for the preview, as link entry fills it.
  std::shared_ptr<EDEnhancedLinkMetadataViewController> showForm(const LMRURLPreviewPtr &p, bool forPost = false) {
    form = std::make_shared<EDEnhancedLinkMetadataViewController>();
    form->setIsAddingToPost(forPost);
    form->setPreviewUrl(p);
    form->setNameFieldText(p->title());
    form->setAuthorFieldText(p->author());
    form->setLinkFieldText(p->finalUrl());
    form->setDescriptionFieldText(p->description());
    navigation = present(form);
    return form;
  }
  std::shared_ptr<EDRSSSubscribeViewController> subscribeScreen() {
    return std::dynamic_pointer_cast<EDRSSSubscribeViewController>(navigation->topViewController());
  }
  QStringList serverFeeds() const {
    QStringList urls;
    for (const auto &f : teachers->course(QStringLiteral("c1"))->value(QStringLiteral("feeds")).toList())
      urls.append(f.toMap().value(QStringLiteral("url")).toString());
    return urls;
  }
  QString feedsPath() const {
    return QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/c1/feeds");
  }

  std::shared_ptr<EDEnhancedLinkMetadataViewController> form;
  std::shared_ptr<EDModalNavigationViewController> navigation;
};

// The feed row only for a feed, with a course open, and not for a post.
TEST_F(EDFeedImportTest, TheFeedRowIsOfferedOnlyForACourseFeed) {
  const auto feed = preview(QStringLiteral("https://feeds.other.test/bio.rss"));
  ASSERT_TRUE(feed);
  EXPECT_FALSE(showForm(feed)->allowRSSSubscription()) << "no course open: My Materials";
  openCourse();
  EXPECT_FALSE(showForm(feed, true)->allowRSSSubscription()) << "for a post";
  EXPECT_FALSE(showForm(preview(QStringLiteral("https://www.other.test/page")))->allowRSSSubscription());
  showForm(feed);
  ASSERT_TRUE(form->allowRSSSubscription());
  EXPECT_TRUE(form->rssWrapper()->superview());
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("import-web-link-feed"), QStringLiteral("teacher")));
}

// The summary follows the number of supported materials: none, one, many (grouped).
TEST_F(EDFeedImportTest, TheSummaryCountsSupportedMaterials) {
  struct Case {
    int n;
    const char *heading, *count;
  } cases[] = {
      {0, "No supported materials found", "0 materials available"},
      {-3, "No supported materials found", "-3 materials available"},
      {1, "1 supported material found", "1 materials available"},
      {1234, "1,234 supported materials found", "1,234 materials available"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.n);
    auto p = std::make_shared<LMRURLPreview>();
    p->setTitle(QStringLiteral("Lectures"));
    p->setFinalUrl(QStringLiteral("https://feeds.other.test/bio.rss"));
    p->setNumberOfSubelements(c.n);
    auto screen = std::make_shared<EDRSSSubscribeViewController>();
    screen->setPreviewUrl(p);
    screen->view();
    EXPECT_EQ(screen->descriptionTitle()->text(), QLatin1String(c.heading));
    EXPECT_EQ(screen->feedCountLabel()->text(), QLatin1String(c.count));
    EXPECT_FALSE(screen->descriptionLabel()->text().isEmpty());
    EXPECT_GE(screen->metadataWrapper()->frame().size.height, 95);
  }
}

// Subscribe: the feed on the server, the course fetched again, then the notice with the new feed,
// and the flow dismissed 0.3 s after that.
TEST_F(EDFeedImportTest, SubscribingNotifiesThenDismissesAfterAPause) {
  openCourse();
  showForm(preview(QStringLiteral("https://feeds.other.test/bio.rss")));
  tap(form->rssWrapper());
  ASSERT_TRUE(runUntil([&] { return bool(subscribeScreen()); }, 0.1));
  settle();
  const auto screen = subscribeScreen();
  EXPECT_EQ(screen->descriptionTitle()->text(), "3 supported materials found");
  EXPECT_TRUE(matchesGolden(screenPicture(*window), QStringLiteral("import-feed-subscribe"), QStringLiteral("teacher")));

  tap(screen->subscribeButton()->view());
  EXPECT_TRUE(screen->progressView());
  ASSERT_TRUE(runUntil([&] { return !posted.isEmpty(); }, 0));
  EXPECT_EQ(posted, QStringList{"rssFeedDidUpdateNotification(https://feeds.other.test/bio.rss)"});
  EXPECT_TRUE(serverFeeds().contains("https://feeds.other.test/bio.rss"));
  EXPECT_TRUE(root->presentedViewController()) << "still up during the pause";
  advance(0.2);
  EXPECT_TRUE(root->presentedViewController());
  ASSERT_TRUE(dismissed());
  EXPECT_FALSE(screen->progressView());
}

// A refused subscription alerts: "No" ends the flow without a word; "Add link" adds the address
// as the server described it, with its origin "WEB", and a failed fallback alerts before the nil
// selection (a conflict included).
TEST_F(EDFeedImportTest, ARefusedSubscriptionOffersTheWebLink) {
  openCourse();
  const QString materialsPath = QLatin1String(TeacherFixturePath::kBase) + QStringLiteral("/courses/c1/materials");
  struct Case {
    NSInteger button;
    std::optional<TeacherErrorScenario> linkFault;
    QStringList posts;
    bool secondAlert;
  } cases[] = {
      {0, std::nullopt, {}, false},
      {1, std::nullopt, {"didAddMaterial(Feed /bio.rss)"}, false},
      {1, TeacherErrorScenario::Conflict, {"didSelectMaterial(nil)"}, true},
      {1, TeacherErrorScenario::ServerError, {"didSelectMaterial(nil)"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.posts.join(u' ').toStdString());
    server->clearFaults();
    server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", feedsPath(),
                     teacherFault(TeacherErrorScenario::ServerError));
    if (c.linkFault)
      server->setFault(QLatin1String(FixtureHost::kTeacherPod), "POST", materialsPath, teacherFault(*c.linkFault));
    showForm(preview(QStringLiteral("https://feeds.other.test/bio.rss")));
    form->nameField()->setText(QStringLiteral("Typed in the form"));
    form->didTapSubscribe();
    ASSERT_TRUE(runUntil([&] { return bool(subscribeScreen()); }, 0.1));
    const auto screen = subscribeScreen();
    posted.clear();
    screen->didTapAddSubscribe();
    ASSERT_TRUE(runUntil([&] { return alertShown(); }, 0.1));
    EXPECT_FALSE(screen->progressView());
    QString title;
    ASSERT_TRUE(closeAlert(c.button, &title));
    EXPECT_EQ(title, "RSS Feed Error");
    if (c.secondAlert) {
      ASSERT_TRUE(runUntil([&] { return alertShown(); }, 0.1));
      EXPECT_TRUE(posted.isEmpty()) << "the alert comes first";
      ASSERT_TRUE(closeAlert(0));
    }
    ASSERT_TRUE(dismissed());
    EXPECT_EQ(posted, c.posts);
    EXPECT_EQ(screen->previewUrl()->materialOrigin(), c.button ? "WEB" : "rss");
  }
  EXPECT_TRUE(serverCourseMaterialNames().contains("Feed /bio.rss")) << "the server's title, not the form's";
}

// The preview's picture replaces the web-link thumbnail once downloaded; a picture that cannot be
// fetched leaves the thumbnail.
TEST_F(EDFeedImportTest, ThePreviewPictureReplacesTheThumbnail) {
  const auto thumbnail = LMRMaterial::getDefaultThumbnailFromFileExtension(QStringLiteral("link"));
  for (const char *picture : {"https://cdn1.lumora-cdn.test/media/teacher/botany.jpg",
                              "https://cdn1.lumora-cdn.test/media/teacher/none.jpg"}) {
    SCOPED_TRACE(picture);
    auto p = std::make_shared<LMRURLPreview>();
    p->setTitle(QStringLiteral("Botany"));
    p->setFinalUrl(QStringLiteral("https://www.other.test/botany"));
    p->setImageUrl(QLatin1String(picture));
    showForm(p);
    const bool found = QLatin1String(picture).endsWith(QLatin1String("botany.jpg"));
    const auto shown = form->previewImage()->image();
    ASSERT_TRUE(shown);
    const QImage expected = QV::imageWithSize(thumbnail, CGSizeMake(80, 80), true)->uprightImage();
    EXPECT_EQ(shown->uprightImage() != expected, found);
  }
}
