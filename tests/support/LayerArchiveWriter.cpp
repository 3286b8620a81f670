#include "LayerArchiveWriter.h"

#include "QuartzCore/CAAnimationGroup.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CAKeyframeAnimation.h"
#include "QuartzCore/CAShapeLayer.h"

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"
#include "Foundation/NSDate.h"

#include <QBuffer>

namespace lumora::test {

namespace {

template <class T> bool LayerArchiveWriter_holds(const QVariant &v) {
  return v.metaType() == QMetaType::fromType<T>();
}

QString LayerArchiveWriter_pathText(const QPainterPath &path) {
  QStringList out;
  const auto n = [](double v) { return QString::number(v, 'g', 17); };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.type == QPainterPath::MoveToElement) {
      out << QStringLiteral("M") << n(e.x) << n(e.y);
    } else if (e.type == QPainterPath::LineToElement) {
      out << QStringLiteral("L") << n(e.x) << n(e.y);
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
      const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      out << QStringLiteral("C") << n(e.x) << n(e.y) << n(c2.x) << n(c2.y) << n(end.x) << n(end.y);
      i += 2;
    }
  }
  return out.join(u' ');
}

} // namespace

KeyedArchiveWriter::KeyedArchiveWriter() { m_objects << QStringLiteral("$null"); }

NSPropertyListUID KeyedArchiveWriter::addRaw(const QVariant &plistValue) {
  m_objects << plistValue;
  return {quint64(m_objects.size() - 1)};
}

NSPropertyListUID KeyedArchiveWriter::classUID(const QString &name) {
  if (m_classes.contains(name)) return m_classes.value(name).value<NSPropertyListUID>();
  const NSPropertyListUID uid = addRaw(QVariantMap{{QStringLiteral("$classname"), name},
                                                   {QStringLiteral("$classes"), QStringList{name, "NSObject"}}});
  m_classes.insert(name, QVariant::fromValue(uid));
  return uid;
}

NSPropertyListUID KeyedArchiveWriter::reserve() { return addRaw(QStringLiteral("$null")); }

void KeyedArchiveWriter::setObject(NSPropertyListUID uid, const QString &className, const QVariantMap &keys) {
  QVariantMap object = keys;
  object.insert(QStringLiteral("$class"), QVariant::fromValue(classUID(className)));
  m_objects[qsizetype(uid.value)] = object;
}

NSPropertyListUID KeyedArchiveWriter::addObject(const QString &className, const QVariantMap &keys) {
  const NSPropertyListUID uid = reserve();
  setObject(uid, className, keys);
  return uid;
}

QVariantList KeyedArchiveWriter::references(const QVariantList &values) {
  QVariantList refs;
  for (const QVariant &v : values)
    refs << QVariant::fromValue(encode(v));
  return refs;
}

