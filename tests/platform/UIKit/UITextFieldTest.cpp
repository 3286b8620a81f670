#include "../QuartzCore/GoldenImage.h"
#include "TouchWindowTest.h"

#include "Foundation/NSNotificationCenter.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIKeyCommand.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UITextField.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumora::test;

namespace {

// Writes down every delegate call; should-change answers through `veto` when set.
class RecordingDelegate : public UITextFieldDelegate {
public:
  QStringList log;
  bool begins = true, ends = true, clears = true, returns = true;
  std::function<bool(const UITextFieldPtr &, NSRange, const QString &)> shouldChange;

  bool textFieldShouldBeginEditing(const UITextFieldPtr &f) override {
    log << name(f) + QStringLiteral(" shouldBegin");
    return begins;
  }
  void textFieldDidBeginEditing(const UITextFieldPtr &f) override { log << name(f) + QStringLiteral(" didBegin"); }
  bool textFieldShouldEndEditing(const UITextFieldPtr &f) override {
    log << name(f) + QStringLiteral(" shouldEnd");
    return ends;
  }
  void textFieldDidEndEditing(const UITextFieldPtr &f) override { log << name(f) + QStringLiteral(" didEnd"); }
  bool shouldChangeCharactersInRangeReplacementString(const UITextFieldPtr &f, NSRange range,
                                                      const QString &string) override {
    log << QStringLiteral("change %1,%2 '%3'").arg(range.location).arg(range.length).arg(string);
    return shouldChange ? shouldChange(f, range, string) : true;
  }
  bool textFieldShouldClear(const UITextFieldPtr &f) override {
    log << name(f) + QStringLiteral(" shouldClear");
    return clears;
  }
  bool textFieldShouldReturn(const UITextFieldPtr &f) override {
    log << name(f) + QStringLiteral(" shouldReturn");
    return returns;
  }
  static QString name(const UITextFieldPtr &f) { return f->placeholder(); }
};

class UITextFieldTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    window->makeKeyAndVisible();
    field = addField(QStringLiteral("A"), 20);
    field->setDelegate(delegate);
    NSNotificationCenter::defaultCenter()->addObserver(
        this, [this](const NSNotification &) { ++notifications; }, UITextFieldTextDidChangeNotification);
    field->addTargetActionForControlEvents(
        field, QStringLiteral("changed:"),
        [this](const std::shared_ptr<void> &, const UIControlPtr &, const std::shared_ptr<UIEvent> &) { ++changes; },
        UIControlEventEditingChanged);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (const auto first = UIResponder::currentFirstResponder()) first->resignFirstResponder();
    TouchWindowTest::TearDown();
  }
  UITextFieldPtr addField(const QString &name, CGFloat y) {
    auto f = std::make_shared<UITextField>(CGRectMake(20, y, 280, 30));
    f->setPlaceholder(name);
    f->setBorderStyle(UITextBorderStyleRoundedRect);
    window->addSubview(f);
    return f;
  }

  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  UITextFieldPtr field;
  UIEventGenerator keys{nullptr};
  int notifications = 0;
  int changes = 0;
};

// One step of an edit: text pasted as one insertion, or a key.
struct Edit {
  QString start;
  NSRange selection;
  QStringList steps; // "\b" backspace, "<" ">" arrows, "S<" "S>" with shift, else inserted text
  QString vetoed;    // replacement strings the delegate refuses
  QString text;
  NSRange after;
  int changes;
};

