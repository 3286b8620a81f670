#include "NSLayoutConstraint.h"

#include "UIView.h"

#include "Foundation/NSLog.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

NSLayoutConstraint::NSLayoutConstraint(const std::shared_ptr<UIView> &item1, NSLayoutAttribute attribute1,
                                       NSLayoutRelation relation, const std::shared_ptr<UIView> &item2,
                                       NSLayoutAttribute attribute2, CGFloat multiplier, CGFloat constant)
    : m_item1(item1), m_item2(item2), m_attribute1(attribute1),
      m_attribute2(item2 ? attribute2 : NSLayoutAttributeNotAnAttribute), m_relation(relation),
      m_multiplier(multiplier), m_constant(constant) {}

NSLayoutConstraintPtr NSLayoutConstraint::constraintWithItem(const std::shared_ptr<UIView> &item1,
                                                             NSLayoutAttribute attribute1, NSLayoutRelation relation,
                                                             const std::shared_ptr<UIView> &item2,
                                                             NSLayoutAttribute attribute2, CGFloat multiplier,
                                                             CGFloat constant) {
  return std::make_shared<NSLayoutConstraint>(item1, attribute1, relation, item2, attribute2, multiplier, constant);
}

void NSLayoutConstraint::setConstant(CGFloat constant) {
  if (constant == m_constant) return;
  m_constant = constant;
  if (const auto view = holder()) view->setNeedsLayout();
}

// Visual formats.

namespace {

struct Predicate {
  NSLayoutRelation relation = NSLayoutRelationEqual;
  CGFloat constant = 0;
  QString view; // set when the object is a view
  UILayoutPriority priority = UILayoutPriorityRequired;
};

class FormatParser {
public:
  FormatParser(const QString &format, const QVariantMap &metrics, const NSLayoutViews &views)
      : m_s(format), m_metrics(metrics), m_views(views) {
    m_s.remove(QLatin1Char(' '));
  }

  std::optional<std::vector<NSLayoutConstraintPtr>> parse(NSLayoutFormatOptions options) {
    bool vertical = false;
    if (m_s.startsWith(QLatin1String("V:"))) {
      vertical = true;
      m_i = 2;
    } else if (m_s.startsWith(QLatin1String("H:"))) {
      m_i = 2;
    }
    const NSLayoutAttribute lead = vertical ? NSLayoutAttributeTop : NSLayoutAttributeLeading;
    const NSLayoutAttribute trail = vertical ? NSLayoutAttributeBottom : NSLayoutAttributeTrailing;
    const NSLayoutAttribute extent = vertical ? NSLayoutAttributeHeight : NSLayoutAttributeWidth;

    std::vector<NSLayoutConstraintPtr> out;
    std::vector<std::shared_ptr<UIView>> chain;
    std::optional<std::vector<Predicate>> pending; // the connection before the next element
    bool fromSuperview = false;
    if (peek('|')) {
      ++m_i;
      fromSuperview = true;
      pending = connection(true);
      if (!pending) return std::nullopt;
    }
    while (peek('[')) {
      ++m_i;
      const QString name = identifier();
      const auto view = m_views.value(name);
      if (!view) return fail(QStringLiteral("no view named \"%1\"").arg(name));
      if (peek('(')) {
        const auto predicates = predicateList();
        if (!predicates) return std::nullopt;
        for (const Predicate &p : *predicates) {
          const auto other = p.view.isEmpty() ? nullptr : m_views.value(p.view);
          if (!p.view.isEmpty() && !other) return fail(QStringLiteral("no view named \"%1\"").arg(p.view));
          add(out, view, extent, p.relation, other, extent, p.constant, p.priority);
        }
      }
      if (!expect(']')) return std::nullopt;
      if (chain.empty() && fromSuperview) {
        const auto super = view->superview();
        if (!super) return fail(QStringLiteral("\"%1\" has no superview").arg(name));
        for (const Predicate &p : *pending)
          add(out, view, lead, p.relation, super, lead, p.constant, p.priority);
      } else if (!chain.empty()) {
        for (const Predicate &p : *pending)
          add(out, view, lead, p.relation, chain.back(), trail, p.constant, p.priority);
        for (int a = NSLayoutAttributeLeft; a <= NSLayoutAttributeBaseline; ++a) {
          if (options & (NSLayoutFormatOptions(1) << a))
            add(out, view, NSLayoutAttribute(a), NSLayoutRelationEqual, chain.back(), NSLayoutAttribute(a), 0,
                UILayoutPriorityRequired);
        }
      }
      chain.push_back(view);
      if (atEnd()) break;
      const bool toSuperview = m_s.indexOf(QLatin1Char('|'), m_i) >= 0 && m_s.indexOf(QLatin1Char('['), m_i) < 0;
      pending = connection(toSuperview);
      if (!pending) return std::nullopt;
      if (peek('|')) {
        ++m_i;
        const auto super = view->superview();
        if (!super) return fail(QStringLiteral("\"%1\" has no superview").arg(name));
        for (const Predicate &p : *pending)
          add(out, super, trail, p.relation, view, trail, p.constant, p.priority);
        break;
      }
    }
    if (!atEnd() || chain.empty()) return fail(QStringLiteral("unexpected text at %1").arg(m_i));
    return out;
  }

private:
  bool atEnd() const { return m_i >= m_s.size(); }
  bool peek(char c) const { return !atEnd() && m_s.at(m_i) == QLatin1Char(c); }
  bool expect(char c) {
    if (peek(c)) {
      ++m_i;
      return true;
    }
    (void)fail(QStringLiteral("expected '%1' at %2").arg(QLatin1Char(c)).arg(m_i));
    return false;
  }
  std::nullopt_t fail(const QString &why) {
    NSLog(QStringLiteral("Cannot parse the visual format \"%@\": %@"), m_s, why);
    return std::nullopt;
  }

