#include "../../../platform/QuartzCore/GoldenImage.h"
#include "AnnotationStub.h"
#include "LumoraTest.h"

#include "AssetsEngine/Annotations/AENoteEditorController.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIWindow.h"

#include <QStringList>

using namespace lumora::test;

namespace {

class EditorDelegate : public AENoteEditorControllerDelegate {
public:
  void editedAnnotationToText(const AENoteEditorControllerPtr &, const std::shared_ptr<AEAnnotationProtocol> &,
                              const QString &text) override {
    texts << text;
  }
  QStringList texts;
};

} // namespace

class AENoteEditorControllerTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    useDevice(QStringLiteral("tablet"));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    window->setBackgroundColor(UIColor::whiteColor());
    host = std::make_shared<UIView>(window->bounds());
    window->addSubview(host);
    window->makeKeyAndVisible();
    annotation = AnnotationStub::make("n", 3);
    annotation->note = QStringLiteral("A thought about this passage.");
    editor = std::make_shared<AENoteEditorController>();
    editor->setAnnotation(annotation);
    editor->setTheme(AEAnnotationTheme::yellowTheme(false));
    editor->setDelegate(delegate);
  }
  void TearDown() override {
    if (editor->isShown()) editor->hide();
    advance(0.5);
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  void present(const CGRect &target) {
    editor->presentFromRect(target, host);
    advance(0.2);
    ASSERT_TRUE(editor->isShown());
  }
  UIWindowPtr window;
  UIViewPtr host;
  std::shared_ptr<AnnotationStub> annotation;
  std::shared_ptr<EditorDelegate> delegate = std::make_shared<EditorDelegate>();
  AENoteEditorControllerPtr editor;
};

TEST_F(AENoteEditorControllerTest, LinesAreRuledAtTheirPitch) {
  const auto lines = std::make_shared<AENoteLinesView>(CGRectMake(0, 0, 200, 100));
  EXPECT_EQ(lines->ruleYs(100), (std::vector<CGFloat>{0.5, 29.5, 58.5, 87.5}));
  lines->setUseHalfPixelAdjustment(false);
  EXPECT_EQ(lines->ruleYs(100), (std::vector<CGFloat>{0, 29, 58, 87}));
  EXPECT_FALSE(lines->isUserInteractionEnabled());
  EXPECT_FALSE(lines->isOpaque());
  EXPECT_EQ(lines->lineHeight(), 29);
}

TEST_F(AENoteEditorControllerTest, TheNoteHoldsAtMostAHundredThousandCharacters) {
  editor->setEditsOnLaunch(true);
  present(CGRectMake(300, 600, 100, 20));
  const UITextViewPtr &text = editor->textView();
  ASSERT_TRUE(text->isFirstResponder()) << "edits on launch";
  EXPECT_EQ(text->text(), annotation->note);
  UIEventGenerator keys(window);
  // Lines of words, as a long note would be (one unbroken word would only measure slowly).
  const auto words = [](qsizetype n) {
    QString s;
    while (s.size() < n)
      s += QStringLiteral("a few words\n");
    return s.left(n);
  };
  text->setText(words(99990));
  keys.paste(QString(11, u'b')); // to 100001: refused
  EXPECT_EQ(text->text().size(), 99990);
  keys.paste(QString(10, u'b')); // to exactly 100000
  EXPECT_EQ(text->text().size(), 100000);
  keys.typeText(QStringLiteral("c"));
  EXPECT_EQ(text->text().size(), 100000);
  // A note already past the limit refuses every change that leaves it past, deletions included.
  text->setText(words(100005));
  EXPECT_FALSE(editor->shouldChangeTextInRangeReplacementText(text, NSMakeRange(0, 1), {}));
  EXPECT_TRUE(editor->shouldChangeTextInRangeReplacementText(text, NSMakeRange(0, 5), {}));
}

TEST_F(AENoteEditorControllerTest, ClosingHandsTheTextOnlyWhenEditing) {
  present(CGRectMake(300, 600, 100, 20));
  editor->hide();
  advance(0.3);
  EXPECT_TRUE(delegate->texts.isEmpty()) << "editing never began";
  editor->setEditsOnLaunch(true);
  present(CGRectMake(300, 600, 100, 20));
  editor->hide();
  EXPECT_EQ(delegate->texts, QStringList{annotation->note}) << "even unchanged";
  EXPECT_EQ(annotation->note, QStringLiteral("A thought about this passage.")) << "the editor never writes it";
}

