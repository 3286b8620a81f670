#include "LumoraTest.h"

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <cmath>

using namespace lumora::test;

namespace {

// A view with a fixed intrinsic size, as buttons and images have.
class SizedView : public UIView {
public:
  explicit SizedView(CGSize size) : m_size(size) {}
  CGSize intrinsicContentSize() const override { return m_size; }

private:
  CGSize m_size;
};

UIViewPtr constrained(const UIViewPtr &parent, const CGRect &frame = CGRectZero) {
  auto v = std::make_shared<UIView>(frame);
  v->setTranslatesAutoresizingMaskIntoConstraints(false);
  parent->addSubview(v);
  return v;
}

void expectFrame(const UIViewPtr &v, CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  const CGRect f = v->frame();
  EXPECT_NEAR(f.origin.x, x, 1e-6);
  EXPECT_NEAR(f.origin.y, y, 1e-6);
  EXPECT_NEAR(f.size.width, w, 1e-6);
  EXPECT_NEAR(f.size.height, h, 1e-6);
}

using C = NSLayoutConstraint;

} // namespace

class NSLayoutConstraintTest : public LumoraTest {};

TEST_F(NSLayoutConstraintTest, VisualFormatsMakeTheirConstraints) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  auto a = constrained(root), b = constrained(root), c = constrained(root), d = constrained(root);
  const NSLayoutViews views{{"a", a}, {"b", b}, {"c", c}, {"d", d}};
  const QVariantMap metrics{{"m", 32}, {"h", 16}};
  struct Case {
    const char *format;
    size_t count;
  };
  const Case cases[] = {
      {"V:|-(m)-[a]-(m)-[b]-[c(h)]-[d]", 5}, {"H:|[a]|", 2},     {"[b(==a)]", 1},   {"[c(>=1)]", 1}, {"H:|-[a]-|", 2},
      {"H:[a]-(>=8,<=20)-[b]", 2},           {"[a(50@250)]", 1}, {"H:|-10-[a]", 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.format);
    EXPECT_EQ(C::constraintsWithVisualFormat(QString::fromLatin1(k.format), 0, metrics, views).size(), k.count);
  }
  // Malformed formats and unknown names make nothing.
  for (const char *bad : {"H:|[a", "H:|[x]|", "V:[a(q)]", "H:|-(m-[a]", "H:[a][b]junk"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(C::constraintsWithVisualFormat(QString::fromLatin1(bad), 0, metrics, views).empty());
  }

  // A vertical chain with metrics, standard gaps and fixed heights.
  root->addConstraints(
      C::constraintsWithVisualFormat(QStringLiteral("V:|-(m)-[a(40)]-(m)-[b(20)]-[c(h)]-[d(10)]"), 0, metrics, views));
  root->addConstraints(C::constraintsWithVisualFormat(QStringLiteral("H:|[a]|"), 0, metrics, views));
  root->addConstraints(C::constraintsWithVisualFormat(QStringLiteral("H:|-[b(100)]"), 0, metrics, views));
  root->addConstraints(C::constraintsWithVisualFormat(QStringLiteral("[c(==b)]"), 0, metrics, views));
  root->addConstraints(C::constraintsWithVisualFormat(QStringLiteral("[d(>=150)]"), 0, metrics, views));
  root->layoutIfNeeded();
  expectFrame(a, 0, 32, 320, 40);
  expectFrame(b, 20, 104, 100, 20);
  EXPECT_NEAR(c->frame().origin.y, 132, 1e-6);
  EXPECT_NEAR(c->frame().size.width, 100, 1e-6);
  EXPECT_NEAR(c->frame().size.height, 16, 1e-6);
  EXPECT_NEAR(d->frame().origin.y, 156, 1e-6);
  EXPECT_NEAR(d->frame().size.width, 150, 1e-6); // the inequality holds at its edge
}

