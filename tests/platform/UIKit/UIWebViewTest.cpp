#include "LoopbackHTTPServer.h"
#include "LumoraTest.h"
#include "TestImages.h"
#include "TouchWindowTest.h"

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLError.h"
#include "Foundation/NSURLProtocol.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIWebView.h"
#include "UIKit/UIWebViewEngine.h"
#include "UIKit/UIWebViewScript.h"
#include "UIKit/UIWindow.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace lumora::test;

namespace {

struct Asked {
  QString url;
  UIWebViewNavigationType type;
};

class RecordingDelegate : public UIWebViewDelegate {
public:
  std::function<bool(const NSURL &, UIWebViewNavigationType)> policy;
  std::vector<Asked> asked;
  std::vector<QString> events;
  std::vector<NSInteger> failures;

  bool shouldStartLoadWithRequest(const UIWebViewPtr &, const NSURLRequest &request,
                                  UIWebViewNavigationType type) override {
    asked.push_back({request.URL().absoluteString(), type});
    return policy ? policy(request.URL(), type) : true;
  }
  void webViewDidStartLoad(const UIWebViewPtr &) override { events.push_back(QStringLiteral("start")); }
  void webViewDidFinishLoad(const UIWebViewPtr &) override { events.push_back(QStringLiteral("finish")); }
  void didFailLoadWithError(const UIWebViewPtr &, const NSErrorPtr &error) override {
    events.push_back(QStringLiteral("fail"));
    failures.push_back(error->code());
  }
};

const NSURL kPhonyBase = NSURL::URLWithString(QStringLiteral("vivoridu:///"));

class UIWebViewTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
    delegate = std::make_shared<RecordingDelegate>();
    web->setDelegate(delegate);
    web->layoutIfNeeded();
  }
  void load(const QString &html, const NSURL &base = kPhonyBase) {
    web->loadHTMLStringBaseURL(html, base);
    processEvents();
  }
  // Taps down the page's left column and collects every link the delegate is asked about.
  std::vector<Asked> tapDownThePage(CGFloat x) {
    const size_t before = delegate->asked.size();
    for (CGFloat y = 1; y < web->scrollView()->contentSize().height; y += 3)
      web->tapDocumentAtPoint({x, y});
    std::vector<Asked> links;
    for (size_t i = before; i < delegate->asked.size(); ++i)
      if (links.empty() || links.back().url != delegate->asked[i].url) links.push_back(delegate->asked[i]);
    return links;
  }

  UIWebViewPtr web;
  std::shared_ptr<RecordingDelegate> delegate;
};

const QString kLinkPage = QStringLiteral("<html><body><table>"
                                         "<tr><td><a href='mailto:teacher@example.edu?subject=Hi'>mail</a></td></tr>"
                                         "<tr><td><a href='https://example.edu/course'>site</a></td></tr>"
                                         "<tr><td><a href='page2.html'>relative</a></td></tr>"
                                         "<tr><td><a href='file://localhost/cache/pic.html'>cached</a></td></tr>"
                                         "</table></body></html>");

TEST_F(UIWebViewTest, TheDocumentIsAskedAsOtherAndEachTappedLinkAsLinkInPageOrder) {
  load(kLinkPage);
  ASSERT_EQ(delegate->asked.size(), 1u);
  EXPECT_EQ(delegate->asked[0].url, QStringLiteral("vivoridu:///"));
  EXPECT_EQ(delegate->asked[0].type, UIWebViewNavigationTypeOther);

  delegate->policy = [](const NSURL &, UIWebViewNavigationType) { return false; };
  const auto links = tapDownThePage(10);
  ASSERT_EQ(links.size(), 4u);
  const QString expected[] = {QStringLiteral("mailto:teacher@example.edu?subject=Hi"),
                              QStringLiteral("https://example.edu/course"), QStringLiteral("vivoridu:///page2.html"),
                              QStringLiteral("file://localhost/cache/pic.html")};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(links[i].url, expected[i]);
    EXPECT_EQ(links[i].type, UIWebViewNavigationTypeLinkClicked);
  }
  EXPECT_FALSE(web->isLoading());
  EXPECT_EQ(web->request().URL().absoluteString(), QStringLiteral("vivoridu:///"));
}