  QString identifier() {
    const qsizetype start = m_i;
    while (!atEnd() && (m_s.at(m_i).isLetterOrNumber() || m_s.at(m_i) == QLatin1Char('_')))
      ++m_i;
    return m_s.mid(start, m_i - start);
  }

  // A number or a metric's name.
  std::optional<CGFloat> number() {
    const qsizetype start = m_i;
    if (peek('-') || peek('+')) ++m_i;
    while (!atEnd() && (m_s.at(m_i).isDigit() || m_s.at(m_i) == QLatin1Char('.')))
      ++m_i;
    if (m_i > start) {
      bool ok = false;
      const CGFloat v = m_s.mid(start, m_i - start).toDouble(&ok);
      if (ok) return v;
      m_i = start;
    }
    const QString name = identifier();
    if (!name.isEmpty() && m_metrics.contains(name)) return m_metrics.value(name).toDouble();
    m_i = start;
    return std::nullopt;
  }

  std::optional<Predicate> predicate() {
    Predicate p;
    if (m_s.mid(m_i, 2) == QLatin1String("==")) {
      m_i += 2;
    } else if (m_s.mid(m_i, 2) == QLatin1String("<=")) {
      p.relation = NSLayoutRelationLessThanOrEqual;
      m_i += 2;
    } else if (m_s.mid(m_i, 2) == QLatin1String(">=")) {
      p.relation = NSLayoutRelationGreaterThanOrEqual;
      m_i += 2;
    }
    if (const auto v = number()) {
      p.constant = *v;
    } else {
      p.view = identifier();
      if (p.view.isEmpty()) return fail(QStringLiteral("expected a number, metric or view at %1").arg(m_i));
      if (!m_views.contains(p.view)) return fail(QStringLiteral("no metric or view named \"%1\"").arg(p.view));
    }
    if (peek('@')) {
      ++m_i;
      const auto v = number();
      if (!v) return fail(QStringLiteral("expected a priority at %1").arg(m_i));
      p.priority = UILayoutPriority(*v);
    }
    return p;
  }

  std::optional<std::vector<Predicate>> predicateList() {
    std::vector<Predicate> out;
    if (!peek('(')) {
      const auto v = number();
      if (!v) return fail(QStringLiteral("expected a number or metric at %1").arg(m_i));
      out.push_back({NSLayoutRelationEqual, *v, {}, UILayoutPriorityRequired});
      return out;
    }
    ++m_i;
    do {
      const auto p = predicate();
      if (!p) return std::nullopt;
      out.push_back(*p);
    } while (peek(',') && ++m_i);
    if (!expect(')')) return std::nullopt;
    return out;
  }

  // "-" (standard gap), "-(...)-" / "-n-", or nothing (flush).
  std::optional<std::vector<Predicate>> connection(bool towardsSuperview) {
    if (!peek('-')) return std::vector<Predicate>{Predicate{}};
    ++m_i;
    if (peek('[') || peek('|')) {
      const CGFloat gap = towardsSuperview || peek('|') ? NSLayoutConstraint::kStandardSuperviewSpacing
                                                        : NSLayoutConstraint::kStandardSpacing;
      return std::vector<Predicate>{Predicate{NSLayoutRelationEqual, gap, {}, UILayoutPriorityRequired}};
    }
    auto list = predicateList();
    if (!list || !expect('-')) return std::nullopt;
    return list;
  }

