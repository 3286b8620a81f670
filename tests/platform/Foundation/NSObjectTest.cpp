#include "LumoraTest.h"

#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIButton.h"
#include "UIKit/UISegmentedControl.h"

#include <QVariantMap>

#include <stdexcept>

using namespace lumora::test;

namespace {

class AxKeyedShape : public NSObject {
public:
  QString name = QStringLiteral("shape");
  int sides = 0;
  std::shared_ptr<AxKeyedShape> inner;
  QVariantMap info;
};

class AxKeyedSquare : public AxKeyedShape {
public:
  AxKeyedSquare() { sides = 4; }

protected:
  // A class with keys of its own beyond the registered members.
  QVariant valueForUndefinedKey(const QString &key) const override {
    return key == QLatin1String("corners") ? QVariant(4) : QVariant();
  }
};

class AxKeyedFlag : public AxKeyedShape {
public:
  QVariant flag;

protected:
  QVariant valueForUndefinedKey(const QString &key) const override {
    return key == QLatin1String("flag") ? flag : QVariant();
  }
};

// A protocol listed before the class it derives from.
class AxKeyedProtocol {
public:
  virtual ~AxKeyedProtocol() = default;
  virtual void shapeDidChange() = 0;
};

class AxKeyedObserver : public AxKeyedProtocol, public AxKeyedShape {
public:
  void shapeDidChange() override {}
};

NS_READABLE_KEYS(AxKeyedShape, {"name", [](const AxKeyedShape &s) { return s.name; }},
                 {"sides", [](const AxKeyedShape &s) { return s.sides; }},
                 {"_inner", [](const AxKeyedShape &s) { return s.inner; }},
                 {"info", [](const AxKeyedShape &s) { return s.info; }},
                 {"broken", [](const AxKeyedShape &) -> int { throw std::runtime_error("no"); }});
NS_READABLE_KEYS(AxKeyedSquare, {"name", [](const AxKeyedSquare &) { return QStringLiteral("square"); }});

int gAssociationKeyA, gAssociationKeyB;

} // namespace

class NSObjectTest : public LumoraTest {};

TEST_F(NSObjectTest, ClassNamesAndSuperclassChains) {
  // Each chain as the runtime walks it from the class (the first links), ending at the root.
  const QStringList chains[] = {
      {"UIButton", "UIControl", "UIView", "UIResponder"},
      {"UIBarButtonItem", "UIBarItem"},
      {"AxKeyedSquare", "AxKeyedShape", "NSObject"},
      {"AxKeyedObserver", "AxKeyedShape", "NSObject"},
      // A class whose bases are not runtime classes stands under the root.
      {"NSException", "NSObject"},
  };
  for (const QStringList &chain : chains) {
    QStringList walked;
    for (Class cls = NSClassFromString(chain.first()); cls; cls = class_getSuperclass(cls))
      walked << NSStringFromClass(cls);
    EXPECT_EQ(walked.mid(0, chain.size()), chain);
    EXPECT_EQ(walked.last(), QStringLiteral("NSObject"));
  }
  EXPECT_EQ(NSClassFromString(QStringLiteral("EDDateAuthorView")), nullptr);
  EXPECT_EQ(NSClassFromString(QString()), nullptr);
  EXPECT_TRUE(NSClassIsSubclassOfClassNamed(QStringLiteral("UIButton"), QStringLiteral("UIView")));
  EXPECT_FALSE(NSClassIsSubclassOfClassNamed(QStringLiteral("UIView"), QStringLiteral("UIButton")));
  EXPECT_FALSE(NSClassIsSubclassOfClassNamed(QStringLiteral("UIButton"), QStringLiteral("EDDateAuthorView")));

  const auto button = std::make_shared<UIButton>();
  const NSObject &object = *button;
  EXPECT_EQ(object.className(), QStringLiteral("UIButton"));
  EXPECT_EQ(object_getClass(object), NSClassFromString(QStringLiteral("UIButton")));
  EXPECT_TRUE(object.isKindOfClassNamed(QStringLiteral("UIControl")));
  EXPECT_TRUE(object.isKindOfClassNamed(QStringLiteral("NSObject")));
  EXPECT_FALSE(object.isKindOfClassNamed(QStringLiteral("UILabel")));
  EXPECT_FALSE(object.isKindOfClassNamed(QStringLiteral("NoSuchClass")));
  EXPECT_TRUE(object.isMemberOfClassNamed(QStringLiteral("UIButton")));
  EXPECT_FALSE(object.isMemberOfClassNamed(QStringLiteral("UIControl")));
  EXPECT_EQ(AxKeyedSquare().className(), QStringLiteral("AxKeyedSquare"));
  // A class no table declares still has its name, under the root.
  struct AxUndeclared : NSObject {};
  EXPECT_EQ(AxUndeclared().className(), QStringLiteral("AxUndeclared"));
  EXPECT_TRUE(AxUndeclared().isKindOfClassNamed(QStringLiteral("NSObject")));
  // The root costs every object one pointer beyond its vtable.
  static_assert(sizeof(NSObject) == 2 * sizeof(void *));
  EXPECT_EQ(AxKeyedObserver().valueForKey(QStringLiteral("sides")).toInt(), 0) << "keys inherited past the protocol";
}

