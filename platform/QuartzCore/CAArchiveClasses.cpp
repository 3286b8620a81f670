#include "CAArchiveClasses.h"

#include "CAAnimationGroup.h"
#include "CABasicAnimation.h"
#include "CAGradientLayer.h"
#include "CAKeyframeAnimation.h"
#include "CAShapeLayer.h"

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"
#include "Foundation/NSNumber.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

using CAArchiveCoder = NSKeyedUnarchiver;

template <class T> bool CAArchive_holds(const QVariant &v) { return v.metaType() == QMetaType::fromType<T>(); }

// A finite number coded in place; a fault otherwise. Infinite where `infinite` allows (repeats).
double CAArchive_number(CAArchiveCoder &coder, const QString &key, bool infinite = false) {
  const double d = coder.decodeDoubleForKey(key);
  if (std::isnan(d) || (std::isinf(d) && !infinite)) {
    coder.failWithReason(QStringLiteral("The number for key \"%1\" is not finite").arg(key));
    return 0;
  }
  return d;
}

QString CAArchive_string(CAArchiveCoder &coder, const QString &key) {
  const QVariant v = coder.decodeObjectForKey(key);
  if (v.isValid() && v.metaType().id() != QMetaType::QString) {
    coder.failWithReason(QStringLiteral("The value for key \"%1\" is no string").arg(key));
    return {};
  }
  return v.toString();
}

// ---- Values.

QVariant CAArchive_decodeValue(CAArchiveCoder &coder) {
  const QString type = CAArchive_string(coder, QStringLiteral("NS.type"));
  const auto n = [&coder](const char *key) { return CAArchive_number(coder, QString::fromLatin1(key)); };
  QVariant value;
  if (type == u"CGPoint") {
    value = QVariant::fromValue(CGPoint{n("x"), n("y")});
  } else if (type == u"CGSize") {
    value = QVariant::fromValue(CGSize{n("width"), n("height")});
  } else if (type == u"CGRect") {
    value = QVariant::fromValue(CGRect{{n("x"), n("y")}, {n("width"), n("height")}});
  } else if (type == u"CATransform3D") {
    CATransform3D t;
    CGFloat *m = &t.m11;
    for (int i = 0; i < 16; ++i)
      m[i] = CAArchive_number(coder, QStringLiteral("m%1%2").arg(i / 4 + 1).arg(i % 4 + 1));
    value = QVariant::fromValue(t);
  } else {
    coder.failWithReason(QStringLiteral("A value of unknown type \"%1\"").arg(type));
    return {};
  }
  return coder.hasFailed() ? QVariant() : value;
}

QVariant CAArchive_decodeColor(CAArchiveCoder &coder) {
  double c[4];
  const char *keys[] = {"red", "green", "blue", "alpha"};
  for (int i = 0; i < 4; ++i) {
    c[i] = CAArchive_number(coder, QString::fromLatin1(keys[i]));
    if (c[i] < 0 || c[i] > 1) {
      coder.failWithReason(QStringLiteral("A colour's %1 is outside 0...1").arg(QString::fromLatin1(keys[i])));
      return {};
    }
  }
  if (coder.hasFailed()) return {};
  return QVariant::fromValue(CGColorCreateGenericRGB(c[0], c[1], c[2], c[3]));
}

