#include "LumoraTest.h"

#include "Shell/Tables/EDDetailCell.h"
#include "Shell/Tables/EDTextFieldCell.h"
#include "Shell/Tables/EDTextViewCell.h"

#include "UIKit/PlatformInput.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

#include <cmath>

using namespace lumora::test;

namespace {

// What the delegates heard, with what the editor showed at that moment.
struct Heard {
  QString text;
  QString shownThen;
  bool operator==(const Heard &) const = default;
};

class RecordingFormDelegate : public EDTextFieldCellDelegate, public EDTextViewCellDelegate {
public:
  void textFieldCellBecameActive(EDTextFieldCell *) override { ++activations; }
  void textFieldCellChangedText(EDTextFieldCell *cell, const QString &text) override {
    heard.push_back({text, cell->textField()->text()});
  }
  void textViewCellBecameActive(EDTextViewCell *) override { ++activations; }
  void textViewCellChangedText(EDTextViewCell *cell, const QString &text) override {
    heard.push_back({text, cell->textView()->text()});
  }
  int activations = 0;
  std::vector<Heard> heard;
};

// The concern form: a chooser row, an e-mail row and a comments row.
class FormSource : public UITableViewDataSource, public UITableViewDelegate {
public:
  NSInteger numberOfRowsInSection(const UITableViewPtr &, NSInteger) override { return rows; }
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &table, const NSIndexPath &path) override {
    const QString id = path.row() == 2 ? QStringLiteral("text") : QStringLiteral("field");
    if (auto reused = table->dequeueReusableCellWithIdentifier(id)) return reused;
    if (path.row() == 2) {
      auto cell = EDTitleCell::make<EDTextViewCell>(UITableViewCellStyleDefault, id);
      cell->titleLabel()->setText(QStringLiteral("Comments"));
      cell->setPlaceholderText(QStringLiteral("Tell us more"));
      cell->setDelegate(delegate);
      return cell;
    }
    auto cell = EDTitleCell::make<EDTextFieldCell>(UITableViewCellStyleDefault, id);
    cell->titleLabel()->setText(QStringLiteral("E-mail"));
    cell->setPlaceholderText(QStringLiteral("you@example.test"));
    cell->setDelegate(delegate);
    return cell;
  }
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &path) override {
    return path.row() == 2 ? EDTextViewCell::kRowHeight : EDTitleCell::kRowHeight;
  }
  NSInteger rows = 3;
  std::shared_ptr<RecordingFormDelegate> delegate = std::make_shared<RecordingFormDelegate>();
};

} // namespace

class EDFormCellsTest : public LumoraTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(GetParam());
    platform::resetTouches();
  }
  void TearDown() override {
    platform::resetTouches();
    LumoraTest::TearDown();
  }
};

// The title column: 120 points from 10 in, centred in the first 44 points whatever the row's
// height; the value area 8 points after it, inset 4 from top and bottom.
TEST_P(EDFormCellsTest, TitleColumnAndValueArea) {
  for (const CGFloat height : {44.0, 150.0}) {
    auto cell = EDTitleCell::make<EDTextViewCell>();
    cell->setFrame(CGRectMake(0, 0, 320, height));
    cell->titleLabel()->setText(QStringLiteral("Comments"));
    cell->layoutIfNeeded();
    const CGFloat titleHeight = cell->titleLabel()->sizeThatFits(CGSizeZero).height;
    EXPECT_EQ(cell->titleLabel()->frame(), CGRectMake(10, std::trunc((44 - titleHeight) * 0.5), 120, titleHeight));
    EXPECT_EQ(cell->innerContentView()->frame(), CGRectMake(138, 4, 320 - 20 - 128, height - 8));
    EXPECT_LE(CGRectGetMaxY(cell->titleLabel()->frame()), 44);
  }
  EXPECT_EQ(EDTitleCell::make<EDTextViewCell>()->rowHeight(), 150);
  EXPECT_EQ(EDTitleCell::make<EDDetailCell>()->rowHeight(), 44);
}

// The detail row shows its value in the detail colour, or, only while the value is nil, the
// placeholder in light grey moved 2 points right.
TEST_P(EDFormCellsTest, DetailCellPlaceholderOnlyForNil) {
  auto cell = EDTitleCell::make<EDDetailCell>();
  cell->setFrame(CGRectMake(0, 0, 320, 44));
  cell->setPlaceholderText(QStringLiteral("Choose a reason"));
  struct Case {
    QString text;
    QString shown;
    bool placeholder;
  };
  const Case cases[] = {{QString(), "Choose a reason", true}, {QStringLiteral(""), "", false}, {"Spam", "Spam", false}};
  for (const Case &c : cases) {
    cell->setText(c.text);
    cell->layoutIfNeeded();
    const CGRect inner = cell->innerContentView()->bounds();
    EXPECT_EQ(cell->detailLabel()->text(), c.shown);
    EXPECT_EQ(cell->isShowingPlaceholder(), c.placeholder);
    EXPECT_TRUE(cell->detailLabel()->textColor()->isEqual(
        c.placeholder ? UIColor::lightGrayColor() : UIColor::colorWithRed(56 / 255.0, 84 / 255.0, 135 / 255.0, 1)));
    EXPECT_EQ(cell->detailLabel()->frame(),
              c.placeholder ? CGRectMake(2, 0, inner.size.width - 2, inner.size.height) : inner);
    EXPECT_EQ(cell->detailLabel()->textAlignment(), NSTextAlignmentRight);
  }
}

