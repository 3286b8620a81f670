#include "LayerArchiveWriter.h"
#include "LumoraTest.h"

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSKeyedUnarchiver.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "QuartzCore/CAAnimationGroup.h"
#include "QuartzCore/CAArchiveClasses.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CAShapeLayer.h"

#include <QBuffer>
#include <QImage>

#include <cmath>

using namespace lumora::test;

namespace {

class KeyedUnarchiverTest : public LumoraTest {};

QVariant uidValue(quint64 n) { return QVariant::fromValue(NSPropertyListUID{n}); }

QVariant decode(const QByteArray &archive, NSErrorPtr *error = nullptr) {
  return NSKeyedUnarchiver::unarchivedObjectOfClasses(CALayerDocumentArchiveClasses(), archive, error);
}

QString failureOf(const QByteArray &archive, const NSArchiveClasses &classes = CALayerDocumentArchiveClasses()) {
  NSErrorPtr error;
  const QVariant v = NSKeyedUnarchiver::unarchivedObjectOfClasses(classes, archive, &error);
  if (v.isValid()) return QStringLiteral("decoded");
  return error ? error->localizedFailureReason() : QStringLiteral("no error");
}

CGImageRef checkerImage() {
  QImage image(4, 2, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  image.setPixel(0, 0, 0xFFFF0000);
  image.setPixel(3, 1, 0x800000FF);
  return std::make_shared<CGImage>(image);
}

// Same kind and same value, down through lists and maps; objects by what they show.
bool sameValue(const QVariant &a, const QVariant &b) {
  if (a.metaType() != b.metaType()) return false;
  if (a.metaType().id() == QMetaType::QVariantList) {
    const QVariantList x = a.toList(), y = b.toList();
    if (x.size() != y.size()) return false;
    for (qsizetype i = 0; i < x.size(); ++i)
      if (!sameValue(x[i], y[i])) return false;
    return true;
  }
  if (a.metaType().id() == QMetaType::QVariantMap) {
    const QVariantMap x = a.toMap(), y = b.toMap();
    if (x.keys() != y.keys()) return false;
    for (auto it = x.cbegin(); it != x.cend(); ++it)
      if (!sameValue(it.value(), y.value(it.key()))) return false;
    return true;
  }
  if (a.metaType() == QMetaType::fromType<CGColorRef>()) {
    const CGColorRef x = a.value<CGColorRef>(), y = b.value<CGColorRef>();
    return x && y && x->toQColor().rgba64() == y->toQColor().rgba64();
  }
  if (a.metaType() == QMetaType::fromType<CGPathRef>())
    return a.value<CGPathRef>()->qPath() == b.value<CGPathRef>()->qPath();
  if (a.metaType() == QMetaType::fromType<CGImageRef>())
    return a.value<CGImageRef>()->qImage().convertToFormat(QImage::Format_ARGB32) ==
           b.value<CGImageRef>()->qImage().convertToFormat(QImage::Format_ARGB32);
  if (a.metaType() == QMetaType::fromType<CAMediaTimingFunctionPtr>()) {
    const auto x = a.value<CAMediaTimingFunctionPtr>(), y = b.value<CAMediaTimingFunctionPtr>();
    for (int i = 1; i <= 2; ++i)
      if (x->controlPointAtIndex(i) != y->controlPointAtIndex(i)) return false;
    return true;
  }
  if (a.metaType() == QMetaType::fromType<CGPoint>()) return a.value<CGPoint>() == b.value<CGPoint>();
  if (a.metaType() == QMetaType::fromType<CGSize>()) return a.value<CGSize>() == b.value<CGSize>();
  if (a.metaType() == QMetaType::fromType<CGRect>()) return a.value<CGRect>() == b.value<CGRect>();
  if (a.metaType() == QMetaType::fromType<CATransform3D>())
    return a.value<CATransform3D>() == b.value<CATransform3D>();
  if (a.metaType() == QMetaType::fromType<NSDate>())
    return a.value<NSDate>().timeIntervalSinceReferenceDate() == b.value<NSDate>().timeIntervalSinceReferenceDate();
  return a == b;
}

TEST_F(KeyedUnarchiverTest, PropertyListsCarryUIDsInBothFormats) {
  const QVariantMap plist{{"one", uidValue(1)}, {"big", uidValue(70000)}, {"list", QVariantList{uidValue(0)}}};
  for (const auto format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
    const QByteArray data = NSPropertyListSerialization::dataWithPropertyList(plist, format);
    ASSERT_FALSE(data.isEmpty());
    const QVariantMap back = NSPropertyListSerialization::propertyListWithData(data).toMap();
    EXPECT_EQ(back.value("one").value<NSPropertyListUID>(), NSPropertyListUID{1});
    EXPECT_EQ(back.value("big").value<NSPropertyListUID>(), NSPropertyListUID{70000});
    EXPECT_EQ(back.value("list").toList().value(0).value<NSPropertyListUID>(), NSPropertyListUID{0});
  }
  // XML: only a dictionary of the one key "CF$UID" and a whole number is a reference.
  const QByteArray xml = "<plist><array><dict><key>CF$UID</key><integer>3</integer></dict>"
                         "<dict><key>CF$UID</key><string>3</string></dict>"
                         "<dict><key>CF$UID</key><integer>3</integer><key>x</key><true/></dict></array></plist>";
  const QVariantList list = NSPropertyListSerialization::propertyListWithData(xml).toList();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].value<NSPropertyListUID>(), NSPropertyListUID{3});
  EXPECT_EQ(list[1].metaType().id(), QMetaType::QVariantMap);
  EXPECT_EQ(list[2].metaType().id(), QMetaType::QVariantMap);
}