// The enrollment card on a tablet: a lockup with a cover, a title printed on it and three text
// lines beside it, a message above and two links below, positions against hand-computed frames.
TEST_F(NSLayoutConstraintTest, CardLaidOutFromFormatsMatchesTheHandComputedFrames) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 540, 620));
  auto message = std::make_shared<UILabel>(CGRectMake(0, 40, 0, 0));
  message->setNumberOfLines(6);
  message->setFont(UIFont::systemFontOfSize(11));
  message->setText(QStringLiteral("By enrolling you agree."));
  auto backdrop = std::make_shared<UIView>(CGRectMake(70, 200, 0, 0));
  auto cover = std::make_shared<UIView>();
  auto binder = std::make_shared<UILabel>();
  binder->setNumberOfLines(2);
  binder->setFont(UIFont::boldSystemFontOfSize(8));
  binder->setText(QStringLiteral("Biology"));
  auto block = std::make_shared<UIView>();
  auto name = std::make_shared<UILabel>(), institution = std::make_shared<UILabel>(),
       instructor = std::make_shared<UILabel>();
  name->setFont(UIFont::boldSystemFontOfSize(19));
  name->setText(QStringLiteral("Biology 101"));
  institution->setText(QStringLiteral("Lakeside College"));
  instructor->setText(QStringLiteral("Dr. Ada Grey"));
  auto container = std::make_shared<UIView>();
  auto terms = std::make_shared<SizedView>(CGSize{150, 24}), privacy = std::make_shared<SizedView>(CGSize{110, 24});
  root->addSubview(message);
  root->addSubview(backdrop);
  backdrop->addSubview(cover);
  cover->addSubview(binder);
  backdrop->addSubview(block);
  for (const auto &l : {name, institution, instructor})
    block->addSubview(l);
  root->addSubview(container);
  container->addSubview(terms);
  container->addSubview(privacy);
  for (const UIViewPtr &v : std::vector<UIViewPtr>{message, backdrop, cover, binder, block, name, institution,
                                                   instructor, container, terms, privacy})
    v->setTranslatesAutoresizingMaskIntoConstraints(false);

  const NSLayoutViews views{{"message", message},       {"backdrop", backdrop}, {"cover", cover},
                            {"block", block},           {"name", name},         {"institution", institution},
                            {"instructor", instructor}, {"terms", terms},       {"privacy", privacy}};
  auto format = [&](const UIViewPtr &holder, const char *f, NSLayoutFormatOptions options = 0) {
    holder->addConstraints(C::constraintsWithVisualFormat(QString::fromLatin1(f), options, {}, views));
  };
  std::vector<NSLayoutConstraintPtr> placingContainer; // held by the root
  auto item = [&](const UIViewPtr &holder, const UIViewPtr &a, NSLayoutAttribute aa, NSLayoutRelation r,
                  const UIViewPtr &b, NSLayoutAttribute ba, CGFloat m, CGFloat c) {
    const auto constraint = C::constraintWithItem(a, aa, r, b, ba, m, c);
    holder->addConstraint(constraint);
    if (holder == root && a == container) placingContainer.push_back(constraint);
  };
  format(root, "H:|-(15)-[message]-(15)-|");
  format(root, "H:[backdrop(400)]");
  format(root, "V:[backdrop(138)]");
  format(backdrop, "H:|-(20)-[cover(77)]-(16)-[block]-(20)-|");
  format(backdrop, "V:[cover(96)]");
  item(backdrop, cover, NSLayoutAttributeCenterY, NSLayoutRelationEqual, backdrop, NSLayoutAttributeCenterY, 1, 0);
  item(cover, binder, NSLayoutAttributeWidth, NSLayoutRelationEqual, cover, NSLayoutAttributeWidth, 0.88, 0);
  item(cover, binder, NSLayoutAttributeCenterX, NSLayoutRelationEqual, cover, NSLayoutAttributeCenterX, 1, 0);
  item(cover, binder, NSLayoutAttributeHeight, NSLayoutRelationLessThanOrEqual, cover, NSLayoutAttributeHeight, 0.23,
       0);
  item(cover, binder, NSLayoutAttributeCenterY, NSLayoutRelationEqual, cover, NSLayoutAttributeBottom, 0.88, 0);
  item(backdrop, block, NSLayoutAttributeCenterY, NSLayoutRelationEqual, backdrop, NSLayoutAttributeCenterY, 1, 0);
  format(block, "V:|[name][institution][instructor]|", NSLayoutFormatAlignAllLeading | NSLayoutFormatAlignAllTrailing);
  format(block, "H:|[name]|");
  format(container, "H:|[terms]-(50)-[privacy]|");
  item(container, terms, NSLayoutAttributeTop, NSLayoutRelationEqual, privacy, NSLayoutAttributeTop, 1, 0);
  item(container, privacy, NSLayoutAttributeTop, NSLayoutRelationEqual, container, NSLayoutAttributeTop, 1, 0);
  item(root, container, NSLayoutAttributeHeight, NSLayoutRelationEqual, terms, NSLayoutAttributeHeight, 1, 0);
  item(root, container, NSLayoutAttributeCenterX, NSLayoutRelationEqual, root, NSLayoutAttributeCenterX, 1, 0);
  item(root, container, NSLayoutAttributeBottom, NSLayoutRelationEqual, root, NSLayoutAttributeBottom, 1, -15);
  root->layoutIfNeeded();

  const CGFloat messageHeight = message->intrinsicContentSize().height;
  expectFrame(message, 15, 40, 510, messageHeight); // y stays where it was put by hand
  expectFrame(backdrop, 70, 200, 400, 138);
  expectFrame(cover, 20, 69 - 48, 77, 96);
  const CGFloat binderHeight = binder->intrinsicContentSize().height;
  ASSERT_LE(binderHeight, 96 * 0.23);
  expectFrame(binder, 38.5 - 77 * 0.88 / 2, 96 * 0.88 - binderHeight / 2, 77 * 0.88, binderHeight);
  const CGFloat h1 = name->intrinsicContentSize().height, h2 = institution->intrinsicContentSize().height,
                h3 = instructor->intrinsicContentSize().height;
  expectFrame(block, 113, 69 - (h1 + h2 + h3) / 2, 267, h1 + h2 + h3);
  expectFrame(name, 0, 0, 267, h1);
  expectFrame(institution, 0, h1, 267, h2);
  expectFrame(instructor, 0, h1 + h2, 267, h3);
  expectFrame(container, (540 - 310) / 2.0, 620 - 15 - 24, 310, 24);
  expectFrame(terms, 0, 0, 150, 24);
  expectFrame(privacy, 200, 0, 110, 24);

  // The phone's side-by-side links: a weak gap gives way to the edges' inequalities.
  root->setFrame(CGRectMake(0, 0, 300, 620));
  root->removeConstraints(placingContainer);
  container->removeConstraints(container->constraints());
  format(container, "H:|[terms]");
  format(container, "H:[privacy]|");
  format(container, "H:[terms]-(50@250)-[privacy]");
  format(container, "H:[terms]-(>=10)-[privacy]");
  item(container, terms, NSLayoutAttributeTop, NSLayoutRelationEqual, privacy, NSLayoutAttributeTop, 1, 0);
  item(container, privacy, NSLayoutAttributeTop, NSLayoutRelationEqual, container, NSLayoutAttributeTop, 1, 0);
  item(root, container, NSLayoutAttributeHeight, NSLayoutRelationEqual, terms, NSLayoutAttributeHeight, 1, 0);
  item(root, container, NSLayoutAttributeCenterX, NSLayoutRelationEqual, root, NSLayoutAttributeCenterX, 1, 0);
  item(root, container, NSLayoutAttributeLeft, NSLayoutRelationGreaterThanOrEqual, root, NSLayoutAttributeLeft, 1, 10);
  item(root, container, NSLayoutAttributeRight, NSLayoutRelationLessThanOrEqual, root, NSLayoutAttributeRight, 1, -10);
  item(root, container, NSLayoutAttributeBottom, NSLayoutRelationEqual, root, NSLayoutAttributeBottom, 1, -5);
  root->layoutIfNeeded();
  expectFrame(container, 10, 620 - 5 - 24, 280, 24);
  expectFrame(terms, 0, 0, 150, 24);
  EXPECT_NEAR(privacy->frame().origin.x - CGRectGetMaxX(terms->frame()), 20, 1e-6); // the gap shrank
}