QVariant CAArchive_decodePath(CAArchiveCoder &coder) {
  const QString text = CAArchive_string(coder, QStringLiteral("elements"));
  if (coder.hasFailed()) return {};
  const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  QPainterPath path;
  qsizetype i = 0;
  const auto fail = [&coder](const QString &why) {
    coder.failWithReason(QStringLiteral("A path is broken (%1)").arg(why));
    return QVariant();
  };
  const auto numbers = [&](int count, double *out) {
    if (i + count > tokens.size()) return false;
    for (int k = 0; k < count; ++k) {
      bool ok = false;
      out[k] = tokens[i++].toDouble(&ok);
      if (!ok || !std::isfinite(out[k])) return false;
    }
    return true;
  };
  while (i < tokens.size()) {
    const QString op = tokens[i++];
    double v[6];
    if (op == u"M") {
      if (!numbers(2, v)) return fail(op);
      path.moveTo(v[0], v[1]);
    } else if (op == u"L") {
      if (!numbers(2, v)) return fail(op);
      path.lineTo(v[0], v[1]);
    } else if (op == u"Q") {
      if (!numbers(4, v)) return fail(op);
      path.quadTo(v[0], v[1], v[2], v[3]);
    } else if (op == u"C") {
      if (!numbers(6, v)) return fail(op);
      path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (op == u"Z") {
      path.closeSubpath();
    } else {
      return fail(QStringLiteral("unknown element \"%1\"").arg(op));
    }
  }
  return QVariant::fromValue(CGPathRef(std::make_shared<CGPath>(path)));
}

QVariant CAArchive_decodeImage(CAArchiveCoder &coder) {
  QVariant bytes = coder.rawValueForKey(QStringLiteral("data"));
  if (bytes.metaType().id() != QMetaType::QByteArray) bytes = coder.decodeObjectForKey(QStringLiteral("data"));
  if (coder.hasFailed()) return {};
  const QByteArray data = bytes.toByteArray();
  const char *format = data.startsWith("\x89PNG\r\n\x1a\n") ? "PNG" : data.startsWith("\xFF\xD8\xFF") ? "JPEG" : nullptr;
  if (bytes.metaType().id() != QMetaType::QByteArray || !format) {
    coder.failWithReason(QStringLiteral("An image holds no PNG or JPEG data"));
    return {};
  }
  // The size first: a small file may claim a picture too large to hold.
  QBuffer buffer;
  buffer.setData(data);
  QImageReader reader(&buffer, format);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kCAArchiveMaxImageSide || size.height() > kCAArchiveMaxImageSide) {
    coder.failWithReason(QStringLiteral("An image's size is unreadable or beyond %1 pixels a side")
                             .arg(kCAArchiveMaxImageSide));
    return {};
  }
  const CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  const CGImageRef image = format[0] == 'P'
                               ? CGImageCreateWithPNGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault)
                               : CGImageCreateWithJPEGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
  if (!image) {
    coder.failWithReason(QStringLiteral("An image could not be decoded"));
    return {};
  }
  return QVariant::fromValue(image);
}

QVariant CAArchive_decodeTimingFunction(CAArchiveCoder &coder) {
  const float c1x = float(CAArchive_number(coder, QStringLiteral("c1x")));
  const float c1y = float(CAArchive_number(coder, QStringLiteral("c1y")));
  const float c2x = float(CAArchive_number(coder, QStringLiteral("c2x")));
  const float c2y = float(CAArchive_number(coder, QStringLiteral("c2y")));
  if (coder.hasFailed()) return {};
  if (c1x < 0 || c1x > 1 || c2x < 0 || c2x > 1) {
    coder.failWithReason(QStringLiteral("A timing function's control points lie outside 0...1 in time"));
    return {};
  }
  return QVariant::fromValue(CAMediaTimingFunction::functionWithControlPoints(c1x, c1y, c2x, c2y));
}

// ---- Layers.

enum class CAArchiveKind { Number, Bool, String, Point, Size, Rect, Transform, Color, Image, Path, Colors, Numbers };

struct CAArchiveProperty {
  const char *key;
  CAArchiveKind kind;
};