// The two callers' rules over the same links: the info page refuses mail and what the system
// opens, and loads the rest; the post message allows only "other" loads.
TEST_F(UIWebViewTest, InfoPageAndPostMessagePoliciesDecideEveryLink) {
  struct Case {
    const char *name;
    std::function<bool(const NSURL &, UIWebViewNavigationType)> policy;
    bool loads[4]; // mail, site, relative, cached
  };
  const auto infoPage = [](const NSURL &url, UIWebViewNavigationType) {
    const QString scheme = url.scheme().toLower();
    if (scheme.startsWith(QStringLiteral("mailto"))) return false;
    if (scheme == u"http" || scheme == u"https") return false; // opened outside
    return true;
  };
  const auto postMessage = [](const NSURL &, UIWebViewNavigationType type) {
    return type == UIWebViewNavigationTypeOther;
  };
  const Case cases[] = {{"info page", infoPage, {false, false, true, true}},
                        {"post message", postMessage, {false, false, false, false}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (int link = 0; link < 4; ++link) {
      SCOPED_TRACE(link);
      delegate->policy = c.policy;
      load(kLinkPage);
      ASSERT_FALSE(web->isLoading());
      // Every link refused first to find it, then the one tapped under the caller's rule.
      delegate->policy = [](const NSURL &, UIWebViewNavigationType) { return false; };
      const auto links = tapDownThePage(10);
      ASSERT_EQ(links.size(), 4u);
      delegate->policy = c.policy;
      delegate->events.clear();
      const bool couldGoBack = web->canGoBack();
      // Tap again at the first row that asked about this link.
      for (CGFloat y = 1; y < web->scrollView()->contentSize().height; y += 3) {
        const size_t n = delegate->asked.size();
        delegate->policy = [](const NSURL &, UIWebViewNavigationType) { return false; };
        web->tapDocumentAtPoint({10, y});
        if (delegate->asked.size() > n && delegate->asked.back().url == links[size_t(link)].url) {
          delegate->policy = c.policy;
          web->tapDocumentAtPoint({10, y});
          break;
        }
      }
      EXPECT_EQ(web->isLoading(), c.loads[link]);
      EXPECT_EQ(web->request().URL().absoluteString(),
                c.loads[link] ? links[size_t(link)].url : QStringLiteral("vivoridu:///"));
      if (c.loads[link]) {
        EXPECT_TRUE(web->canGoBack());
      } else
        EXPECT_EQ(web->canGoBack(), couldGoBack);
      web->stopLoading();
      processEvents();
    }
  }
}

TEST_F(UIWebViewTest, ANewLoadCancelsTheOneInFlightWithCancelled) {
  web->loadHTMLStringBaseURL(QStringLiteral("<p>first</p>"), kPhonyBase);
  EXPECT_TRUE(web->isLoading());
  web->loadHTMLStringBaseURL(QStringLiteral("<p>second</p><p>and more</p>"), kPhonyBase);
  processEvents();
  const std::vector<QString> expected = {QStringLiteral("start"), QStringLiteral("fail"), QStringLiteral("start"),
                                         QStringLiteral("finish")};
  EXPECT_EQ(delegate->events, expected);
  EXPECT_EQ(delegate->failures, std::vector<NSInteger>{NSURLErrorCancelled});
  EXPECT_FALSE(web->isLoading());
  // stopLoading ends a load quietly.
  web->loadHTMLStringBaseURL(QStringLiteral("<p>third</p>"), kPhonyBase);
  web->stopLoading();
  processEvents();
  EXPECT_EQ(delegate->events.back(), QStringLiteral("start"));
  EXPECT_FALSE(web->isLoading());
}

TEST_F(UIWebViewTest, FinishFiresForEachLoadAndReloadKeepsTheContentHeight) {
  load(QStringLiteral("<p>one</p>"));
  const CGFloat height = web->scrollView()->contentSize().height;
  web->reload();
  processEvents();
  EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), QStringLiteral("finish")), 2);
  EXPECT_EQ(delegate->asked.back().type, UIWebViewNavigationTypeReload);
  EXPECT_EQ(web->scrollView()->contentSize().height, height);
  EXPECT_FALSE(web->canGoBack());
}

