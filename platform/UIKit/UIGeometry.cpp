#include "UIGeometry.h"

namespace {

QString number(CGFloat v) { return QString::asprintf("%g", v); }

QString pair(CGFloat a, CGFloat b) { return QStringLiteral("{%1, %2}").arg(number(a), number(b)); }

} // namespace

QString NSStringFromCGPoint(const CGPoint &p) { return pair(p.x, p.y); }

QString NSStringFromCGSize(const CGSize &s) { return pair(s.width, s.height); }

QString NSStringFromCGRect(const CGRect &r) {
  return QStringLiteral("{%1, %2}").arg(NSStringFromCGPoint(r.origin), NSStringFromCGSize(r.size));
}

QString NSStringFromUIEdgeInsets(const UIEdgeInsets &i) {
  return QStringLiteral("{%1, %2, %3, %4}").arg(number(i.top), number(i.left), number(i.bottom), number(i.right));
}

QString NSStringFromCGAffineTransform(const CGAffineTransform &t) {
  return QStringLiteral("[%1, %2, %3, %4, %5, %6]")
      .arg(number(t.a), number(t.b), number(t.c), number(t.d), number(t.tx), number(t.ty));
}