TEST_F(UITextFieldTest, EditsGoThroughTheDelegateAndLeaveTheCaretAfterThem) {
  const QString face = QString::fromUcs4(U"\U0001F600");
  const Edit edits[] = {
      {"ab", {2, 0}, {"c"}, "", "abc", {3, 0}, 1},
      {"ac", {1, 0}, {"b"}, "", "abc", {2, 0}, 1},
      {"hello", {1, 3}, {"a"}, "", "hao", {2, 0}, 1},
      {"abc", {3, 0}, {"\b"}, "", "ab", {2, 0}, 1},
      {"abc", {0, 2}, {"\b"}, "", "c", {0, 0}, 1},
      {"abc", {0, 0}, {"\b"}, "", "abc", {0, 0}, 0},
      {"", {0, 0}, {"\b"}, "", "", {0, 0}, 0},
      {"", {0, 0}, {"x"}, "", "x", {1, 0}, 1},
      // A surrogate pair is one character for backspace and arrows.
      {"a" + face, {3, 0}, {"\b"}, "", "a", {1, 0}, 1},
      {face + "b", {3, 0}, {"<", "<", "x"}, "", "x" + face + "b", {1, 0}, 1},
      {face + "b", {0, 0}, {">", "x"}, "", face + "xb", {3, 0}, 1},
      {"a" + face, {1, 0}, {"S>", "\b"}, "", "a", {1, 0}, 1},
      // Shift-arrows grow and shrink the selection from its anchor; plain arrows collapse it.
      {"abcd", {4, 0}, {"S<", "S<", "X"}, "", "abX", {3, 0}, 1},
      {"abcd", {1, 0}, {"S>", "S>", "S<", "X"}, "", "aXcd", {2, 0}, 1},
      {"abcd", {1, 2}, {">", "X"}, "", "abcXd", {4, 0}, 1},
      {"abcd", {1, 2}, {"<", "X"}, "", "aXbcd", {2, 0}, 1},
      // A refused change changes nothing, the selection included.
      {"abc", {1, 1}, {"1"}, "1", "abc", {1, 1}, 0},
      {"ab", {2, 0}, {"1", "c", "2"}, "12", "abc", {3, 0}, 1},
      // One line: a pasted line break becomes a space.
      {"", {0, 0}, {"a\nb"}, "", "a b", {3, 0}, 1},
  };
  for (const Edit &e : edits) {
    SCOPED_TRACE((e.start + " " + e.steps.join(u'|')).toStdString());
    field->setText(e.start);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->setSelectedRange(e.selection);
    delegate->shouldChange = [&](const UITextFieldPtr &, NSRange, const QString &s) {
      return s.isEmpty() || !e.vetoed.contains(s);
    };
    changes = notifications = 0;
    for (const QString &step : e.steps) {
      if (step == QLatin1String("\b"))
        keys.backspace();
      else if (step == QLatin1String("<"))
        keys.pressKey(UIKeyInputLeftArrow);
      else if (step == QLatin1String(">"))
        keys.pressKey(UIKeyInputRightArrow);
      else if (step == QLatin1String("S<"))
        keys.pressKey(UIKeyInputLeftArrow, UIKeyModifierShift);
      else if (step == QLatin1String("S>"))
        keys.pressKey(UIKeyInputRightArrow, UIKeyModifierShift);
      else
        keys.paste(step);
    }
    EXPECT_EQ(field->text(), e.text);
    EXPECT_EQ(field->selectedRange(), e.after);
    EXPECT_EQ(changes, e.changes);
    EXPECT_EQ(notifications, e.changes);
    field->resignFirstResponder();
  }
  delegate->shouldChange = nullptr;
}

TEST_F(UITextFieldTest, TypedKeysAskWithTheRangeTheyReplace) {
  field->setText(QStringLiteral("ab"));
  ASSERT_TRUE(field->becomeFirstResponder());
  delegate->log.clear();
  keys.typeText(QStringLiteral("cd"));
  keys.backspace();
  field->setSelectedRange({0, 2});
  keys.typeText(QStringLiteral("x"));
  EXPECT_EQ(delegate->log, (QStringList{"change 2,0 'c'", "change 3,0 'd'", "change 3,1 ''", "change 0,2 'x'"}));
  EXPECT_EQ(field->text(), QStringLiteral("xc"));
}

TEST_F(UITextFieldTest, ADelegateSettingTextInsideShouldChange) {
  field->setText(QStringLiteral("abc"));
  ASSERT_TRUE(field->becomeFirstResponder());
  struct Case {
    QString setTo;
    bool allow;
    QString text;
    int changes;
  } cases[] = {
      // The old range lies past the new text's end: the replacement goes where the text ends.
      {"", true, "d", 1},
      {"zz", true, "zzd", 1},
      {"zz", false, "zz", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.setTo.toStdString());
    field->setText(QStringLiteral("abc"));
    changes = notifications = 0;
    delegate->shouldChange = [&](const UITextFieldPtr &f, NSRange, const QString &) {
      f->setText(c.setTo);
      return c.allow;
    };
    keys.typeText(QStringLiteral("d"));
    EXPECT_EQ(field->text(), c.text);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(notifications, c.changes);
  }
  delegate->shouldChange = nullptr;
}

