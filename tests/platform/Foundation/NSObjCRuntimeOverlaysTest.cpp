#include "LumoraTest.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "Foundation/dispatch.h"

#include <QStringList>

#include <memory>
#include <thread>

using namespace lumora::test;

namespace {

// A small class family with one overlayable getter (`label`), one decorated method with an
// argument (`tapped:`) and one class method (`button`).
class AxGraftBase : public NSObject {
public:
  QString label() const {
    return NSOverlayDispatch<QString()>(*this, NS_SELECTOR("label"), [this] { return ownLabel(); });
  }
  void tapped(int count) {
    NSOverlayDispatch<void(int)>(
        *this, NS_SELECTOR("tapped:"), [this](int n) { taps.append(n); }, count);
  }
  static QString button() {
    return NSOverlayDispatchClass<QString()>(NSClassFromString(QStringLiteral("AxGraftBase")), NS_SELECTOR("button"),
                                             [] { return QStringLiteral("plain button"); });
  }
  QList<int> taps;

protected:
  virtual QString ownLabel() const { return QStringLiteral("base"); }
};

// Implements the getter itself.
class AxGraftMiddle : public AxGraftBase {
protected:
  QString ownLabel() const override { return QStringLiteral("middle"); }
};

// Only inherits it.
class AxGraftLeaf : public AxGraftMiddle {};

NS_READABLE_KEYS(AxGraftBase, {"_tapCount", [](const AxGraftBase &b) { return b.taps.size(); }});

// An overlay whose label wraps super's in "<tag>(…)", noting whether a previous one existed.
NSOverlayMethod wrappingLabel(const QString &tag, QStringList *sawSuper = nullptr) {
  return NSOverlayMethod::make<QString()>(QStringLiteral("label"),
                                          [tag, sawSuper](NSObject &, const NSSuper<QString()> &super) {
                                            if (sawSuper)
                                              *sawSuper << (super ? QStringLiteral("yes") : QStringLiteral("no"));
                                            return tag + u'(' + super() + u')';
                                          });
}

struct Labels {
  QString base, middle, leaf;
  bool operator==(const Labels &) const = default;
};
void PrintTo(const Labels &l, std::ostream *os) {
  *os << l.base.toStdString() << " / " << l.middle.toStdString() << " / " << l.leaf.toStdString();
}

Labels labels() { return {AxGraftBase().label(), AxGraftMiddle().label(), AxGraftLeaf().label()}; }

} // namespace

class NSObjCRuntimeOverlaysTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    NSOverlayResetForTesting();
  }
  void TearDown() override {
    NSOverlayResetForTesting();
    LumoraTest::TearDown();
  }
};

