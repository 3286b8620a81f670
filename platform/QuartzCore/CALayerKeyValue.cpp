// Key-value access to a layer's properties, and to the parts of their structures by key path
// ("position.x", "bounds.size", "transform.scale", "transform.rotation.z").

#include "CALayer.h"

#include <cmath>

namespace {

QVariant structPart(const QVariant &v, const QString &part) {
  if (v.userType() == qMetaTypeId<CGRect>()) {
    const CGRect r = v.value<CGRect>();
    if (part == u"origin") return QVariant::fromValue(r.origin);
    if (part == u"size") return QVariant::fromValue(r.size);
  } else if (v.userType() == qMetaTypeId<CGPoint>()) {
    const CGPoint p = v.value<CGPoint>();
    if (part == u"x") return p.x;
    if (part == u"y") return p.y;
  } else if (v.userType() == qMetaTypeId<CGSize>()) {
    const CGSize s = v.value<CGSize>();
    if (part == u"width") return s.width;
    if (part == u"height") return s.height;
  }
  return {};
}

QVariant withStructPart(const QVariant &v, const QString &part, const QVariant &value) {
  if (v.userType() == qMetaTypeId<CGRect>()) {
    CGRect r = v.value<CGRect>();
    if (part == u"origin")
      r.origin = value.value<CGPoint>();
    else if (part == u"size")
      r.size = value.value<CGSize>();
    return QVariant::fromValue(r);
  }
  if (v.userType() == qMetaTypeId<CGPoint>()) {
    CGPoint p = v.value<CGPoint>();
    if (part == u"x")
      p.x = value.toDouble();
    else if (part == u"y")
      p.y = value.toDouble();
    return QVariant::fromValue(p);
  }
  if (v.userType() == qMetaTypeId<CGSize>()) {
    CGSize s = v.value<CGSize>();
    if (part == u"width")
      s.width = value.toDouble();
    else if (part == u"height")
      s.height = value.toDouble();
    return QVariant::fromValue(s);
  }
  return v;
}

// A transform read as scale, then rotation about z, then translation (what the key paths name).
struct Decomposed {
  CGFloat sx = 1, sy = 1, sz = 1, rz = 0, tx = 0, ty = 0, tz = 0;
};
Decomposed decompose(const CATransform3D &t) {
  Decomposed d;
  d.sx = std::hypot(t.m11, t.m12);
  d.sy = std::hypot(t.m21, t.m22);
  d.sz = t.m33;
  d.rz = std::atan2(t.m12, t.m11);
  // A mirror shows as a negative y scale.
  if (t.m11 * t.m22 - t.m12 * t.m21 < 0) d.sy = -d.sy;
  d.tx = t.m41;
  d.ty = t.m42;
  d.tz = t.m43;
  return d;
}
CATransform3D compose(const Decomposed &d) {
  CATransform3D t = CATransform3DMakeScale(d.sx, d.sy, d.sz);
  t = CATransform3DConcat(t, CATransform3DMakeRotation(d.rz, 0, 0, 1));
  return CATransform3DConcat(t, CATransform3DMakeTranslation(d.tx, d.ty, d.tz));
}

QVariant transformPart(const CATransform3D &t, const QString &path) {
  const Decomposed d = decompose(t);
  if (path == u"scale") return (d.sx + d.sy) / 2;
  if (path == u"scale.x") return d.sx;
  if (path == u"scale.y") return d.sy;
  if (path == u"scale.z") return d.sz;
  if (path == u"rotation" || path == u"rotation.z") return d.rz;
  if (path == u"translation") return QVariant::fromValue(CGSize{d.tx, d.ty});
  if (path == u"translation.x") return d.tx;
  if (path == u"translation.y") return d.ty;
  if (path == u"translation.z") return d.tz;
  return {};
}
CATransform3D withTransformPart(const CATransform3D &t, const QString &path, const QVariant &value) {
  Decomposed d = decompose(t);
  const CGFloat v = value.toDouble();
  if (path == u"scale")
    d.sx = d.sy = d.sz = v;
  else if (path == u"scale.x")
    d.sx = v;
  else if (path == u"scale.y")
    d.sy = v;
  else if (path == u"scale.z")
    d.sz = v;
  else if (path == u"rotation" || path == u"rotation.z")
    d.rz = v;
  else if (path == u"translation") {
    const CGSize s = value.value<CGSize>();
    d.tx = s.width;
    d.ty = s.height;
  } else if (path == u"translation.x")
    d.tx = v;
  else if (path == u"translation.y")
    d.ty = v;
  else if (path == u"translation.z")
    d.tz = v;
  else
    return t;
  return compose(d);
}

} // namespace

