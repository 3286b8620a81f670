// The pickers of a new course's second step, pushed on a tablet's navigation stack as their
// screens push them and left with Back: the course type picker with its self-paced length wheel
// and in-session dates (what each hands back, the dates each opens with, the date rules) and the
// institution picker.

#include "../../../platform/QuartzCore/GoldenImage.h"
#include "../LaunchedScreens.h"
#include "LumoraTest.h"
#include "TeacherTaps.h"

#include "Controllers/Teacher/EDCourseTypePickerViewController.h"
#include "Controllers/Teacher/EDInSessionDateChooserViewController.h"
#include "Controllers/Teacher/EDInstitutionPickerViewController.h"
#include "Controllers/Teacher/EDSelfPacedLengthSelectorViewController.h"

#include "Shell/Theme/EDThemeNotebook.h"

#include "Teacher/LMRInstitution.h"

#include "Dates/NSDate+QVAdditions.h"
#include "Foundation/NSDateFormatter.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIAlertWindow.h"

using namespace lumora::test;

class EDCourseLengthAndDatesTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useProfile(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    settle();
  }
  void TearDown() override {
    window->setRootViewController(nullptr);
    window.reset();
    LumoraTest::TearDown();
  }
  void settle() {
    window->layoutIfNeeded();
    processEvents();
    advance(0.5);
    window->layoutIfNeeded();
  }
  void push(const UIViewControllerPtr &screen) {
    navigation->pushViewControllerAnimated(screen, false);
    settle();
  }
  // The Back item of the screen on top, as the teacher taps it.
  void tapBack() {
    const auto item = navigation->topViewController()->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(item);
    // The theme's Back item holds its button in a container.
    const auto container = item->customView();
    ASSERT_TRUE(container && !container->subviews().empty());
    const auto button = std::dynamic_pointer_cast<UIControl>(container->subviews().front());
    ASSERT_TRUE(button);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    settle();
  }

  void tapView(const UIViewPtr &view) {
    tapMiddleOfView(view, [this](double seconds) { advance(seconds); });
    settle();
  }

  UIWindowPtr window;
  std::shared_ptr<UINavigationController> navigation;
};

namespace {
class EDCourseTypeTest_Delegate : public EDCourseTypePickerViewDelegate {
public:
  void didUpdateCourseTypeSelfPaced(int weeks) override { lengths.push_back(weeks); }
  void didUpdateCourseTypeInSession(const NSDate &start, const NSDate &end) override { dates.push_back({start, end}); }
  std::vector<int> lengths;
  std::vector<std::pair<NSDate, NSDate>> dates;
};

class EDInstitutionTest_Delegate : public EDCourseSettingPickerDelegate {
public:
  void didSelectInstitution(const std::shared_ptr<LMRInstitution> &institution) override {
    chosen.push_back(institution);
  }
  std::vector<std::shared_ptr<LMRInstitution>> chosen;
};

std::shared_ptr<LMRInstitution> EDInstitutionTest_institution(const QString &name, int tarvidId) {
  auto institution = std::make_shared<LMRInstitution>();
  institution->setName(name);
  institution->setTarvidId(tarvidId);
  return institution;
}
} // namespace

// 1 to 100 000 weeks; Back at once on a fresh wheel chooses 1 week, a known length opens turned to
// it, and the wheel's row is what Back hands over.
TEST_F(EDCourseLengthAndDatesTest, TheWheelOffersWeeksAndBackTakesItsRow) {
  const auto length = std::make_shared<EDSelfPacedLengthSelectorViewController>();
  push(length);
  ASSERT_TRUE(length->picker());
  EXPECT_EQ(length->picker()->numberOfRowsInComponent(0), 100000);
  EXPECT_EQ(length->titleForRowForComponent(length->picker(), 0, 0), "1 Week");
  EXPECT_EQ(length->titleForRowForComponent(length->picker(), 99999, 0), "100,000 Weeks");
  EXPECT_EQ(navigation->topViewController()->navigationItem()->title(), "Self-Paced");
  tapBack();
  EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front());
  EXPECT_EQ(length->selectedLength(), 1);

  length->setSelectedLength(6);
  push(length);
  EXPECT_EQ(length->picker()->selectedRowInComponent(0), 5);
  length->picker()->selectRowInComponentAnimated(9, 0, false);
  tapBack();
  EXPECT_EQ(length->selectedLength(), 10);
}