TEST_F(UIWebViewTest, FileDocumentsLoadOnlyFromInsideTheDataFolder) {
  QTemporaryDir outside;
  const QString inside = platform::dataDirectory() + QStringLiteral("/page.html");
  for (const QString &path : {inside, outside.path() + QStringLiteral("/page.html")}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><head><title>Inside</title></head><body><p>x</p></body></html>");
  }
  web->loadRequest(NSURLRequest(NSURL::fileURLWithPath(outside.path() + QStringLiteral("/page.html"))));
  processEvents();
  EXPECT_EQ(delegate->events.back(), QStringLiteral("fail"));
  EXPECT_EQ(delegate->failures.back(), -1102);
  // A way out through "..", too.
  web->loadRequest(NSURLRequest(NSURL::fileURLWithPath(platform::dataDirectory() + QStringLiteral("/../") +
                                                       QDir(platform::dataDirectory()).dirName() +
                                                       QStringLiteral("/../../etc/hostname"))));
  processEvents();
  EXPECT_EQ(delegate->events.back(), QStringLiteral("fail"));

  web->loadRequest(NSURLRequest(NSURL::fileURLWithPath(inside)));
  processEvents();
  EXPECT_EQ(delegate->events.back(), QStringLiteral("finish"));
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(QStringLiteral("document.title")), QStringLiteral("Inside"));
  EXPECT_FALSE(web->canGoBack()) << "the failed loads never entered the history";
  load(QStringLiteral("<p>next</p>"));
  EXPECT_TRUE(web->canGoBack());
  web->goBack();
  EXPECT_EQ(delegate->asked.back().type, UIWebViewNavigationTypeBackForward);
  processEvents();
  EXPECT_TRUE(web->canGoForward());
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(QStringLiteral("document.title")), QStringLiteral("Inside"));
}

// A load that fails leaves the history as it was, the way back included.
TEST_F(UIWebViewTest, AFailedLoadNeverEntersTheHistory) {
  load(QStringLiteral("<p>first</p>"));
  load(QStringLiteral("<p>second</p>"));
  web->goBack();
  processEvents();
  ASSERT_TRUE(web->canGoForward());
  web->loadRequest(NSURLRequest(NSURL::fileURLWithPath(QStringLiteral("/nowhere/page.html"))));
  processEvents();
  EXPECT_EQ(delegate->events.back(), QStringLiteral("fail"));
  EXPECT_TRUE(web->canGoForward()) << "the pages ahead stay";
  EXPECT_FALSE(web->canGoBack());
}

// The reader visits a page's text blocks and its links in page order, each where it is drawn.
TEST_F(UIWebViewTest, APagesTextBlocksAndLinksAreElementsInReadingOrder) {
  load(QStringLiteral("<html><body><h1>Week 1</h1><p>Read the <a href='guide.html'>guide</a> before class.</p>"
                      "<p> </p><ul><li>Bring notes</li></ul></body></html>"));
  const auto inspector = UIAccessibilityInspector::start();
  const auto elements = inspector->elementsOf(web);
  QStringList said;
  for (const auto &e : elements)
    said << e.spokenText();
  EXPECT_EQ(said, (QStringList{"Week 1 [staticText]", "Read the [staticText]", "guide [link]",
                               "before class. [staticText]", "Bring notes [staticText]"}));
  ASSERT_EQ(elements.size(), 5u);
  const CGRect heading = elements[0].frame, text = elements[1].frame, link = elements[2].frame;
  EXPECT_GT(CGRectGetMinY(text), CGRectGetMaxY(heading) - 1);
  EXPECT_NEAR(CGRectGetMidY(link), CGRectGetMidY(text), 1);
  EXPECT_GE(CGRectGetMinX(link), CGRectGetMaxX(text) - 1);
  // Scrolled, the parts move with the page.
  web->scrollView()->setContentSize({320, 2000});
  web->scrollView()->setContentOffset({0, 30});
  EXPECT_NEAR(inspector->elementsOf(web)[2].frame.origin.y, link.origin.y - 30, 1e-6);
}

