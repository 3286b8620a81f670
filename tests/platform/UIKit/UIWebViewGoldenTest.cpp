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

} // namespace