TEST_F(KeyedUnarchiverTest, ValuesRoundTripInBothFormats) {
  QPainterPath path;
  path.moveTo(1, 2);
  path.lineTo(10.5, 2);
  path.cubicTo(12, 4, 14, 8, 10, 12);
  path.closeSubpath();
  CATransform3D perspective = CATransform3DMakeRotation(0.3, 0, 1, 0);
  perspective.m34 = -1.0 / 500;
  const struct {
    const char *name;
    QVariant value;
  } cases[] = {
      {"string", QStringLiteral("Grüße \"quoted\" <tag>")},
      {"empty string", QStringLiteral("")},
      {"integer", qlonglong(-42)},
      {"large integer", qlonglong(1) << 40},
      {"real", 2.5},
      {"boolean", true},
      {"data", QByteArray("\x00\x01\xFF", 3)},
      {"date", QVariant::fromValue(NSDate(12345.0))},
      {"array", QVariantList{qlonglong(1), QStringLiteral("two"), QVariantList{3.5}}},
      {"dictionary", QVariantMap{{"a", qlonglong(1)}, {"nested", QVariantMap{{"b", QStringLiteral("c")}}}}},
      {"point", QVariant::fromValue(CGPoint{1.5, -2})},
      {"size", QVariant::fromValue(CGSize{30, 40})},
      {"rect", QVariant::fromValue(CGRectMake(1, 2, 3, 4))},
      {"transform", QVariant::fromValue(perspective)},
      {"colour", QVariant::fromValue(CGColorCreateGenericRGB(0.2, 0.4, 0.6, 0.8))},
      {"path", QVariant::fromValue(CGPathRef(std::make_shared<CGPath>(path)))},
      {"image", QVariant::fromValue(checkerImage())},
      {"timing function", QVariant::fromValue(CAMediaTimingFunction::functionWithControlPoints(0.1f, 0.2f, 0.7f, 1))},
  };
  for (const auto &c : cases) {
    for (const auto format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
      SCOPED_TRACE(std::string(c.name) + (format == NSPropertyListXMLFormat_v1_0 ? " (XML)" : " (binary)"));
      NSErrorPtr error;
      const QVariant back = decode(archiveOf(c.value, format), &error);
      ASSERT_TRUE(back.isValid()) << (error ? error->localizedFailureReason().toStdString() : "");
      EXPECT_TRUE(sameValue(back, c.value)) << back.typeName();
    }
  }
}

