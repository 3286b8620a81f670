#include "LumoraTest.h"

#include "UIKit/NSLayoutManager.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/NSTextStorage.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"

#include "Foundation/NSAttributedString.h"
#include "Foundation/NSURL.h"

#include <functional>

using namespace lumora::test;

namespace {

struct Laid {
  NSLayoutManagerPtr manager = std::make_shared<NSLayoutManager>();
  NSTextContainerPtr container;
};

Laid layOut(const QString &text, CGSize size, const UIFontPtr &font) {
  Laid l;
  l.container = std::make_shared<NSTextContainer>(size);
  l.manager->addTextContainer(l.container);
  l.manager->setTextStorage(
      std::make_shared<NSAttributedString>(text, QVariantMap{{NSFontAttributeName, QVariant::fromValue(font)}}));
  return l;
}

} // namespace

class NSLayoutManagerTest : public LumoraTest {};

TEST_F(NSLayoutManagerTest, RectsRangesAndPositionsOfLaidOutText) {
  const UIFontPtr font = UIFont::systemFontOfSize(16);
  const QString text = QStringLiteral("First paragraph of the text\nSecond one goes on for a while longer than that");
  Laid l = layOut(text, {200, CGFLOAT_MAX}, font);
  const auto &lines = l.manager->lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].used.origin.x, 5); // the padding
  for (const auto &line : lines)
    EXPECT_LE(CGRectGetMaxX(line.used), 195 + 1e-6);
  const NSRange all = l.manager->glyphRangeForTextContainer(l.container);
  EXPECT_EQ(all.length, NSUInteger(text.size()));
  NSRange actual;
  EXPECT_EQ(l.manager->characterRangeForGlyphRange({3, 4}, &actual).location, 3u);
  const CGRect used = l.manager->usedRectForTextContainer(l.container);
  EXPECT_NEAR(used.size.height, lines.back().fragment.origin.y + lines.back().fragment.size.height, 1e-6);

  // The rect of "paragraph" sits on the first line after "First ".
  const CGRect word = l.manager->boundingRectForGlyphRange({6, 9}, l.container);
  EXPECT_NEAR(
      word.origin.x,
      5 + sizeWithAttributes(QStringLiteral("First "), {{NSFontAttributeName, QVariant::fromValue(font)}}).width, 0.01);
  EXPECT_EQ(word.origin.y, 0);
  // A range over two lines takes both bands.
  const CGRect across = l.manager->boundingRectForGlyphRange({20, 15}, l.container);
  EXPECT_NEAR(across.size.height, lines[0].fragment.size.height + lines[1].fragment.size.height, 1e-6);
  NSRange lineRange;
  EXPECT_EQ(l.manager->lineFragmentRectForGlyphAtIndex(30, &lineRange).origin.y, lines[1].fragment.origin.y);
  EXPECT_EQ(lineRange.location, 28u);

  // Closest positions: inside a word, past a line's end (before its line feed), below the text.
  EXPECT_EQ(l.manager->characterIndexForPoint({word.origin.x + 1, 5}, l.container, nullptr), 6u);
  EXPECT_EQ(l.manager->characterIndexForPoint({199, 5}, l.container, nullptr), 27u);
  EXPECT_EQ(l.manager->characterIndexForPoint({199, 1000}, l.container, nullptr), NSUInteger(text.size()));

  // Drawn upright: the first line's capitals stand on its baseline.
  UIGraphicsBeginImageContextWithOptions({200, 30}, false, 1);
  l.manager->drawGlyphsForGlyphRange({0, 5}, {0, 0});
  const QImage img = UIGraphicsGetImageFromCurrentImageContext()->CGImage()->qImage();
  UIGraphicsEndImageContext();
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < 12; ++x) // the "F"
      if (img.pixelColor(x, y).alpha() > 128) {
        if (top < 0) top = y;
        bottom = y;
      }
  EXPECT_NEAR(bottom + 1, lines[0].baseline, 1.01);
  EXPECT_NEAR(top, lines[0].baseline - font->capHeight(), 1.01);
}

TEST_F(NSLayoutManagerTest, LineLimitsTruncateAndExclusionsNarrowLines) {
  const UIFontPtr font = UIFont::systemFontOfSize(14);
  const QString text = QStringLiteral("word ").repeated(40).trimmed();
  Laid l = layOut(text, {150, CGFLOAT_MAX}, font);
  const size_t all = l.manager->lines().size();
  ASSERT_GT(all, 3u);
  l.container->setMaximumNumberOfLines(2);
  l.container->setLineBreakMode(NSLineBreakByTruncatingTail);
  ASSERT_EQ(l.manager->lines().size(), 2u);
  EXPECT_TRUE(l.manager->lines()[1].line->text.endsWith(QChar(0x2026)));
  EXPECT_LE(l.manager->lines()[1].used.size.width, 140 + 1e-6);
  const CGFloat limited = l.manager->usedRectForTextContainer(l.container).size.height;
  l.container->setMaximumNumberOfLines(0);
  EXPECT_GT(l.manager->usedRectForTextContainer(l.container).size.height, limited * 1.5);

  // A button in the bottom-right corner of the first line's band: that line ends before it.
  const CGFloat bandHeight = l.manager->lines()[0].fragment.size.height;
  l.container->setExclusionPaths({CGPathCreateWithRect(CGRectMake(100, 0, 50, bandHeight), nullptr)});
  const auto &lines = l.manager->lines();
  EXPECT_LE(CGRectGetMaxX(lines[0].used), 100 + 1e-6);
  EXPECT_GT(CGRectGetMaxX(lines[1].used), 100);
  const NSUInteger count = l.manager->layoutCount();
  (void)l.manager->lines();
  EXPECT_EQ(l.manager->layoutCount(), count); // no change, no layout
}

