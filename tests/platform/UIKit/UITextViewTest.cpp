#include "LumoraTest.h"

#include "Foundation/NSNotificationCenter.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

using namespace lumora::test;

namespace {

// Every delegate call, in order.
class RecordingDelegate : public UITextViewDelegate {
public:
  bool shouldChangeTextInRangeReplacementText(const UITextViewPtr &, NSRange range, const QString &text) override {
    log << QStringLiteral("should %1,%2 '%3'").arg(range.location).arg(range.length).arg(text);
    return allow;
  }
  void textViewDidChange(const UITextViewPtr &) override { log << QStringLiteral("change"); }
  void textViewDidChangeSelection(const UITextViewPtr &tv) override {
    log << QStringLiteral("selection %1,%2").arg(tv->selectedRange().location).arg(tv->selectedRange().length);
  }
  bool textViewShouldBeginEditing(const UITextViewPtr &) override {
    log << QStringLiteral("should begin");
    return true;
  }
  void textViewDidBeginEditing(const UITextViewPtr &) override { log << QStringLiteral("did begin"); }
  bool shouldInteractWithURLInRange(const UITextViewPtr &, const NSURL &url, NSRange) override {
    log << QStringLiteral("url ") + url.absoluteString();
    return false;
  }
  QStringList log;
  bool allow = true;
};

// The list model of a rich-text editor: a list item starts with tab, "•" or a number and ".",
// tab. Its edit check turns Return into a new item or the list's end, Backspace after a marker
// into the marker's removal, and applies itself edits crossing a line feed so that the numbers
// after them follow; its selection check keeps the caret out of markers.
class RichTextDouble : public UITextViewDelegate {
public:
  static NSRange paragraph(const QString &s, NSUInteger at) {
    return paragraphRangeForRange(s, {std::min<NSUInteger>(at, s.size()), 0});
  }
  static NSUInteger markerLength(const QString &s, NSRange p) {
    static const QRegularExpression marker(QStringLiteral("^\\t(•|\\d*\\.)\\t"));
    const auto m = marker.match(s.mid(qsizetype(p.location), qsizetype(p.length)));
    return m.hasMatch() ? NSUInteger(m.capturedLength()) : 0;
  }
  // -2 not an item, -1 bullet, else its number.
  static NSInteger number(const QString &s, NSRange p) {
    const NSUInteger m = markerLength(s, p);
    if (m == 0) return -2;
    const QString mark = s.mid(qsizetype(p.location) + 1, qsizetype(m) - 2);
    return mark == QStringLiteral("•") ? -1 : mark.chopped(1).toInt();
  }
  static void replace(const UITextViewPtr &tv, NSRange r, const QString &t) {
    tv->textStorage()->replaceCharactersInRange(r, t);
  }
  // Numbers the items from `at` on, from n, while they are numbered.
  static void renumber(const UITextViewPtr &tv, NSUInteger at, NSInteger n) {
    while (at < NSUInteger(tv->text().size())) {
      const QString s = tv->text();
      const NSRange p = paragraph(s, at);
      if (number(s, p) < 1) return;
      const QString marker = QStringLiteral("\t%1.\t").arg(n++);
      replace(tv, {p.location, markerLength(s, p)}, marker);
      at = NSMaxRange(paragraph(tv->text(), p.location));
    }
  }
  static void renumberFollowing(const UITextViewPtr &tv, NSUInteger at) {
    const QString s = tv->text();
    if (at >= NSUInteger(s.size())) return;
    const NSRange q = paragraph(s, at);
    if (number(s, q) < 1) return;
    const NSInteger before = q.location > 0 ? number(s, paragraph(s, q.location - 1)) : -2;
    renumber(tv, q.location, before >= 1 ? before + 1 : 1);
  }

  bool shouldChangeTextInRangeReplacementText(const UITextViewPtr &tv, NSRange r, const QString &t) override {
    if (refuse) return false;
    const QString s = tv->text();
    const NSRange sel = tv->selectedRange();
    const NSRange p = paragraph(s, sel.location);
    const NSUInteger m = markerLength(s, p);
    if (t.contains(u'\n') && m > 0) {
      returnInItem(tv);
      return false;
    }
    if (t.isEmpty() && m > 0 && sel.length == 0 && sel.location == p.location + m) {
      backspaceAfterMarker(tv, p, m);
      return false;
    }
    if (!s.mid(qsizetype(r.location), qsizetype(r.length)).contains(u'\n')) return true;
    const bool inItem = number(s, paragraph(s, r.location)) != -2;
    replace(tv, r, t);
    const QString now = tv->text();
    const NSUInteger q = inItem ? NSMaxRange(paragraph(now, r.location)) : r.location + NSUInteger(t.size());
    renumberFollowing(tv, q + 1);
    tv->setSelectedRange({r.location, 0});
    return false;
  }