// Through the layer's key-value storage.
const CAArchiveProperty kCAArchiveLayerProperties[] = {
    {"bounds", CAArchiveKind::Rect},
    {"position", CAArchiveKind::Point},
    {"zPosition", CAArchiveKind::Number},
    {"anchorPoint", CAArchiveKind::Point},
    {"anchorPointZ", CAArchiveKind::Number},
    {"transform", CAArchiveKind::Transform},
    {"sublayerTransform", CAArchiveKind::Transform},
    {"hidden", CAArchiveKind::Bool},
    {"opacity", CAArchiveKind::Number},
    {"masksToBounds", CAArchiveKind::Bool},
    {"doubleSided", CAArchiveKind::Bool},
    {"cornerRadius", CAArchiveKind::Number},
    {"borderWidth", CAArchiveKind::Number},
    {"borderColor", CAArchiveKind::Color},
    {"backgroundColor", CAArchiveKind::Color},
    {"contents", CAArchiveKind::Image},
    {"contentsRect", CAArchiveKind::Rect},
    {"shadowColor", CAArchiveKind::Color},
    {"shadowOpacity", CAArchiveKind::Number},
    {"shadowOffset", CAArchiveKind::Size},
    {"shadowRadius", CAArchiveKind::Number},
    {"shadowPath", CAArchiveKind::Path},
    {"name", CAArchiveKind::String},
};
const CAArchiveProperty kCAArchiveShapeProperties[] = {
    {"path", CAArchiveKind::Path},
    {"fillColor", CAArchiveKind::Color},
    {"strokeColor", CAArchiveKind::Color},
    {"lineWidth", CAArchiveKind::Number},
    {"fillRule", CAArchiveKind::String},
};
const CAArchiveProperty kCAArchiveGradientProperties[] = {
    {"colors", CAArchiveKind::Colors},
    {"locations", CAArchiveKind::Numbers},
    {"startPoint", CAArchiveKind::Point},
    {"endPoint", CAArchiveKind::Point},
};

// The property's value as the key-value storage takes it; invalid after a fault.
QVariant CAArchive_property(CAArchiveCoder &coder, const QString &key, CAArchiveKind kind) {
  const auto wrong = [&]() {
    coder.failWithReason(QStringLiteral("The value for key \"%1\" is of the wrong kind").arg(key));
    return QVariant();
  };
  switch (kind) {
  case CAArchiveKind::Number: return CAArchive_number(coder, key);
  case CAArchiveKind::Bool: return coder.decodeBoolForKey(key);
  default: break;
  }
  const QVariant v = coder.decodeObjectForKey(key);
  if (coder.hasFailed()) return {};
  switch (kind) {
  case CAArchiveKind::String: return v.isValid() && v.metaType().id() != QMetaType::QString ? wrong() : QVariant(v.toString());
  case CAArchiveKind::Point: return CAArchive_holds<CGPoint>(v) ? v : wrong();
  case CAArchiveKind::Size: return CAArchive_holds<CGSize>(v) ? v : wrong();
  case CAArchiveKind::Rect: return CAArchive_holds<CGRect>(v) ? v : wrong();
  case CAArchiveKind::Transform: return CAArchive_holds<CATransform3D>(v) ? v : wrong();
  // Nil is a value of these: no colour, picture or path.
  case CAArchiveKind::Color: return !v.isValid() ? QVariant::fromValue(CGColorRef()) : CAArchive_holds<CGColorRef>(v) ? v : wrong();
  case CAArchiveKind::Image: return !v.isValid() ? QVariant::fromValue(CGImageRef()) : CAArchive_holds<CGImageRef>(v) ? v : wrong();
  case CAArchiveKind::Path: return !v.isValid() ? QVariant::fromValue(CGPathRef()) : CAArchive_holds<CGPathRef>(v) ? v : wrong();
  case CAArchiveKind::Colors:
  case CAArchiveKind::Numbers: {
    if (v.metaType().id() != QMetaType::QVariantList) return wrong();
    for (const QVariant &e : v.toList()) {
      const bool fits = kind == CAArchiveKind::Colors ? CAArchive_holds<CGColorRef>(e)
                                                      : NSNumber::isNumber(e) && std::isfinite(e.toDouble());
      if (!fits) return wrong();
    }
    return v;
  }
  default: return wrong();
  }
}