// Typing into the e-mail row: each keystroke reaches the delegate as the whole new text before the
// field shows it; backspace too. The comments row hides its placeholder from the first character
// and shows it again once emptied; a text set in code shows no placeholder.
TEST_P(EDFormCellsTest, TypingReachesTheDelegateFirst) {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  auto table = std::make_shared<UITableView>(window->bounds());
  auto source = std::make_shared<FormSource>();
  table->setDataSource(source);
  table->setDelegate(source);
  window->addSubview(table);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  UIEventGenerator input(window);

  const auto field =
      std::dynamic_pointer_cast<EDTextFieldCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->textField()->placeholder(), "you@example.test");
  input.tapView(field->textField());
  EXPECT_TRUE(field->textField()->isFirstResponder());
  EXPECT_EQ(source->delegate->activations, 1);
  input.typeText(QStringLiteral("ab"));
  input.backspace();
  input.typeText(QStringLiteral("c"));
  EXPECT_EQ(source->delegate->heard, (std::vector<Heard>{{"a", ""}, {"ab", "a"}, {"a", "ab"}, {"ac", "a"}}));
  EXPECT_EQ(field->textField()->text(), "ac");
  // The stored value is not what the field shows.
  EXPECT_TRUE(field->text().isNull());

  source->delegate->heard.clear();
  const auto comments =
      std::dynamic_pointer_cast<EDTextViewCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)));
  ASSERT_TRUE(comments);
  EXPECT_FALSE(comments->placeholderLabel()->isHidden());
  EXPECT_EQ(comments->placeholderLabel()->frame().origin, CGPointMake(2, 8));
  input.tapView(comments->textView());
  EXPECT_TRUE(comments->textView()->isFirstResponder());
  EXPECT_EQ(source->delegate->activations, 2);
  input.typeText(QStringLiteral("H"));
  EXPECT_TRUE(comments->placeholderLabel()->isHidden());
  input.typeText(QStringLiteral("i"));
  input.backspace();
  input.backspace();
  EXPECT_FALSE(comments->placeholderLabel()->isHidden());
  EXPECT_EQ(source->delegate->heard, (std::vector<Heard>{{"H", ""}, {"Hi", "H"}, {"H", "Hi"}, {"", "H"}}));

  comments->setText(QStringLiteral("Set in code"));
  EXPECT_EQ(comments->textView()->text(), "Set in code");
  EXPECT_TRUE(comments->placeholderLabel()->isHidden());
  comments->setText(QString());
  EXPECT_FALSE(comments->placeholderLabel()->isHidden());
}

// A text-field row that is being edited and scrolls away comes back for another row without the
// keyboard.
TEST_P(EDFormCellsTest, ReusedEditingCellLosesTheKeyboard) {
  auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 200));
  auto table = std::make_shared<UITableView>(window->bounds());
  auto source = std::make_shared<FormSource>();
  source->rows = 2;
  table->setDataSource(source);
  table->setDelegate(source);
  window->addSubview(table);
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  const auto field =
      std::dynamic_pointer_cast<EDTextFieldCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(field);
  UIEventGenerator input(window);
  input.tapView(field->textField());
  ASSERT_TRUE(field->textField()->isFirstResponder());
  input.typeText(QStringLiteral("me@"));
  // Handed out again while still on screen and editing, the row gives the keyboard up itself.
  field->prepareForReuse();
  EXPECT_FALSE(field->textField()->isFirstResponder());
  input.tapView(field->textField());
  ASSERT_TRUE(field->textField()->isFirstResponder());

  // Many rows now, and the edited one scrolled far off.
  source->rows = 40;
  table->reloadData();
  table->setContentOffset(CGPointMake(0, 44 * 30));
  window->layoutIfNeeded();
  EXPECT_FALSE(field->textField()->isFirstResponder());
  EXPECT_FALSE(field->textField()->isEditing());
}

INSTANTIATE_TEST_SUITE_P(Devices, EDFormCellsTest, ::testing::Values("phone", "tablet"),
                         [](const auto &info) { return std::string(info.param); });
