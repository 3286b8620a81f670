// The library's overlays as the screen reader meets them: what the views say, what escape closes,
// what a popover or a note window leaves readable, and what moving a book announces.

#include "LumoraTest.h"

#include "../AssetsEngine/Annotations/AnnotationStub.h"
#include "Accessibility/NSObject+QVAccessibilitySafeCategory.h"
#include "Accessibility/QVLibraryOverlays.h"
#include "AssetsEngine/Annotations/AEHighlightColorEditorController.h"
#include "AssetsEngine/Annotations/AEHighlightedTextLabel.h"
#include "AssetsEngine/Annotations/AEMarginNote.h"
#include "AssetsEngine/Annotations/AENoteEditorController.h"
#include "Device/QVDevice.h"
#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Transitions/QVFlipViewTransition.h"
#include "UIKit/UIAccessibilityInspector.h"
#include "UIKit/UIAccessibilityLayerElement.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"
#include "ViewControllers/QVPopoverController.h"
#include "ViewControllers/QVPopupController.h"
#include "ViewControllers/QVViewController.h"
#include "Views/QVExpandingLabel.h"
#include "Views/QVGridView.h"
#include "Views/QVRadialProgressButton.h"
#include "Views/QVSearchField.h"

#include <QFile>

// The library's skip-back button is no screen's: a stand-in of that name carries the interval.
class QVSkipBackButton : public UIButton {
public:
  QVSkipBackButton() : UIButton(CGRectZero) {}
  double interval = 0;
};
// Exposes the field under the key "_timeInterval". The lambda reads the field at each lookup, so a
// test can change interval on one button and ask for the label again.
NS_READABLE_KEYS(QVSkipBackButton, {"_timeInterval", [](const QVSkipBackButton &b) { return b.interval; }});

