#include "../QuartzCore/GoldenImage.h"
#include "StoreFixtureTest.h"
#include "StorePageFixtureRoutes.h"
#include "TestWatchdog.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSURLError.h"
#include "QuartzCore/CACompositor.h"
#include "Services/Applications/URLOpenPolicy.h"
#include "StoreUI/KUClientApplicationController.h"
#include "StoreUI/KUNetworkLockoutViewController.h"
#include "StoreUI/KUPlaceholderViewController.h"
#include "StoreUI/KUStorePageViewController.h"
#include "StoreUI/KUStructuredPageViewController.h"
#include "StoreUI/KUWebPageViewController.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

using namespace lumora::test;

namespace {

class StorePageViewControllerTest_Interface : public KUScriptInterface {
public:
  void openURL(const QString &urlString) override {
    opened << urlString;
    KUScriptInterface::openURL(urlString);
  }
  QStringList opened;
};

class StorePageViewControllerTest_Client : public KUClientApplicationController {
public:
  StorePageViewControllerTest_Client() : KUClientApplicationController(QStringLiteral("Lumora")) {}
  std::shared_ptr<KUScriptInterface> newScriptInterface() override {
    interfaces.push_back(std::make_shared<StorePageViewControllerTest_Interface>());
    return interfaces.back();
  }
  void exitStoreWithReason(NSInteger reason) override { exits.push_back(reason); }
  std::vector<std::shared_ptr<StorePageViewControllerTest_Interface>> interfaces;
  std::vector<NSInteger> exits;
};

} // namespace

class StorePageViewControllerTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    platform::resetTouches();
    addStorePageRoutes(*server);
    server->route(QString::fromLatin1(FixtureHost::kStore), "GET", QStringLiteral("/store/pages/tap.html"),
                  HTTPScriptedResponse::text(200,
                                             "<html><head><title>Tap</title></head><body><p>Top</p>"
                                             "<p><span id=\"go\" onclick=\"store.openURL('https://www.example.test/'"
                                             " + this.idName)\">Go there</span></p></body></html>",
                                             "text/html"));
    // One page on three hosts: its inline script asks to open a link, its picture is the store's.
    const HTTPScriptedResponse calls = HTTPScriptedResponse::text(
        200,
        "<html><head><title>Calls</title></head><body><p><img "
        "src=\"https://store.lumora.test/store/images/optics.png\">"
        "</p><p><span id=\"twice\" onclick=\"Promise.resolve().then(function () {"
        " store.openURL('https://www.example.test/later'); });"
        " store.openURL('https://www.example.test/a'); store.openURL('https://www.example.test/b')\">Open twice</span>"
        "</p><script>store.openURL('https://www.example.test/inline');</script></body></html>",
        "text/html");
    server->route(QString::fromLatin1(FixtureHost::kStore), "GET", QStringLiteral("/store/pages/calls.html"), calls);
    server->route(QString::fromLatin1(FixtureHost::kFeeds), "GET", QStringLiteral("/pages/calls.html"), calls);
    server->route(
        QString::fromLatin1(FixtureHost::kStore), "GET", QStringLiteral("/store/pages/away.html"),
        HTTPScriptedResponse::text(302, "").withHeader("Location", "https://feeds.other.test/pages/calls.html"));
    server->route(
        QString::fromLatin1(FixtureHost::kFeeds), "GET", QStringLiteral("/pages/back.html"),
        HTTPScriptedResponse::text(302, "").withHeader("Location", "https://store.lumora.test/store/pages/calls.html"));
    platform::setDesktopURLOpener([this](const NSURL &url) {
      desktop << url.absoluteString();
      return true;
    });
    client = std::make_shared<StorePageViewControllerTest_Client>();
    KUClientController::setSharedController(client);
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  }
  void TearDown() override {
    window->setRootViewController(nullptr);
    window.reset();
    KUClientController::setSharedController(nullptr);
    client.reset();
    platform::resetURLOpenHandlers();
    platform::resetTouches();
    StoreTest::TearDown();
  }

  // The page for the URL on a stack in the window, run until it has shown something other than
  // its placeholder.
  KUStorePageViewControllerPtr show(const QString &url) {
    auto page = std::make_shared<KUStorePageViewController>();
    page->setURLRequestProperties(KSMutableURLRequestProperties(NSURL::URLWithString(url)));
    navigation = std::make_shared<UINavigationController>(page);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    EXPECT_TRUE(runUntil([&] { return page->state() != KUStorePageViewController::State::Loading; }, 0.1));
    settle();
    return page;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      processEvents();
      advance(0.1);
    }
    window->layoutIfNeeded();
  }
  // Taps the middle of the text the page shows.
  bool tapText(const QString &text) {
    const auto inspector = UIAccessibilityInspector::start();
    QStringList seen;
    for (const auto &element : inspector->elementsOf(window)) {
      // The text may come in more than one part; any part of it will do.
      const QString label = element.label.trimmed();
      if (label.size() > 1 && text.contains(label)) {
        UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(element.frame), CGRectGetMidY(element.frame)));
        settle();
        return true;
      }
      seen << element.label;
    }
    ADD_FAILURE() << "not on the screen: " << text.toStdString() << "; seen: " << seen.join(u'|').toStdString();
    return false;
  }

  // Taps the middle of a row of the table, as the window shows it.
  void tapRow(const UITableViewPtr &table, NSInteger section, NSInteger row) {
    const CGRect rect =
        table->convertRectToView(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)), nullptr);
    UIEventGenerator(window).tap(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)));
    settle();
  }

  std::shared_ptr<StorePageViewControllerTest_Client> client;
  UIWindowPtr window;
  UINavigationControllerPtr navigation;
  QStringList desktop;
};