  void returnInItem(const UITextViewPtr &tv) {
    NSRange sel = tv->selectedRange();
    if (sel.length > 0) {
      replace(tv, sel, QString());
      sel = {sel.location, 0};
      tv->setSelectedRange(sel);
    }
    const QString s = tv->text();
    const NSRange p = paragraph(s, sel.location);
    const NSInteger n = number(s, p);
    const NSUInteger m = markerLength(s, p);
    const QString marker = s.mid(qsizetype(p.location), qsizetype(m));
    const QString full = s.mid(qsizetype(p.location + m), qsizetype(p.length - m));
    const QString item = full.endsWith(u'\n') ? full.chopped(1) : full;
    if (!item.isEmpty()) {
      const qsizetype k = qsizetype(sel.location - p.location - m);
      const QString first = full.left(k) + u'\n';
      const QString second = k > full.size() ? QString() : full.mid(k);
      replace(tv, p, marker + first);
      const NSUInteger next = p.location + m + NSUInteger(first.size());
      replace(tv, {next, 0}, marker + second);
      if (n > 0) renumber(tv, next, n + 1);
      tv->setSelectedRange({next + m, 0});
      return;
    }
    if (n > 0) renumber(tv, NSMaxRange(p), 1);
    if (p.location == 0)
      replace(tv, p, QStringLiteral("\n"));
    else
      replace(tv, {p.location - 1, p.length + 1}, QStringLiteral("\n\n"));
    tv->setSelectedRange({p.location, 0});
  }

  void backspaceAfterMarker(const UITextViewPtr &tv, NSRange p, NSUInteger m) {
    const QString s = tv->text();
    const QString full = s.mid(qsizetype(p.location + m), qsizetype(p.length - m));
    const QString item = full.endsWith(u'\n') ? full.chopped(1) : full;
    NSUInteger after;
    if (p.location > 0) {
      replace(tv, p, QString());
      replace(tv, {p.location - 1, 0}, item);
      tv->setSelectedRange({p.location - 1, 0});
      after = p.location + NSUInteger(item.size());
    } else {
      replace(tv, {0, m}, QString());
      tv->setSelectedRange({0, 0});
      after = NSMaxRange(paragraph(tv->text(), 0));
    }
    renumberFollowing(tv, after);
  }

  void textViewDidChangeSelection(const UITextViewPtr &tv) override {
    ++selectionCalls;
    const QString s = tv->text();
    const NSRange sel = tv->selectedRange();
    const NSRange p = paragraph(s, sel.location);
    const NSUInteger m = markerLength(s, p);
    if (m == 0 || sel.location >= p.location + m) return;
    const NSUInteger end = NSMaxRange(sel);
    const NSUInteger start = p.location + m;
    tv->setSelectedRange(end > start ? NSRange{start, end - start} : NSRange{start, 0});
  }
  void textViewDidChange(const UITextViewPtr &) override { ++changes; }

  bool refuse = false;
  int changes = 0;
  int selectionCalls = 0;
};

// The hooks of a form's text view: backspace at the very start, and pastes it may leave to the
// delegate.
class HookedTextView : public UITextView {
public:
  using UITextView::UITextView;
  void deleteBackward() override {
    const bool atStart = selectedRange().location == 0 && selectedRange().length == 0;
    UITextView::deleteBackward();
    if (atStart) log << QStringLiteral("backspace at start");
  }
  void paste(const UIActionTargetPtr &sender) override {
    if (processPaste) UITextView::paste(sender);
    log << QStringLiteral("paste requested");
  }
  bool processPaste = true;
  QStringList log;
};

const QString kList = QStringLiteral("\t1.\tone\n\t2.\ttwo\n\t3.\tthree");

} // namespace

class UITextViewTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    tv = std::make_shared<UITextView>(CGRectMake(0, 0, 320, 300));
    window->addSubview(tv);
    tv->setFont(UIFont::systemFontOfSize(16));
  }
  void TearDown() override {
    UIMenuController::sharedMenuController()->reset();
    tv->resignFirstResponder();
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  void useDouble(const QString &text, NSUInteger caret) {
    tv->setText(text);
    tv->setDelegate(list);
    ASSERT_TRUE(tv->becomeFirstResponder());
    tv->setSelectedRange({caret, 0});
  }
  UIWindowPtr window;
  UITextViewPtr tv;
  std::shared_ptr<RichTextDouble> list = std::make_shared<RichTextDouble>();
};

TEST_F(UITextViewTest, TypedKeysGoThroughTheDelegateInOrderAndCodeEditsSendNothing) {
  auto d = std::make_shared<RecordingDelegate>();
  tv->setDelegate(d);
  tv->setText(QStringLiteral("ab"));
  tv->setSelectedRange({1, 0});
  EXPECT_EQ(d->log, QStringList{QStringLiteral("selection 1,0")});
  d->log.clear();
  ASSERT_TRUE(tv->becomeFirstResponder());
  UIEventGenerator gen(window);
  gen.typeText(QStringLiteral("x"));
  gen.backspace();
  gen.pressReturn();
  EXPECT_EQ(tv->text(), QStringLiteral("a\nb"));
  EXPECT_EQ(d->log,
            (QStringList{QStringLiteral("should begin"), QStringLiteral("did begin"), QStringLiteral("should 1,0 'x'"),
                         QStringLiteral("selection 2,0"), QStringLiteral("change"), QStringLiteral("should 1,1 ''"),
                         QStringLiteral("selection 1,0"), QStringLiteral("change"), QStringLiteral("should 1,0 '\n'"),
                         QStringLiteral("selection 2,0"), QStringLiteral("change")}));
  d->log.clear();
  tv->setText(QStringLiteral("code"));
  tv->textStorage()->replaceCharactersInRange({0, 1}, QStringLiteral("m"));
  EXPECT_TRUE(d->log.isEmpty());
  EXPECT_EQ(tv->text(), QStringLiteral("mode"));
}

TEST_F(UITextViewTest, ARefusedEditChangesNothingAndEachEditPostsTheNotification) {
  auto d = std::make_shared<RecordingDelegate>();
  tv->setDelegate(d);
  tv->setText(QStringLiteral("keep"));
  ASSERT_TRUE(tv->becomeFirstResponder());
  int posted = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
      UITextViewTextDidChangeNotification, tv, nullptr, [&](const NSNotification &) { ++posted; });
  d->allow = false;
  UIEventGenerator(window).typeText(QStringLiteral("z"));
  EXPECT_EQ(tv->text(), QStringLiteral("keep"));
  EXPECT_EQ(tv->selectedRange().location, 4u);
  EXPECT_EQ(posted, 0);
  d->allow = true;
  UIEventGenerator(window).typeText(QStringLiteral("zz"));
  EXPECT_EQ(tv->text(), QStringLiteral("keepzz"));
  EXPECT_EQ(posted, 2);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(UITextViewTest, TypedTextTakesTheTypingAttributesAndEmptyTextKeepsThem) {
  tv->setText(QStringLiteral("a"));
  ASSERT_TRUE(tv->becomeFirstResponder());
  const UIFontPtr regular = tv->font();
  const UIFontPtr bold = UIFont::boldSystemFontOfSize(20);
  QVariantMap typing = tv->typingAttributes();
  typing.insert(NSFontAttributeName, QVariant::fromValue(bold));
  tv->setTypingAttributes(typing);
  UIEventGenerator gen(window);
  gen.typeText(QStringLiteral("bc"));
  EXPECT_EQ(tv->textStorage()->attributeAtIndex(NSFontAttributeName, 1).value<UIFontPtr>(), bold);
  // Moving the caret takes the attributes before it.
  tv->setSelectedRange({1, 0});
  EXPECT_EQ(tv->typingAttributes().value(NSFontAttributeName).value<UIFontPtr>(), regular);
  tv->setSelectedRange({3, 0});
  gen.backspace();
  gen.backspace();
  gen.backspace();
  EXPECT_EQ(tv->text(), QString());
  // The last character deleted was regular; empty text keeps what typing had then.
  EXPECT_EQ(tv->typingAttributes().value(NSFontAttributeName).value<UIFontPtr>(), regular);
  tv->setTypingAttributes(typing);
  gen.typeText(QStringLiteral("d"));
  gen.backspace();
  EXPECT_EQ(tv->typingAttributes().value(NSFontAttributeName).value<UIFontPtr>(), bold);
  gen.typeText(QStringLiteral("e"));
  EXPECT_EQ(tv->textStorage()->attributeAtIndex(NSFontAttributeName, 0).value<UIFontPtr>(), bold);
}