TEST_F(UITextFieldTest, CodeSetsSendNothing) {
  ASSERT_TRUE(field->becomeFirstResponder());
  delegate->log.clear();
  field->setText(QStringLiteral("abc"));
  field->setAttributedText(std::make_shared<NSAttributedString>(QStringLiteral("def")));
  EXPECT_EQ(field->text(), QStringLiteral("def"));
  EXPECT_EQ(field->selectedRange(), NSMakeRange(3, 0));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(notifications, 0);
  EXPECT_TRUE(delegate->log.isEmpty());
}

TEST_F(UITextFieldTest, ATapBeginsEditingWithTheDelegatesLeave) {
  UIEventGenerator touch(window);
  delegate->begins = false;
  touch.tapView(field);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(delegate->log, QStringList{"A shouldBegin"});

  int began = 0, ended = 0;
  field->addTargetActionForControlEvents(
      field, QStringLiteral("began:"),
      [&](const std::shared_ptr<void> &, const UIControlPtr &, const std::shared_ptr<UIEvent> &) { ++began; },
      UIControlEventEditingDidBegin);
  field->addTargetActionForControlEvents(
      field, QStringLiteral("ended:"),
      [&](const std::shared_ptr<void> &, const UIControlPtr &, const std::shared_ptr<UIEvent> &) { ++ended; },
      UIControlEventEditingDidEnd);
  delegate->begins = true;
  delegate->log.clear();
  touch.tapView(field);
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(field->isEditing());
  EXPECT_EQ(began, 1);
  EXPECT_EQ(delegate->log, (QStringList{"A shouldBegin", "A didBegin"}));

  delegate->ends = false;
  EXPECT_FALSE(field->resignFirstResponder());
  EXPECT_TRUE(field->isEditing());
  delegate->ends = true;
  EXPECT_TRUE(field->resignFirstResponder());
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(ended, 1);

  // A field that is not in a window cannot begin.
  auto loose = std::make_shared<UITextField>(CGRectMake(0, 0, 100, 30));
  EXPECT_FALSE(loose->becomeFirstResponder());
}

TEST_F(UITextFieldTest, SwitchingFieldsEndsTheFirstBeforeTheSecondBegins) {
  UIEventGenerator touch(window);
  auto other = addField(QStringLiteral("B"), 80);
  other->setDelegate(delegate);
  touch.tapView(field);
  delegate->log.clear();
  delegate->ends = false;
  touch.tapView(other);
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(delegate->log, (QStringList{"B shouldBegin", "A shouldEnd"}));

  delegate->ends = true;
  delegate->log.clear();
  touch.tapView(other);
  EXPECT_TRUE(other->isFirstResponder());
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(delegate->log, (QStringList{"B shouldBegin", "A shouldEnd", "A didEnd", "B didBegin"}));
  keys.typeText(QStringLiteral("x"));
  EXPECT_EQ(other->text(), QStringLiteral("x"));
  EXPECT_EQ(field->text(), QString());

  // Leaving the window ends the editing too.
  delegate->log.clear();
  other->removeFromSuperview();
  EXPECT_FALSE(other->isEditing());
  EXPECT_EQ(delegate->log, (QStringList{"B shouldEnd", "B didEnd"}));
}