template <std::size_t N>
void CAArchive_decodeProperties(CAArchiveCoder &coder, CALayer &layer, const CAArchiveProperty (&table)[N]) {
  for (const CAArchiveProperty &p : table) {
    const QString key = QString::fromLatin1(p.key);
    if (!coder.containsValueForKey(key)) continue;
    const QVariant value = CAArchive_property(coder, key, p.kind);
    if (coder.hasFailed()) return;
    layer.setValueForKey(value, key);
  }
}

bool CAArchive_decodeLayerTree(CAArchiveCoder &coder, CALayer &layer) {
  CAArchive_decodeProperties(coder, layer, kCAArchiveLayerProperties);
  const auto number = [&](const char *key, bool infinite, auto set) {
    const QString k = QString::fromLatin1(key);
    if (!coder.hasFailed() && coder.containsValueForKey(k)) set(CAArchive_number(coder, k, infinite));
  };
  const auto flag = [&](const char *key, auto set) {
    const QString k = QString::fromLatin1(key);
    if (!coder.hasFailed() && coder.containsValueForKey(k)) set(coder.decodeBoolForKey(k));
  };
  number("contentsScale", false, [&](double v) { layer.setContentsScale(v > 0 ? v : 1); });
  number("rasterizationScale", false, [&](double v) { layer.setRasterizationScale(v > 0 ? v : 1); });
  number("beginTime", false, [&](double v) { layer.setBeginTime(v); });
  number("duration", false, [&](double v) { layer.setDuration(v); });
  number("repeatCount", true, [&](double v) { layer.setRepeatCount(float(v)); });
  number("speed", false, [&](double v) { layer.setSpeed(float(v)); });
  number("timeOffset", false, [&](double v) { layer.setTimeOffset(v); });
  flag("geometryFlipped", [&](bool v) { layer.setGeometryFlipped(v); });
  flag("allowsGroupOpacity", [&](bool v) { layer.setAllowsGroupOpacity(v); });
  flag("shouldRasterize", [&](bool v) { layer.setShouldRasterize(v); });
  flag("opaque", [&](bool v) { layer.setOpaque(v); });
  if (coder.containsValueForKey(QStringLiteral("contentsGravity")))
    layer.setContentsGravity(CAArchive_string(coder, QStringLiteral("contentsGravity")));
  if (coder.containsValueForKey(QStringLiteral("compositingFilter")))
    layer.setCompositingFilter(CAArchive_string(coder, QStringLiteral("compositingFilter")));
  if (coder.hasFailed()) return false;

  const auto sublayers = coder.decodeArrayOfObjectsForKey(QStringLiteral("sublayers"));
  if (!sublayers) return false;
  for (const QVariant &v : *sublayers) {
    const CALayerPtr sublayer = v.value<CALayerPtr>();
    if (!CAArchive_holds<CALayerPtr>(v) || !sublayer || sublayer->superlayer()) {
      coder.failWithReason(QStringLiteral("A sublayer is no layer, or stands in two places"));
      return false;
    }
    layer.addSublayer(sublayer);
  }
  const QVariant mask = coder.decodeObjectForKey(QStringLiteral("mask"));
  if (coder.hasFailed()) return false;
  if (mask.isValid()) {
    const CALayerPtr m = mask.value<CALayerPtr>();
    if (!CAArchive_holds<CALayerPtr>(mask) || !m || m->superlayer()) {
      coder.failWithReason(QStringLiteral("A mask is no layer, or stands in two places"));
      return false;
    }
    layer.setMask(m);
  }

  const auto keys = coder.decodeArrayOfObjectsForKey(QStringLiteral("animationKeys"));
  const auto animations = coder.decodeArrayOfObjectsForKey(QStringLiteral("animations"));
  if (!keys || !animations) return false;
  if (keys->size() != animations->size()) {
    coder.failWithReason(QStringLiteral("A layer has %1 animation keys for %2 animations")
                             .arg(keys->size())
                             .arg(animations->size()));
    return false;
  }
  for (qsizetype i = 0; i < keys->size(); ++i) {
    if (keys->at(i).metaType().id() != QMetaType::QString || !CAArchive_holds<CAAnimationPtr>(animations->at(i))) {
      coder.failWithReason(QStringLiteral("A layer's animation or its key is of the wrong kind"));
      return false;
    }
    layer.addAnimationForKey(animations->at(i).value<CAAnimationPtr>(), keys->at(i).toString());
  }
  return true;
}