TEST_F(KeyedUnarchiverTest, LayerTreesKeepTheirKindsPropertiesTimingAndAnimationsInOrder) {
  const auto root = CALayer::layer();
  root->setBounds(CGRectMake(0, 0, 200, 100));
  root->setPosition(CGPointMake(100, 50));
  root->setBackgroundColor(CGColorCreateGenericRGB(1, 1, 1, 1));
  root->setDuration(2);
  root->setRepeatCount(HUGE_VALF);
  root->setSpeed(0.5f);
  root->setName(QStringLiteral("root"));
  const auto shape = CAShapeLayer::layer();
  shape->setFrame(CGRectMake(10, 10, 50, 50));
  shape->setPath(CGPathCreateWithEllipseInRect(CGRectMake(0, 0, 50, 50), nullptr));
  shape->setFillColor(nullptr);
  shape->setStrokeColor(CGColorCreateGenericRGB(0, 0, 1, 1));
  shape->setLineWidth(3);
  const auto gradient = CAGradientLayer::layer();
  gradient->setFrame(CGRectMake(100, 0, 100, 100));
  gradient->setColors({CGColorCreateGenericRGB(1, 0, 0, 1), CGColorCreateGenericRGB(0, 1, 0, 0.5)});
  gradient->setLocations({0.25, 0.75});
  gradient->setStartPoint(CGPointMake(0, 0));
  gradient->setGeometryFlipped(true);
  const auto mask = CALayer::layer();
  mask->setFrame(CGRectMake(0, 0, 80, 80));
  mask->addSublayer(CALayer::layer());
  gradient->setMask(mask);
  root->addSublayer(shape);
  root->addSublayer(gradient);

  auto fade = CABasicAnimation::animationWithKeyPath(QStringLiteral("opacity"));
  fade->setFromValue(0.0);
  fade->setToValue(1.0);
  fade->setDuration(1);
  fade->setBeginTime(kDocumentTimeZero);
  fade->setRemovedOnCompletion(false);
  fade->setFillMode(kCAFillModeForwards);
  auto move = CAKeyframeAnimation::animationWithKeyPath(QStringLiteral("position"));
  move->setValues({QVariant::fromValue(CGPoint{0, 0}), QVariant::fromValue(CGPoint{50, 0}),
                   QVariant::fromValue(CGPoint{50, 50})});
  move->setKeyTimes({0, 0.3, 1});
  move->setTimingFunctions({CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn),
                            CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut)});
  move->setBeginTime(0.5);
  auto group = CAAnimationGroup::animation();
  group->setAnimations({fade});
  group->setDuration(3);
  group->setBeginTime(kDocumentTimeZero);
  shape->addAnimationForKey(move, QStringLiteral("z-move"));
  shape->addAnimationForKey(group, QStringLiteral("a-group"));

  for (const auto format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
    SCOPED_TRACE(format == NSPropertyListXMLFormat_v1_0 ? "XML" : "binary");
    NSErrorPtr error;
    const QVariant back = decode(archiveOf(QVariant::fromValue(CALayerPtr(root)), format), &error);
    ASSERT_TRUE(back.isValid()) << (error ? error->localizedFailureReason().toStdString() : "");
    const CALayerPtr r = back.value<CALayerPtr>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name(), "root");
    EXPECT_EQ(r->bounds(), root->bounds());
    EXPECT_EQ(r->position(), root->position());
    EXPECT_EQ(r->duration(), 2);
    EXPECT_TRUE(std::isinf(r->repeatCount()));
    EXPECT_EQ(r->speed(), 0.5f);
    ASSERT_EQ(r->sublayers().size(), 2u);
    const auto s = std::dynamic_pointer_cast<CAShapeLayer>(r->sublayers()[0]);
    const auto g = std::dynamic_pointer_cast<CAGradientLayer>(r->sublayers()[1]);
    ASSERT_TRUE(s && g);
    EXPECT_EQ(s->path()->qPath(), shape->path()->qPath());
    EXPECT_FALSE(s->fillColor());
    EXPECT_TRUE(sameValue(QVariant::fromValue(s->strokeColor()), QVariant::fromValue(shape->strokeColor())));
    EXPECT_EQ(s->lineWidth(), 3);
    EXPECT_EQ(g->colors().size(), 2u);
    EXPECT_EQ(g->locations(), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(g->startPoint(), CGPointMake(0, 0));
    EXPECT_TRUE(g->isGeometryFlipped());
    ASSERT_TRUE(g->mask());
    EXPECT_EQ(g->mask()->sublayers().size(), 1u);
    // The order the animations were added in, not the keys' order.
    EXPECT_EQ(s->animationKeys(), (QStringList{"z-move", "a-group"}));
    const auto k = std::dynamic_pointer_cast<CAKeyframeAnimation>(s->animationForKey("z-move"));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->keyPath(), "position");
    EXPECT_EQ(k->keyTimes(), (std::vector<double>{0, 0.3, 1}));
    EXPECT_EQ(k->values().size(), 3);
    EXPECT_EQ(k->timingFunctions().size(), 2u);
    EXPECT_EQ(k->beginTime(), 0.5);
    const auto gr = std::dynamic_pointer_cast<CAAnimationGroup>(s->animationForKey("a-group"));
    ASSERT_TRUE(gr);
    ASSERT_EQ(gr->animations().size(), 1u);
    const auto f = std::dynamic_pointer_cast<CABasicAnimation>(gr->animations()[0]);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->toValue().toDouble(), 1.0);
    EXPECT_FALSE(f->isRemovedOnCompletion());
    EXPECT_EQ(f->fillMode(), kCAFillModeForwards);
  }
}