  static void add(std::vector<NSLayoutConstraintPtr> &out, const std::shared_ptr<UIView> &a, NSLayoutAttribute aa,
                  NSLayoutRelation r, const std::shared_ptr<UIView> &b, NSLayoutAttribute ba, CGFloat c,
                  UILayoutPriority priority) {
    auto constraint =
        NSLayoutConstraint::constraintWithItem(a, aa, r, b, b ? ba : NSLayoutAttributeNotAnAttribute, 1, c);
    constraint->setPriority(priority);
    out.push_back(constraint);
  }

  QString m_s;
  qsizetype m_i = 0;
  const QVariantMap &m_metrics;
  const NSLayoutViews &m_views;
};

} // namespace

std::vector<NSLayoutConstraintPtr> NSLayoutConstraint::constraintsWithVisualFormat(const QString &format,
                                                                                   NSLayoutFormatOptions options,
                                                                                   const QVariantMap &metrics,
                                                                                   const NSLayoutViews &views) {
  return FormatParser(format, metrics, views).parse(options).value_or(std::vector<NSLayoutConstraintPtr>{});
}

// Solving.

namespace {

// sum(a[i] * x[i]) = b
struct Equation {
  std::vector<double> a;
  double b = 0;
};

// Equations kept in reduced row echelon form, added one at a time.
class LinearSystem {
public:
  explicit LinearSystem(size_t variables) : m_n(variables) {}

  // False when the equation contradicts those already held; one that adds nothing is accepted.
  bool add(Equation e) {
    for (size_t r = 0; r < m_rows.size(); ++r) {
      const double f = e.a[m_pivots[r]];
      if (f != 0) subtract(e, m_rows[r], f);
    }
    size_t p = 0;
    for (size_t i = 1; i < m_n; ++i)
      if (std::abs(e.a[i]) > std::abs(e.a[p])) p = i;
    if (m_n == 0 || std::abs(e.a[p]) < 1e-9) return std::abs(e.b) < 1e-6;
    const double d = e.a[p];
    for (double &v : e.a)
      v /= d;
    e.b /= d;
    for (Equation &row : m_rows) {
      const double f = row.a[p];
      if (f != 0) subtract(row, e, f);
    }
    m_rows.push_back(std::move(e));
    m_pivots.push_back(p);
    return true;
  }

  // The values of a fully determined system.
  std::vector<double> solution() const {
    std::vector<double> x(m_n, 0);
    for (size_t r = 0; r < m_rows.size(); ++r)
      x[m_pivots[r]] = m_rows[r].b;
    return x;
  }

private:
  static void subtract(Equation &e, const Equation &row, double f) {
    for (size_t i = 0; i < e.a.size(); ++i)
      e.a[i] -= f * row.a[i];
    e.b -= f * row.b;
  }

  size_t m_n;
  std::vector<Equation> m_rows;
  std::vector<size_t> m_pivots;
};

bool isVertical(NSLayoutAttribute a) {
  return a == NSLayoutAttributeTop || a == NSLayoutAttributeBottom || a == NSLayoutAttributeHeight ||
         a == NSLayoutAttributeCenterY || a == NSLayoutAttributeBaseline;
}

// Each moved view has four unknowns: x, width, y, height in the root's space.
class Solver {
public:
  explicit Solver(UIView &root) : m_root(root) {}