namespace {

using namespace lumora::test;

// Twelve books in four columns make three rows, so index 5 stands in row 5 / 4 + 1 = 2, column 5 %
// 4 + 1 = 2. The drag test counts on that arithmetic.
class Shelf : public QVGridViewDataSource, public QVGridViewDelegate {
public:
  int numberOfCellsInGridView(const std::shared_ptr<QVGridView> &) override { return 12; }
  QVGridViewCellPtr cellForIndex(const std::shared_ptr<QVGridView> &grid, int index) override {
    QVGridViewCellPtr cell = grid->dequeueReusableCell();
    if (!cell) cell = std::make_shared<QVGridViewCell>(CGRectMake(0, 0, 70, 70));
    // Titles count from one: the cell at index 1 is "Book 2". Title and label are set again on a
    // reused cell as well, since it may still carry another index's text.
    cell->setTitle(QStringLiteral("Book %1").arg(index + 1));
    cell->setAccessibilityLabel(cell->title());
    return cell;
  }
  std::optional<int> numberOfColumnsFor(const std::shared_ptr<QVGridView> &, int) override { return 4; }
  // Says yes to moving so that cells can be reordered, while the move itself changes nothing: the
  // data keeps its order and a title always follows from its index.
  bool respondsToMoveCell() const override { return true; }
  void moveCellAtIndex(const std::shared_ptr<QVGridView> &, int, int) override {}
};

// Offers sharing, so the highlight menu's bar holds five controls.
class SharingMenuDelegate : public AEHighlightColorEditorControllerDelegate {
public:
  void setThemeForAnnotation(const AEHighlightColorEditorControllerPtr &, const AEAnnotationThemePtr &,
                             const Annotation &) override {}
  void deleteAnnotation(const AEHighlightColorEditorControllerPtr &, const Annotation &) override {}
  void editNote(const AEHighlightColorEditorControllerPtr &, const Annotation &) override {}
  void showEditMenuForAnnotation(const AEHighlightColorEditorControllerPtr &, const Annotation &) override {}
  // The one answer that matters here. The other overrides are empty because the interface asks for
  // them.
  std::optional<bool> isSharingEnabledForAnnotation(const AEHighlightColorEditorControllerPtr &,
                                                    const Annotation &) override {
    return true;
  }
};

// Keeps the inspector's order, so comparing the lists checks the reading order as well as the
// words. An entry looks like "Sort by title [staticText]".
QStringList spoken(const std::vector<UIAccessibilityInspectorElement> &elements) {
  QStringList texts;
  for (const auto &e : elements)
    texts.append(e.spokenText());
  return texts;
}

// Gives each test a fresh tablet window, freshly installed overlays, a running screen reader and
// an inspector that records notifications. A test that needs another device calls use() again
// before it builds any views, because that replaces the window.
class LibraryOverlaysTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    platform::resetTouches();
    // The resets come before the installation, so each test begins with one new set of overlays
    // and nothing carried over from the test before.
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    QVAccessibilityInstallLibrarySafeCategories();
    platform::setVoiceOverRunning(true);
    use(QStringLiteral("tablet"));
    // Started last, once the window is key. The same inspector stays on when a test calls use()
    // again.
    inspector = UIAccessibilityInspector::start();
  }
  void TearDown() override {
    QV::testing::resetDeviceAnswers();
    QV::testing::resetPopoverPlatformAnswer();
    // The inspector and window go first. The clock then runs two seconds, longer than the
    // one-second delays these tests wait for, so that pending work fires while the overlays are
    // still installed and does not spill into the next test.
    inspector.reset();
    window.reset();
    advance(2);
    platform::setVoiceOverRunning(false);
    NSOverlayResetForTesting();
    QV::testing::resetSafeCategories();
    platform::resetTouches();
    LumoraTest::TearDown();
  }
  // Returns the announcement texts posted since the last clearNotifications(), oldest first,
  // leaving out screen changes and focus moves. It is a copy, so a list taken earlier does not
  // grow.
  QStringList announcements() const {
    QStringList texts;
    for (const auto &n : inspector->notifications())
      if (n.notification == UIAccessibilityAnnouncementNotification) texts << n.text;
    return texts;
  }
  // The key window's spoken sequence against a golden text file.
  void expectGoldenSequence(const QString &name) {
    // Every line ends in a newline, the last one too, so an empty sequence is written as a single
    // newline and not as an empty file.
    const QString text = spoken(inspector->elements()).join('\n') + '\n';
    QFile file(fixturePath(QStringLiteral("accessibility/%1.txt").arg(name)));
    // With LUMORA_REBASELINE set to 1 the golden is overwritten and nothing is compared, so a run
    // in that mode passes whatever the views say.
    if (qEnvironmentVariableIntValue("LUMORA_REBASELINE") == 1) {
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(text.toUtf8());
      return;
    }
    // A fatal assertion in a helper leaves only the helper. With a missing golden the test is
    // marked failed but goes on with its next line.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(text, QString::fromUtf8(file.readAll()));
  }

  // The device profile, and a key window of its screen's size.
  void use(const QString &device) {
    // The profile is set before the window is made because the window takes its size from the main
    // screen's bounds. Answers a test has overridden are cleared, so the new device speaks for
    // itself.
    useDevice(device);
    QV::testing::resetDeviceAnswers();
    QV::testing::resetPopoverPlatformAnswer();
    window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();
  }

  UIWindowPtr window;
  std::shared_ptr<UIAccessibilityInspector> inspector;
};