TEST_F(UITextFieldTest, MovingBetweenFieldsKeepsTheKeyboardUp) {
  QStringList posted;
  const auto center = NSNotificationCenter::defaultCenter();
  for (const QString &name : {UIKeyboardWillShowNotification, UIKeyboardWillHideNotification})
    center->addObserver(
        &posted, [&posted, name](const NSNotification &) { posted << name; }, name);
  auto other = addField(QStringLiteral("B"), 80);
  UIEventGenerator touch(window);
  touch.tapView(field);
  touch.tapView(other);
  EXPECT_TRUE(UIKeyboard::isVisible());
  EXPECT_FALSE(posted.contains(UIKeyboardWillHideNotification));
  EXPECT_EQ(posted.count(UIKeyboardWillShowNotification), 2);
  ASSERT_TRUE(other->resignFirstResponder());
  EXPECT_FALSE(UIKeyboard::isVisible());
  EXPECT_EQ(posted.count(UIKeyboardWillHideNotification), 1);
  center->removeObserver(&posted);
}

TEST_F(UITextFieldTest, ReturnAsksTheDelegateAndNeverInsertsALineBreak) {
  int exits = 0;
  field->addTargetActionForControlEvents(
      field, QStringLiteral("exit:"),
      [&](const std::shared_ptr<void> &, const UIControlPtr &, const std::shared_ptr<UIEvent> &) { ++exits; },
      UIControlEventEditingDidEndOnExit);
  field->setReturnKeyType(UIReturnKeySearch);
  field->setEnablesReturnKeyAutomatically(true);
  ASSERT_TRUE(field->becomeFirstResponder());
  delegate->log.clear();
  // Over empty text the automatically enabled key does nothing.
  keys.pressReturn();
  EXPECT_TRUE(delegate->log.isEmpty());

  keys.typeText(QStringLiteral("a"));
  delegate->returns = false;
  delegate->log.clear();
  keys.pressReturn();
  EXPECT_EQ(delegate->log, QStringList{"A shouldReturn"});
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(field->isFirstResponder());

  delegate->returns = true;
  keys.pressReturn();
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(field->text(), QStringLiteral("a"));
}

TEST_F(UITextFieldTest, TheClearButtonShowsByItsModeOverTextAndClearsWithLeave) {
  struct Case {
    UITextFieldViewMode mode;
    bool editing;
    QString text;
    bool visible;
  } cases[] = {
      {UITextFieldViewModeNever, true, "a", false},         {UITextFieldViewModeWhileEditing, true, "a", true},
      {UITextFieldViewModeWhileEditing, false, "a", false}, {UITextFieldViewModeUnlessEditing, false, "a", true},
      {UITextFieldViewModeUnlessEditing, true, "a", false}, {UITextFieldViewModeAlways, false, "a", true},
      {UITextFieldViewModeAlways, true, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.mode) * 10 + c.editing);
    field->setClearButtonMode(c.mode);
    field->setText(c.text);
    if (c.editing) {
      ASSERT_TRUE(field->becomeFirstResponder());
    } else
      ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(field->isClearButtonVisible(), c.visible);
    // The text stops short of a visible button.
    const CGRect text = field->textRectForBounds(field->bounds());
    EXPECT_EQ(CGRectGetMaxX(text) <= field->clearButtonRectForBounds(field->bounds()).origin.x, c.visible);
  }

  UIEventGenerator touch(window);
  field->setClearButtonMode(UITextFieldViewModeAlways);
  field->setText(QStringLiteral("abc"));
  const CGRect clear = field->clearButtonRectForBounds(field->bounds());
  const CGPoint onClear = field->convertPointToView(CGPointMake(CGRectGetMidX(clear), CGRectGetMidY(clear)), nullptr);
  delegate->clears = false;
  delegate->log.clear();
  touch.tap(onClear);
  EXPECT_EQ(field->text(), QStringLiteral("abc"));
  EXPECT_EQ(delegate->log, QStringList{"A shouldClear"});
  EXPECT_EQ(changes, 0);

  delegate->clears = true;
  touch.tap(onClear);
  EXPECT_EQ(field->text(), QString());
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(notifications, 1);
}

TEST_F(UITextFieldTest, TheLeftViewShowsByItsModeAndMovesTheText) {
  auto glyph = std::make_shared<UIView>(CGRectMake(0, 0, 20, 14));
  field->setLeftView(glyph);
  field->setLeftViewMode(UITextFieldViewModeWhileEditing);
  window->layoutIfNeeded();
  EXPECT_TRUE(glyph->isHidden());
  EXPECT_EQ(field->textRectForBounds(field->bounds()).origin.x, 7);
  ASSERT_TRUE(field->becomeFirstResponder());
  window->layoutIfNeeded();
  EXPECT_FALSE(glyph->isHidden());
  EXPECT_EQ(glyph->frame(), CGRectMake(0, 8, 20, 14));
  EXPECT_EQ(field->textRectForBounds(field->bounds()).origin.x, 20);
}

