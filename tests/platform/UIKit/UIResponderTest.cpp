#include "LumoraTest.h"
#include "UIResponderTestViews.h"

#include "UIKit/UIKeyboard.h"
#include "UIKit/UIWindow.h"

using namespace lumora::test;

namespace {

class UIResponderTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 375, 667));
    window->addSubview(form);
    form->addSubview(a);
    form->addSubview(b);
  }
  void TearDown() override {
    (void)window->endEditing(true);
    UIKeyboard::reset();
    LumoraTest::TearDown();
  }
  static UIResponder *first() { return UIResponder::currentFirstResponder().get(); }

  std::shared_ptr<UIWindow> window;
  UIViewPtr form = std::make_shared<UIView>(CGRectMake(0, 0, 375, 300));
  std::shared_ptr<FakeField> a = std::make_shared<FakeField>(), b = std::make_shared<FakeField>();
};

TEST_F(UIResponderTest, BecomingNeedsAWindowAndAWillingResponder) {
  const auto loose = std::make_shared<FakeField>();
  EXPECT_FALSE(loose->becomeFirstResponder()) << "not in a window";
  b->canBecome = false;
  EXPECT_FALSE(b->becomeFirstResponder());
  EXPECT_FALSE(std::make_shared<UIView>()->becomeFirstResponder());
  EXPECT_EQ(first(), nullptr);

  EXPECT_TRUE(a->becomeFirstResponder());
  EXPECT_TRUE(a->isFirstResponder());
  EXPECT_TRUE(a->becomeFirstResponder()) << "again: nothing changes";
  EXPECT_TRUE(b->resignFirstResponder()) << "not first: YES";
  EXPECT_TRUE(a->isFirstResponder());
}

// One responder at a time: the next takes over only when the current one lets go.
TEST_F(UIResponderTest, TakingOverAsksTheCurrentOneToResign) {
  ASSERT_TRUE(a->becomeFirstResponder());
  ASSERT_TRUE(b->becomeFirstResponder());
  EXPECT_FALSE(a->isFirstResponder());
  EXPECT_TRUE(b->isFirstResponder());

  b->canResign = false;
  EXPECT_FALSE(a->becomeFirstResponder());
  EXPECT_FALSE(b->resignFirstResponder());
  EXPECT_TRUE(b->isFirstResponder());
  b->canResign = true;
  EXPECT_TRUE(b->resignFirstResponder());
  EXPECT_EQ(first(), nullptr);
}

TEST_F(UIResponderTest, LeavingTheWindowResignsEvenARefusingResponder) {
  ASSERT_TRUE(a->becomeFirstResponder());
  a->canResign = false;
  b->removeFromSuperview();
  EXPECT_TRUE(a->isFirstResponder()) << "a sibling leaving changes nothing";
  form->removeFromSuperview();
  EXPECT_EQ(first(), nullptr);
  // Moving within the window keeps it.
  window->addSubview(form);
  ASSERT_TRUE(a->becomeFirstResponder());
  const auto other = std::make_shared<UIView>();
  window->addSubview(other);
  other->addSubview(a);
  EXPECT_TRUE(a->isFirstResponder());
}

struct EndEditingCase {
  const char *name;
  bool onForm; // else on an unrelated subtree
  bool refuses;
  bool force;
  bool answer;
  bool stillFirst;
};

class UIResponderEndEditingTest : public UIResponderTest, public ::testing::WithParamInterface<EndEditingCase> {};

TEST_P(UIResponderEndEditingTest, EndsEditingOnlyInsideTheSubtree) {
  const EndEditingCase c = GetParam();
  const auto elsewhere = std::make_shared<UIView>();
  window->addSubview(elsewhere);
  ASSERT_TRUE(a->becomeFirstResponder());
  a->canResign = !c.refuses;
  EXPECT_EQ((c.onForm ? form : elsewhere)->endEditing(c.force), c.answer);
  EXPECT_EQ(a->isFirstResponder(), c.stillFirst);
}

INSTANTIATE_TEST_SUITE_P(Cases, UIResponderEndEditingTest,
                         ::testing::Values(EndEditingCase{"resigns", true, false, false, true, false},
                                           EndEditingCase{"refused", true, true, false, false, true},
                                           EndEditingCase{"forced", true, true, true, true, false},
                                           EndEditingCase{"elsewhere", false, false, true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A composite view answers for the field inside it: every call goes to the field.
class WrappedField : public UIView {
public:
  WrappedField() : UIView(CGRectMake(0, 0, 200, 44)) {}
  bool isFirstResponder() const override { return field->isFirstResponder(); }
  bool canBecomeFirstResponder() const override { return field->canBecomeFirstResponder(); }
  bool becomeFirstResponder() override { return field->becomeFirstResponder(); }
  bool canResignFirstResponder() const override { return field->canResignFirstResponder(); }
  bool resignFirstResponder() override { return field->resignFirstResponder(); }
  const std::shared_ptr<FakeField> field = std::make_shared<FakeField>();
};

TEST_F(UIResponderTest, AWrapperForwardsToItsInnerField) {
  const auto wrapper = std::make_shared<WrappedField>();
  form->addSubview(wrapper);
  wrapper->addSubview(wrapper->field);
  ASSERT_TRUE(wrapper->becomeFirstResponder());
  EXPECT_EQ(first(), wrapper->field.get());
  EXPECT_TRUE(wrapper->isFirstResponder());
  EXPECT_TRUE(UIKeyboard::isVisible());
  ASSERT_TRUE(wrapper->resignFirstResponder());
  EXPECT_FALSE(wrapper->isFirstResponder());
  EXPECT_FALSE(UIKeyboard::isVisible());
}

} // namespace