TEST_F(UITextViewTest, BackspaceAndArrowsTakeASurrogatePairWhole) {
  const QString smile = QString::fromUcs4(U"a\U0001F600b");
  tv->setText(smile);
  ASSERT_TRUE(tv->becomeFirstResponder());
  tv->setSelectedRange({3, 0});
  UIEventGenerator gen(window);
  gen.pressKey(UIKeyInputLeftArrow);
  EXPECT_EQ(tv->selectedRange().location, 1u);
  gen.pressKey(UIKeyInputRightArrow, UIKeyModifierShift);
  EXPECT_EQ(tv->selectedRange().location, 1u);
  EXPECT_EQ(tv->selectedRange().length, 2u);
  gen.pressKey(UIKeyInputRightArrow);
  EXPECT_EQ(tv->selectedRange().location, 3u);
  EXPECT_EQ(tv->selectedRange().length, 0u);
  gen.backspace();
  EXPECT_EQ(tv->text(), QStringLiteral("ab"));
  EXPECT_EQ(tv->selectedRange().location, 1u);
}

TEST_F(UITextViewTest, ShiftArrowsGrowAndShrinkTheSelectionFromItsAnchor) {
  tv->setText(QStringLiteral("hello"));
  ASSERT_TRUE(tv->becomeFirstResponder());
  tv->setSelectedRange({2, 0});
  UIEventGenerator gen(window);
  gen.pressKey(UIKeyInputLeftArrow, UIKeyModifierShift);
  gen.pressKey(UIKeyInputLeftArrow, UIKeyModifierShift);
  EXPECT_EQ(tv->selectedRange().location, 0u);
  EXPECT_EQ(tv->selectedRange().length, 2u);
  gen.pressKey(UIKeyInputRightArrow, UIKeyModifierShift);
  gen.pressKey(UIKeyInputRightArrow, UIKeyModifierShift);
  gen.pressKey(UIKeyInputRightArrow, UIKeyModifierShift);
  EXPECT_EQ(tv->selectedRange().location, 2u);
  EXPECT_EQ(tv->selectedRange().length, 1u);
  gen.pressKey(UIKeyInputLeftArrow);
  EXPECT_EQ(tv->selectedRange().location, 2u);
  EXPECT_EQ(tv->selectedRange().length, 0u);
}

TEST_F(UITextViewTest, UpAndDownKeepTheCaretsColumn) {
  tv->setText(QStringLiteral("first line\nsecond line\nthird"));
  ASSERT_TRUE(tv->becomeFirstResponder());
  tv->setSelectedRange({3, 0});
  UIEventGenerator gen(window);
  gen.pressKey(UIKeyInputDownArrow);
  EXPECT_NEAR(double(tv->selectedRange().location), 14, 1);
  gen.pressKey(UIKeyInputDownArrow);
  EXPECT_NEAR(double(tv->selectedRange().location), 26, 1);
  gen.pressKey(UIKeyInputDownArrow);
  EXPECT_EQ(tv->selectedRange().location, tv->text().size());
  gen.pressKey(UIKeyInputUpArrow);
  gen.pressKey(UIKeyInputUpArrow);
  gen.pressKey(UIKeyInputUpArrow);
  EXPECT_EQ(tv->selectedRange().location, 0u);
}