TEST_F(NSObjectTest, AssociatedObjectsRetainedUnretainedAndValues) {
  auto carrier = std::make_unique<AxKeyedShape>();
  auto retained = std::make_shared<AxKeyedShape>();
  auto unretained = std::make_shared<AxKeyedShape>();
  std::weak_ptr<AxKeyedShape> retainedWatch = retained, unretainedWatch = unretained;

  carrier->setAssociatedObject(&gAssociationKeyA, NSObjectVariant(retained));
  carrier->setAssociatedObject(&gAssociationKeyB, NSObjectVariant(unretained), NSAssociationPolicy::Unretained);
  retained.reset();
  EXPECT_FALSE(retainedWatch.expired()) << "a retained association shares ownership";
  EXPECT_EQ(NSObjectFromVariant<AxKeyedShape>(carrier->associatedObject(&gAssociationKeyA)), retainedWatch.lock());
  EXPECT_EQ(NSObjectFromVariant<AxKeyedShape>(carrier->associatedObject(&gAssociationKeyB)), unretained);
  unretained.reset();
  EXPECT_TRUE(unretainedWatch.expired()) << "an unretained association does not own";
  EXPECT_FALSE(carrier->associatedObject(&gAssociationKeyB).isValid());

  // Plain values, replacing and removing.
  carrier->setAssociatedObject(&gAssociationKeyB, QStringLiteral("InfoButton"));
  EXPECT_EQ(carrier->associatedObject(&gAssociationKeyB).toString(), QStringLiteral("InfoButton"));
  carrier->setAssociatedObject(&gAssociationKeyB, QStringLiteral("IgnoreLabel"));
  EXPECT_EQ(carrier->associatedObject(&gAssociationKeyB).toString(), QStringLiteral("IgnoreLabel"));
  carrier->setAssociatedObject(&gAssociationKeyB, QVariant());
  EXPECT_FALSE(carrier->associatedObject(&gAssociationKeyB).isValid());

  // A copy is a new object; the carrier's end releases what it retained.
  const AxKeyedShape copy(*carrier);
  EXPECT_FALSE(copy.associatedObject(&gAssociationKeyA).isValid());
  carrier.reset();
  EXPECT_TRUE(retainedWatch.expired());
}

TEST_F(NSObjectTest, StorageByKeyHash) {
  AxKeyedShape carrier;
  const auto stored = std::make_shared<AxKeyedShape>();
  carrier.setAssociatedObjectForKeyHash(QStringLiteral("qvaxSavedTraits"), 42);
  carrier.setAssociatedObjectForKeyHash(QStringLiteral("qvaxSavedShape"), NSObjectVariant(stored));
  EXPECT_EQ(carrier.associatedObjectForKeyHash(QStringLiteral("qvaxSavedTraits")).toInt(), 42);
  // Another string object with the same text reaches the same slot.
  const QString sameText = QStringLiteral("qvaxSaved") + QStringLiteral("Shape");
  EXPECT_EQ(NSObjectFromVariant<AxKeyedShape>(carrier.associatedObjectForKeyHash(sameText)), stored);
  EXPECT_FALSE(carrier.associatedObjectForKeyHash(QStringLiteral("other")).isValid());
  // A hash never meets an address key, whatever its value.
  const void *hashAsAddress =
      reinterpret_cast<const void *>(std::uintptr_t(qHash(QStringLiteral("qvaxSavedTraits"), 0)));
  EXPECT_FALSE(carrier.associatedObject(hashAsAddress).isValid());
}