// Follows one drag from the hold to the release and reads the announcements at each stage,
// clearing the record between stages so that each check sees only its own.
TEST_F(LibraryOverlaysTest, MovingABookAnnouncesItsPickUpAndWhereItLands) {
  const auto shelf = std::make_shared<Shelf>();
  const auto grid = QVGridView::gridView();
  grid->setFrame(window->bounds());
  grid->setCellSize(CGSizeMake(70, 70));
  grid->setDataSource(shelf);
  grid->setGridDelegate(shelf);
  grid->setTapAndHoldToReorder(true);
  window->addSubview(grid);
  window->layoutIfNeeded();
  // The expected "row 2, column 2" holds only with four columns, so a different layout stops the
  // test here.
  ASSERT_EQ(grid->numberOfColumns(), 4);
  // Converts to window coordinates because the event generator sends its touches to the window,
  // while the grid gives cell rectangles in its own space.
  const auto centre = [&](int index) {
    const CGRect r = grid->rectForCellAtIndex(index);
    return grid->convertPointToView(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)), window);
  };
  UIEventGenerator input(window);
  input.touchDown(centre(1));
  // Holds the finger still long enough for tap-and-hold to pick the cell up. Moving earlier would
  // leave no grabbed cell to follow.
  advance(0.9);
  ASSERT_TRUE(grid->grabbedCell());
  EXPECT_EQ(announcements(), QStringList({"Moving Book 2"}));
  // Sets the same cell a second time: only a change of the grabbed cell may be announced.
  grid->setGrabbedCell(grid->grabbedCell());
  EXPECT_EQ(announcements().size(), 1) << "the cell already grabbed announces nothing";

  inspector->clearNotifications();
  // Both points are fixed before the drag starts. In four columns, index 1 and index 5 share a
  // column, so the path runs one row straight down.
  const CGPoint from = centre(1), to = centre(5);
  // Moves in eighths of the distance, letting the clock run between steps so the grid can react as
  // it would to a real finger. At i = 8 the touch is exactly on the target.
  for (int i = 1; i <= 8; ++i) {
    input.touchMove(CGPointMake(from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8));
    advance(0.02);
  }
  ASSERT_EQ(grid->grabbedCell()->tag(), 10005);
  const QStringList moves = announcements();
  // Guards the index size() - 2 below. The drag may announce more than one position on its way, so
  // only the final pair is compared.
  ASSERT_GE(moves.size(), 2);
  EXPECT_EQ(moves.at(moves.size() - 2), "AXAnnouncementTypeReorderSound") << "the reorder sound comes first";
  EXPECT_EQ(moves.last(), "Moved to row 2, column 2");
  input.touchUp(to);
  advance(1);
  // Drops whatever the release itself posted, so the check below covers only the setting to null.
  inspector->clearNotifications();
  grid->setGrabbedCell(nullptr);
  EXPECT_TRUE(announcements().isEmpty()) << "letting go announces nothing";
}

// Checks controls whose spoken text is worked out from their state: a tagged label, the skip
// button's interval and the download button's progress and selection.
TEST_F(LibraryOverlaysTest, ControlsSpeakTheirStateTable) {
  const auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 20));
  const struct {
    const char *text;
    // A single space between letters is dropped, two spaces leave one, and a leading space stays.
    // Text spelled out with spaces is thus read as a word, while real word gaps, written double,
    // survive.
    const char *spoken;
  } spelled[] = {{"A B", "AB"}, {"A  B", "A B"}, {" A", " A"}, {"AB", "AB"}};
  // The tag switches the rule on for this one label. The text is changed afterwards in the loop,
  // so the spoken form must come from the current text and not from the text at tagging time.
  QV::qvaxSetIdentification(*label, QStringLiteral("LabelWithSeparatedChars"));
  for (const auto &c : spelled) {
    label->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(label->accessibilityLabel(), QString::fromUtf8(c.spoken)) << c.text;
  }
  QV::qvaxSetIdentification(*label, QString());
  label->setText(QStringLiteral("A B"));
  EXPECT_EQ(label->accessibilityLabel(), QStringLiteral("A B")) << "an untagged label keeps its spaces";

  const auto skip = std::make_shared<QVSkipBackButton>();
  // An interval of 0 falls back to 30 seconds, and a fraction is cut off and not rounded: 15.9 is
  // spoken as 15, not 16.
  for (const auto &[interval, spokenText] :
       {std::pair{0.0, "Skip back 30 seconds"}, {15.9, "Skip back 15 seconds"}, {30.0, "Skip back 30 seconds"}}) {
    skip->interval = interval;
    EXPECT_EQ(skip->accessibilityLabel(), QString::fromUtf8(spokenText)) << interval;
  }

  const auto progress = QVRadialProgressButton::buttonWithFrame(CGRectMake(0, 0, 30, 30));
  progress->setProgress(0.25f);
  // The same progress of 0.25 is asked for twice, before and after the button joins the window, so
  // the hierarchy alone makes the difference between no value and "25%".
  EXPECT_TRUE(progress->accessibilityValue().isEmpty()) << "no value outside a view hierarchy";
  window->addSubview(progress);
  EXPECT_EQ(progress->accessibilityValue(), QStringLiteral("25%"));
  EXPECT_EQ(progress->accessibilityLabel(), QStringLiteral("Download progress"));
  EXPECT_TRUE(progress->accessibilityTraits() & UIAccessibilityTraitUpdatesFrequently);
  EXPECT_EQ(progress->accessibilityHint(), QStringLiteral("Double-tap to pause the download"));
  // Selected stands for a paused download, so the hint turns from pausing to resuming.
  progress->setSelected(true);
  EXPECT_EQ(progress->accessibilityHint(), QStringLiteral("Double-tap to resume the download"));
}