// The dates the screen opens with: a fresh picker's today and four weeks on, a known self-paced
// length's weeks on, and dates handed in kept as they are; none goes back before Back.
TEST_F(EDCourseLengthAndDatesTest, TheDatesOpenAsGivenAndBackHandsThemOver) {
  const NSDate now = NSDate::date();
  const NSDate start = QV::dateWithDeltaDays(now, 3), end = QV::dateWithDeltaDays(now, 40);
  const struct {
    const char *name;
    std::optional<NSDate> start, end;
    int suggested;
    NSDate opensStart, opensEnd;
  } cases[] = {
      {"fresh", std::nullopt, std::nullopt, 0, now, QV::dateWithDeltaWeeks(now, 4)},
      {"six self-paced weeks", start, std::nullopt, 6, start, QV::dateWithDeltaWeeks(start, 6)},
      {"dates of the course", start, end, 6, start, end},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto dates = std::make_shared<EDInSessionDateChooserViewController>(c.start, c.end, c.suggested);
    push(dates);
    EXPECT_EQ(navigation->topViewController()->navigationItem()->title(), "In-Session");
    const auto view = dates->dateChooserView();
    EXPECT_EQ(view->startDate(), c.opensStart);
    EXPECT_EQ(view->endDate(), c.opensEnd);
    EXPECT_EQ(view->endDateCellButton()->rightTitleText(),
              EDThemeNotebook::sharedTheme()->courseShortDateFormatter()->stringFromDate(c.opensEnd));
    EXPECT_FALSE(dates->startDate() || dates->endDate());
    tapBack();
    EXPECT_EQ(dates->startDate(), c.opensStart);
    EXPECT_EQ(dates->endDate(), c.opensEnd);
  }
}

// One inline picker at a time; the end date always stays after the start: a start picked on or
// after the end moves the end to a day later, an end picked on or before the start snaps back.
TEST_F(EDCourseLengthAndDatesTest, PickingKeepsTheEndAfterTheStartWithOnePickerOpen) {
  const NSDate start = NSDate::date();
  const auto dates = std::make_shared<EDInSessionDateChooserViewController>(start, QV::dateWithDeltaDays(start, 10), 0);
  push(dates);
  const auto view = dates->dateChooserView();
  const auto boxHeight = [&](const UIDatePickerPtr &picker) { return picker->superview()->frame().size.height; };
  EXPECT_TRUE(view->pickersAreClosed());
  EXPECT_EQ(boxHeight(view->startDatePicker()), 0);

  view->startDateCellButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  settle();
  EXPECT_TRUE(view->isPresentStartPicker());
  EXPECT_EQ(boxHeight(view->startDatePicker()), 227);
  EXPECT_EQ(view->endDateCellButton()->frame().origin.y, CGRectGetMaxY(view->startDatePicker()->superview()->frame()));
  view->endDateCellButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  settle();
  EXPECT_FALSE(view->isPresentStartPicker());
  EXPECT_TRUE(view->isPresentEndPicker());
  EXPECT_EQ(boxHeight(view->startDatePicker()), 0);
  EXPECT_EQ(boxHeight(view->endDatePicker()), 227);

  const NSDate late = QV::dateWithDeltaDays(start, 10); // the end date itself
  view->startDatePicker()->setDate(late);
  view->startDatePicker()->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(view->startDate(), late);
  EXPECT_EQ(view->endDate(), late.dateByAddingTimeInterval(86400));
  EXPECT_EQ(view->endDatePicker()->date(), view->endDate());

  view->endDatePicker()->setDate(QV::dateWithDeltaDays(start, 2));
  view->endDatePicker()->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(view->endDate(), late.dateByAddingTimeInterval(86400));
  EXPECT_EQ(view->endDateCellButton()->rightTitleText(),
            EDThemeNotebook::sharedTheme()->courseShortDateFormatter()->stringFromDate(view->endDate()));
  tapBack();
  EXPECT_EQ(dates->endDate(), late.dateByAddingTimeInterval(86400));
}