namespace {

// A form that installs its constraints in updateConstraints and asks for that on every frame.
class Form : public UIView {
public:
  void setFrame(const CGRect &frame) override {
    setNeedsUpdateConstraints();
    UIView::setFrame(frame);
  }
  void updateConstraints() override {
    ++updates;
    removeConstraints(constraints());
    const NSLayoutViews views{{"info", info}, {"label", label}};
    const QVariantMap metrics{{"Top", 32}};
    for (const UIViewPtr &v : subviews())
      v->setTranslatesAutoresizingMaskIntoConstraints(false);
    addConstraints(C::constraintsWithVisualFormat(QStringLiteral("V:|-(Top)-[info]-(Top)-[label]"), 0, metrics, views));
    addConstraints(C::constraintsWithVisualFormat(QStringLiteral("H:|[info]|"), 0, metrics, views));
    addConstraints(C::constraintsWithVisualFormat(QStringLiteral("H:|[label]"), 0, metrics, views));
    if (!bottom)
      bottom = C::constraintWithItem(shared(), NSLayoutAttributeBottom, NSLayoutRelationEqual, label,
                                     NSLayoutAttributeBottom, 1, 32);
    addConstraint(bottom);
  }
  UIViewPtr shared() { return std::static_pointer_cast<UIView>(shared_from_this()); }
  UIViewPtr info = std::make_shared<UIView>();
  UIViewPtr label = std::make_shared<SizedView>(CGSize{80, 20});
  NSLayoutConstraintPtr bottom;
  int updates = 0;
};

} // namespace