template <class Layer> QVariant CAArchive_decodeLayer(CAArchiveCoder &coder) {
  const auto layer = std::make_shared<Layer>();
  if constexpr (std::is_same_v<Layer, CAShapeLayer>) CAArchive_decodeProperties(coder, *layer, kCAArchiveShapeProperties);
  if constexpr (std::is_same_v<Layer, CAGradientLayer>)
    CAArchive_decodeProperties(coder, *layer, kCAArchiveGradientProperties);
  if (coder.hasFailed() || !CAArchive_decodeLayerTree(coder, *layer)) return {};
  return QVariant::fromValue(CALayerPtr(layer));
}

// ---- Animations.

// A document's times are on its own timeline: a begin time of 0 is the start of the layer's time,
// not the moment of adding (which 0 means to addAnimationForKey).
constexpr double kCAArchiveBeginAtZero = 1e-100;

void CAArchive_decodeAnimationTiming(CAArchiveCoder &coder, CAAnimation &a) {
  const auto has = [&coder](const char *key) {
    return !coder.hasFailed() && coder.containsValueForKey(QString::fromLatin1(key));
  };
  if (has("duration")) a.setDuration(CAArchive_number(coder, QStringLiteral("duration")));
  const double begin = has("beginTime") ? CAArchive_number(coder, QStringLiteral("beginTime")) : 0;
  a.setBeginTime(begin == 0 ? kCAArchiveBeginAtZero : begin);
  if (has("timeOffset")) a.setTimeOffset(CAArchive_number(coder, QStringLiteral("timeOffset")));
  if (has("speed")) a.setSpeed(float(CAArchive_number(coder, QStringLiteral("speed"))));
  if (has("repeatCount")) a.setRepeatCount(float(CAArchive_number(coder, QStringLiteral("repeatCount"), true)));
  if (has("autoreverses")) a.setAutoreverses(coder.decodeBoolForKey(QStringLiteral("autoreverses")));
  if (has("removedOnCompletion"))
    a.setRemovedOnCompletion(coder.decodeBoolForKey(QStringLiteral("removedOnCompletion")));
  if (has("fillMode")) a.setFillMode(CAArchive_string(coder, QStringLiteral("fillMode")));
  if (has("timingFunction")) {
    const QVariant f = coder.decodeObjectForKey(QStringLiteral("timingFunction"));
    if (f.isValid() && !CAArchive_holds<CAMediaTimingFunctionPtr>(f))
      coder.failWithReason(QStringLiteral("An animation's timing function is of the wrong kind"));
    a.setTimingFunction(f.value<CAMediaTimingFunctionPtr>());
  }
}

void CAArchive_decodePropertyAnimation(CAArchiveCoder &coder, CAPropertyAnimation &a) {
  CAArchive_decodeAnimationTiming(coder, a);
  a.setKeyPath(CAArchive_string(coder, QStringLiteral("keyPath")));
  a.setAdditive(coder.decodeBoolForKey(QStringLiteral("additive")));
  a.setValueFunction(CAArchive_string(coder, QStringLiteral("valueFunction")));
}

QVariant CAArchive_decodeBasicAnimation(CAArchiveCoder &coder) {
  const auto a = std::make_shared<CABasicAnimation>();
  CAArchive_decodePropertyAnimation(coder, *a);
  a->setFromValue(coder.decodeObjectForKey(QStringLiteral("fromValue")));
  a->setToValue(coder.decodeObjectForKey(QStringLiteral("toValue")));
  a->setByValue(coder.decodeObjectForKey(QStringLiteral("byValue")));
  if (coder.hasFailed()) return {};
  return QVariant::fromValue(CAAnimationPtr(a));
}