// A page of the store host comes as a store request (identity inside the scope) and is shown by
// the page host with its title, its scripts run by the page's engine.
TEST_F(StorePageViewControllerTest, AStorePageIsFetchedWithTheIdentityAndShownByThePageHost) {
  const auto page = show(QStringLiteral("https://store.lumora.test/store/pages/featured.html"));
  ASSERT_EQ(page->state(), KUStorePageViewController::State::Shown);
  const auto host = page->webPage();
  ASSERT_TRUE(host);
  EXPECT_EQ(page->activeChildViewController(), host);
  EXPECT_EQ(page->title(), QStringLiteral("Featured"));
  EXPECT_EQ(host->webView()->superview(), page->view());
  EXPECT_GT(host->webView()->scrollView()->contentSize().height, 200);
  const auto requests = server->requestsTo(QString::fromLatin1(FixtureHost::kStore));
  const auto sent = std::find_if(requests.begin(), requests.end(), [](const FixtureRequest &request) {
    return request.path == QStringLiteral("/store/pages/featured.html");
  });
  ASSERT_NE(sent, requests.end());
  EXPECT_FALSE(sent->header("X-Store-DSID").isEmpty());
  // The page's own script ran in its engine (the base interface has no such method: it threw).
  EXPECT_EQ(host->scriptEngine().evaluate(QStringLiteral("typeof marks")), QVariant(QStringLiteral("undefined")));
  ASSERT_EQ(client->interfaces.size(), 1u);
}