// The wizard's picker: no type until a row is tapped; a tapped row is checked, the other not, and
// it pushes its screen, whose values show on the row after Back (the other row's text cleared).
TEST_F(EDCourseLengthAndDatesTest, APickedTypeTakesTheValuesOfItsScreen) {
  const auto picker = std::make_shared<EDCourseTypePickerViewController>(0, std::nullopt, std::nullopt);
  picker->setNavigationTitle("Course Type");
  push(picker);
  EXPECT_EQ(picker->navigationItem()->title(), "Course Type");
  EXPECT_FALSE(picker->isSelfPaced() || picker->isInSession());
  const auto rows = picker->pickerView();

  tapView(rows->selfPacedButton());
  EXPECT_TRUE(picker->isSelfPaced());
  EXPECT_FALSE(picker->isInSession());
  ASSERT_EQ(navigation->topViewController(), picker->selfPacedLengthSelectorVC());
  EXPECT_FALSE(picker->selfPacedLengthSelectorVC()->isCouseSettings());
  picker->selfPacedLengthSelectorVC()->picker()->selectRowInComponentAnimated(5, 0, false);
  tapBack();
  EXPECT_EQ(picker->duration(), 6);
  EXPECT_EQ(rows->selfPacedButton()->rightTitleText(), "6 Weeks");
  EXPECT_EQ(picker->singleLinePickerDescription(), "Self-Paced, 6 Weeks");

  tapView(rows->inSessionButton());
  EXPECT_TRUE(picker->isInSession());
  EXPECT_FALSE(picker->isSelfPaced());
  ASSERT_EQ(navigation->topViewController(), picker->inSessionLengthSelectorVC());
  EXPECT_TRUE(picker->inSessionLengthSelectorVC()->isCouseSettings()) << "the date screen always is";
  EXPECT_TRUE(rows->inSessionButton()->rightTitleText().isEmpty()) << "no range before both dates";
  tapBack();
  ASSERT_TRUE(picker->startDate() && picker->endDate());
  // The date screen was made at the picker's first appearance, with no length known yet.
  EXPECT_EQ(*picker->endDate(), QV::dateWithDeltaWeeks(*picker->startDate(), 4));
  const auto formatter = EDThemeNotebook::sharedTheme()->courseShortDateFormatter();
  EXPECT_EQ(rows->inSessionButton()->rightTitleText(),
            formatter->stringFromDate(*picker->startDate()) + " - " + formatter->stringFromDate(*picker->endDate()));
  EXPECT_TRUE(rows->selfPacedButton()->rightTitleText().isEmpty());
  EXPECT_TRUE(
      matchesGolden(screenPicture(*window), QStringLiteral("course-type-in-session"), QStringLiteral("teacher")));
}

// Course settings: the course's type is locked, a self-paced length goes to the delegate on every
// appearance, an in-session course's dates only once the date screen was left with Back.
TEST_F(EDCourseLengthAndDatesTest, CourseSettingsLockTheTypeAndReportTheValues) {
  const auto delegate = std::make_shared<EDCourseTypeTest_Delegate>();
  const auto selfPaced = std::make_shared<EDCourseTypePickerViewController>(0, std::nullopt, std::nullopt);
  selfPaced->setIsCourseSettings(true);
  selfPaced->setDelegate(delegate);
  selfPaced->setSelfPaceWithDuration(3);
  push(selfPaced);
  EXPECT_TRUE(selfPaced->pickerView()->selfPacedButton()->isEnabled());
  EXPECT_FALSE(selfPaced->pickerView()->inSessionButton()->isEnabled());
  EXPECT_EQ(delegate->lengths, std::vector<int>{3});
  tapView(selfPaced->pickerView()->selfPacedButton());
  EXPECT_TRUE(selfPaced->selfPacedLengthSelectorVC()->isCouseSettings());
  tapBack();
  EXPECT_EQ(delegate->lengths, (std::vector<int>{3, 3}));
  navigation->popViewControllerAnimated(false);
  settle();

  const NSDate start = NSDate::date(), end = QV::dateWithDeltaDays(start, 30);
  const auto inSession = std::make_shared<EDCourseTypePickerViewController>(0, std::nullopt, std::nullopt);
  inSession->setIsCourseSettings(true);
  inSession->setDelegate(delegate);
  inSession->setInSessionWithStartDate(start, end);
  push(inSession);
  EXPECT_FALSE(inSession->pickerView()->selfPacedButton()->isEnabled());
  EXPECT_TRUE(inSession->pickerView()->inSessionButton()->isEnabled());
  EXPECT_TRUE(delegate->dates.empty());
  tapView(inSession->pickerView()->inSessionButton());
  tapBack();
  ASSERT_EQ(delegate->dates.size(), 1u);
  EXPECT_EQ(delegate->dates[0], std::make_pair(start, end)) << "the course's own dates are kept";
}