TEST_F(UITextViewTest, TapsPlaceTheCaretDoubleTapsSelectAWordAndDragsSelect) {
  tv->setText(QStringLiteral("alpha beta gamma"));
  UIEventGenerator gen(window);
  const CGRect beta = tv->firstRectForRange(UITextRange::withRange({6, 4}));
  gen.tap({CGRectGetMidX(beta), CGRectGetMidY(beta)});
  EXPECT_TRUE(tv->isFirstResponder());
  EXPECT_EQ(tv->selectedRange().length, 0u);
  EXPECT_NEAR(double(tv->selectedRange().location), 8, 1);
  UIEventGenerator::wait(1);
  gen.doubleTap({CGRectGetMidX(beta), CGRectGetMidY(beta)});
  EXPECT_EQ(tv->selectedRange().location, 6u);
  EXPECT_EQ(tv->selectedRange().length, 4u);
  EXPECT_TRUE(UIMenuController::sharedMenuController()->isMenuVisible());
  EXPECT_TRUE(UIMenuController::sharedMenuController()->visibleActions().contains(QStringLiteral("copy:")));
  UIEventGenerator::wait(1);
  const CGRect a = tv->caretRectForPosition(std::make_shared<UITextPosition>(0));
  const CGRect b = tv->caretRectForPosition(std::make_shared<UITextPosition>(5));
  const CGPoint from{a.origin.x + 1, CGRectGetMidY(a)};
  gen.touchDown(from);
  UIEventGenerator::wait(0.7);
  gen.touchMove({(from.x + b.origin.x) / 2, from.y});
  gen.touchMove({b.origin.x, from.y});
  gen.touchUp({b.origin.x, from.y});
  EXPECT_EQ(tv->selectedRange().location, 0u);
  EXPECT_EQ(tv->selectedRange().length, 5u);
}

TEST_F(UITextViewTest, PositionsAndRectsFollowTheText) {
  tv->setText(QStringLiteral("ab\n"));
  const auto start = tv->beginningOfDocument();
  EXPECT_EQ(tv->positionFromPositionOffset(start, -1), nullptr);
  EXPECT_EQ(tv->positionFromPositionOffset(start, 3)->offset(), 3u);
  EXPECT_EQ(tv->positionFromPositionOffset(start, 4), nullptr);
  EXPECT_EQ(tv->offsetFromPositionToPosition(tv->endOfDocument(), start), -3);
  EXPECT_EQ(tv->comparePositionToPosition(start, tv->endOfDocument()), NSOrderedAscending);
  EXPECT_EQ(tv->textInRange(tv->textRangeFromPositionToPosition(tv->endOfDocument(), start)), QStringLiteral("ab\n"));
  // The end of a text ending in a line break is on the line below.
  const CGRect first = tv->caretRectForPosition(start);
  const CGRect end = tv->caretRectForPosition(tv->endOfDocument());
  EXPECT_EQ(first.origin.y, tv->textContainerInset().top);
  EXPECT_NEAR(end.origin.y, CGRectGetMaxY(first), 0.5);
  EXPECT_EQ(end.origin.x, first.origin.x);
  EXPECT_EQ(tv->closestPositionToPoint({200, CGRectGetMidY(end)})->offset(), 3u);
  EXPECT_EQ(tv->closestPositionToPoint({200, CGRectGetMidY(first)})->offset(), 2u);
  // Empty text still has a caret, a line of the font high.
  tv->setText(QString());
  EXPECT_NEAR(tv->caretRectForPosition(start).size.height, tv->font()->lineHeight(), 0.5);
}

TEST_F(UITextViewTest, ScrollRangeToVisibleBringsAFarLineIntoView) {
  QString text;
  for (int i = 0; i < 60; ++i)
    text += QStringLiteral("line %1\n").arg(i);
  tv->setText(text);
  tv->setContentOffset({0, 0});
  tv->scrollRangeToVisible({NSUInteger(text.indexOf(QStringLiteral("line 50"))), 4});
  const CGRect r =
      tv->firstRectForRange(UITextRange::withRange({NSUInteger(text.indexOf(QStringLiteral("line 50"))), 4}));
  EXPECT_GT(tv->contentOffset().y, 0);
  EXPECT_TRUE(CGRectContainsRect(tv->bounds(), r));
  EXPECT_GT(tv->contentSize().height, tv->bounds().size.height);
}

TEST_F(UITextViewTest, TheDelegatesSelectionChangesInsideItsCallsAreToldOnce) {
  useDouble(kList, 12);
  list->selectionCalls = 0;
  // Left from after the second marker steps into it; the delegate puts the caret back.
  UIEventGenerator(window).pressKey(UIKeyInputLeftArrow);
  EXPECT_EQ(tv->selectedRange().location, 12u);
  EXPECT_EQ(list->selectionCalls, 1);
  // A selection that starts in a marker keeps its end.
  tv->setSelectedRange({9, 5});
  EXPECT_EQ(tv->selectedRange().location, 12u);
  EXPECT_EQ(tv->selectedRange().length, 2u);
}