  void run() {
    collect(m_root);
    if (m_constraints.empty()) return;
    for (const NSLayoutConstraintPtr &c : m_constraints) {
      for (const auto &item : {c->firstItem(), c->secondItem()}) {
        if (item && isMoved(*item) && !m_index.contains(item.get())) {
          m_index.insert(item.get(), m_views.size());
          m_views.push_back(item);
        }
      }
    }
    if (m_views.empty()) return;
    const size_t n = m_views.size() * 4;
    std::vector<double> current(n);
    for (size_t i = 0; i < m_views.size(); ++i) {
      const CGRect f = rootFrameOf(*m_views[i]);
      current[4 * i] = f.origin.x;
      current[4 * i + 1] = f.size.width;
      current[4 * i + 2] = f.origin.y;
      current[4 * i + 3] = f.size.height;
    }
    // Rows of every constraint; inequalities become equalities once they are found broken.
    struct Row {
      Equation e;
      NSLayoutRelation relation;
      UILayoutPriority priority;
      bool active;
    };
    std::vector<Row> rows;
    for (const NSLayoutConstraintPtr &c : m_constraints) {
      if (auto e = equationOf(*c, n))
        rows.push_back({*e, c->relation(), c->priority(), c->relation() == NSLayoutRelationEqual});
    }
    // An intrinsic size resists being squeezed (high priority) and hugs its content (below the
    // constraints); what is still undecided keeps what each view has now.
    std::vector<Equation> fallbacks;
    for (size_t i = 0; i < m_views.size(); ++i) {
      const CGSize intrinsic = m_views[i]->intrinsicContentSize();
      for (const auto &[value, v] : {std::pair{intrinsic.width, 4 * i + 1}, std::pair{intrinsic.height, 4 * i + 3}}) {
        if (value == UIViewNoIntrinsicMetric) continue;
        rows.push_back({single(n, v, value), NSLayoutRelationGreaterThanOrEqual, UILayoutPriorityDefaultHigh, false});
        fallbacks.push_back(single(n, v, value));
      }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.priority > b.priority; });
    const size_t intrinsicCount = fallbacks.size();
    for (size_t v = 0; v < n; ++v)
      fallbacks.push_back(single(n, v, current[v]));

    std::vector<double> x;
    for (size_t round = 0; round <= rows.size(); ++round) {
      LinearSystem system(n);
      for (const Row &r : rows) {
        if (!r.active) continue;
        if (r.priority < UILayoutPriorityDefaultLow) break;
        if (!system.add(r.e) && r.priority >= UILayoutPriorityRequired) unsatisfiable();
      }
      for (size_t f = 0; f < fallbacks.size(); ++f) {
        if (f == intrinsicCount) {
          // Constraints weaker than the intrinsic sizes.
          for (const Row &r : rows)
            if (r.active && r.priority < UILayoutPriorityDefaultLow) (void)system.add(r.e);
        }
        (void)system.add(fallbacks[f]);
      }
      x = system.solution();
      // The most broken inequality holds as an equality in the next round.
      Row *worst = nullptr;
      double worstBy = 1e-6;
      for (Row &r : rows) {
        if (r.active) continue;
        double lhs = 0;
        for (size_t v = 0; v < n; ++v)
          lhs += r.e.a[v] * x[v];
        const double by = r.relation == NSLayoutRelationGreaterThanOrEqual ? r.e.b - lhs : lhs - r.e.b;
        if (by > worstBy) {
          worstBy = by;
          worst = &r;
        }
      }
      if (!worst) break;
      worst->active = true;
    }
    apply(x);
  }

private:
  void collect(UIView &view) {
    for (const NSLayoutConstraintPtr &c : view.constraints())
      m_constraints.push_back(c);
    for (const UIViewPtr &sub : view.subviews())
      collect(*sub);
  }

  bool isMoved(const UIView &v) const {
    return &v != &m_root && !v.translatesAutoresizingMaskIntoConstraints() && v.isDescendantOfView(&m_root);
  }

  UIViewPtr rootPtr() const { return std::static_pointer_cast<UIView>(m_root.shared_from_this()); }

  CGRect rootFrameOf(const UIView &v) const {
    if (&v == &m_root) return m_root.bounds();
    return v.convertRectToView(v.bounds(), rootPtr());
  }

  static Equation single(size_t n, size_t v, double value) {
    Equation e{std::vector<double>(n, 0), value};
    e.a[v] = 1;
    return e;
  }

  // Adds `sign` times the attribute, in the holder's space, to `e` (variables or, for a kept view,
  // a constant). Positions are measured from the holder's origin, which matters to multipliers.
  void addAttribute(Equation &e, const std::shared_ptr<UIView> &view, NSLayoutAttribute a, double sign,
                    const UIView *holder) const {
    const bool vertical = isVertical(a);
    double posCoef = 0, sizeCoef = 0;
    switch (a) {
    case NSLayoutAttributeLeft:
    case NSLayoutAttributeLeading:
    case NSLayoutAttributeTop: posCoef = 1; break;
    case NSLayoutAttributeRight:
    case NSLayoutAttributeTrailing:
    case NSLayoutAttributeBottom:
    case NSLayoutAttributeBaseline:
      posCoef = 1;
      sizeCoef = 1;
      break;
    case NSLayoutAttributeWidth:
    case NSLayoutAttributeHeight: sizeCoef = 1; break;
    case NSLayoutAttributeCenterX:
    case NSLayoutAttributeCenterY:
      posCoef = 1;
      sizeCoef = 0.5;
      break;
    case NSLayoutAttributeNotAnAttribute: return;
    }
    addEdge(e, *view, vertical, sign * posCoef, sign * sizeCoef);
    if (holder && posCoef != 0) addEdge(e, *holder, vertical, -sign * posCoef, 0);
  }