// The institutions and a last "Other..." row (alone for an empty list); an equal institution
// given as the choice shows checked; a typed name, trimmed, becomes the new entry and the choice,
// kept on the next visit and forgotten once another row was chosen; a blank name changes nothing.
TEST_F(EDCourseLengthAndDatesTest, TheInstitutionPickerNamesANewInstitutionThroughOther) {
  const auto empty = std::make_shared<EDInstitutionPickerViewController>(QList<std::shared_ptr<LMRInstitution>>{});
  push(empty);
  EXPECT_EQ(empty->tableView()->numberOfRowsInSection(0), 1);
  EXPECT_EQ(empty->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))->textLabel()->text(),
            "Other...");
  navigation->popViewControllerAnimated(false);

  const auto delegate = std::make_shared<EDInstitutionTest_Delegate>();
  const auto picker = std::make_shared<EDInstitutionPickerViewController>(QList<std::shared_ptr<LMRInstitution>>{
      EDInstitutionTest_institution("Lumora University", 11), EDInstitutionTest_institution("Lumora Institute", 12)});
  picker->setNavigationTitle("Institution");
  picker->setShowBackButton(true);
  picker->setDelegate(delegate);
  picker->setSelectedInstitution(EDInstitutionTest_institution("Lumora Institute", 12));
  push(picker);
  const auto cell = [&](NSInteger row) {
    return picker->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
  };
  EXPECT_EQ(cell(0)->accessoryType(), UITableViewCellAccessoryNone);
  EXPECT_EQ(cell(1)->accessoryType(), UITableViewCellAccessoryCheckmark) << "an equal institution is the choice";

  const auto name = [&](const QString &typed) {
    tapView(cell(2));
    const auto alert = std::dynamic_pointer_cast<UIAlertView>(_UIAlertWindow::top());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "New Institution");
    alert->textFieldAtIndex(0)->setText(typed);
    alert->dismissWithClickedButtonIndexAnimated(1, false);
    settle();
  };
  name("   \n");
  EXPECT_FALSE(picker->isNewInstitution()) << "a blank name changes nothing";
  EXPECT_EQ(cell(1)->accessoryType(), UITableViewCellAccessoryCheckmark);
  name("  Lumora Night School\n");
  ASSERT_TRUE(picker->isNewInstitution());
  EXPECT_EQ(picker->selectedInstitution()->name(), "Lumora Night School");
  EXPECT_EQ(cell(2)->textLabel()->text(), "Lumora Night School");
  EXPECT_EQ(cell(2)->accessoryType(), UITableViewCellAccessoryCheckmark);
  EXPECT_EQ(cell(1)->accessoryType(), UITableViewCellAccessoryNone);
  ASSERT_FALSE(delegate->chosen.empty());
  EXPECT_EQ(delegate->chosen.back(), picker->createdInstitution());

  tapBack();
  push(picker);
  EXPECT_EQ(picker->selectedInstitution()->name(), "Lumora Night School") << "kept while it is the choice";
  tapView(cell(0));
  EXPECT_EQ(picker->selectedInstitution()->name(), "Lumora University");
  EXPECT_EQ(delegate->chosen.back(), picker->institutions().front());
  tapBack();
  push(picker);
  EXPECT_TRUE(picker->createdInstitution()->name().isEmpty()) << "the typed name is forgotten";
  EXPECT_EQ(cell(2)->textLabel()->text(), "Other...");
  EXPECT_EQ(cell(0)->accessoryType(), UITableViewCellAccessoryCheckmark);
}
