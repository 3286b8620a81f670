#include "TouchWindowTest.h"

#include "Shell/Views/TextEntry/EDTextView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIKeyboard.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace lumora::test;

namespace {

class Heard : public EDTextViewDelegate {
public:
  void textViewDidDetectBackspaceAtTheBeginningOfText(const EDTextViewPtr &view) override {
    log.append(QStringLiteral("backspace at start"));
    EXPECT_EQ(view, expected.lock());
  }
  void textViewDidRequestPaste(const EDTextViewPtr &view) override {
    log.append(QStringLiteral("paste"));
    EXPECT_EQ(view, expected.lock());
  }
  QStringList log;
  std::weak_ptr<EDTextView> expected;
};

class EDTextViewTest : public TouchWindowTest {
protected:
  void SetUp() override {
    TouchWindowTest::SetUp();
    window->makeKeyAndVisible();
    textView = std::make_shared<EDTextView>(CGRectMake(10, 10, 300, 200));
    window->addSubview(textView);
    heard->expected = textView;
    textView->setDelegate(heard);
    ASSERT_TRUE(textView->becomeFirstResponder());
  }
  void TearDown() override {
    (void)window->endEditing(true);
    advance(1);
    UIKeyboard::reset();
    TouchWindowTest::TearDown();
  }
  // The edit menu's Paste: the action goes up the responder chain from the first responder.
  static void pasteFromTheMenu() {
    UIApplication::sharedApplication()->sendActionToFromForEvent(QStringLiteral("paste:"), nullptr, nullptr, nullptr);
  }

  EDTextViewPtr textView;
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

struct BackspaceCase {
  const char *what;
  const char *text;
  NSRange selection;
  const char *after;
  bool signal;
};

} // namespace

// Only an empty selection at the very start heard, and then the base deleted nothing.
TEST_F(EDTextViewTest, BackspaceAtTheCaretStartSignals) {
  EXPECT_TRUE(textView->processPaste());
  const BackspaceCase cases[] = {
      {"caret at start", "abc", {0, 0}, "abc", true},    {"empty text", "", {0, 0}, "", true},
      {"selection at start", "abc", {0, 2}, "c", false}, {"caret inside", "abc", {2, 0}, "ac", false},
      {"caret at end", "abc", {3, 0}, "ab", false},
  };
  UIEventGenerator keys(window);
  for (const BackspaceCase &c : cases) {
    textView->setText(QString::fromUtf8(c.text));
    textView->setSelectedRange(c.selection);
    heard->log.clear();
    keys.backspace();
    EXPECT_EQ(textView->text(), QString::fromUtf8(c.after)) << c.what;
    EXPECT_EQ(heard->log, c.signal ? QStringList{QStringLiteral("backspace at start")} : QStringList{}) << c.what;
  }
}

// Without processPaste a paste changes nothing and still tells the delegate, which inserts the
// text itself; with it the text goes in first.
TEST_F(EDTextViewTest, PasteIsLeftToTheDelegateWithoutProcessPaste) {
  QGuiApplication::clipboard()->setText(QStringLiteral("Topic 2"));
  textView->setText(QStringLiteral("Intro"));
  textView->setSelectedRange({5, 0});

  textView->setProcessPaste(false);
  pasteFromTheMenu();
  EXPECT_EQ(textView->text(), QStringLiteral("Intro"));
  EXPECT_EQ(heard->log, QStringList{QStringLiteral("paste")});

  textView->setProcessPaste(true);
  pasteFromTheMenu();
  EXPECT_EQ(textView->text(), QStringLiteral("IntroTopic 2"));
  EXPECT_EQ(heard->log, (QStringList{QStringLiteral("paste"), QStringLiteral("paste")}));

  // A delegate of the platform's kind hears nothing, and nothing breaks.
  struct Plain : UITextViewDelegate {};
  const auto plain = std::make_shared<Plain>();
  textView->UITextView::setDelegate(plain);
  EXPECT_EQ(textView->delegate(), nullptr);
  pasteFromTheMenu();
  UIEventGenerator(window).backspace();
  EXPECT_EQ(heard->log.size(), 2);
}