TEST_F(AENoteEditorControllerTest, TheArrowPointsAtTheTargetAndOnlyAbove) {
  // Near the left edge the note is pushed right; the arrow still points at the target's middle.
  present(CGRectMake(10, 600, 40, 20));
  EXPECT_EQ(editor->position(), 0);
  EXPECT_FALSE(editor->arrowView()->isHidden());
  const CGRect arrow = editor->arrowView()->convertRectToView(editor->arrowView()->bounds(), host);
  EXPECT_EQ(CGRectGetMidX(arrow), 30);
  editor->hide();
  advance(0.3);
  present(CGRectMake(300, 60, 100, 20));
  EXPECT_EQ(editor->position(), 1);
  EXPECT_TRUE(editor->arrowView()->isHidden());
}

TEST_F(AENoteEditorControllerTest, TheNoteMovesUpOutOfTheKeyboardsWayAndBack) {
  present(CGRectMake(300, 600, 100, 20));
  const CGRect note = editor->desiredViewRect();
  const auto post = [&](const QString &name, const CGRect &frame) {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        name, {},
        {{UIKeyboardFrameEndUserInfoKey, QVariant::fromValue(frame)},
         {UIKeyboardAnimationDurationUserInfoKey, 0.25},
         {UIKeyboardAnimationCurveUserInfoKey, QVariant::fromValue(NSInteger(7))}});
    advance(0.3);
  };
  post(UIKeyboardWillShowNotification, CGRectMake(0, CGRectGetMaxY(note) - 50, 768, 400));
  EXPECT_EQ(editor->view()->transform(), CGAffineTransformMakeTranslation(0, -50));
  post(UIKeyboardWillHideNotification, CGRectMake(0, 1024, 768, 400));
  EXPECT_EQ(editor->view()->transform(), CGAffineTransformIdentity);
  // A keyboard that misses the note shifts nothing.
  post(UIKeyboardWillShowNotification, CGRectMake(0, CGRectGetMaxY(note) + 10, 768, 300));
  EXPECT_EQ(editor->view()->transform(), CGAffineTransformIdentity);
}

TEST_F(AENoteEditorControllerTest, TheRulesScrollWithTheTextAndStayOnThePaper) {
  present(CGRectMake(300, 600, 100, 20));
  const UITextViewPtr &text = editor->textView();
  text->setText(QString(40, u'\n') + QStringLiteral("end"));
  editor->textViewDidChange(text);
  // 31 below the paper's top at the text's top (the text view's offset there is minus its inset).
  EXPECT_EQ(editor->noteLinesView()->frame().origin.y, 31 - text->contentOffset().y);
  text->setContentOffset(CGPointMake(0, 58));
  editor->scrollViewDidScroll(text);
  EXPECT_EQ(editor->noteLinesView()->frame().origin.y, 31 - 58);
  const CALayerPtr mask = editor->noteLinesView()->layer()->mask();
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->frame().origin.y, 58 - 31) << "the mask stays put on the paper";
}

TEST_F(AENoteEditorControllerTest, NoteEditorGolden) {
  present(CGRectMake(200, 620, 120, 20)); // above its text, arrow down
  auto below = std::make_shared<AENoteEditorController>();
  below->setAnnotation(annotation);
  below->setTheme(AEAnnotationTheme::greenTheme(false));
  below->presentFromRect(CGRectMake(500, 60, 100, 20), host);
  advance(0.3);
  window->layoutIfNeeded();
  const QImage picture = CACompositor::renderImage(*window->layer(), window->bounds().size, 1);
  EXPECT_TRUE(matchesGolden(picture, QStringLiteral("note-editor"), QStringLiteral("annotations")));
  below->hide();
}

TEST_F(AENoteEditorControllerTest, EveryLineOfTextTakesOneRule) {
  annotation->note = QStringLiteral("one\ntwo");
  editor->setEditsOnLaunch(true);
  present(CGRectMake(300, 600, 100, 20));
  const UITextViewPtr &text = editor->textView();
  text->insertText(QStringLiteral("\nthree")); // typed text keeps the pitch
  const NSLayoutManagerPtr &layout = text->layoutManager();
  const AENoteLinesViewPtr &lines = editor->noteLinesView();
  const CGFloat firstRule = lines->convertPointToView(CGPointMake(0, lines->ruleYs(100).front()), window).y;
  for (const NSUInteger line : {0u, 1u, 2u}) {
    const auto *laidOut = layout->lineForCharacterIndex(4 * line);
    ASSERT_TRUE(laidOut) << line;
    EXPECT_EQ(laidOut->fragment.size.height, 29) << line;
    const CGFloat baseline =
        text->convertPointToView(CGPointMake(0, text->textContainerInset().top + laidOut->baseline), window).y;
    EXPECT_NEAR(baseline - firstRule, 29 * CGFloat(line), 0.01) << "on its rule: line " << line;
  }
}