// A link to an anchor of the page scrolls to it without loading anything.
TEST_F(UIWebViewTest, AnInPageLinkScrollsToItsAnchorWithoutALoad) {
  QString filler;
  for (int i = 0; i < 60; ++i)
    filler += QStringLiteral("<p>filler</p>");
  load(QStringLiteral("<html><body><p><a href='#end'>Jump</a> <a href='#gone'>Nowhere</a></p>") + filler +
       QStringLiteral("<h2><a name='end'>End</a></h2>") + filler + QStringLiteral("</body></html>"));
  const auto inspector = UIAccessibilityInspector::start();
  const auto parts = inspector->elementsOf(web);
  CGRect jump = CGRectNull, nowhere = CGRectNull, end = CGRectNull;
  for (const auto &p : parts) {
    if (p.label == u"Jump") jump = p.frame;
    if (p.label == u"Nowhere") nowhere = p.frame;
    if (p.label == u"End") end = p.frame;
  }
  ASSERT_FALSE(CGRectIsNull(jump) || CGRectIsNull(nowhere) || CGRectIsNull(end));
  const auto events = delegate->events.size();
  web->tapDocumentAtPoint({CGRectGetMidX(jump), CGRectGetMidY(jump)});
  EXPECT_EQ(delegate->events.size(), events) << "no load started";
  EXPECT_FALSE(web->isLoading());
  EXPECT_EQ(delegate->asked.back().type, UIWebViewNavigationTypeLinkClicked);
  EXPECT_TRUE(delegate->asked.back().url.endsWith(QStringLiteral("#end")));
  EXPECT_NEAR(web->scrollView()->contentOffset().y, CGRectGetMinY(end), 1);
  EXPECT_FALSE(web->canGoBack());
  // An anchor the page lacks goes nowhere, and loads nothing either.
  web->tapDocumentAtPoint({CGRectGetMidX(nowhere), CGRectGetMidY(nowhere)});
  EXPECT_EQ(delegate->events.size(), events);
  EXPECT_NEAR(web->scrollView()->contentOffset().y, CGRectGetMinY(end), 1);
}