QVariant CALayer::valueForKey(const QString &key) const {
  const CALayerState &s = m_state;
  if (key == u"bounds") return QVariant::fromValue(s.bounds);
  if (key == u"position") return QVariant::fromValue(s.position);
  if (key == u"frame") return QVariant::fromValue(frame());
  if (key == u"zPosition") return s.zPosition;
  if (key == u"anchorPoint") return QVariant::fromValue(s.anchorPoint);
  if (key == u"anchorPointZ") return s.anchorPointZ;
  if (key == u"transform") return QVariant::fromValue(s.transform);
  if (key == u"sublayerTransform") return QVariant::fromValue(s.sublayerTransform);
  if (key == u"hidden") return s.hidden;
  if (key == u"opacity") return s.opacity;
  if (key == u"masksToBounds") return s.masksToBounds;
  if (key == u"doubleSided") return s.doubleSided;
  if (key == u"cornerRadius") return s.cornerRadius;
  if (key == u"borderWidth") return s.borderWidth;
  if (key == u"borderColor") return QVariant::fromValue(s.borderColor);
  if (key == u"backgroundColor") return QVariant::fromValue(s.backgroundColor);
  if (key == u"contents") return QVariant::fromValue(s.contents);
  if (key == u"contentsRect") return QVariant::fromValue(s.contentsRect);
  if (key == u"shadowColor") return QVariant::fromValue(s.shadowColor);
  if (key == u"shadowOpacity") return s.shadowOpacity;
  if (key == u"shadowOffset") return QVariant::fromValue(s.shadowOffset);
  if (key == u"shadowRadius") return s.shadowRadius;
  if (key == u"shadowPath") return QVariant::fromValue(s.shadowPath);
  if (key == u"name") return m_name;
  return m_values.value(key);
}

void CALayer::setValueForKey(const QVariant &value, const QString &key) {
  if (key == u"bounds")
    setBounds(value.value<CGRect>());
  else if (key == u"position")
    setPosition(value.value<CGPoint>());
  else if (key == u"frame")
    setFrame(value.value<CGRect>());
  else if (key == u"zPosition")
    setZPosition(value.toDouble());
  else if (key == u"anchorPoint")
    setAnchorPoint(value.value<CGPoint>());
  else if (key == u"anchorPointZ")
    setAnchorPointZ(value.toDouble());
  else if (key == u"transform")
    setTransform(value.value<CATransform3D>());
  else if (key == u"sublayerTransform")
    setSublayerTransform(value.value<CATransform3D>());
  else if (key == u"hidden")
    setHidden(value.toBool());
  else if (key == u"opacity")
    setOpacity(value.toFloat());
  else if (key == u"masksToBounds")
    setMasksToBounds(value.toBool());
  else if (key == u"doubleSided")
    setDoubleSided(value.toBool());
  else if (key == u"cornerRadius")
    setCornerRadius(value.toDouble());
  else if (key == u"borderWidth")
    setBorderWidth(value.toDouble());
  else if (key == u"borderColor")
    setBorderColor(value.value<CGColorRef>());
  else if (key == u"backgroundColor")
    setBackgroundColor(value.value<CGColorRef>());
  else if (key == u"contents")
    setContents(value.value<CGImageRef>());
  else if (key == u"contentsRect")
    setContentsRect(value.value<CGRect>());
  else if (key == u"shadowColor")
    setShadowColor(value.value<CGColorRef>());
  else if (key == u"shadowOpacity")
    setShadowOpacity(value.toFloat());
  else if (key == u"shadowOffset")
    setShadowOffset(value.value<CGSize>());
  else if (key == u"shadowRadius")
    setShadowRadius(value.toDouble());
  else if (key == u"shadowPath")
    setShadowPath(value.value<CGPathRef>());
  else if (key == u"name")
    setName(value.toString());
  else
    m_values.insert(key, value);
}

QVariant CALayer::valueForKeyPath(const QString &keyPath) const {
  const qsizetype dot = keyPath.indexOf(u'.');
  if (dot < 0) return valueForKey(keyPath);
  const QString head = keyPath.left(dot), rest = keyPath.mid(dot + 1);
  if (head == u"transform" || head == u"sublayerTransform")
    return transformPart(valueForKey(head).value<CATransform3D>(), rest);
  QVariant v = valueForKey(head);
  for (const QString &part : rest.split(u'.'))
    v = structPart(v, part);
  return v;
}

void CALayer::setValueForKeyPath(const QVariant &value, const QString &keyPath) {
  const qsizetype dot = keyPath.indexOf(u'.');
  if (dot < 0) return setValueForKey(value, keyPath);
  const QString head = keyPath.left(dot), rest = keyPath.mid(dot + 1);
  if (head == u"transform" || head == u"sublayerTransform") {
    const CATransform3D t = withTransformPart(valueForKey(head).value<CATransform3D>(), rest, value);
    return setValueForKey(QVariant::fromValue(t), head);
  }
  // Rebuild the structure from the innermost part outwards.
  const QStringList parts = rest.split(u'.');
  std::vector<QVariant> chain{valueForKey(head)};
  for (qsizetype i = 0; i + 1 < parts.size(); ++i)
    chain.push_back(structPart(chain.back(), parts[i]));
  QVariant v = value;
  for (qsizetype i = parts.size() - 1; i >= 0; --i)
    v = withStructPart(chain[std::size_t(i)], parts[i], v);
  setValueForKey(v, head);
}
