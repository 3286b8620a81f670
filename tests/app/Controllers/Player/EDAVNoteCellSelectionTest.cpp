// Selecting a laid-out audio/video note row places its selected background without laying the
// row's texts out again; a row changed before it is selected is still laid out in full.

#include "../Notes/NotesStoreFixture.h"

#include "Controllers/Notes/EDNoteCellData.h"
#include "Controllers/Player/EDAVNoteCell.h"

#include <functional>

using namespace lumora::test;

namespace {

// Every frame under the row, depth first.
void collectFrames(const UIViewPtr &view, std::vector<CGRect> &frames) {
  for (const UIViewPtr &sub : view->subviews()) {
    frames.push_back(sub->frame());
    collectFrames(sub, frames);
  }
}

std::vector<CGRect> framesOf(const UIViewPtr &view) {
  std::vector<CGRect> frames;
  collectFrames(view, frames);
  return frames;
}

bool sameFrames(const std::vector<CGRect> &a, const std::vector<CGRect> &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const CGRect &x, const CGRect &y) {
           return CGRectEqualToRect(x, y);
         });
}

class EDAVNoteCellSelectionTest : public NotesStoreTest {
protected:
  AEAnnotationPtr videoNote(double seconds, const char *text) {
    auto a = AEAnnotation::insertAnnotationWithAssetID(QStringLiteral("video-1"), kAEAnnotationCreatorIdentifierLumoraAV,
                                                       {}, store);
    a->setAVTimeStamp(seconds);
    a->setAnnotationNote(QString::fromUtf8(text));
    NSErrorPtr error;
    EXPECT_TRUE(store->save(&error));
    return a;
  }
  std::shared_ptr<EDAVNoteCell> laidOutRow(const AEAnnotationPtr &note, CGFloat width) {
    auto cell = EDTableViewCell::make<EDAVNoteCell>();
    cell->setShowOnlyDateAndTime(true);
    show(cell, note);
    cell->setFrame(CGRectMake(0, 0, width, 120));
    cell->layoutIfNeeded();
    return cell;
  }
  void show(const std::shared_ptr<EDAVNoteCell> &cell, const AEAnnotationPtr &note) {
    auto data = std::make_shared<EDNoteCellData>(note, 0);
    data->setCourse(course);
    cell->setData(data);
  }
};

TEST_F(EDAVNoteCellSelectionTest, SelectingPlacesTheBackgroundAndKeepsTheLaidOutTexts) {
  const auto cell = laidOutRow(videoNote(75, "A note on the opening"), 320);
  // Moved without marking the row: a layout of the row's texts would put it back.
  const auto &date = cell->dateLabel();
  const CGRect placed = date->frame();
  date->setFrame(CGRectOffset(placed, 7, 0));
  const CGRect moved = date->frame();

  cell->setSelected(true);
  ASSERT_TRUE(cell->selectedBackgroundView());
  EXPECT_EQ(cell->selectedBackgroundView()->superview().get(), cell.get());
  EXPECT_TRUE(CGRectEqualToRect(cell->selectedBackgroundView()->frame(), cell->bounds()));
  EXPECT_FALSE(cell->layer()->needsLayout());
  EXPECT_TRUE(CGRectEqualToRect(date->frame(), moved));

  // Deselected and selected again, the background is still the row's size.
  cell->setSelected(false);
  cell->setFrame(CGRectMake(0, 0, 300, 120));
  cell->layoutIfNeeded();
  cell->setSelected(true);
  EXPECT_TRUE(CGRectEqualToRect(cell->selectedBackgroundView()->frame(), cell->bounds()));
}

// Each change lands before the selection, in the same turn: the row must come out as the same
// row laid out after the change and only then selected.
TEST_F(EDAVNoteCellSelectionTest, ARowChangedBeforeItIsSelectedIsLaidOutInFull) {
  const auto first = videoNote(75, "A note on the opening");
  const auto second = videoNote(3725, "A longer note on the last part of the lecture, which runs over two lines");
  using Row = std::shared_ptr<EDAVNoteCell>;
  const struct {
    const char *change;
    std::function<void(const Row &)> apply;
  } cases[] = {
      {"another note", [&](const Row &c) { show(c, second); }},
      {"a new width", [](const Row &c) { c->setFrame(CGRectMake(0, 0, 260, 120)); }},
      {"the title shown", [](const Row &c) { c->setShowOnlyDateAndTime(false); }},
  };
  for (const auto &c : cases) {
    const auto cell = laidOutRow(first, 320);
    const std::vector<CGRect> before = framesOf(cell);
    c.apply(cell);
    cell->setSelected(true);
    cell->layoutIfNeeded();

    const auto expected = laidOutRow(first, 320);
    c.apply(expected);
    expected->layoutIfNeeded();
    expected->setSelected(true);
    expected->layoutIfNeeded();
    EXPECT_FALSE(sameFrames(before, framesOf(expected))) << c.change << ": the change moves nothing";
    EXPECT_TRUE(sameFrames(framesOf(cell), framesOf(expected))) << c.change;
  }
}

} // namespace