// Opens a popover over a page with readable text, adds a pop-up while it is open, then sends one
// escape. The page's label shows both effects: it is missing from the sequence while the popover
// is up and comes back afterwards.
TEST_F(LibraryOverlaysTest, APopoverHoldsTheSequenceAndEscapeClosesItAndThePopup) {
  use(QStringLiteral("phone"));
  const auto page = std::make_shared<UIView>(window->bounds());
  window->addSubview(page);
  const auto behind = std::make_shared<UILabel>(CGRectMake(10, 300, 200, 30));
  behind->setText(QStringLiteral("Behind the popover"));
  page->addSubview(behind);
  // A plain view that only gives the popover a place to point at. It has no text, so it never
  // shows up in the spoken sequence.
  const auto anchor = std::make_shared<UIView>(CGRectMake(100, 100, 40, 40));
  page->addSubview(anchor);

  const auto content = std::make_shared<UIViewController>();
  content->setPreferredContentSize(CGSizeMake(200, 80));
  const auto choice = std::make_shared<UILabel>(CGRectMake(10, 10, 150, 30));
  choice->setText(QStringLiteral("Sort by title"));
  content->view()->addSubview(choice);
  auto popover = std::make_shared<QVPopoverController>(content);
  popover->setIsCustomPopover(true);
  popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor->bounds(), anchor,
                                                                        UIPopoverArrowDirectionAny, false);
  window->layoutIfNeeded();
  expectGoldenSequence(QStringLiteral("library-popover"));
  // Repeats the golden's content in the code, so the sequence is still checked when goldens are
  // being rewritten.
  EXPECT_EQ(spoken(inspector->elements()), QStringList({"Sort by title [staticText]"}));
  // Focus moves after a delay, so the clock must run before the last notification is read. The
  // emptiness check guards back().
  advance(1);
  ASSERT_FALSE(inspector->notifications().empty());
  EXPECT_EQ(inspector->notifications().back().notification, QVAccessibilityFocusNotification);
  EXPECT_EQ(inspector->focusedElement(), choice) << "the reader moves into the popover a second later";

  // The pop-up has its own controller and parent and no link to the popover, so its closing below
  // shows that escape reaches pop-ups which the popover does not know of.
  const auto popup = std::make_shared<QVPopupController>();
  const auto parent = std::make_shared<UIViewController>();
  page->addSubview(parent->view());
  popup->presentPopupViewControllerParentDimmedViewAnimated(std::make_shared<UIViewController>(), parent,
                                                            parent->view(), false);
  ASSERT_TRUE(popup->mask());
  // The dimming mask covers the parent's view, and as an element of its own it would be one more
  // stop for the reader.
  EXPECT_FALSE(popup->mask()->isAccessibilityElement());

  // Escape is sent from a label deep in the content, so it has to travel up from there to whatever
  // handles it.
  EXPECT_TRUE(UIAccessibilityInspector::escape(choice));
  advance(1);
  // Both controllers are still held by the test, so these checks look at live objects that have
  // closed, not at objects that were destroyed.
  EXPECT_FALSE(popover->backgroundButton()->superview()) << "escape closed the popover";
  EXPECT_FALSE(popup->popup()) << "and every live pop-up";
  EXPECT_EQ(spoken(inspector->elements()), QStringList({"Behind the popover [staticText]"}));
}