// The page drawn into an image of 300 × 80 points.
QImage drawPage(const QString &html, unsigned long long detectors = UIDataDetectorTypeNone) {
  const auto engine = UIWebViewEngine::makeDefault();
  engine->setHTML(html, kPhonyBase, detectors);
  engine->layOut(300);
  QImage image(300, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  engine->draw(painter);
  return image;
}

// The platform's font names in a page's CSS give the faces UIFont gives for them.
TEST(UIWebViewEngineTest, PlatformFontNamesInCSSGiveTheInterfacesFaces) {
  for (const char *name :
       {".Helvetica Neue Interface", "Helvetica Neue", "HelveticaNeue-Light", "HelveticaNeue-Bold", "Georgia-Italic"}) {
    SCOPED_TRACE(name);
    const UIFontPtr font = UIFont::fontWithName(QString::fromLatin1(name), 17);
    ASSERT_TRUE(font);
    const QString page = QStringLiteral("<p style=\"font-family: '%1'; font-size: 17px\">Course notes, week 12</p>");
    const QString face =
        QStringLiteral("<p style=\"font-family: '%1'; font-size: 17px; font-weight: %2; "
                       "font-style: %3\">Course notes, week 12</p>")
            .arg(font->qFont().family(), font->qFont().bold() ? QStringLiteral("bold") : QStringLiteral("normal"),
                 font->qFont().italic() ? QStringLiteral("italic") : QStringLiteral("normal"));
    EXPECT_EQ(drawPage(page.arg(QString::fromLatin1(name))), drawPage(face));
  }
}

// A detected phone number or address is drawn as the page's own links are, its a:link rule
// included.
TEST(UIWebViewEngineTest, DetectedLinksKeepThePagesLinkStyle) {
  for (const char *style : {"", "a:link { color: #cc0000; text-decoration: none; font-weight: bold }"}) {
    SCOPED_TRACE(style);
    const QString head = QStringLiteral("<html><head><style>%1</style></head><body>").arg(QString::fromLatin1(style));
    const QImage detected = drawPage(head + QStringLiteral("<p>Call +1 (555) 123-4567 today</p></body></html>"),
                                     UIDataDetectorTypePhoneNumber);
    const QImage written = drawPage(
        head + QStringLiteral("<p>Call <a href='tel:+15551234567'>+1 (555) 123-4567</a> today</p></body></html>"));
    EXPECT_EQ(detected, written);
  }
}

TEST_F(UIWebViewTest, ContentHeightFollowsLinesMarginsAndWidth) {
  web->scrollView()->setScrollEnabled(false);
  QString body;
  for (int i = 0; i < 10; ++i)
    body += QStringLiteral("<div>line</div>");
  load(QStringLiteral("<html><head><style>html { font-size: 16px; line-height: 23px; margin-top: 8px; "
                      "margin-bottom: 12px; margin-left: 8px; margin-right: 8px; }</style></head><body>") +
       body + QStringLiteral("</body></html>"));
  EXPECT_NEAR(web->scrollView()->contentSize().height, 8 + 10 * 23 + 12, 1.0);
  EXPECT_EQ(web->scrollView()->contentSize().width, 320);
}

class UIWebViewTouchTest : public TouchWindowTest {};

// A finger on a link asks about it as a tap; a finger beside the links asks nothing.
TEST_F(UIWebViewTouchTest, AFingerOnALinkAsksTheDelegateAboutIt) {
  auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
  auto delegate = std::make_shared<RecordingDelegate>();
  delegate->policy = [](const NSURL &, UIWebViewNavigationType type) { return type == UIWebViewNavigationTypeOther; };
  web->setDelegate(delegate);
  window->addSubview(web);
  window->layoutIfNeeded();
  web->loadHTMLStringBaseURL(QStringLiteral("<html><head><style>body { margin: 0px; }</style></head><body>"
                                            "<p style='font-size: 20px'><a href='notes.html'>Course notes and "
                                            "more</a></p></body></html>"),
                             kPhonyBase);
  processEvents();
  UIEventGenerator fingers(window);
  fingers.tap({300, 200});
  advance(0.5);
  EXPECT_EQ(delegate->asked.size(), 1u);
  fingers.tap({30, 10});
  advance(0.5);
  ASSERT_EQ(delegate->asked.size(), 2u);
  EXPECT_EQ(delegate->asked[1].url, QStringLiteral("vivoridu:///notes.html"));
  EXPECT_EQ(delegate->asked[1].type, UIWebViewNavigationTypeLinkClicked);
  EXPECT_FALSE(web->isLoading());
}

TEST(UIWebViewScriptTest, LiteralsParseWithoutBeingRun) {
  struct Case {
    const char *script;
    UIWebViewScriptCall::Kind kind;
    QString argument;
  };
  const Case cases[] = {
      {"document.title", UIWebViewScriptCall::DocumentTitle, {}},
      {" document.title ; ", UIWebViewScriptCall::DocumentTitle, {}},
      {"uiWebview_RemoveAllHighlights()", UIWebViewScriptCall::RemoveAllHighlights, {}},
      {"uiWebview_HighlightAllOccurencesOfString('it\\'s')", UIWebViewScriptCall::HighlightAll, QStringLiteral("it's")},
      {"uiWebview_HighlightAllOccurencesOfString(\"say \\\"hi\\\"\")", UIWebViewScriptCall::HighlightAll,
       QStringLiteral("say \"hi\"")},
      {"uiWebview_HighlightAllOccurencesOfString('a\\\\b')", UIWebViewScriptCall::HighlightAll, QStringLiteral("a\\b")},
      {"uiWebview_HighlightAllOccurencesOfString('\\u00e9t\\u00E9 \\u{1F600} \\x41')",
       UIWebViewScriptCall::HighlightAll, QString::fromUtf8("été 😀 A")},
      {"uiWebview_HighlightAllOccurencesOfString('line\\nbreak')", UIWebViewScriptCall::HighlightAll,
       QStringLiteral("line\nbreak")},
      {"uiWebview_HighlightAllOccurencesOfString(\"it's\")", UIWebViewScriptCall::HighlightAll, QStringLiteral("it's")},
      // Unterminated, quote ended early, bad escapes, raw line breaks: never a call.
      {"uiWebview_HighlightAllOccurencesOfString('open)", UIWebViewScriptCall::Unknown, {}},
      {"uiWebview_HighlightAllOccurencesOfString('it's')", UIWebViewScriptCall::Unknown, {}},
      {"uiWebview_HighlightAllOccurencesOfString('x'); alert(1)//')", UIWebViewScriptCall::Unknown, {}},
      {"uiWebview_HighlightAllOccurencesOfString('\\u12')", UIWebViewScriptCall::Unknown, {}},
      {"uiWebview_HighlightAllOccurencesOfString('\\u{110000}')", UIWebViewScriptCall::Unknown, {}},
      {"uiWebview_HighlightAllOccurencesOfString('a\nb')", UIWebViewScriptCall::Unknown, {}},
      {"uiWebview_HighlightAllOccurencesOfString(x)", UIWebViewScriptCall::Unknown, {}},
      {"window.location = 'x'", UIWebViewScriptCall::Unknown, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    const auto call = UIWebViewParseScript(QString::fromUtf8(c.script));
    EXPECT_EQ(call.kind, c.kind);
    EXPECT_EQ(call.argument, c.argument);
  }
}

TEST_F(UIWebViewTest, UnknownScriptsAnswerNothingAndTheTitleIsThePages) {
  load(QStringLiteral("<html><head><title>Week 1</title><script>var x = 1;</script></head><body>"
                      "<p>x</p></body></html>"));
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(QStringLiteral("document.title")), QStringLiteral("Week 1"));
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(QStringLiteral("1 + 1")), QString());
}

