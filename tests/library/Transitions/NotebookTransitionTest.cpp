#include "CoverTransitionFixture.h"

#include "Views/QVNotebookCover.h"

using namespace cover_test;

namespace {

class NotebookTransitionTest : public CoverTransitionTest {
protected:
  // The clock time at which the eased opening reaches `progress` (just past
  // it).
  static double timeOfProgress(double progress, double duration) {
    const auto ease = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      (ease->evaluate(mid) < progress + 1e-6 ? lo : hi) = mid;
    }
    return hi * duration;
  }
};

TEST_F(NotebookTransitionTest, ARingBoundCoverOpensRoundItsSpiral) {
  auto transition = bookTransition();
  transition->setShowSpirals(true);
  const auto t = run<QVBookCoverTransition>(transition);
  ASSERT_TRUE(t);
  const auto c = std::dynamic_pointer_cast<QVNotebookCover>(t->bookCover());
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->spirals());
  const auto &s = c->spirals();
  // Along the binding of the new view's bounds, half a ring outside it, in
  // whole rings.
  EXPECT_EQ(s->layersFrame(), CGRectMake(-18, 6, 36, 1008));
  const auto hidden = [&] {
    std::string shown;
    for (const CALayerPtr &layer :
         {s->leftSpiral(), s->rightSpiral(), s->backSpiral(), s->shadow(), s->holes(), c->inside()})
      shown += layer->presentationLayer()->isHidden() ? "H" : "-";
    return shown;
  };
  EXPECT_EQ(hidden(), "HHHHHH") << "closed";
  // The UIView block, the cover's transform, the shadow's two, the cover's six
  // and the notebook's seven sublayer ones.
  EXPECT_EQ(t->runningAnimationCount(), 17u);

  const double first = timeOfProgress(0.3, 0.75), second = timeOfProgress(0.7, 0.75);
  advance(first);
  EXPECT_EQ(hidden(), "------");
  EXPECT_TRUE(golden("notebook-cover-open-30"));
  advance(second - first);
  EXPECT_EQ(hidden(), "------");
  EXPECT_TRUE(golden("notebook-cover-open-70"));
  advance(0.8 - second);
  EXPECT_EQ(completions, "YES");
  EXPECT_EQ(container->log, "willStart, didStart, complete YES");
  EXPECT_EQ(book->view()->superview(), container->view());
  EXPECT_FALSE(thumbnail->isHidden());
}

} // namespace