// Runs the same editor scenario twice on one host, first closing by escape, then by activating the
// host. The second pass also shows that the first left the host fit for use again.
TEST_F(LibraryOverlaysTest, TheNoteEditorIsAModalWindowClosedByEscapeOrTheRegionAroundIt) {
  const auto host = std::make_shared<UIView>(window->bounds());
  window->addSubview(host);
  const auto text = std::make_shared<UILabel>(CGRectMake(20, 600, 400, 30));
  text->setText(QStringLiteral("The page's own text"));
  host->addSubview(text);
  const auto annotation = AnnotationStub::make("n", 3);
  annotation->note = QStringLiteral("A thought");
  for (const bool byRegion : {false, true}) {
    auto editor = std::make_shared<AENoteEditorController>();
    editor->setAnnotation(annotation);
    editor->setTheme(AEAnnotationTheme::yellowTheme(false));
    editor->presentFromRect(CGRectMake(300, 400, 40, 20), host);
    advance(0.5);
    ASSERT_TRUE(editor->isShown());
    // While the editor is open, the host view itself acts as the close region. It carries the tag,
    // and both it and the editor's view have the note window trait.
    EXPECT_EQ(QV::qvaxIdentification(*host), QStringLiteral("AENoteWindowDismissRegion"));
    // Compared with equality, not as a bit test, so an extra trait on either view fails the check.
    EXPECT_EQ(editor->view()->accessibilityTraits(), QVAccessibilityTraitNoteWindow);
    EXPECT_EQ(host->accessibilityTraits(), QVAccessibilityTraitNoteWindow);
    if (!byRegion) expectGoldenSequence(QStringLiteral("library-note-editor"));
    // Activation goes to the host, the region around the editor, while escape starts at the text
    // view inside it. Both must end with the editor hidden.
    if (byRegion)
      EXPECT_TRUE(UIAccessibilityInspector::activate(host));
    else
      EXPECT_TRUE(UIAccessibilityInspector::escape(editor->textView()));
    advance(0.5);
    EXPECT_FALSE(editor->isShown()) << byRegion;
    // The host outlives the editor. If the tag stayed, the page would still be treated as a close
    // region with nothing left to close.
    EXPECT_TRUE(QV::qvaxIdentification(*host).isEmpty()) << "the region stops acting as one";
    editor.reset();
  }
}

// Checks the menu on both devices because the first control in its bar differs between them, while
// the names of the colours and the other buttons must not.
TEST_F(LibraryOverlaysTest, TheHighlightMenuNamesItsButtonsAndMovesToTheSelectedColour) {
  for (const QString &device : {QStringLiteral("tablet"), QStringLiteral("phone")}) {
    // Makes a new window for each pass, so the host has to be built after it.
    use(device);
    const auto host = std::make_shared<UIView>(window->bounds());
    window->addSubview(host);
    const auto annotation = AnnotationStub::make("h", 2);
    auto menu = std::make_shared<AEHighlightColorEditorController>();
    menu->setAnnotation(annotation);
    menu->setTheme(AEAnnotationTheme::greenTheme(false));
    menu->presentFromRect(CGRectMake(200, 300, 60, 20), host);
    advance(0.5);
    ASSERT_TRUE(menu->isShown());
    // Six entries, yellow first and underline last. The size is asserted before any index is used.
    const auto colors = menu->colorControls()->subviews();
    ASSERT_EQ(colors.size(), 6u);
    EXPECT_EQ(colors[0]->accessibilityLabel(), QStringLiteral("Yellow highlight"));
    EXPECT_EQ(colors[5]->accessibilityLabel(), QStringLiteral("Underline"));
    for (const auto &button : colors)
      EXPECT_TRUE(button->accessibilityTraits() & QVAccessibilityTraitHighlightMenuButton);
    EXPECT_EQ(menu->addNoteButton()->accessibilityLabel(), QStringLiteral("Add note"));
    // The annotation has the green theme and green is the second colour, so index 1 must be both
    // marked as selected and focused.
    const auto selected = colors[1];
    EXPECT_TRUE(selected->accessibilityTraits() & UIAccessibilityTraitSelected);
    EXPECT_EQ(inspector->focusedElement(), selected) << device.toStdString();
    // No delegate is set, so nothing offers sharing and the bar holds four controls. The last
    // highlight menu test covers the bar with five.
    const auto bar = menu->calloutBar()->controls();
    ASSERT_EQ(bar.size(), 4u);
    // The phone's first control is a button that needs a name of its own. On the tablet the colour
    // view sits there, and its buttons do the speaking.
    if (device == QStringLiteral("phone")) {
      EXPECT_EQ(bar[0]->accessibilityLabel(), QStringLiteral("Highlight colours"));
      EXPECT_TRUE(bar[0]->isAccessibilityElement());
    } else {
      EXPECT_EQ(bar[0], menu->colorControls()) << "the tablet's bar holds the colours themselves";
      EXPECT_TRUE(bar[0]->accessibilityLabel().isEmpty());
    }
    EXPECT_EQ(bar[1]->accessibilityLabel(), QStringLiteral("Delete highlight"));
    if (device == QStringLiteral("tablet")) expectGoldenSequence(QStringLiteral("library-highlight-menu"));
    // Hidden and given time to finish before the menu and its host go, so the next device starts
    // with no menu on screen.
    menu->hide();
    advance(0.5);
    menu.reset();
    host->removeFromSuperview();
  }
}

