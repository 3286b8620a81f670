#include "../QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "QuartzCore/CACompositor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWebView.h"

using namespace lumora::test;

namespace {

// A post's message as the post detail wraps it on the phone: 16 px text on 23 px lines, margins
// 8/12/8/8, blue links without underline, the viewport line and the text-size switch that the
// renderer ignores.
QString messagePage(const QString &message) {
  const QString family = UIFont::systemFontOfSize(16)->familyName();
  return QStringLiteral("<html><head><meta name='viewport' content='width=device-width' />\n"
                        "<body style = '-webkit-text-size-adjust: none;'><style type='text/css'>"
                        "html {font-family: '%1'; font-size: 16px; line-height: 23px; color: #000000; "
                        "background-color: #FFFFFF; margin-top: 8px; margin-bottom: 12px; margin-left: 8px; "
                        "margin-right: 8px;}"
                        "a:link {color: #007AFC; text-decoration: none;}"
                        "a:visited {color: #007AFC; text-decoration: none;}"
                        "a:active {background-color: #CCCCCC;}"
                        "</style></head><body>%2</body></html>")
      .arg(family, message);
}

class UIWebViewGoldenTest : public LumoraTest {};

TEST_F(UIWebViewGoldenTest, APostMessageWithASearchHitMatchesItsGolden) {
  useDevice(QStringLiteral("phone"));
  auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 1));
  web->setBackgroundColor(UIColor::whiteColor());
  web->scrollView()->setScrollEnabled(false);
  web->setDataDetectorTypes(UIDataDetectorTypeLink | UIDataDetectorTypePhoneNumber);
  web->loadHTMLStringBaseURL(
      messagePage(
          QStringLiteral("<h2>Week 3: O'Brien's reading</h2>"
                         "<p>Read <b>chapter 4</b> and <i>chapter 5</i> before Monday. The <u>essay</u> is due "
                         "<s>Friday</s> Saturday; see <a href='https://example.edu/syllabus'>the syllabus</a>.</p>"
                         "<ul><li>Notes on O'Brien</li><li>Questions for class</li></ul>"
                         "<blockquote>Office hours: call 555-123-4567 or visit www.example.edu/help</blockquote>"
                         "<script>document.write('never shown')</script>")),
      NSURL::URLWithString(QStringLiteral("vivoridu:///")));
  processEvents();
  // The search text holds a quote; as a literal it stays one argument.
  web->stringByEvaluatingJavaScriptFromString(QStringLiteral("uiWebview_HighlightAllOccurencesOfString('o\\'brien')"));
  const CGFloat height = web->scrollView()->contentSize().height;
  web->setFrame(CGRectMake(0, 0, 320, height));
  web->layoutIfNeeded();
  const QImage image = CACompositor::renderImage(*web->layer(), web->bounds().size, UIScreen::mainScreen()->scale());
  EXPECT_TRUE(matchesGolden(image, QStringLiteral("post-message-phone"), QStringLiteral("web")));
}

int markedPixels(const QImage &image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == QColor(255, 255, 143)) ++n;
  return n;
}

// Marks follow the last search text, case-insensitively, and go when removed or replaced by an
// empty text; scripts the page cannot answer leave them alone.
TEST_F(UIWebViewGoldenTest, HighlightsFollowTheLastSearchText) {
  auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 200, 100));
  web->loadHTMLStringBaseURL(QStringLiteral("<p>Banana bread and BANANA cake</p>"), {});
  processEvents();
  web->layoutIfNeeded();
  const auto render = [&] {
    web->layer()->displayIfNeeded();
    web->scrollView()->layer()->displayIfNeeded();
    return markedPixels(CACompositor::renderImage(*web->layer(), web->bounds().size, 1));
  };
  EXPECT_EQ(render(), 0);
  web->stringByEvaluatingJavaScriptFromString(QStringLiteral("uiWebview_HighlightAllOccurencesOfString('banana')"));
  const int both = render();
  EXPECT_GT(both, 0);
  web->stringByEvaluatingJavaScriptFromString(QStringLiteral("uiWebview_HighlightAllOccurencesOfString(\"cake\")"));
  const int cake = render();
  EXPECT_GT(cake, 0);
  EXPECT_LT(cake, both);
  web->stringByEvaluatingJavaScriptFromString(QStringLiteral("var hits = [];"));
  EXPECT_EQ(render(), cake);
  web->stringByEvaluatingJavaScriptFromString(QStringLiteral("uiWebview_RemoveAllHighlights()"));
  EXPECT_EQ(render(), 0);
}

} // namespace