// What cannot be shown shows the lockout with its reason, and a page without a web address
// sends nothing.
TEST_F(StorePageViewControllerTest, PagesThatCannotBeShownShowTheLockout) {
  struct Case {
    const char *url;
    bool request;
  } cases[] = {
      {"https://store.lumora.test/store/pages/error.html", true},
      {"https://store.lumora.test/store/pages/truncated.html", true},
      {"https://store.lumora.test/store/pages/json.html", true},
      {"https://store.lumora.test/store/pages/feed.json", true},
      {"https://store.lumora.test/store/pages/untyped.json", true},
      {"https://store.lumora.test/store/items/999.html", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"not a url", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    server->clearRequests();
    const auto page = show(QString::fromLatin1(c.url));
    EXPECT_EQ(page->state(), KUStorePageViewController::State::Failed);
    EXPECT_TRUE(page->error());
    const auto lockout = std::dynamic_pointer_cast<KUNetworkLockoutViewController>(page->activeChildViewController());
    ASSERT_TRUE(lockout);
    EXPECT_EQ(lockout->lockoutTitle(), QStringLiteral("Cannot Open Page"));
    EXPECT_FALSE(lockout->message().isEmpty());
    EXPECT_EQ(server->requestCount() > 0, c.request);
  }
  platform::setNetworkStatus(0);
  server->clearRequests();
  const auto offline = show(QStringLiteral("https://store.lumora.test/store/pages/featured.html"));
  const auto lockout = std::dynamic_pointer_cast<KUNetworkLockoutViewController>(offline->activeChildViewController());
  ASSERT_TRUE(lockout);
  EXPECT_EQ(lockout->lockoutTitle(), QStringLiteral("Cannot Connect to Store"));
  EXPECT_EQ(server->requestCount(), 0);
  platform::setNetworkStatus(1);
}

// A structured document is shown by the factory's structured page, its groups as the sections of a
// plain table; rows lead to store pages on the stack or out through the open-URL policy, and rows
// without a web address lead nowhere.
TEST_F(StorePageViewControllerTest, AStructuredDocumentIsShownAsATableOfItsGroups) {
  const auto page = show(QStringLiteral("https://store.lumora.test/store/pages/browse.json"));
  ASSERT_EQ(page->state(), KUStorePageViewController::State::Shown);
  const auto structured = std::dynamic_pointer_cast<KUStructuredPageViewController>(page->activeChildViewController());
  ASSERT_TRUE(structured);
  EXPECT_EQ(page->title(), QStringLiteral("Browse"));
  EXPECT_EQ(structured->dataSourceClass().name, QStringLiteral("KUStructuredPageDataSource"));
  const auto table = structured->tableView();
  EXPECT_EQ(table->style(), UITableViewStylePlain);
  ASSERT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  const auto source = structured->dataSource();
  EXPECT_EQ(source->titleForHeaderInSection(table, 0), QStringLiteral("Science"));
  EXPECT_EQ(source->titleForHeaderInSection(table, 2), QString());
  const auto cell = source->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(0, 2));
  EXPECT_EQ(cell->textLabel()->text(), QStringLiteral("Untitled Group Item"));
  EXPECT_EQ(cell->detailTextLabel()->text(), QStringLiteral("Trimmed"));
  EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryNone);
  // Relative addresses are read against the page's own; a script address is no address.
  const struct {
    NSInteger section, row;
    const char *url;
  } rows[] = {{0, 0, "https://store.lumora.test/store/items/5.html"},
              {0, 1, "https://www.example.test/optics"},
              {0, 2, ""},
              {0, 3, ""},
              {1, 0, "https://store.lumora.test/store/pages/reviews/5.json"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.url);
    const auto *item = source->itemAtIndexPath(NSIndexPath::indexPathForRow(r.row, r.section));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->URL.isNil() ? QString() : item->URL.absoluteString(), QString::fromLatin1(r.url));
  }
  EXPECT_FALSE(source->itemAtIndexPath(NSIndexPath::indexPathForRow(4, 0)));

  tapRow(table, 0, 2);
  tapRow(table, 0, 3);
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
  EXPECT_TRUE(desktop.isEmpty());
  tapRow(table, 0, 1);
  EXPECT_EQ(desktop, QStringList{QStringLiteral("https://www.example.test/optics")});
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
  tapRow(table, 0, 0);
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  const auto item = std::dynamic_pointer_cast<KUStorePageViewController>(navigation->topViewController());
  ASSERT_TRUE(item && item->URLRequestProperties());
  EXPECT_EQ(item->URLRequestProperties()->URL().absoluteString(),
            QStringLiteral("https://store.lumora.test/store/items/5.html"));
}