// Covers views that speak through others or decide whether to speak at all: a label split into
// text and button, grid cells that scroll themselves into sight, and a highlighted text label
// inside and outside a table row.
TEST_F(LibraryOverlaysTest, ContainersSpeakTheirPartsAndCellsScrollIntoSight) {
  const auto label = QVExpandingLabel::labelWithFrame(CGRectMake(20, 40, 280, 60));
  label->setText(QStringLiteral("A long course description"));
  const auto more = UIButton::buttonWithType(UIButtonTypeCustom);
  more->setFrame(CGRectMake(200, 40, 60, 20));
  more->setAccessibilityLabel(QStringLiteral("More"));
  label->setMoreButton(more);
  window->addSubview(label);
  window->layoutIfNeeded();
  EXPECT_FALSE(label->isAccessibilityElement());
  // The label steps aside as an element and offers two children instead: its text at index 0 and
  // the More button at index 1.
  ASSERT_EQ(label->accessibilityElementCount(), 2);
  const auto text = label->accessibilityElementAtIndex(0);
  EXPECT_EQ(text->accessibilityLabel(), QStringLiteral("A long course description"));
  EXPECT_EQ(label->accessibilityElementAtIndex(0), text) << "the text element is kept";
  EXPECT_EQ(label->accessibilityElementAtIndex(1), more);
  EXPECT_EQ(label->indexOfAccessibilityElement(more), 1);
  // The centre of the 60 by 20 button, given in the label's coordinates because the hit test takes
  // its point there. The second point, (10, 50), lies far to the left of the button and so falls
  // to the text.
  const CGPoint onMore = more->convertPointToView(CGPointMake(30, 10), label);
  EXPECT_EQ(label->_accessibilityHitTestWithEvent(onMore, nullptr), more) << "the last child holding the point";
  EXPECT_EQ(label->_accessibilityHitTestWithEvent(CGPointMake(10, 50), nullptr), text);

  // A cell low in its grid comes to the top, 10 points down for the first row, half a cell after.
  const auto grid = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 300));
  grid->setContentSize(CGSizeMake(320, 1000));
  window->addSubview(grid);
  // In a grid 300 points high, offset 310 shows the cell at 500 from 190 to 290, ten points above
  // the lower edge. Offset 70 puts the cell at 120 fifty points down, half its height, and offset
  // 30 puts the cell at 40 ten points down.
  const struct {
    CGRect cell;
    CGPoint offset;
  } cases[] = {{CGRectMake(10, 500, 100, 100), CGPointMake(0, 310)},
               {CGRectMake(10, 120, 100, 100), CGPointMake(0, 70)},
               {CGRectMake(10, 40, 100, 100), CGPointMake(0, 30)}};
  for (const auto &c : cases) {
    // Each case starts from the top with a single cell, because the previous one is removed at the
    // end of the loop. No result depends on the case before it.
    grid->setContentOffset(CGPointZero);
    const auto cell = std::make_shared<QVGridViewCell>(c.cell);
    grid->addSubview(cell);
    EXPECT_TRUE(cell->accessibilityScrollToVisible());
    EXPECT_TRUE(CGPointEqualToPoint(grid->contentOffset(), c.offset))
        << c.cell.origin.y << " -> " << grid->contentOffset().y;
    cell->removeFromSuperview();
  }
  const auto loose = std::make_shared<QVGridViewCell>(CGRectMake(0, 0, 100, 100));
  EXPECT_FALSE(loose->accessibilityScrollToVisible()) << "a cell outside a grid has nothing to scroll";
  EXPECT_TRUE(loose->isAccessibilityElement());
  loose->setSelected(true);
  EXPECT_TRUE(loose->accessibilityTraits() & UIAccessibilityTraitSelected);

  const auto annotation = AnnotationStub::make("t", 1);
  annotation->text = QStringLiteral("the highlighted words");
  const auto highlighted = AEHighlightedTextLabel::make(CGRectMake(0, 0, 200, 40));
  highlighted->setAnnotation(annotation);
  window->addSubview(highlighted);
  EXPECT_EQ(highlighted->accessibilityLabel(), QStringLiteral("the highlighted words"));
  EXPECT_TRUE(highlighted->isAccessibilityElement());
  // Adding the label to the row's content view takes it out of the window, as a view has only one
  // superview.
  const auto row = std::make_shared<UITableViewCell>();
  row->contentView()->addSubview(highlighted);
  EXPECT_FALSE(highlighted->isAccessibilityElement()) << "inside a table cell the row speaks for it";
  // The text is emptied and the label moved back to the window together, so the table row can no
  // longer be the reason for its silence.
  annotation->text.clear();
  window->addSubview(highlighted);
  EXPECT_FALSE(highlighted->isAccessibilityElement()) << "nothing to say";
}