TEST_F(NSObjCRuntimeOverlaysTest, GraftingCases) {
  const struct {
    const char *name;
    // (overlay, target) pairs installed in order, each wrapping the label in its overlay's name.
    std::vector<std::pair<QString, QString>> installs;
    Labels expected;
  } cases[] = {
      {"no overlay", {}, {"base", "middle", "middle"}},
      {"target implements: replaced, super reaches its own",
       {{"M", "AxGraftMiddle"}},
       {"base", "M(middle)", "M(middle)"}},
      {"target inherits: added to it alone, super reaches the superclass's",
       {{"L", "AxGraftLeaf"}},
       {"base", "middle", "L(middle)"}},
      {"library first: the app overlay's super reaches the library overlay on the superclass",
       {{"M", "AxGraftMiddle"}, {"L", "AxGraftLeaf"}},
       {"base", "M(middle)", "L(M(middle))"}},
      {"a later graft on the superclass leaves the stored previous alone",
       {{"L", "AxGraftLeaf"}, {"M", "AxGraftMiddle"}},
       {"base", "M(middle)", "L(middle)"}},
      {"installed twice: the first previous stays",
       {{"M", "AxGraftMiddle"}, {"M", "AxGraftMiddle"}},
       {"base", "M(middle)", "M(middle)"}},
      {"two overlays on one class: the second's super is the first",
       {{"M", "AxGraftMiddle"}, {"N", "AxGraftMiddle"}},
       {"base", "N(M(middle))", "N(M(middle))"}},
      {"absent target: nothing changes", {{"D", "EDDateAuthorView"}}, {"base", "middle", "middle"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NSOverlayResetForTesting();
    // Warm the lookup cache with a graft elsewhere, so installs must invalidate it.
    NSOverlayInstall(QStringLiteral("Other"), QStringLiteral("UIView"), {wrappingLabel(QStringLiteral("O"))});
    EXPECT_EQ(labels(), (Labels{"base", "middle", "middle"}));
    for (const auto &[overlay, target] : c.installs) {
      const bool installed = NSOverlayInstall(overlay, target, {wrappingLabel(overlay)});
      EXPECT_EQ(installed, NSClassFromString(target) != nullptr);
    }
    EXPECT_EQ(labels(), c.expected);
  }
}

TEST_F(NSObjCRuntimeOverlaysTest, AbsentClassLeavesTheRegistryEmpty) {
  EXPECT_FALSE(NSOverlayInstall(QStringLiteral("EDDateAuthorViewAccessibility"), QStringLiteral("EDDateAuthorView"),
                                {wrappingLabel(QStringLiteral("D"))}));
  EXPECT_TRUE(NSOverlayDetail::registryIsEmpty());
  EXPECT_EQ(AxGraftMiddle().label(), QStringLiteral("middle"));
}

TEST_F(NSObjCRuntimeOverlaysTest, MethodNowhereIsAddedWithoutPrevious) {
  const SEL selector = sel_registerName(QStringLiteral("_axSetup"));
  AxGraftLeaf leaf;
  EXPECT_EQ(NSOverlayPerform<QString()>(leaf, selector), std::nullopt);
  EXPECT_FALSE(NSOverlayRespondsToSelector(object_getClass(leaf), selector));

  QStringList sawSuper;
  const auto setup =
      NSOverlayMethod::make<QString()>(QStringLiteral("_axSetup"), [&](NSObject &, const NSSuper<QString()> &super) {
        sawSuper << (super ? "yes" : "no");
        return QStringLiteral("set up") + super();
      });
  // Twice: the second install must not make the overlay its own super.
  ASSERT_TRUE(NSOverlayInstall(QStringLiteral("S"), QStringLiteral("AxGraftMiddle"), {setup}));
  ASSERT_TRUE(NSOverlayInstall(QStringLiteral("S"), QStringLiteral("AxGraftMiddle"), {setup}));
  EXPECT_EQ(NSOverlayPerform<QString()>(leaf, selector), QStringLiteral("set up"));
  EXPECT_EQ(sawSuper, QStringList{"no"});
  AxGraftBase base;
  EXPECT_EQ(NSOverlayPerform<QString()>(base, selector), std::nullopt);
  EXPECT_TRUE(NSOverlayRespondsToSelector(object_getClass(leaf), selector));
}

TEST_F(NSObjCRuntimeOverlaysTest, HookRunsOnTheReceiverAndPassesArgumentsToSuper) {
  QStringList seen;
  const auto tapped = NSOverlayMethod::make<void(int)>(
      QStringLiteral("tapped:"), [&](NSObject &self, const NSSuper<void(int)> &super, int count) {
        seen << self.className() + u' ' + QString::number(count);
        super(count * 10);
        // State of the receiver, reached by key after super ran.
        seen << self.valueForKey(QStringLiteral("_tapCount")).toString();
      });
  ASSERT_TRUE(NSOverlayInstall(QStringLiteral("T"), QStringLiteral("AxGraftMiddle"), {tapped}));
  AxGraftLeaf leaf;
  leaf.tapped(2);
  EXPECT_EQ(leaf.taps, QList<int>{20});
  EXPECT_EQ(seen, (QStringList{"AxGraftLeaf 2", "1"}));
  AxGraftBase base;
  base.tapped(3);
  EXPECT_EQ(base.taps, QList<int>{3});
}

TEST_F(NSObjCRuntimeOverlaysTest, ClassMethodsAndLoad) {
  int loads = 0;
  const std::vector<NSOverlayMethod> methods = {
      NSOverlayMethod::make<QString()>(
          QStringLiteral("button"),
          [](NSObject &self, const NSSuper<QString()> &super) {
            const auto &cls = dynamic_cast<const NSClassObject &>(self);
            return NSStringFromClass(cls.objcClass()) + u':' + super() + QStringLiteral(" tagged");
          },
          true),
      NSOverlayMethod::make<void()>(
          QStringLiteral("load"), [&](NSObject &, const NSSuper<void()> &) { ++loads; }, true),
  };
  EXPECT_EQ(AxGraftBase::button(), QStringLiteral("plain button"));
  ASSERT_TRUE(NSOverlayInstall(QStringLiteral("B"), QStringLiteral("AxGraftBase"), methods));
  EXPECT_EQ(AxGraftBase::button(), QStringLiteral("AxGraftBase:plain button tagged"));
  const Class base = NSClassFromString(QStringLiteral("AxGraftBase"));
  EXPECT_FALSE(NSOverlayRespondsToSelector(base, sel_registerName(QStringLiteral("load")), true));
  // A class method graft is no instance method.
  EXPECT_FALSE(NSOverlayRespondsToSelector(base, sel_registerName(QStringLiteral("button")), false));
  EXPECT_EQ(AxGraftBase().label(), QStringLiteral("base"));
  EXPECT_EQ(loads, 0);
}

TEST_F(NSObjCRuntimeOverlaysTest, HookOfAnotherSignatureIsNotUsed) {
  const auto wrong =
      NSOverlayMethod::make<int()>(QStringLiteral("label"), [](NSObject &, const NSSuper<int()> &) { return 7; });
  ASSERT_TRUE(NSOverlayInstall(QStringLiteral("W"), QStringLiteral("AxGraftMiddle"), {wrong}));
  EXPECT_EQ(AxGraftMiddle().label(), QStringLiteral("middle"));
}

TEST_F(NSObjCRuntimeOverlaysTest, DelayedInstallTakesEffectAfterOneSecond) {
  NSOverlayInstall(QStringLiteral("M"), QStringLiteral("AxGraftMiddle"), {wrappingLabel(QStringLiteral("M"))});
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 1000000000), dispatch_get_main_queue(), [] {
    NSOverlayInstall(QStringLiteral("Slider"), QStringLiteral("AxGraftLeaf"), {wrappingLabel(QStringLiteral("S"))});
  });
  processEvents();
  EXPECT_EQ(AxGraftLeaf().label(), QStringLiteral("M(middle)"));
  advance(0.999);
  EXPECT_EQ(AxGraftLeaf().label(), QStringLiteral("M(middle)"));
  advance(0.001);
  EXPECT_EQ(AxGraftLeaf().label(), QStringLiteral("S(M(middle))"));
}

// An object that outlives its thread's lookup caches (a screen kept until the process exits)
// still finds its class and its hooks when it goes.
TEST_F(NSObjCRuntimeOverlaysTest, AnObjectEndingAfterItsThreadsCachesStillResolves) {
  ASSERT_TRUE(NSOverlayInstall(QStringLiteral("AxLate"), QStringLiteral("AxGraftBase"),
                               {wrappingLabel(QStringLiteral("late"))}));
  QString spoken;
  std::thread([&spoken] {
    struct Holder {
      QString *spoken = nullptr;
      std::unique_ptr<AxGraftMiddle> object;
      ~Holder() {
        if (object) *spoken = object->label();
      }
    };
    // Made before the caches' first use on this thread, so it ends after them.
    thread_local Holder holder;
    holder.spoken = &spoken;
    holder.object = std::make_unique<AxGraftMiddle>();
    EXPECT_EQ(holder.object->label(), QStringLiteral("late(middle)"));
  }).join();
  EXPECT_EQ(spoken, QStringLiteral("late(middle)"));
}