// The lockout's titles come from its localization bundle's table, key by key; without a bundle or
// for a key the table lacks, its own texts stand.
TEST_F(StorePageViewControllerTest, TheLockoutReadsItsTitlesFromItsBundle) {
  QTemporaryDir folder;
  ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/en.lproj")));
  QFile table(folder.path() + QStringLiteral("/en.lproj/KUNetworkLockout.strings"));
  ASSERT_TRUE(table.open(QIODevice::WriteOnly));
  table.write("\"NETWORK_LOCKOUT_OFFLINE_TITLE\" = \"Offline Here\";\n");
  table.close();
  const auto bundle = std::make_shared<NSBundle>(folder.path(), QVariantMap());
  const struct {
    bool bundle, offline;
    const char *title;
  } cases[] = {{false, true, "Cannot Connect to Store"},
               {false, false, "Cannot Open Page"},
               {true, true, "Offline Here"},
               {true, false, "Cannot Open Page"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    const auto lockout = std::make_shared<KUNetworkLockoutViewController>();
    if (c.bundle) lockout->setLocalizationBundle(bundle);
    lockout->setOffline(c.offline);
    EXPECT_EQ(lockout->lockoutTitle(), QString::fromUtf8(c.title));
  }
}

// A slow page shows the placeholder until its time-out, then the lockout.
TEST_F(StorePageViewControllerTest, ASlowPageShowsThePlaceholderUntilItsTimeOut) {
  auto page = std::make_shared<KUStorePageViewController>();
  KSMutableURLRequestProperties properties(NSURL::URLWithString("https://store.lumora.test/store/pages/slow.html"));
  properties.setTimeoutInterval(15);
  page->setURLRequestProperties(properties);
  window->setRootViewController(page);
  window->makeKeyAndVisible();
  settle();
  EXPECT_EQ(page->state(), KUStorePageViewController::State::Loading);
  EXPECT_TRUE(std::dynamic_pointer_cast<KUPlaceholderViewController>(page->activeChildViewController()));
  advance(10);
  processEvents();
  EXPECT_EQ(page->state(), KUStorePageViewController::State::Loading);
  EXPECT_TRUE(runUntil([&] { return page->state() == KUStorePageViewController::State::Failed; }, 0.5));
  ASSERT_TRUE(page->error());
  EXPECT_EQ(page->error()->code(), NSURLErrorTimedOut);
  EXPECT_TRUE(std::dynamic_pointer_cast<KUNetworkLockoutViewController>(page->activeChildViewController()));
}

// Taps: an element's onclick runs with `this` the element; a store link opens as a store page on
// the stack; another link goes to the open-URL policy.
TEST_F(StorePageViewControllerTest, TapsRunHandlersAndFollowLinksByHost) {
  show(QStringLiteral("https://store.lumora.test/store/pages/tap.html"));
  ASSERT_TRUE(tapText(QStringLiteral("Go there")));
  ASSERT_EQ(client->interfaces.size(), 1u);
  EXPECT_EQ(client->interfaces[0]->opened, QStringList{QStringLiteral("https://www.example.test/go")});
  EXPECT_EQ(desktop, QStringList{QStringLiteral("https://www.example.test/go")});

  desktop.clear();
  show(QStringLiteral("https://store.lumora.test/store/pages/top.html"));
  ASSERT_TRUE(tapText(QStringLiteral("Elsewhere")));
  EXPECT_EQ(desktop, QStringList{QStringLiteral("https://www.example.test/optics")});
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
  ASSERT_TRUE(tapText(QStringLiteral("Introduction to Optics")));
  ASSERT_EQ(navigation->viewControllers().size(), 2u);
  const auto item = std::dynamic_pointer_cast<KUStorePageViewController>(navigation->topViewController());
  ASSERT_TRUE(item && item->URLRequestProperties());
  EXPECT_EQ(item->URLRequestProperties()->URL().absoluteString(),
            QStringLiteral("https://store.lumora.test/store/items/5.html"));
}

// Only a page that came, after its redirects, over https from a trusted store host gets the
// script interface; any other is plain content whose scripts never run, and its pictures go
// without the identity. No script opens anything outside by itself.
TEST_F(StorePageViewControllerTest, OnlyHttpsStorePagesGetTheScriptInterface) {
  const struct {
    const char *url;
    bool scripted;
  } cases[] = {
      {"https://store.lumora.test/store/pages/calls.html", true},
      {"https://feeds.other.test/pages/back.html", true},
      {"https://feeds.other.test/pages/calls.html", false},
      {"https://store.lumora.test/store/pages/away.html", false},
      {"http://store.lumora.test/store/pages/calls.html", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    server->clearRequests();
    const auto page = show(QString::fromLatin1(c.url));
    ASSERT_EQ(page->state(), KUStorePageViewController::State::Shown);
    const auto host = page->webPage();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->scriptEngine().hasInterface(), c.scripted);
    ASSERT_FALSE(client->interfaces.empty());
    EXPECT_EQ(client->interfaces.back()->opened,
              c.scripted ? QStringList{QStringLiteral("https://www.example.test/inline")} : QStringList());
    EXPECT_TRUE(runUntil([&] { return host->picturesInFlight() == 0; }, 0));
    const auto pictures = server->requestsTo(QString::fromLatin1(FixtureHost::kStore));
    const auto picture = std::find_if(pictures.begin(), pictures.end(), [](const FixtureRequest &request) {
      return request.path == QStringLiteral("/store/images/optics.png");
    });
    ASSERT_NE(picture, pictures.end());
    EXPECT_EQ(picture->header("X-Store-DSID").isEmpty(), !c.scripted);
  }
  EXPECT_TRUE(desktop.isEmpty());
}

// An outside open happens inside the handling of a tap on the page, once per tap: not from a
// page's own script, not twice from one handler, not from a reaction the handler left behind.
TEST_F(StorePageViewControllerTest, AScriptOpensOneLinkPerTap) {
  // The page's picture comes in real time and moves the text: it is in before the taps.
  const auto shown = [&](const char *url) {
    const auto page = show(QString::fromLatin1(url));
    EXPECT_TRUE(runUntil([&] { return page->webPage()->picturesInFlight() == 0; }, 0));
    settle();
  };
  shown("https://store.lumora.test/store/pages/calls.html");
  EXPECT_TRUE(desktop.isEmpty());
  ASSERT_TRUE(tapText(QStringLiteral("Open twice")));
  settle();
  EXPECT_EQ(desktop, QStringList{QStringLiteral("https://www.example.test/a")});
  EXPECT_TRUE(client->interfaces.back()->opened.contains(QStringLiteral("https://www.example.test/b")));
  ASSERT_TRUE(tapText(QStringLiteral("Open twice")));
  settle();
  EXPECT_EQ(desktop,
            (QStringList{QStringLiteral("https://www.example.test/a"), QStringLiteral("https://www.example.test/a")}));
  // A plain page's handler does not run at all.
  desktop.clear();
  shown("https://feeds.other.test/pages/calls.html");
  ASSERT_TRUE(tapText(QStringLiteral("Open twice")));
  EXPECT_TRUE(desktop.isEmpty());
}

// Hostile pages: an endless loop and a throw are stopped and the page stays with its later
// scripts run; hidden names are undefined; a 5 MB script is refused; file: and javascript: opens
// are refused.
TEST_F(StorePageViewControllerTest, HostilePagesAreStoppedAndThePageStays) {
  const auto loop = show(QStringLiteral("https://store.lumora.test/store/pages/loop.html"));
  ASSERT_EQ(loop->state(), KUStorePageViewController::State::Shown);
  EXPECT_EQ(loop->webPage()->scriptEngine().evaluate(QStringLiteral("after")), QVariant(1));
  const auto thrown = show(QStringLiteral("https://store.lumora.test/store/pages/throw.html"));
  EXPECT_EQ(thrown->webPage()->scriptEngine().evaluate(QStringLiteral("after")), QVariant(2));
  const auto big = show(QStringLiteral("https://store.lumora.test/store/pages/big-script.html"));
  ASSERT_EQ(big->state(), KUStorePageViewController::State::Shown);
  EXPECT_EQ(big->webPage()->scriptEngine().evaluate(QStringLiteral("typeof big")),
            QVariant(QStringLiteral("undefined")));
  const auto hidden = show(QStringLiteral("https://store.lumora.test/store/pages/hidden.html"));
  EXPECT_EQ(hidden->webPage()->scriptEngine().evaluate(QStringLiteral("seen")),
            QVariant(QStringLiteral("undefined,undefined,undefined,undefined")));
  EXPECT_TRUE(desktop.isEmpty());
}

// A page whose scripts are ended, at its load (past its budget) or by a tap (past the helper's
// memory), shows the lockout with the reason as a failed load does; the next page runs its scripts.
TEST_F(StorePageViewControllerTest, APageWhoseScriptsAreEndedShowsTheLockout) {
  const TestWatchdog watchdog(std::chrono::seconds(60), QStringLiteral("ended pages"));
  const QString store = QString::fromLatin1(FixtureHost::kStore);
  QByteArray loops = "<html><head><title>Loops</title></head><body><p>Looping</p>";
  for (int i = 0; i < 40; ++i)
    loops += "<script>for (;;) {}</script>";
  server->route(store, "GET", QStringLiteral("/store/pages/loops.html"),
                HTTPScriptedResponse::text(200, loops + "</body></html>", "text/html"));
  server->route(store, "GET", QStringLiteral("/store/pages/huge.html"),
                HTTPScriptedResponse::text(200,
                                           "<html><head><title>Huge</title></head><body><p><span id=\"huge\" "
                                           "onclick=\"new Array(1e9).fill(0)\">Fill it</span></p></body></html>",
                                           "text/html"));
  const auto expectLockout = [](const KUStorePageViewControllerPtr &page) {
    EXPECT_EQ(page->state(), KUStorePageViewController::State::Failed);
    const auto lockout = std::dynamic_pointer_cast<KUNetworkLockoutViewController>(page->activeChildViewController());
    ASSERT_TRUE(lockout);
    EXPECT_EQ(lockout->lockoutTitle(), QStringLiteral("Cannot Open Page"));
    EXPECT_EQ(lockout->message(), QStringLiteral("The page's scripts were stopped."));
  };
  expectLockout(show(QStringLiteral("https://store.lumora.test/store/pages/loops.html")));

  const auto huge = show(QStringLiteral("https://store.lumora.test/store/pages/huge.html"));
  ASSERT_EQ(huge->state(), KUStorePageViewController::State::Shown);
  ASSERT_TRUE(tapText(QStringLiteral("Fill it")));
  settle();
  expectLockout(huge);

  const auto next = show(QStringLiteral("https://store.lumora.test/store/pages/loop.html"));
  ASSERT_EQ(next->state(), KUStorePageViewController::State::Shown);
  EXPECT_EQ(next->webPage()->scriptEngine().evaluate(QStringLiteral("after")), QVariant(1));
}

// Pictures: the store host's (with the identity) and the media host's (without) are fetched by
// the host and drawn; a foreign host's is never asked for; one past the byte bound and one past
// the pixel bound are fetched but not shown. Each refusal is one log line.
TEST_F(StorePageViewControllerTest, PicturesComeOnlyFromTheStoreAndMediaHostsWithinBounds) {
  ::testing::internal::CaptureStderr();
  const auto page = show(QStringLiteral("https://store.lumora.test/store/pages/featured.html"));
  ASSERT_EQ(page->state(), KUStorePageViewController::State::Shown);
  const auto host = page->webPage();
  EXPECT_TRUE(runUntil([&] { return host->picturesInFlight() == 0; }, 0));
  settle();
  const QString log = QString::fromStdString(::testing::internal::GetCapturedStderr());

  const auto sent = [&](const char *hostName, const char *path) -> std::optional<FixtureRequest> {
    for (const auto &request : server->requestsTo(QString::fromLatin1(hostName)))
      if (request.path == QLatin1String(path)) return request;
    return std::nullopt;
  };
  const auto store = sent(FixtureHost::kStore, "/store/images/optics.png");
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->header("X-Store-DSID").isEmpty());
  const auto media = sent(FixtureHost::kMedia, "/art/lectures.png");
  ASSERT_TRUE(media) << log.toStdString();
  EXPECT_TRUE(media->header("X-Store-DSID").isEmpty());
  EXPECT_TRUE(sent(FixtureHost::kStore, "/store/images/huge.png"));
  EXPECT_TRUE(sent(FixtureHost::kMedia, "/art/wide.png"));
  EXPECT_TRUE(server->requestsTo(QString::fromLatin1(FixtureHost::kFeeds)).empty());

  EXPECT_EQ(log.count(QStringLiteral("foreign.png is not from a store or media host")), 1) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("huge.png was not shown: The picture is larger than 4 MiB.")), 1);
  EXPECT_EQ(log.count(QStringLiteral("wide.png is 5000 by 8 pixels")), 1);
  EXPECT_FALSE(log.contains(QStringLiteral("optics.png")));
  EXPECT_FALSE(log.contains(QStringLiteral("lectures.png")));
}

// The featured page as the phone and the tablet draw it, its pictures in.
TEST_F(StorePageViewControllerTest, TheFeaturedPageOnPhoneAndTablet) {
  for (const char *device : {"phone", "tablet"}) {
    SCOPED_TRACE(device);
    useDevice(QString::fromLatin1(device));
    window->setRootViewController(nullptr);
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    const auto page = show(QStringLiteral("https://store.lumora.test/store/pages/featured.html"));
    ASSERT_EQ(page->state(), KUStorePageViewController::State::Shown);
    ASSERT_TRUE(runUntil([&] { return page->webPage()->picturesInFlight() == 0; }, 0));
    settle();
    EXPECT_TRUE(matchesGolden(CACompositor::renderImage(*window->layer(), window->bounds().size, 1),
                              QStringLiteral("featured-") + QLatin1String(device), QStringLiteral("store")));
  }
}