TEST_F(LibraryOverlaysTest, ScreenChangesFollowTransitionsAndFlipsCloseByEscape) {
  // Counts only since the last clearNotifications(), which is why each part below clears the
  // record first.
  const auto screenChanges = [this] {
    int count = 0;
    for (const auto &n : inspector->notifications())
      count += n.notification == UIAccessibilityScreenChangedNotification;
    return count;
  };
  const auto container = QVViewController::make();
  window->setRootViewController(container);
  const auto first = std::make_shared<UIViewController>(), second = std::make_shared<UIViewController>();
  container->addChildViewController(first);
  container->view()->addSubview(first->view());
  first->didMoveToParentViewController(container);
  // Building the view controller hierarchy may post changes of its own. They are dropped so that
  // the counts start at zero.
  inspector->clearNotifications();
  container->transitionFromViewControllerToViewControllerTransitionReverse(first, second, nullptr, false);
  // The two waits add up to 0.3 seconds and straddle the 0.25 second delay: nothing at 0.2, one
  // change by 0.3.
  advance(0.2);
  EXPECT_EQ(screenChanges(), 0);
  advance(0.1);
  EXPECT_EQ(screenChanges(), 1) << "a quarter of a second after the switch";

  const auto flip = std::make_shared<QVFlipViewTransition>(window->bounds());
  window->addSubview(flip);
  // Cleared again, so the single change expected below can come only from the escape.
  inspector->clearNotifications();
  EXPECT_TRUE(flip->accessibilityViewIsModal());
  EXPECT_TRUE(UIAccessibilityInspector::escape(flip));
  EXPECT_EQ(screenChanges(), 1);

  const auto search = std::make_shared<QVSearchField>(CGRectMake(0, 0, 200, 30));
  EXPECT_TRUE(search->accessibilityTraits() & UIAccessibilityTraitSearchField);
}

// The names are given only to a bar with four controls. With sharing there are five, so the
// add-note and delete buttons must not get the overlay's names, while the trait still reaches the
// buttons.
TEST_F(LibraryOverlaysTest, AHighlightMenuWithoutFourBarControlsGetsOnlyTheButtonPass) {
  const auto host = std::make_shared<UIView>(window->bounds());
  window->addSubview(host);
  const auto delegate = std::make_shared<SharingMenuDelegate>();
  auto menu = std::make_shared<AEHighlightColorEditorController>();
  // Set before the view is asked for, so the sharing answer is available when the bar's controls
  // are made.
  menu->setDelegate(delegate);
  menu->setAnnotation(AnnotationStub::make("h", 5));
  menu->setTheme(AEAnnotationTheme::purpleTheme(false));
  // Called for its effect: the view and its controls are built without presenting the menu.
  menu->view();
  ASSERT_EQ(menu->calloutBar()->controls().size(), 5u);
  EXPECT_NE(menu->addNoteButton()->accessibilityLabel(), QStringLiteral("Add note"));
  EXPECT_NE(menu->deleteButton()->accessibilityLabel(), QStringLiteral("Delete highlight"));
  EXPECT_EQ(menu->addNoteButton()->accessibilityTraits(), QVAccessibilityTraitHighlightMenuButton)
      << "every button still gets the menu's trait";
  const auto purple = menu->colorControls()->subviews().at(4);
  EXPECT_EQ(purple->tag(), 5);
  EXPECT_TRUE(purple->accessibilityTraits() & QVAccessibilityTraitHighlightMenuButton);
  menu.reset();
}

// A host of margin notes that names the container of their layers.
class MarginNotesHost : public NSObject, public AEMarginNotesControllerAccessibilityDelegate {
public:
  UIAccessibilityPtr container;
  // Gives the same container whichever controller asks.
  UIAccessibilityPtr accessibilityContainerForMarginNoteLayersInMarginNotesController(NSObject &) override {
    return container;
  }
};

