#include "StoreUI/KUElementLinks.h"

#include <gtest/gtest.h>

// Every element with a handler becomes a link in document order: an inline element inside its
// link (so its own colour stays on its text), a block around one, an anchor by its own href;
// nothing inside a script.
TEST(ElementLinksTest, HandlersBecomeLinksThatKeepTheElementsLook) {
  const struct {
    const char *html;
    const char *expected;
  } cases[] = {
      {R"x(<p><span class="enrol" onclick="f()">Enroll</span></p>)x",
       R"x(<p><a href="x-store-element:0" style="text-decoration: none"><span class="enrol" onclick="f()">Enroll</span></a></p>)x"},
      {R"x(<div onclick="f()">Go <b>now</b></div>)x",
       R"x(<div onclick="f()"><a href="x-store-element:0" style="text-decoration: none">Go <b>now</b></a></div>)x"},
      {R"x(<a onclick="f()">A</a><span onclick="g()">B <i onclick="h()">C</i></span>)x",
       R"x(<a onclick="f()" href="x-store-element:0">A</a><a href="x-store-element:1" style="text-decoration: none"><span onclick="g()">B <a href="x-store-element:2" style="text-decoration: none"><i onclick="h()">C</i></a></span></a>)x"},
      {R"x(<script>var s = '<span onclick="x()">';</script><span onclick="f()">S</span>)x",
       R"x(<a href="x-store-element:0" style="text-decoration: none"><span onclick="f()">S</span></a>)x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.html);
    const QString page = KUElementLinks::linkedPage(QByteArray("<html><body>") + c.html + "</body></html>");
    EXPECT_TRUE(page.contains(QString::fromUtf8(c.expected))) << page.toStdString();
  }
  EXPECT_EQ(KUElementLinks::elementIndexOfLink(QStringLiteral("x-store-element:2")), 2);
  EXPECT_FALSE(KUElementLinks::elementIndexOfLink(QStringLiteral("https://store.lumora.test/")));
}