TEST_F(NSLayoutConstraintTest, UpdateConstraintsOnEveryFrameAndAKeptConstantThatMoves) {
  auto form = std::make_shared<Form>();
  form->addSubview(form->info);
  form->addSubview(form->label);
  form->setFrame(CGRectMake(0, 0, 400, 300));
  form->layoutIfNeeded();
  EXPECT_EQ(form->updates, 1);
  // The label hugs its size; the info box takes what is left: 300 - 32 - 32 - 20 - 32.
  expectFrame(form->info, 0, 32, 400, 184);
  expectFrame(form->label, 0, 248, 80, 20);
  // The keyboard covers 100 points: the kept constraint's constant follows it.
  const NSLayoutConstraintPtr kept = form->bottom;
  kept->setConstant(132);
  form->layoutIfNeeded();
  EXPECT_EQ(form->updates, 1);
  expectFrame(form->info, 0, 32, 400, 84);
  form->setFrame(CGRectMake(0, 0, 500, 300));
  form->layoutIfNeeded();
  EXPECT_EQ(form->updates, 2);
  EXPECT_EQ(form->bottom, kept);
  expectFrame(form->info, 0, 32, 500, 84);
  // Removed constraints leave the frames alone.
  form->removeConstraints(form->constraints());
  EXPECT_TRUE(form->constraints().empty());
  form->info->setFrame(CGRectMake(1, 2, 3, 4));
  form->layoutIfNeeded();
  expectFrame(form->info, 1, 2, 3, 4);
}

TEST_F(NSLayoutConstraintTest, ViewsTranslatingTheirMasksAndContradictionsKeepFrames) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
  auto fixed = std::make_shared<UIView>(CGRectMake(10, 10, 50, 50)); // translates its mask
  root->addSubview(fixed);
  auto follower = constrained(root, CGRectMake(0, 0, 30, 30));
  root->addConstraint(C::constraintWithItem(follower, NSLayoutAttributeLeft, NSLayoutRelationEqual, fixed,
                                            NSLayoutAttributeRight, 1, 5));
  root->addConstraint(C::constraintWithItem(fixed, NSLayoutAttributeWidth, NSLayoutRelationEqual, nullptr,
                                            NSLayoutAttributeNotAnAttribute, 1, 99));
  // Two required widths: the second cannot hold.
  root->addConstraint(C::constraintWithItem(follower, NSLayoutAttributeWidth, NSLayoutRelationEqual, nullptr,
                                            NSLayoutAttributeNotAnAttribute, 1, 40));
  root->addConstraint(C::constraintWithItem(follower, NSLayoutAttributeWidth, NSLayoutRelationEqual, nullptr,
                                            NSLayoutAttributeNotAnAttribute, 1, 60));
  root->layoutIfNeeded();
  expectFrame(fixed, 10, 10, 50, 50);
  expectFrame(follower, 65, 0, 40, 30);
}

// A view that keeps its frame inside a moved one moves with it: a row of a kept and a constrained
// link, the row centred at the bottom and as wide as both links.
TEST_F(NSLayoutConstraintTest, AKeptViewRidesAlongWithTheMovedViewItIsIn) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 400));
  auto row = constrained(root);
  auto kept = std::make_shared<UIView>(CGRectMake(0, 0, 80, 20)); // translates its mask
  row->addSubview(kept);
  auto link = constrained(row);
  row->addConstraints({C::constraintWithItem(kept, NSLayoutAttributeLeft, NSLayoutRelationEqual, row,
                                             NSLayoutAttributeLeft, 1, 0),
                       C::constraintWithItem(kept, NSLayoutAttributeTop, NSLayoutRelationEqual, link,
                                             NSLayoutAttributeTop, 1, 0),
                       C::constraintWithItem(link, NSLayoutAttributeLeft, NSLayoutRelationEqual, kept,
                                             NSLayoutAttributeRight, 1, 50),
                       C::constraintWithItem(link, NSLayoutAttributeRight, NSLayoutRelationEqual, row,
                                             NSLayoutAttributeRight, 1, 0),
                       C::constraintWithItem(link, NSLayoutAttributeWidth, NSLayoutRelationEqual, nullptr,
                                             NSLayoutAttributeNotAnAttribute, 1, 70),
                       C::constraintWithItem(link, NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr,
                                             NSLayoutAttributeNotAnAttribute, 1, 20)});
  root->addConstraints({C::constraintWithItem(row, NSLayoutAttributeHeight, NSLayoutRelationEqual, kept,
                                              NSLayoutAttributeHeight, 1, 0),
                        C::constraintWithItem(row, NSLayoutAttributeCenterX, NSLayoutRelationEqual, root,
                                              NSLayoutAttributeCenterX, 1, 0),
                        C::constraintWithItem(row, NSLayoutAttributeBottom, NSLayoutRelationEqual, root,
                                              NSLayoutAttributeBottom, 1, -15)});
  root->layoutIfNeeded();
  expectFrame(row, 50, 365, 200, 20);
  expectFrame(kept, 0, 0, 80, 20);
  expectFrame(link, 130, 0, 70, 20);
}