// A field whose editing rectangle is moved in, as a search field does.
class InsetField : public UITextField {
public:
  using UITextField::UITextField;
  CGRect editingRectForBounds(const CGRect &bounds) const override {
    CGRect r = UITextField::editingRectForBounds(bounds);
    r.origin.x += 30;
    r.size.width -= 36;
    return r;
  }
};

TEST_F(UITextFieldTest, TheCaretFollowsAnOverriddenEditingRectangle) {
  auto plain = std::make_shared<UITextField>(CGRectMake(0, 0, 200, 30));
  auto inset = std::make_shared<InsetField>(CGRectMake(0, 40, 200, 30));
  window->addSubview(plain);
  window->addSubview(inset);
  ASSERT_TRUE(plain->becomeFirstResponder());
  const CGFloat plainX = plain->caretRect().origin.x;
  ASSERT_TRUE(inset->becomeFirstResponder());
  EXPECT_EQ(inset->caretRect().origin.x, plainX + 30);
}

class UITextFieldPictureTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone"));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 50));
    window->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    if (const auto first = UIResponder::currentFirstResponder()) first->resignFirstResponder();
    LumoraTest::TearDown();
  }
  QImage render() {
    window->layoutIfNeeded();
    return CACompositor::renderImage(*window->layer(), window->bounds().size, UIDeviceProfile::current().scale);
  }
  UITextFieldPtr addField() {
    auto f = std::make_shared<UITextField>(CGRectMake(16, 10, 343, 30));
    f->setBorderStyle(UITextBorderStyleRoundedRect);
    window->addSubview(f);
    return f;
  }
  UIWindowPtr window;
};

TEST_F(UITextFieldPictureTest, SecureEntryShowsABulletForEachCharacter) {
  auto f = addField();
  f->setText(QString::fromUcs4(U"ab\U0001F600d"));
  f->setSecureTextEntry(true);
  const QImage secure = render();
  f->setSecureTextEntry(false);
  f->setText(QString(4, QChar(0x2022)));
  EXPECT_EQ(render(), secure);
  f->setText(QStringLiteral("abcd"));
  EXPECT_NE(render(), secure);
}

TEST_F(UITextFieldPictureTest, AnAttributedPlaceholderKeepsItsColoursAndTakesTheRest) {
  auto f = addField();
  f->setPlaceholder(QStringLiteral("Name"));
  const QImage plain = render();
  f->setAttributedPlaceholder(std::make_shared<NSAttributedString>(
      QStringLiteral("Name"),
      QVariantMap{{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::colorWithWhite(0.7, 1))},
                  {NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(17))}}));
  EXPECT_EQ(render(), plain);
  f->setAttributedPlaceholder(std::make_shared<NSAttributedString>(
      QStringLiteral("Name"), QVariantMap{{NSForegroundColorAttributeName, QVariant::fromValue(UIColor::redColor())}}));
  EXPECT_NE(render(), plain);
  // Typed text hides the placeholder.
  f->setText(QStringLiteral("N"));
  EXPECT_NE(render(), plain);
  f->setText(QString());
  f->setPlaceholder(QStringLiteral("Name"));
  EXPECT_EQ(render(), plain);
}

TEST_F(UITextFieldPictureTest, AFocusedRoundedFieldWithTextAndCaret) {
  auto f = addField();
  f->setPlaceholder(QStringLiteral("Name"));
  f->setClearButtonMode(UITextFieldViewModeWhileEditing);
  f->setText(QStringLiteral("Cells and tissues"));
  ASSERT_TRUE(f->becomeFirstResponder());
  EXPECT_TRUE(matchesGolden(render(), QStringLiteral("focused-field"), QStringLiteral("text-input")));
}

} // namespace