NSPropertyListUID KeyedArchiveWriter::encode(const QVariant &value) {
  const auto uid = [](NSPropertyListUID u) { return QVariant::fromValue(u); };
  if (!value.isValid()) return {0};
  switch (value.metaType().id()) {
  case QMetaType::QString:
  case QMetaType::QByteArray:
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt:
  case QMetaType::ULongLong:
  case QMetaType::Float:
  case QMetaType::Double: return addRaw(value);
  case QMetaType::QVariantMap: {
    const QVariantMap map = value.toMap();
    QVariantList keys, objects;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
      keys << uid(addRaw(it.key()));
      objects << uid(encode(it.value()));
    }
    return addObject(QStringLiteral("NSDictionary"),
                     {{QStringLiteral("NS.keys"), keys}, {QStringLiteral("NS.objects"), objects}});
  }
  case QMetaType::QVariantList:
  case QMetaType::QStringList:
    return addObject(QStringLiteral("NSArray"), {{QStringLiteral("NS.objects"), references(value.toList())}});
  default: break;
  }
  if (LayerArchiveWriter_holds<NSDate>(value)) return addRaw(value);
  if (LayerArchiveWriter_holds<CGPoint>(value)) {
    const CGPoint p = value.value<CGPoint>();
    return addObject("NSValue", {{"NS.type", uid(addRaw(QStringLiteral("CGPoint")))}, {"x", p.x}, {"y", p.y}});
  }
  if (LayerArchiveWriter_holds<CGSize>(value)) {
    const CGSize s = value.value<CGSize>();
    return addObject("NSValue",
                     {{"NS.type", uid(addRaw(QStringLiteral("CGSize")))}, {"width", s.width}, {"height", s.height}});
  }
  if (LayerArchiveWriter_holds<CGRect>(value)) {
    const CGRect r = value.value<CGRect>();
    return addObject("NSValue", {{"NS.type", uid(addRaw(QStringLiteral("CGRect")))},
                                 {"x", r.origin.x},
                                 {"y", r.origin.y},
                                 {"width", r.size.width},
                                 {"height", r.size.height}});
  }
  if (LayerArchiveWriter_holds<CATransform3D>(value)) {
    const CATransform3D t = value.value<CATransform3D>();
    QVariantMap keys{{"NS.type", uid(addRaw(QStringLiteral("CATransform3D")))}};
    const CGFloat *m = &t.m11;
    for (int i = 0; i < 16; ++i)
      keys.insert(QStringLiteral("m%1%2").arg(i / 4 + 1).arg(i % 4 + 1), m[i]);
    return addObject("NSValue", keys);
  }
  if (LayerArchiveWriter_holds<CGColorRef>(value)) {
    const CGColorRef c = value.value<CGColorRef>();
    if (!c) return {0};
    const QColor q = c->toQColor();
    return addObject("CGColor", {{"red", q.redF()}, {"green", q.greenF()}, {"blue", q.blueF()}, {"alpha", q.alphaF()}});
  }
  if (LayerArchiveWriter_holds<CGPathRef>(value)) {
    const CGPathRef p = value.value<CGPathRef>();
    if (!p) return {0};
    return addObject("CGPath", {{"elements", uid(addRaw(LayerArchiveWriter_pathText(p->qPath())))}});
  }
  if (LayerArchiveWriter_holds<CGImageRef>(value)) {
    const CGImageRef image = value.value<CGImageRef>();
    if (!image) return {0};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image->qImage().save(&buffer, "PNG");
    return addObject("CGImage", {{"data", png}});
  }
  if (LayerArchiveWriter_holds<CAMediaTimingFunctionPtr>(value)) {
    const CAMediaTimingFunctionPtr f = value.value<CAMediaTimingFunctionPtr>();
    if (!f) return {0};
    const CGPoint c1 = f->controlPointAtIndex(1), c2 = f->controlPointAtIndex(2);
    return addObject("CAMediaTimingFunction", {{"c1x", c1.x}, {"c1y", c1.y}, {"c2x", c2.x}, {"c2y", c2.y}});
  }
  if (LayerArchiveWriter_holds<CALayerPtr>(value)) return encodeLayer(value.value<CALayerPtr>());
  if (LayerArchiveWriter_holds<CAAnimationPtr>(value)) return encodeAnimation(value.value<CAAnimationPtr>());
  qFatal("KeyedArchiveWriter: no coding for a %s", value.typeName());
}

NSPropertyListUID KeyedArchiveWriter::encodeLayer(const CALayerPtr &layer) {
  if (!layer) return {0};
  const NSPropertyListUID self = reserve();
  const auto uid = [](NSPropertyListUID u) { return QVariant::fromValue(u); };
  QVariantMap keys;
  static const char *objectKeys[] = {"bounds",      "position",    "anchorPoint",     "transform",
                                     "sublayerTransform", "borderColor", "backgroundColor", "contents",
                                     "contentsRect", "shadowColor", "shadowOffset",    "shadowPath",
                                     "name"};
  for (const char *k : objectKeys)
    keys.insert(k, uid(encode(layer->valueForKey(k))));
  static const char *numberKeys[] = {"zPosition",   "anchorPointZ", "opacity",      "cornerRadius",
                                     "borderWidth", "shadowOpacity", "shadowRadius"};
  for (const char *k : numberKeys)
    keys.insert(k, layer->valueForKey(k).toDouble());
  static const char *boolKeys[] = {"hidden", "masksToBounds", "doubleSided"};
  for (const char *k : boolKeys)
    keys.insert(k, layer->valueForKey(k).toBool());
  keys.insert("contentsScale", layer->contentsScale());
  keys.insert("contentsGravity", uid(encode(layer->contentsGravity())));
  keys.insert("geometryFlipped", layer->isGeometryFlipped());
  keys.insert("beginTime", layer->beginTime());
  keys.insert("duration", layer->duration());
  keys.insert("repeatCount", double(layer->repeatCount()));
  keys.insert("speed", double(layer->speed()));
  keys.insert("timeOffset", layer->timeOffset());
  if (const auto shape = std::dynamic_pointer_cast<CAShapeLayer>(layer)) {
    keys.insert("path", uid(encode(QVariant::fromValue(shape->path()))));
    keys.insert("fillColor", uid(encode(QVariant::fromValue(shape->fillColor()))));
    keys.insert("strokeColor", uid(encode(QVariant::fromValue(shape->strokeColor()))));
    keys.insert("lineWidth", shape->lineWidth());
    keys.insert("fillRule", uid(encode(shape->fillRule())));
  }
  if (const auto gradient = std::dynamic_pointer_cast<CAGradientLayer>(layer)) {
    keys.insert("colors", uid(encode(gradient->valueForKey("colors"))));
    if (!gradient->locations().empty()) keys.insert("locations", uid(encode(gradient->valueForKey("locations"))));
    keys.insert("startPoint", uid(encode(QVariant::fromValue(gradient->startPoint()))));
    keys.insert("endPoint", uid(encode(QVariant::fromValue(gradient->endPoint()))));
  }
  QVariantList sublayers;
  for (const CALayerPtr &s : layer->sublayers())
    sublayers << QVariant::fromValue(s);
  keys.insert("sublayers", references(sublayers));
  if (layer->mask()) keys.insert("mask", uid(encode(QVariant::fromValue(layer->mask()))));
  QVariantList animationKeys, animations;
  for (const QString &k : layer->animationKeys()) {
    animationKeys << k;
    animations << QVariant::fromValue(layer->animationForKey(k));
  }
  keys.insert("animationKeys", references(animationKeys));
  keys.insert("animations", references(animations));
  const bool gradient = bool(std::dynamic_pointer_cast<CAGradientLayer>(layer));
  const bool shape = bool(std::dynamic_pointer_cast<CAShapeLayer>(layer));
  setObject(self, shape ? "CAShapeLayer" : gradient ? "CAGradientLayer" : "CALayer", keys);
  return self;
}