TEST_F(NSObjectTest, KeyedReadsNeverThrow) {
  auto square = std::make_shared<AxKeyedSquare>();
  square->inner = std::make_shared<AxKeyedShape>();
  square->inner->info = {{QStringLiteral("colour"), QStringLiteral("red")}};
  const NSObject &object = *square;

  EXPECT_EQ(object.valueForKey(QStringLiteral("name")).toString(), QStringLiteral("square")) << "own key first";
  EXPECT_EQ(object.valueForKey(QStringLiteral("sides")).toInt(), 4) << "inherited key";
  EXPECT_EQ(object.valueForKey(QStringLiteral("corners")).toInt(), 4) << "the class's own undefined-key answer";
  EXPECT_FALSE(object.valueForKey(QStringLiteral("_missing")).isValid());
  EXPECT_FALSE(object.valueForKey(QStringLiteral("broken")).isValid()) << "a throwing reader reads as nil";
  EXPECT_FALSE(AxKeyedShape().valueForKey(QStringLiteral("corners")).isValid());

  EXPECT_EQ(NSObjectFromVariant<AxKeyedShape>(object.valueForKey(QStringLiteral("_inner"))), square->inner);
  EXPECT_EQ(object.valueForKeyPath(QStringLiteral("_inner.name")).toString(), QStringLiteral("shape"));
  EXPECT_EQ(object.valueForKeyPath(QStringLiteral("_inner.info.colour")).toString(), QStringLiteral("red"));
  EXPECT_FALSE(object.valueForKeyPath(QStringLiteral("_inner._inner.name")).isValid());
  EXPECT_FALSE(object.valueForKeyPath(QStringLiteral("_missing.name")).isValid());

  const struct {
    QVariant value;
    bool expected;
  } bools[] = {
      {true, true},
      {false, false},
      {0, false},
      {2, true},
      {0.5, true},
      {0.0, false},
      {QStringLiteral("1"), false},
      {QVariant(), false},
  };
  AxKeyedFlag flagged;
  for (const auto &c : bools) {
    flagged.flag = c.value;
    EXPECT_EQ(flagged.boolForKey(QStringLiteral("flag")), c.expected) << c.value.toString().toStdString();
  }
}

TEST_F(NSObjectTest, PlatformClassesReadableByKey) {
  const auto button = std::make_shared<UIButton>();
  button->setTitleForState(QStringLiteral("Done"), UIControlStateNormal);
  EXPECT_EQ(NSObjectFromVariant<UILabel>(button->valueForKey(QStringLiteral("_titleLabel"))), button->titleLabel());
  EXPECT_EQ(NSObjectFromVariant<UIImageView>(button->valueForKey(QStringLiteral("imageView"))), button->imageView());

  const auto control = UISegmentedControl::segmentedControlWithItems({QStringLiteral("Grid"), QStringLiteral("List")});
  const QVariantList segments = control->valueForKey(QStringLiteral("_segments")).toList();
  ASSERT_EQ(segments.size(), 2);
  EXPECT_EQ(NSObjectFromVariant<UIView>(segments[0]), control->segments()[0]);

  const auto container = std::make_shared<UIView>();
  container->addSubview(button);
  EXPECT_EQ(NSObjectFromVariant<UIView>(button->valueForKey(QStringLiteral("superview"))), container);
  EXPECT_EQ(container->valueForKey(QStringLiteral("subviews")).toList().size(), 1);
  EXPECT_FALSE(container->valueForKey(QStringLiteral("superview")).isValid());
  button->setHidden(true);
  EXPECT_TRUE(button->boolForKey(QStringLiteral("hidden")));
  button->setSelected(true);
  EXPECT_TRUE(button->boolForKey(QStringLiteral("isSelected")));
}