// Archives of layers made by hand, for the faults no honest writer makes.
QByteArray layerArchive(const std::function<NSPropertyListUID(KeyedArchiveWriter &)> &build) {
  KeyedArchiveWriter writer;
  const NSPropertyListUID root = build(writer);
  return writer.archive(root);
}

QVariant uidList(std::initializer_list<NSPropertyListUID> uids) {
  QVariantList list;
  for (const NSPropertyListUID u : uids)
    list << QVariant::fromValue(u);
  return list;
}

TEST_F(KeyedUnarchiverTest, HostileArchivesAreRefusedWithAReason) {
  const NSArchiveClasses foundationOnly = NSKeyedUnarchiver::foundationClasses();
  const auto nested = [](int depth) {
    QVariant v = 1;
    for (int i = 0; i < depth; ++i)
      v = QVariantList{v};
    return archiveOf(v);
  };
  const QByteArray layer = archiveOf(QVariant::fromValue(CALayer::layer()));
  QByteArray tooLarge = layer;
  tooLarge.append(QByteArray(NSKeyedUnarchiver::kMaxArchiveBytes, ' '));
  const struct {
    const char *name;
    QByteArray archive;
    NSArchiveClasses classes;
    const char *reason;
  } cases[] = {
      {"a class outside the allow-list", layer, foundationOnly, "of class \"CALayer\", which is not allowed"},
      {"an unknown class", layerArchive([](KeyedArchiveWriter &w) { return w.addObject("NSFileHandle", {}); }),
       CALayerDocumentArchiveClasses(), "of class \"NSFileHandle\", which is not allowed"},
      {"a layer among its own sublayers", layerArchive([](KeyedArchiveWriter &w) {
         const NSPropertyListUID self = w.reserve();
         w.setObject(self, "CALayer", {{"sublayers", uidList({self})}});
         return self;
       }),
       CALayerDocumentArchiveClasses(), "contains itself"},
       {"a layer that is its own mask", layerArchive([](KeyedArchiveWriter &w) {
         const NSPropertyListUID self = w.reserve();
         w.setObject(self, "CALayer", {{"mask", QVariant::fromValue(self)}});
         return self;
       }),
       CALayerDocumentArchiveClasses(), "contains itself"},
      {"two layers inside each other", layerArchive([](KeyedArchiveWriter &w) {
         const NSPropertyListUID a = w.reserve(), b = w.reserve();
         w.setObject(a, "CALayer", {{"sublayers", uidList({b})}});
         w.setObject(b, "CALayer", {{"sublayers", uidList({a})}});
         return a;
       }),
       CALayerDocumentArchiveClasses(), "contains itself"},
      {"one layer in two places", layerArchive([](KeyedArchiveWriter &w) {
         const NSPropertyListUID leaf = w.addObject("CALayer", {});
         return w.addObject("CALayer", {{"sublayers", uidList({leaf, leaf})}});
       }),
       CALayerDocumentArchiveClasses(), "stands in two places"},
      {"objects nested 65 deep", nested(65), CALayerDocumentArchiveClasses(), "nested more than 64 deep"},
      {"a reference outside the objects", layerArchive([](KeyedArchiveWriter &w) {
         return w.addObject("CALayer", {{"mask", uidValue(999)}});
       }),
       CALayerDocumentArchiveClasses(), "outside the archive's"},
      {"a number where a reference belongs", layerArchive([](KeyedArchiveWriter &w) {
         return w.addObject("CALayer", {{"mask", 3}});
       }),
       CALayerDocumentArchiveClasses(), "is no object reference"},
      {"a colour where the bounds belong", layerArchive([](KeyedArchiveWriter &w) {
         const NSPropertyListUID c = w.encode(QVariant::fromValue(CGColorCreateGenericRGB(1, 0, 0, 1)));
         return w.addObject("CALayer", {{"bounds", QVariant::fromValue(c)}});
       }),
       CALayerDocumentArchiveClasses(), "wrong kind"},
      {"a picture that is no PNG or JPEG", layerArchive([](KeyedArchiveWriter &w) {
         return w.addObject("CGImage", {{"data", QByteArray("GIF89a...")}});
       }),
       CALayerDocumentArchiveClasses(), "no PNG or JPEG"},
      {"a file beyond 16 MiB", tooLarge, CALayerDocumentArchiveClasses(), "more than 16777216"},
      {"a truncated file", layer.left(layer.size() - 10), CALayerDocumentArchiveClasses(), "Not a property list"},
      {"a list that is no archive", NSPropertyListSerialization::dataWithPropertyList(
                                        QVariantMap{{"root", 1}}, NSPropertyListBinaryFormat_v1_0),
       CALayerDocumentArchiveClasses(), "no $objects array"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString reason = failureOf(c.archive, c.classes);
    EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << reason.toStdString();
  }
  // 64 levels are allowed.
  EXPECT_TRUE(decode(nested(64)).isValid());
}

TEST_F(KeyedUnarchiverTest, SharedObjectsDecodeOnceAndNilIsNoFault) {
  KeyedArchiveWriter writer;
  const NSPropertyListUID colour = writer.encode(QVariant::fromValue(CGColorCreateGenericRGB(0, 1, 0, 1)));
  const NSPropertyListUID a = writer.addObject("CALayer", {{"backgroundColor", QVariant::fromValue(colour)}});
  const NSPropertyListUID b = writer.addObject("CALayer", {{"borderColor", QVariant::fromValue(colour)},
                                                          {"mask", uidValue(0)},
                                                          {"contents", uidValue(0)}});
  const NSPropertyListUID root = writer.addObject("CALayer", {{"sublayers", uidList({a, b})}});
  NSErrorPtr error;
  const auto unarchiver = NSKeyedUnarchiver::forReadingFromData(writer.archive(root), CALayerDocumentArchiveClasses(), &error);
  ASSERT_TRUE(unarchiver);
  EXPECT_TRUE(unarchiver->containsValueForKey("root"));
  const CALayerPtr layer = unarchiver->decodeObjectForKey("root").value<CALayerPtr>();
  ASSERT_TRUE(layer);
  EXPECT_FALSE(unarchiver->hasFailed());
  ASSERT_EQ(layer->sublayers().size(), 2u);
  EXPECT_EQ(layer->sublayers()[0]->backgroundColor(), layer->sublayers()[1]->borderColor());
  EXPECT_FALSE(layer->sublayers()[1]->mask());
  // A missing key is nil, not a fault; after finishing, nothing is decoded.
  EXPECT_FALSE(unarchiver->decodeObjectForKey("other").isValid());
  EXPECT_FALSE(unarchiver->hasFailed());
  unarchiver->finishDecoding();
  EXPECT_FALSE(unarchiver->decodeObjectForKey("root").isValid());
}

} // namespace