// A text laid out as another manager laid it out takes that manager's lines and lays nothing out;
// a text, attribute or container differing in one thing is laid out anew, and containers whose
// lines depend on each other (a line limit, a height, exclusions) share nothing.
TEST_F(NSLayoutManagerTest, KeptLinesAreSharedOnlyByEqualTextsAndContainers) {
  const UIFontPtr font = UIFont::systemFontOfSize(14);
  const QString base = QStringLiteral("Kept lines of a reply that wraps over a few lines, first case");
  const auto attributed = [&](const QString &s, const QString &name = {}, const QVariant &value = {},
                              NSRange range = {0, 0}) {
    auto t =
        std::make_shared<NSMutableAttributedString>(s, QVariantMap{{NSFontAttributeName, QVariant::fromValue(font)}});
    if (!name.isEmpty()) t->addAttribute(name, value, range.length ? range : NSRange{0, t->length()});
    return t;
  };
  struct Container {
    CGFloat width = 200, padding = 5;
    NSLineBreakMode mode = NSLineBreakByWordWrapping;
    NSUInteger lines = 0;
    CGFloat height = CGFLOAT_MAX;
    bool exclusion = false;
  };
  const auto manager = [](const NSAttributedStringPtr &text, const Container &c) {
    auto container = std::make_shared<NSTextContainer>(CGSize{c.width, c.height});
    container->setLineFragmentPadding(c.padding);
    container->setLineBreakMode(c.mode);
    container->setMaximumNumberOfLines(c.lines);
    if (c.exclusion) container->setExclusionPaths({CGPathCreateWithRect(CGRectMake(150, 0, 50, 10), nullptr)});
    auto m = std::make_shared<NSLayoutManager>();
    m->addTextContainer(container);
    m->setTextStorage(text);
    return m;
  };
  const auto link = [](const char *url) { return QVariant::fromValue(NSURL::URLWithString(QString::fromLatin1(url))); };
  const struct {
    const char *name;
    std::function<NSAttributedStringPtr()> text;
    Container container;
    bool shares; // a second manager of the case takes the first one's lines
  } cases[] = {
      {"the first", [&] { return attributed(base); }, {}, true},
      {"other text", [&] { return attributed(base + u'.'); }, {}, true},
      {"a colour over part",
       [&] {
         return attributed(base, NSForegroundColorAttributeName, QVariant::fromValue(UIColor::redColor()), {0, 4});
       },
       {},
       true},
      {"a link",
       [&] {
         return attributed(base, NSLinkAttributeName, link("https://a.test/"), {5, 5});
       },
       {},
       true},
      {"another link",
       [&] {
         return attributed(base, NSLinkAttributeName, link("https://b.test/"), {5, 5});
       },
       {},
       true},
      {"a larger font",
       [&] { return attributed(base, NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(15))); },
       {},
       true},
      {"wider", [&] { return attributed(base); }, {.width = 201}, true},
      {"less padding", [&] { return attributed(base); }, {.padding = 4}, true},
      {"broken between characters", [&] { return attributed(base); }, {.mode = NSLineBreakByCharWrapping}, true},
      {"a line limit", [&] { return attributed(base); }, {.lines = 2}, false},
      {"a height", [&] { return attributed(base); }, {.height = 400}, false},
      {"an exclusion", [&] { return attributed(base); }, {.exclusion = true}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const quint64 made = NSLayoutManager::layoutsMade();
    const auto first = manager(c.text(), c.container);
    const auto lines = first->lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(NSLayoutManager::layoutsMade(), made + 1) << "laid out anew";
    const auto second = manager(c.text(), c.container);
    ASSERT_EQ(second->lines().size(), lines.size());
    EXPECT_EQ(NSLayoutManager::layoutsMade(), made + (c.shares ? 1 : 2));
    EXPECT_EQ(second->lines().front().line == lines.front().line, c.shares);
    EXPECT_EQ(second->endOfTextY(), first->endOfTextY());
    EXPECT_TRUE(CGRectEqualToRect(second->usedRectForTextContainer(nullptr), first->usedRectForTextContainer(nullptr)));
  }

  // An edit moves and replaces lines in its own manager only: the kept lines stay as laid out.
  const QString edited = QStringLiteral("Kept lines that an edit changes\nand a second paragraph below it");
  const auto storage =
      std::make_shared<NSTextStorage>(edited, QVariantMap{{NSFontAttributeName, QVariant::fromValue(font)}});
  const auto editor = manager(storage, {});
  storage->addLayoutManager(editor);
  const std::vector<NSLayoutManager::Line> before = editor->lines();
  storage->replaceCharactersInRange({0, 4}, QStringLiteral("Still kept, the"));
  ASSERT_NE(editor->lines().back().range.location, before.back().range.location);
  const quint64 made = NSLayoutManager::layoutsMade();
  const auto again = manager(attributed(edited), {});
  ASSERT_EQ(again->lines().size(), before.size());
  EXPECT_EQ(NSLayoutManager::layoutsMade(), made);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(again->lines()[i].range.location, before[i].range.location);
    EXPECT_EQ(again->lines()[i].line, before[i].line);
    EXPECT_EQ(again->lines()[i].fragment.origin.y, before[i].fragment.origin.y);
  }
}