// The list edits, each by synthetic keys on the rich-text double.
TEST_F(UITextViewTest, ListEditsFollowTheEditorsTable) {
  struct Case {
    const char *name;
    QString text;
    NSRange selection;
    std::function<void(UIEventGenerator &)> keys;
    QString expected;
    NSUInteger caret;
    int changes; // textViewDidChange calls
  };
  const auto ret = [](UIEventGenerator &g) { g.pressReturn(); };
  const auto back = [](UIEventGenerator &g) { g.backspace(); };
  const std::vector<Case> cases = {
      {"return at an item's end adds one and renumbers",
       kList,
       {7, 0},
       ret,
       QStringLiteral("\t1.\tone\n\t2.\t\n\t3.\ttwo\n\t4.\tthree"),
       12,
       0},
      {"return after the marker moves the text down",
       kList,
       {4, 0},
       ret,
       QStringLiteral("\t1.\t\n\t2.\tone\n\t3.\ttwo\n\t4.\tthree"),
       9,
       0},
      {"return in the middle splits",
       kList,
       {5, 0},
       ret,
       QStringLiteral("\t1.\to\n\t2.\tne\n\t3.\ttwo\n\t4.\tthree"),
       10,
       0},
      {"return in an empty item ends the list",
       QStringLiteral("\t1.\ta\n\t2.\t\n\t3.\tb"),
       {10, 0},
       ret,
       QStringLiteral("\t1.\ta\n\n\t1.\tb"),
       6,
       0},
      {"return in an empty last item leaves two paragraphs",
       QStringLiteral("\t•\ta\n\t•\t"),
       {8, 0},
       ret,
       QStringLiteral("\t•\ta\n\n"),
       5,
       0},
      {"a pasted line break only splits",
       kList,
       {5, 0},
       [](UIEventGenerator &g) { g.paste(QStringLiteral("x\ny")); },
       QStringLiteral("\t1.\to\n\t2.\tne\n\t3.\ttwo\n\t4.\tthree"),
       10,
       0},
      {"backspace after the second marker joins",
       kList,
       {12, 0},
       back,
       QStringLiteral("\t1.\tonetwo\n\t2.\tthree"),
       7,
       0},
      {"backspace after the first marker drops it",
       kList,
       {4, 0},
       back,
       QStringLiteral("one\n\t1.\ttwo\n\t2.\tthree"),
       0,
       0},
      {"deleting the break before a list renumbers it",
       QStringLiteral("intro\n\t1.\tone\n\t2.\ttwo"),
       {5, 8},
       back,
       QStringLiteral("intro\n\t1.\ttwo"),
       5,
       0},
      {"typing over a line feed leaves the caret before the typed text",
       QStringLiteral("ab\ncd"),
       {1, 3},
       [](UIEventGenerator &g) { g.typeText(QStringLiteral("x")); },
       QStringLiteral("axd"),
       1,
       0},
      {"ordinary typing is the view's",
       kList,
       {7, 0},
       [](UIEventGenerator &g) { g.typeText(QStringLiteral("s")); },
       QStringLiteral("\t1.\tones\n\t2.\ttwo\n\t3.\tthree"),
       8,
       1},
      {"return in an ordinary paragraph is the view's",
       QStringLiteral("plain"),
       {2, 0},
       ret,
       QStringLiteral("pl\nain"),
       3,
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    useDouble(c.text, 0);
    tv->setSelectedRange(c.selection);
    list->changes = 0;
    UIEventGenerator gen(window);
    c.keys(gen);
    EXPECT_EQ(tv->text(), c.expected);
    EXPECT_EQ(tv->selectedRange().location, c.caret);
    EXPECT_EQ(tv->selectedRange().length, 0u);
    EXPECT_EQ(list->changes, c.changes);
  }
}

TEST_F(UITextViewTest, ARefusingOwnerLeavesTheListAlone) {
  useDouble(kList, 7);
  list->refuse = true;
  UIEventGenerator gen(window);
  gen.pressReturn();
  gen.backspace();
  EXPECT_EQ(tv->text(), kList);
}

TEST_F(UITextViewTest, OverriddenBackspaceAndPasteSeeTheirCases) {
  auto hooked = std::make_shared<HookedTextView>(CGRectMake(0, 0, 320, 200));
  window->addSubview(hooked);
  hooked->setText(QStringLiteral("abc"));
  ASSERT_TRUE(hooked->becomeFirstResponder());
  UIEventGenerator gen(window);
  // A selection at the start is deleted and signals nothing.
  hooked->setSelectedRange({0, 1});
  gen.backspace();
  EXPECT_EQ(hooked->text(), QStringLiteral("bc"));
  EXPECT_TRUE(hooked->log.isEmpty());
  gen.backspace();
  EXPECT_EQ(hooked->text(), QStringLiteral("bc"));
  EXPECT_EQ(hooked->log, QStringList{QStringLiteral("backspace at start")});
  hooked->log.clear();
  QGuiApplication::clipboard()->setText(QStringLiteral("P"));
  ASSERT_TRUE(hooked->canPerformActionWithSender(QStringLiteral("paste:"), nullptr));
  hooked->processPaste = false;
  UIApplication::sharedApplication()->sendActionToFromForEvent(QStringLiteral("paste:"), nullptr, nullptr, nullptr);
  EXPECT_EQ(hooked->text(), QStringLiteral("bc"));
  hooked->processPaste = true;
  UIApplication::sharedApplication()->sendActionToFromForEvent(QStringLiteral("paste:"), nullptr, nullptr, nullptr);
  EXPECT_EQ(hooked->text(), QStringLiteral("Pbc"));
  EXPECT_EQ(hooked->log, (QStringList{QStringLiteral("paste requested"), QStringLiteral("paste requested")}));
}

TEST_F(UITextViewTest, LinksOfAReadOnlyViewAskTheDelegate) {
  auto d = std::make_shared<RecordingDelegate>();
  tv->setEditable(false);
  tv->setDataDetectorTypes(UIDataDetectorTypeLink);
  tv->setDelegate(d);
  tv->setText(QStringLiteral("see https://example.org now"));
  const CGRect link = tv->firstRectForRange(UITextRange::withRange({6, 10}));
  UIEventGenerator(window).tap({CGRectGetMidX(link), CGRectGetMidY(link)});
  EXPECT_EQ(d->log, QStringList{QStringLiteral("url https://example.org")});
  UIEventGenerator(window).typeText(QStringLiteral("x"));
  EXPECT_EQ(tv->text(), QStringLiteral("see https://example.org now"));
}

TEST_F(UITextViewTest, AKeystrokeLaysOutOnlyItsParagraph) {
  QString text;
  for (int i = 0; i < 200; ++i)
    text += QStringLiteral("paragraph %1 with a few words in it\n").arg(i);
  tv->setText(text);
  ASSERT_TRUE(tv->becomeFirstResponder());
  const auto before = tv->layoutManager()->lines();
  const NSUInteger at = NSUInteger(text.indexOf(QStringLiteral("paragraph 100"))) + 5;
  tv->setSelectedRange({at, 0});
  UIEventGenerator gen(window);
  gen.typeText(QStringLiteral("x"));
  gen.pressReturn();
  const NSRange relaid = tv->layoutManager()->lastLaidOutRange();
  EXPECT_LT(relaid.length, 100u);
  // The same lines as laying the new text out afresh.
  const auto incremental = tv->layoutManager()->lines();
  tv->layoutManager()->invalidateLayout();
  const auto fresh = tv->layoutManager()->lines();
  ASSERT_EQ(incremental.size(), fresh.size());
  ASSERT_EQ(fresh.size(), before.size() + 1);
  for (size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(incremental[i].range.location, fresh[i].range.location) << i;
    EXPECT_EQ(incremental[i].range.length, fresh[i].range.length) << i;
    EXPECT_DOUBLE_EQ(incremental[i].fragment.origin.y, fresh[i].fragment.origin.y) << i;
    EXPECT_DOUBLE_EQ(incremental[i].used.size.width, fresh[i].used.size.width) << i;
  }
}

// A keystroke marks only its own lines to be drawn again, and the picture drawn over the kept
// one is the picture of the whole text drawn afresh.
TEST_F(UITextViewTest, AKeystrokeDrawsOnlyTheLinesItChanged) {
  QString text;
  for (int i = 0; i < 40; ++i)
    text += QStringLiteral("paragraph %1 with a few words in it\n").arg(i);
  tv->setText(text);
  ASSERT_TRUE(tv->becomeFirstResponder());
  tv->setSelectedRange({NSUInteger(text.indexOf(QStringLiteral("paragraph 7"))) + 5, 0});
  UIViewPtr content;
  for (const auto &v : tv->subviews())
    if (v->frame().size.height >= tv->contentSize().height && !content) content = v;
  ASSERT_TRUE(content);
  const auto render = [&] { return CACompositor::renderImage(*window->layer(), window->bounds().size, 2); };
  render();
  ASSERT_FALSE(content->layer()->needsDisplay());

  struct Step {
    const char *name;
    std::function<void()> act;
  };
  UIEventGenerator gen(window);
  const std::vector<Step> steps{
      {"a letter", [&] { gen.typeText(QStringLiteral("x")); }},
      {"backspace", [&] { tv->deleteBackward(); }},
      {"the caret moved", [&] { tv->setSelectedRange({tv->selectedRange().location + 3, 0}); }},
  };
  const CGFloat line = UIFont::systemFontOfSize(16)->lineHeight();
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    const auto part = content->layer()->needsDisplayRect();
    ASSERT_TRUE(part.has_value());
    const CGRect caret = tv->caretRectForPosition(std::make_shared<UITextPosition>(tv->selectedRange().location));
    EXPECT_LE(part->origin.y, caret.origin.y);
    EXPECT_GE(CGRectGetMaxY(*part), CGRectGetMaxY(caret));
    EXPECT_LT(part->size.height, 3 * line);
    const QImage partly = render();
    content->setNeedsDisplay();
    EXPECT_TRUE(partly == render());
  }
}

