// Navigation URLs (parsing, tabs, builders, added pairs reading back) and the current context.

#include "LumoraTest.h"

#include "Shell/Navigation/EDCurrentUIContext.h"
#include "Shell/Navigation/EDUINavigationURL.h"

#include "Foundation/NSNotificationCenter.h"

using namespace lumora::test;

TEST(EDUINavigationURLTest, ParsesCourseAndPairs) {
  using Map = QMap<QString, QString>;
  const struct {
    const char *text;
    std::optional<Map> parsed;
  } cases[] = {
      {"lmr-nav://", Map{{"courseID", ""}}},
      {"lmr-nav://C", Map{{"courseID", "C"}}},
      {"lmr-nav://C?a=b=c", Map{{"courseID", "C"}}},
      {"lmr-nav://C?a=b=c=d", Map{{"courseID", "C"}, {"a", "b"}, {"c", "d"}}},
      {"lmr-nav://C?flag", Map{{"courseID", "C"}}},
      {"lmr-nav://C?courseID=D", Map{{"courseID", "D"}}},
      {"lmr-nav://C?tab=posts&tab=notes", Map{{"courseID", "C"}, {"tab", "notes"}}},
      {"lmr-nav://C?title=a%20b%26c", Map{{"courseID", "C"}, {"title", "a b&c"}}},
      {"http://lmr-nav://C", std::nullopt},
      {"x lmr-nav://C", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = EDUINavigationURL::initWithString(QString::fromLatin1(c.text));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->dictionaryRepresentation(), c.parsed);
    if (!c.parsed) {
      EXPECT_TRUE(url->courseID().isNull());
      EXPECT_EQ(url->notebookTabIndex(), NSUInteger(NSNotFound));
    }
  }
  EXPECT_FALSE(EDUINavigationURL::initWithString(QString()));
  EXPECT_FALSE(EDUINavigationURL::initWithString(QStringLiteral("")));
}

TEST(EDUINavigationURLTest, NotebookTabFollowsTheFirstRuleThatHolds) {
  const struct {
    const char *text;
    NSUInteger tab;
  } cases[] = {
      {"lmr-nav://C?tab=notes&infoID=5", 0},
      {"lmr-nav://C?tab=info", 0},
      {"lmr-nav://C?topicID=t", 1},
      {"lmr-nav://C?postID=p&noteID=n", 1},
      {"lmr-nav://C?noteID=n", 2},
      {"lmr-nav://C?tab=materials", 3},
      {"lmr-nav://C?materialID=m", 3},
      {"lmr-nav://C?tab=admin", NSUInteger(NSNotFound)},
      {"lmr-nav://C", NSUInteger(NSNotFound)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EDUINavigationURL(QString::fromLatin1(c.text)).notebookTabIndex(), c.tab);
  }
}

TEST(EDUINavigationURLTest, BuildersAndAddedPairs) {
  auto text = [](const EDUINavigationURLPtr &url) { return url ? url->string() : QStringLiteral("(nil)"); };
  EXPECT_EQ(text(EDUINavigationURL::uiNavigationURLWithCourseID("")), "(nil)");
  EXPECT_EQ(text(EDUINavigationURL::uiNavigationURLWithCourseIDPostID("", "p")), "(nil)");
  EXPECT_EQ(text(EDUINavigationURL::uiNavigationURLWithCourseIDTopicID("C", "")), "lmr-nav://C");
  EXPECT_EQ(text(EDUINavigationURL::uiNavigationURLWithCourseIDInfoID("C", "")), "lmr-nav://C?infoID=");
  EXPECT_EQ(text(EDUINavigationURL::uiNavigationURLWithCourseIDInfoID("C", QString())), "lmr-nav://C");
  EXPECT_EQ(text(EDUINavigationURL::uiNavigationURLWithCourseIDMaterialID("C", "m")), "lmr-nav://C?materialID=m");
  EXPECT_EQ(text(EDUINavigationURL::uiNavigationURLWithCourseIDOptions("C", "tab=posts&postID=p")),
            "lmr-nav://C?tab=posts&postID=p");
  const struct {
    NSUInteger section;
    const char *text;
    NSUInteger tab;
  } sections[] = {{0, "lmr-nav://C?tab=info&x=1", 0},
                  {1, "lmr-nav://C?tab=posts&x=1", 1},
                  {2, "lmr-nav://C?tab=materials&x=1", 3},
                  {3, "lmr-nav://C?tab=notes&x=1", 2},
                  {4, "lmr-nav://C?tab=admin&x=1", NSUInteger(NSNotFound)},
                  {5, "lmr-nav://C?tab=students&x=1", NSUInteger(NSNotFound)},
                  {6, "lmr-nav://C?tab=&x=1", NSUInteger(NSNotFound)}};
  for (const auto &s : sections) {
    SCOPED_TRACE(s.section);
    const auto url = EDUINavigationURL::uiNavigationURLWithCourseIDNotebookSectionOptions("C", s.section, "x=1");
    EXPECT_EQ(text(url), QString::fromLatin1(s.text));
    EXPECT_EQ(url->notebookTabIndex(), s.tab);
  }

  // What addValueParameter escapes reads back as given.
  auto teacher = EDUINavigationURL::uiNavigationURLWithCourseID("C", true);
  EXPECT_EQ(teacher->valueForParameter("isTeacher"), QStringLiteral("YES"));
  teacher->addValueParameter("20140302T14:05:00+0000", "filterDate");
  teacher->addValueParameter("a&b=c d", "browser");
  EXPECT_EQ(teacher->valueForParameter("filterDate"), QStringLiteral("20140302T14:05:00+0000"));
  EXPECT_EQ(teacher->valueForParameter("browser"), QStringLiteral("a&b=c d"));
  EXPECT_EQ(teacher->courseID(), QStringLiteral("C"));
  EXPECT_TRUE(kEDUINavigationURLFilterDateFormat.contains("HH"));
}

TEST(EDCurrentUIContextTest, EqualTextsPostOnce) {
  const auto context = std::make_shared<EDCurrentUIContext>();
  int posts = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(EDUINavigationURLDidChange, {}, nullptr,
                                                                         [&](const NSNotification &) { ++posts; });
  context->setUiNavigationURL(nullptr);
  const auto a = EDUINavigationURL::initWithString("lmr-nav://C?tab=posts");
  context->setUiNavigationURL(a);
  context->setUiNavigationURL(a);
  context->setUiNavigationURL(EDUINavigationURL::initWithString("lmr-nav://C?tab=posts"));
  EXPECT_EQ(posts, 1);
  context->setUiNavigationURL(EDUINavigationURL::initWithString("lmr-nav://C?tab=notes"));
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(context->uiNavigationURL()->string(), QStringLiteral("lmr-nav://C?tab=notes"));
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}