QVariant CAArchive_decodeKeyframeAnimation(CAArchiveCoder &coder) {
  const auto a = std::make_shared<CAKeyframeAnimation>();
  CAArchive_decodePropertyAnimation(coder, *a);
  const auto values = coder.decodeArrayOfObjectsForKey(QStringLiteral("values"));
  const auto times = coder.decodeArrayOfObjectsForKey(QStringLiteral("keyTimes"));
  const auto functions = coder.decodeArrayOfObjectsForKey(QStringLiteral("timingFunctions"));
  if (!values || !times || !functions) return {};
  std::vector<double> keyTimes;
  for (const QVariant &t : *times) {
    const double d = t.toDouble();
    if (!NSNumber::isNumber(t) || !std::isfinite(d)) {
      coder.failWithReason(QStringLiteral("A key time is no number"));
      return {};
    }
    keyTimes.push_back(d);
  }
  std::vector<CAMediaTimingFunctionPtr> timingFunctions;
  for (const QVariant &f : *functions) {
    if (!CAArchive_holds<CAMediaTimingFunctionPtr>(f)) {
      coder.failWithReason(QStringLiteral("A keyframe timing function is of the wrong kind"));
      return {};
    }
    timingFunctions.push_back(f.value<CAMediaTimingFunctionPtr>());
  }
  a->setValues(*values);
  a->setKeyTimes(keyTimes);
  a->setTimingFunctions(timingFunctions);
  if (coder.hasFailed()) return {};
  return QVariant::fromValue(CAAnimationPtr(a));
}

QVariant CAArchive_decodeAnimationGroup(CAArchiveCoder &coder) {
  const auto group = std::make_shared<CAAnimationGroup>();
  CAArchive_decodeAnimationTiming(coder, *group);
  const auto animations = coder.decodeArrayOfObjectsForKey(QStringLiteral("animations"));
  if (!animations) return {};
  std::vector<CAAnimationPtr> children;
  for (const QVariant &v : *animations) {
    if (!CAArchive_holds<CAAnimationPtr>(v)) {
      coder.failWithReason(QStringLiteral("A group holds something other than animations"));
      return {};
    }
    // A child's time counts from the group's start as it is.
    CAAnimationPtr child = v.value<CAAnimationPtr>()->copy();
    if (child->beginTime() == kCAArchiveBeginAtZero) child->setBeginTime(0);
    children.push_back(child);
  }
  group->setAnimations(children);
  if (coder.hasFailed()) return {};
  return QVariant::fromValue(CAAnimationPtr(group));
}

} // namespace

const NSArchiveClasses &CALayerDocumentArchiveClasses() {
  static const NSArchiveClasses classes = [] {
    NSArchiveClasses all = NSKeyedUnarchiver::foundationClasses();
    const NSArchiveClasses own = {
        {QStringLiteral("CALayer"), CAArchive_decodeLayer<CALayer>},
        {QStringLiteral("CAShapeLayer"), CAArchive_decodeLayer<CAShapeLayer>},
        {QStringLiteral("CAGradientLayer"), CAArchive_decodeLayer<CAGradientLayer>},
        {QStringLiteral("CABasicAnimation"), CAArchive_decodeBasicAnimation},
        {QStringLiteral("CAKeyframeAnimation"), CAArchive_decodeKeyframeAnimation},
        {QStringLiteral("CAAnimationGroup"), CAArchive_decodeAnimationGroup},
        {QStringLiteral("CAMediaTimingFunction"), CAArchive_decodeTimingFunction},
        {QStringLiteral("NSValue"), CAArchive_decodeValue},
        {QStringLiteral("CGColor"), CAArchive_decodeColor},
        {QStringLiteral("CGPath"), CAArchive_decodePath},
        {QStringLiteral("CGImage"), CAArchive_decodeImage},
    };
    all.insert(all.end(), own.begin(), own.end());
    return all;
  }();
  return classes;
}