// Margin notes placed by a real controller in a page's view: each marker is a button that speaks
// the note, read where it stands among the page's views; a hidden or removed marker is not read.
TEST_F(LibraryOverlaysTest, MarginNotesSpeakAsButtonsWhereTheyStand) {
  // The page sits at the window's origin, so positions in its layer are also window positions. The
  // frame and hit-test checks below rely on that.
  const auto page = std::make_shared<UIView>(CGRectMake(0, 0, 600, 900));
  window->addSubview(page);
  const auto heading = std::make_shared<UILabel>(CGRectMake(60, 20, 400, 30));
  heading->setText(QStringLiteral("Chapter 2"));
  page->addSubview(heading);
  const auto footer = std::make_shared<UILabel>(CGRectMake(60, 800, 400, 30));
  footer->setText(QStringLiteral("Page 14"));
  page->addSubview(footer);

  AEMarginNotesController controller;
  controller.setOwnerSize(page->bounds().size);
  // Makes a note 40 points tall from y downwards. An empty text is allowed and leaves just "Margin
  // note" to be spoken.
  const auto makeNote = [](const QString &uuid, const QString &text, CGFloat y) {
    auto annotation = AnnotationStub::make(uuid);
    annotation->note = text;
    auto n = std::make_shared<AEMarginNote>();
    n->setAnnotation(annotation);
    n->setTheme(AEAnnotationTheme::yellowTheme(false));
    n->setYStart(y);
    n->setYEnd(y + 40);
    return n;
  };
  // Added out of reading order: the lower note first.
  const auto lower = makeNote("low", QStringLiteral("Check the second proof"), 500);
  const auto upper = makeNote("up", QString(), 200);
  controller.addMarginNote(lower);
  controller.addMarginNote(upper);
  // The test places the markers itself: the controller hands out the layers, and they join the
  // page's own layer beside those of its labels.
  for (const auto &layer : controller.layers())
    page->layer()->addSublayer(layer);

  // The order follows the height on the page, 20, 200, 500 and 800, although the lower note was
  // added first and the footer before both.
  EXPECT_EQ(spoken(inspector->elements()),
            (QStringList{"Chapter 2 [staticText]", "Margin note [button]",
                         "Margin note, Check the second proof [button]", "Page 14 [staticText]"}));
  const auto element = UIAccessibilityLayerElement::existingForLayer(*controller.layerForMarginNote(lower));
  ASSERT_TRUE(element);
  // Held in a local because the layer must still be detached after the controller has dropped its
  // note.
  const CALayerPtr layer = controller.layerForMarginNote(lower);
  EXPECT_EQ(element->accessibilityFrame(), window->convertRectToWindow(layer->frame(), nullptr));
  EXPECT_EQ(element->accessibilityContainer(), page) << "without a delegate the host view holds it";
  EXPECT_EQ(inspector->elementAtPoint(layer->position()), element);

  // Two ways to fall silent: the upper marker is only hidden and its note stays with the
  // controller, while the lower one is removed and its layer detached.
  controller.layerForMarginNote(upper)->setHidden(true);
  controller.removeMarginNote(lower);
  layer->removeFromSuperlayer();
  EXPECT_EQ(spoken(inspector->elements()), (QStringList{"Chapter 2 [staticText]", "Page 14 [staticText]"}));

  // A delegate that answers gives the container; it is not kept alive by the controller.
  auto host = std::make_shared<MarginNotesHost>();
  host->container = heading;
  // Set before the third note is added, so that note's element gets the heading as its container
  // and not the page.
  qvaxSetAccessibilityDelegate(controller, host);
  const auto third = makeNote("third", QStringLiteral("See figure 3"), 650);
  controller.addMarginNote(third);
  const auto thirdElement = UIAccessibilityLayerElement::existingForLayer(*controller.layerForMarginNote(third));
  ASSERT_TRUE(thirdElement);
  EXPECT_EQ(thirdElement->accessibilityContainer(), heading);
  EXPECT_EQ(thirdElement->accessibilityTraits(), UIAccessibilityTraitButton);
  // The test held the only lasting reference to the host, so the controller must now answer with
  // null.
  host.reset();
  EXPECT_FALSE(qvaxAccessibilityDelegate(controller));
}

} // namespace
