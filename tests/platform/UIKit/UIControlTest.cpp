#include "LumoraTest.h"

#include "UIKit/UIControl.h"

#include <QStringList>

using namespace lumora::test;

namespace {

class UIControlTest : public LumoraTest {};

// A target that writes what it is sent into a shared log.
struct Target {
  QString name;
  QStringList *log;
  std::function<void()> onTap;
  void tapped(const UIControlPtr &sender) {
    log->append(name + QStringLiteral(" tapped") + (sender ? QString() : QStringLiteral(" nil")));
    if (onTap) onTap();
  }
  void changed() const { log->append(name + QStringLiteral(" changed")); }
  void withEvent(const UIControlPtr &, const std::shared_ptr<UIEvent> &) {
    log->append(name + QStringLiteral(" withEvent"));
  }
};

std::shared_ptr<Target> target(const char *name, QStringList *log) {
  return std::make_shared<Target>(Target{QString::fromLatin1(name), log, {}});
}

TEST_F(UIControlTest, StateBitsFollowFlagsAndSubclassBits) {
  struct Mini : UIControl {
    bool mini = false;
    UIControlState state() const override { return UIControl::state() | (mini ? UIControlStateApplication : 0); }
  };
  auto c = std::make_shared<Mini>();
  EXPECT_EQ(c->state(), UIControlStateNormal);
  c->setHighlighted(true);
  c->setSelected(true);
  EXPECT_EQ(c->state(), UIControlStateHighlighted | UIControlStateSelected);
  c->setEnabled(false);
  c->mini = true;
  EXPECT_EQ(c->state(), 1u | 2u | 4u | 0x00FF0000u);
}

TEST_F(UIControlTest, ActionsRunInRegistrationOrderAndKeepTheirNames) {
  QStringList log;
  auto c = std::make_shared<UIControl>();
  auto a = target("a", &log), b = target("b", &log);
  c->addTargetActionForControlEvents(a, QStringLiteral("tapped:"), &Target::tapped, UIControlEventTouchUpInside);
  c->addTargetActionForControlEvents(b, QStringLiteral("withEvent:forEvent:"), &Target::withEvent,
                                     UIControlEventTouchUpInside | UIControlEventValueChanged);
  c->addTargetActionForControlEvents(a, QStringLiteral("changed"), &Target::changed, UIControlEventValueChanged);
  // Adding again only widens the first registration.
  c->addTargetActionForControlEvents(a, QStringLiteral("tapped:"), &Target::tapped, UIControlEventTouchDown);
  c->sendActionsForControlEvents(UIControlEventTouchUpInside | UIControlEventValueChanged);
  EXPECT_EQ(log, QStringList({"a tapped", "b withEvent", "a changed"}));

  EXPECT_EQ(c->allTargets(), (std::vector<std::shared_ptr<void>>{a, b}));
  EXPECT_EQ(c->allControlEvents(), UIControlEventTouchDown | UIControlEventTouchUpInside | UIControlEventValueChanged);
  EXPECT_EQ(c->actionsForTargetForControlEvent(a, UIControlEventTouchDown), QStringList({"tapped:"}));
  EXPECT_EQ(c->actionsForTargetForControlEvent(a, UIControlEventValueChanged), QStringList({"changed"}));
  EXPECT_TRUE(c->actionsForTargetForControlEvent(b, UIControlEventTouchDown).isEmpty());

  // One action by name; an action the target has not registered does nothing.
  log.clear();
  c->sendActionToForEvent(QStringLiteral("changed"), a, nullptr);
  c->sendActionToForEvent(QStringLiteral("changed"), b, nullptr);
  EXPECT_EQ(log, QStringList({"a changed"}));
}

TEST_F(UIControlTest, SenderOfAnotherClassArrivesNull) {
  struct Other : UIControl {};
  struct Typed {
    QStringList *log;
    void tapped(const std::shared_ptr<Other> &sender) { log->append(sender ? "other" : "null"); }
  };
  QStringList log;
  auto c = std::make_shared<UIControl>();
  auto t = std::make_shared<Typed>(Typed{&log});
  c->addTargetActionForControlEvents(t, QStringLiteral("tapped:"), &Typed::tapped, UIControlEventTouchUpInside);
  c->sendActionsForControlEvents(UIControlEventTouchUpInside);
  auto o = std::make_shared<Other>();
  o->addTargetActionForControlEvents(t, QStringLiteral("tapped:"), &Typed::tapped, UIControlEventTouchUpInside);
  o->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(log, QStringList({"null", "other"}));
}

struct RemovalCase {
  const char *name;
  // What the first target's action removes: (control, first, second) → nothing.
  std::function<void(UIControl &, const std::shared_ptr<Target> &, const std::shared_ptr<Target> &)> remove;
  QStringList firstPost, secondPost;
};

class UIControlRemovalTest : public UIControlTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(UIControlRemovalTest, RemovalDuringDispatch) {
  QStringList log;
  auto c = std::make_shared<UIControl>();
  auto a = target("a", &log), b = target("b", &log);
  a->onTap = [&, raw = c.get()] { GetParam().remove(*raw, a, b); };
  c->addTargetActionForControlEvents(a, QStringLiteral("tapped:"), &Target::tapped, UIControlEventTouchUpInside);
  c->addTargetActionForControlEvents(b, QStringLiteral("tapped:"), &Target::tapped, UIControlEventTouchUpInside);
  c->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(log, GetParam().firstPost);
  log.clear();
  a->onTap = nullptr;
  c->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(log, GetParam().secondPost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UIControlRemovalTest,
    ::testing::Values(RemovalCase{"itself",
                                  [](UIControl &c, const auto &a, const auto &) {
                                    c.removeTargetActionForControlEvents(a, QString(), UIControlEventAllEvents);
                                  },
                                  {"a tapped", "b tapped"},
                                  {"b tapped"}},
                      RemovalCase{"another",
                                  [](UIControl &c, const auto &, const auto &b) {
                                    c.removeTargetActionForControlEvents(b, QStringLiteral("tapped:"),
                                                                         UIControlEventTouchUpInside);
                                  },
                                  {"a tapped"},
                                  {"a tapped"}},
                      RemovalCase{"everyone",
                                  [](UIControl &c, const auto &, const auto &) {
                                    c.removeTargetActionForControlEvents(nullptr, QString(), UIControlEventAllEvents);
                                  },
                                  {"a tapped"},
                                  {}},
                      RemovalCase{"other events only",
                                  [](UIControl &c, const auto &, const auto &b) {
                                    c.removeTargetActionForControlEvents(b, QString(), UIControlEventValueChanged);
                                  },
                                  {"a tapped", "b tapped"},
                                  {"a tapped", "b tapped"}}),
    [](const auto &info) {
      QString n = QString::fromLatin1(info.param.name);
      n.replace(u' ', u'_');
      return n.toStdString();
    });

TEST_F(UIControlTest, TargetsAreWeak) {
  QStringList log;
  auto c = std::make_shared<UIControl>();
  std::weak_ptr<Target> gone;
  {
    auto a = target("a", &log);
    gone = a;
    c->addTargetActionForControlEvents(a, QStringLiteral("tapped:"), &Target::tapped, UIControlEventTouchUpInside);
  }
  EXPECT_TRUE(gone.expired());
  c->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(log.isEmpty());
  EXPECT_TRUE(c->allTargets().empty());
  EXPECT_EQ(c->allControlEvents(), 0u);
}

} // namespace