QByteArray tallPicture() { return lumora::test::solidPNG(40, 100, Qt::red); }

// Answers every "testpic" request at once with a 40 x 100 picture.
class PictureProtocol final : public NSURLProtocol {
public:
  using NSURLProtocol::NSURLProtocol;
  static bool canInitWithRequest(const NSURLRequest &r) { return r.URL().scheme() == u"testpic"; }
  static NSURLRequest canonicalRequestForRequest(const NSURLRequest &r) { return r; }
  void startLoading() override {
    if (auto c = client()) {
      c->URLProtocolDidLoadData(*this, tallPicture());
      c->URLProtocolDidFinishLoading(*this);
    }
  }
  void stopLoading() override {}
};

TEST_F(UIWebViewTest, PicturesComeThroughTheProtocolsAndFilesOnlyFromTheDataFolder) {
  ASSERT_TRUE(NSURLProtocol::registerClass<PictureProtocol>());
  QTemporaryDir outside;
  for (const QString &path :
       {platform::dataDirectory() + QStringLiteral("/pic.png"), outside.path() + QStringLiteral("/pic.png")}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tallPicture());
  }
  LoopbackHTTPServer server;
  server.on("GET", "/pic.png", HTTPScriptedResponse::text(200, tallPicture(), "image/png"));
  struct Case {
    QString src;
    NSURL base;
    bool shown;
  };
  const Case cases[] = {
      {QStringLiteral("testpic:///a.png"), kPhonyBase, true},
      {QStringLiteral("pic.png"), NSURL::fileURLWithPath(platform::dataDirectory() + u'/', true), true},
      {NSURL::fileURLWithPath(outside.path() + QStringLiteral("/pic.png")).absoluteString(), kPhonyBase, false},
      {QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/pic.png"),
       NSURL::fileURLWithPath(platform::dataDirectory() + u'/', true), false},
      {server.urlString(QStringLiteral("/pic.png")), kPhonyBase, false},
      {QStringLiteral("a.png"), kPhonyBase, false}, // nothing answers this scheme with a picture
      // A bare path on a web page names no local file, however the picture is missing.
      {outside.path() + QStringLiteral("/pic.png"), NSURL::URLWithString(QStringLiteral("https://www.example.test/")),
       false},
      {outside.path() + QStringLiteral("/pic.png"), kPhonyBase, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.src.toStdString());
    load(QStringLiteral("<p><img src='%1'></p>").arg(c.src), c.base);
    EXPECT_EQ(web->scrollView()->contentSize().height >= 100, c.shown);
  }
  EXPECT_EQ(server.requestCount(), 0);
  NSURLProtocol::unregisterClass<PictureProtocol>();
}