// An offset kept from taller content (a caret scrolled to while the view had no width yet, a long
// text replaced by a short one, a view made taller) never leaves the text scrolled out of sight.
TEST_F(UITextViewTest, AnOffsetPastTheTextsEndComesBackWhenTheContentShrinks) {
  QString lines;
  for (int i = 0; i < 40; ++i)
    lines += QStringLiteral("line %1\n").arg(i);
  struct Case {
    const char *name;
    std::function<void(const UITextViewPtr &)> act;
  };
  const std::vector<Case> cases{
      {"typed before the view had its size",
       [](const UITextViewPtr &view) {
         view->setFrame(CGRectZero);
         view->layoutIfNeeded();
         ASSERT_TRUE(view->becomeFirstResponder());
         view->insertText(QStringLiteral("What the tide leaves behind."));
         ASSERT_GT(view->contentOffset().y, 100) << "the caret of a text one letter wide lies far down";
         view->setFrame(CGRectMake(0, 0, 320, 250));
         view->layoutIfNeeded();
       }},
      {"a long text replaced by a short one",
       [&](const UITextViewPtr &view) {
         view->setText(lines);
         view->scrollRangeToVisible({NSUInteger(lines.size()), 0});
         ASSERT_GT(view->contentOffset().y, 100);
         view->setText(QStringLiteral("short"));
       }},
      {"the view made taller than its text",
       [&](const UITextViewPtr &view) {
         view->setText(lines);
         view->scrollRangeToVisible({NSUInteger(lines.size()), 0});
         ASSERT_GT(view->contentOffset().y, 100);
         view->setFrame(CGRectMake(0, 0, 320, 2000));
         view->layoutIfNeeded();
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto view = std::make_shared<UITextView>(CGRectMake(0, 0, 320, 300));
    window->addSubview(view);
    view->setFont(UIFont::systemFontOfSize(16));
    c.act(view);
    EXPECT_LE(view->contentOffset().y, view->maximumContentOffset().y);
    EXPECT_GE(view->contentOffset().y, view->minimumContentOffset().y);
    const CGRect first = view->firstRectForRange(UITextRange::withRange({0, 1}));
    EXPECT_GE(first.origin.y, CGRectGetMinY(view->bounds())) << "the first line is in sight";
    EXPECT_LE(CGRectGetMaxY(first), CGRectGetMaxY(view->bounds())) << "the first line is in sight";
    view->resignFirstResponder();
    view->removeFromSuperview();
  }
}