NSPropertyListUID KeyedArchiveWriter::encodeAnimation(const CAAnimationPtr &a) {
  if (!a) return {0};
  const auto uid = [](NSPropertyListUID u) { return QVariant::fromValue(u); };
  QVariantMap keys{{"duration", a->duration()},
                   {"beginTime", a->beginTime()},
                   {"timeOffset", a->timeOffset()},
                   {"speed", double(a->speed())},
                   {"repeatCount", double(a->repeatCount())},
                   {"autoreverses", a->autoreverses()},
                   {"removedOnCompletion", a->isRemovedOnCompletion()},
                   {"fillMode", uid(encode(a->fillMode()))}};
  if (a->timingFunction()) keys.insert("timingFunction", uid(encode(QVariant::fromValue(a->timingFunction()))));
  if (const auto p = std::dynamic_pointer_cast<CAPropertyAnimation>(a)) {
    keys.insert("keyPath", uid(encode(p->keyPath())));
    keys.insert("additive", p->isAdditive());
    if (!p->valueFunction().isEmpty()) keys.insert("valueFunction", uid(encode(p->valueFunction())));
  }
  if (const auto b = std::dynamic_pointer_cast<CABasicAnimation>(a)) {
    keys.insert("fromValue", uid(encode(b->fromValue())));
    keys.insert("toValue", uid(encode(b->toValue())));
    keys.insert("byValue", uid(encode(b->byValue())));
    return addObject("CABasicAnimation", keys);
  }
  if (const auto k = std::dynamic_pointer_cast<CAKeyframeAnimation>(a)) {
    keys.insert("values", references(k->values()));
    QVariantList times, functions;
    for (const double t : k->keyTimes())
      times << t;
    for (const CAMediaTimingFunctionPtr &f : k->timingFunctions())
      functions << QVariant::fromValue(f);
    keys.insert("keyTimes", references(times));
    keys.insert("timingFunctions", references(functions));
    return addObject("CAKeyframeAnimation", keys);
  }
  if (const auto g = std::dynamic_pointer_cast<CAAnimationGroup>(a)) {
    QVariantList children;
    for (const CAAnimationPtr &c : g->animations())
      children << QVariant::fromValue(c);
    keys.insert("animations", references(children));
    return addObject("CAAnimationGroup", keys);
  }
  qFatal("KeyedArchiveWriter: no coding for this animation");
}

QByteArray KeyedArchiveWriter::finish(const QVariantMap &top, NSPropertyListFormat format) const {
  const QVariantMap archive{{"$archiver", QStringLiteral("NSKeyedArchiver")},
                            {"$version", 100000},
                            {"$top", top},
                            {"$objects", m_objects}};
  return NSPropertyListSerialization::dataWithPropertyList(archive, format);
}

QByteArray KeyedArchiveWriter::archive(NSPropertyListUID root, NSPropertyListFormat format) const {
  return finish({{"root", QVariant::fromValue(root)}}, format);
}

QByteArray archiveOf(const QVariant &value, NSPropertyListFormat format) {
  KeyedArchiveWriter writer;
  const NSPropertyListUID root = writer.encode(value);
  return writer.archive(root, format);
}

QByteArray layerDocument(const CALayerPtr &rootLayer, const QVariantMap &publishedObjects,
                         std::optional<bool> geometryFlipped, NSPropertyListFormat format) {
  QVariantMap root{{"rootLayer", QVariant::fromValue(rootLayer)}};
  if (!publishedObjects.isEmpty()) root.insert("publishedObjects", publishedObjects);
  if (geometryFlipped) root.insert("geometryFlipped", *geometryFlipped);
  return archiveOf(root, format);
}

} // namespace lumora::test