  // The nearest ancestor below the root that the solve moves, and the view's frame measured from
  // that ancestor's origin; null when none.
  std::pair<UIViewPtr, CGRect> movedAncestorOf(const UIView &view) const {
    for (UIViewPtr up = view.superview(); up && up.get() != &m_root; up = up->superview()) {
      if (!m_index.contains(up.get())) continue;
      CGRect r = view.convertRectToView(view.bounds(), up);
      r.origin.x -= up->bounds().origin.x;
      r.origin.y -= up->bounds().origin.y;
      return {up, r};
    }
    return {nullptr, CGRectZero};
  }

  // posCoef * position + sizeCoef * size of the view on one axis.
  void addEdge(Equation &e, const UIView &view, bool vertical, double posCoef, double sizeCoef) const {
    if (const auto it = m_index.find(&view); it != m_index.end()) {
      const size_t base = 4 * *it + (vertical ? 2 : 0);
      e.a[base] += posCoef;
      e.a[base + 1] += sizeCoef;
    } else if (const auto [ancestor, offset] = movedAncestorOf(view); ancestor) {
      // A view that keeps its frame rides along with the nearest moved view above it.
      const size_t base = 4 * *m_index.find(ancestor.get()) + (vertical ? 2 : 0);
      e.a[base] += posCoef;
      const double pos = vertical ? offset.origin.y : offset.origin.x,
                   size = vertical ? offset.size.height : offset.size.width;
      e.b -= posCoef * pos + sizeCoef * size;
    } else {
      const CGRect f = rootFrameOf(view);
      const double pos = vertical ? f.origin.y : f.origin.x, size = vertical ? f.size.height : f.size.width;
      e.b -= posCoef * pos + sizeCoef * size;
    }
  }

  // item1.a1 - m * item2.a2 (relation) constant.
  std::optional<Equation> equationOf(const NSLayoutConstraint &c, size_t n) const {
    const auto item1 = c.firstItem();
    const auto item2 = c.secondItem();
    if (!item1 || (c.secondAttribute() != NSLayoutAttributeNotAnAttribute && !item2)) return std::nullopt;
    if (item2 && isVertical(c.firstAttribute()) != isVertical(c.secondAttribute())) {
      unsatisfiable();
      return std::nullopt;
    }
    Equation e{std::vector<double>(n, 0), c.constant()};
    const auto holder = c.holder();
    addAttribute(e, item1, c.firstAttribute(), 1, holder.get());
    if (item2) addAttribute(e, item2, c.secondAttribute(), -c.multiplier(), holder.get());
    return e;
  }

  static void unsatisfiable() {
    static std::once_flag once;
    std::call_once(once, [] {
      NSLog(QStringLiteral("Layout constraints: a constraint that cannot hold with the others is left out; the "
                           "views it moves keep what the rest decide"));
    });
  }

  void apply(const std::vector<double> &x) {
    std::vector<CGRect> frames(m_views.size());
    for (size_t i = 0; i < m_views.size(); ++i)
      frames[i] = CGRectMake(x[4 * i], x[4 * i + 2], std::max(0.0, x[4 * i + 1]), std::max(0.0, x[4 * i + 3]));
    // Each frame in its superview's space: the superview's solved or present place subtracted.
    std::vector<CGRect> local(m_views.size());
    for (size_t i = 0; i < m_views.size(); ++i) {
      const UIViewPtr super = m_views[i]->superview();
      CGPoint origin{0, 0};
      if (const auto it = m_index.find(super.get()); it != m_index.end()) {
        origin = frames[*it].origin;
      } else if (super) {
        origin = rootFrameOf(*super).origin;
        const CGRect b = super->bounds();
        origin.x -= b.origin.x;
        origin.y -= b.origin.y;
      }
      local[i] = CGRectMake(frames[i].origin.x - origin.x, frames[i].origin.y - origin.y, frames[i].size.width,
                            frames[i].size.height);
    }
    for (size_t i = 0; i < m_views.size(); ++i) {
      if (!CGRectEqualToRect(m_views[i]->frame(), local[i])) m_views[i]->setFrame(local[i]);
    }
  }

  UIView &m_root;
  std::vector<NSLayoutConstraintPtr> m_constraints;
  std::vector<UIViewPtr> m_views;
  QHash<const UIView *, size_t> m_index;
};

} // namespace

void NSLayoutSolveConstraints(UIView &root) { Solver(root).run(); }