// An http(s) picture is drawn only once the view's owner hands it over, and the page makes room
// for it then; removed, the room goes.
TEST_F(UIWebViewTest, WebPicturesShowOnlyWhenHandedOver) {
  const NSURL base = NSURL::URLWithString(QStringLiteral("https://store.lumora.test/store/pages/a.html"));
  load(QStringLiteral("<p><img src='/pic%20one.png'></p><p>after</p>"), base);
  EXPECT_LT(web->scrollView()->contentSize().height, 100);
  const QImage picture = QImage::fromData(tallPicture());
  web->setPagePicture(UIWebViewPictureURL(QStringLiteral("/pic%20one.png"), base), picture);
  EXPECT_GE(web->scrollView()->contentSize().height, 100);
  // Handed over before a load, it is there when the page comes.
  load(QStringLiteral("<p>other</p><img src='https://store.lumora.test/pic%20one.png'>"), base);
  EXPECT_GE(web->scrollView()->contentSize().height, 100);
  web->removeAllPagePictures();
  EXPECT_LT(web->scrollView()->contentSize().height, 100);
}

TEST_F(UIWebViewTest, AnHTTPDocumentLoadsThroughURLLoadingOnTheRunLoop) {
  platform::setNetworkStatus(1);
  LoopbackHTTPServer server;
  server.on("GET", "/page",
            HTTPScriptedResponse::text(200,
                                       "<html><head><title>Remote</title></head><body><img src='/pic.png'>"
                                       "<p>hello</p></body></html>",
                                       "text/html; charset=utf-8"));
  const NSURL url = NSURL::URLWithString(server.urlString(QStringLiteral("/page")));
  web->loadRequest(NSURLRequest(url));
  EXPECT_TRUE(web->isLoading());
  ASSERT_TRUE(runUntil([&] { return !web->isLoading(); }, 0));
  EXPECT_EQ(delegate->events.back(), QStringLiteral("finish"));
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(QStringLiteral("document.title")), QStringLiteral("Remote"));
  EXPECT_EQ(web->request().URL(), url);
  EXPECT_EQ(server.requestCount(), 1); // the picture is not fetched
  // A refused document is never requested.
  delegate->policy = [](const NSURL &, UIWebViewNavigationType) { return false; };
  web->loadRequest(NSURLRequest(url));
  EXPECT_FALSE(web->isLoading());
  EXPECT_EQ(server.requestCount(), 1);
}

} // namespace
