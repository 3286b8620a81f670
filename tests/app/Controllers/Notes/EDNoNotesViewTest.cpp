#include "../../../platform/QuartzCore/GoldenImage.h"
#include "LumoraTest.h"

#include "Controllers/Notes/EDNoNotesView.h"

#include "Device/QVDevice.h"
#include "QuartzCore/CACompositor.h"

#include <QStringList>

using namespace lumora::test;

namespace {

QStringList titles(const EDNoNotesViewPtr &view) {
  QStringList out;
  for (const auto &block : view->textViews())
    out << block->titleLabel()->text();
  return out;
}

} // namespace

class EDNoNotesViewTest : public LumoraTest {
protected:
  void TearDown() override {
    LumoraTest::TearDown();
    QV::testing::resetDeviceAnswers();
  }
  void switchTo(const QString &device, bool landscape = false) {
    useDevice(device);
    if (landscape) {
      UIDeviceProfile profile = UIDeviceProfile::current();
      profile.statusBarOrientation = UIInterfaceOrientationLandscapeRight;
      useProfile(profile);
    }
    QV::testing::resetDeviceAnswers();
  }
};

TEST_F(EDNoNotesViewTest, EachNoteTypeExplainsItsKindsOfNote) {
  switchTo(QStringLiteral("tablet"));
  const QStringList all{"Course Notes", "Audio/Video Notes", "Book Notes"};
  const auto view = EDNoNotesView::make(CGRectMake(0, 0, 768, 900));
  EXPECT_EQ(titles(view), all) << "a new view shows the blocks of all notes";
  struct Case {
    int32_t type;
    QStringList shown;
  };
  const Case cases[] = {
      {1, {"Course Notes"}},
      {2, {"Book Notes"}},
      {3, {"Book Notes"}},
      {5, {"Book Notes"}},
      {6, {"Audio/Video Notes"}},
      {7, {"Audio Notes"}},
      {8, {"Video Notes"}},
      {9, {"Book Notes"}},
      {31, {"Book Notes"}},
      {32, {}},
      {-1, {}},
      {0, all},
  };
  for (const Case &c : cases) {
    view->setNotesType(c.type);
    EXPECT_EQ(view->noteType(), c.type);
    EXPECT_EQ(titles(view), c.shown) << c.type;
    EXPECT_EQ(view->subviews().size(), size_t(c.shown.size())) << "no block of an earlier type is left";
  }
  view->setNotesType(1);
  EXPECT_EQ(view->textViews().front()->subtitleLabel()->text(),
            QStringLiteral("Tap the compose button above to add a note for this course."));
}

TEST_F(EDNoNotesViewTest, BlocksStackInTheMiddleWithTheDevicesGaps) {
  struct Case {
    const char *device;
    bool landscape;
    CGFloat gap, header, widthFactor;
    CGSize size;
  };
  const Case cases[] = {
      {"tablet", false, 72, 15, 0.8, {768, 900}},
      {"phone", false, 32, 10, 0.9, {375, 600}},
      {"phone", true, 4, 0, 0.9, {667, 300}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.device).arg(c.landscape).toStdString());
    switchTo(QString::fromLatin1(c.device), c.landscape);
    EXPECT_EQ(EDNoNotesTextView::headerSpacing(), c.header);
    const auto view = EDNoNotesView::make(CGRectMake(0, 0, c.size.width, c.size.height));
    view->layoutIfNeeded();
    const auto &blocks = view->textViews();
    ASSERT_EQ(blocks.size(), 3u);
    const CGFloat width = std::round(c.size.width * c.widthFactor);
    CGFloat total = -c.gap;
    for (const auto &b : blocks)
      total += b->frame().size.height + c.gap;
    EXPECT_EQ(blocks[0]->frame().origin.y, std::floor((c.size.height - total) / 2) - (c.landscape ? 1 : 0));
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i]->frame().size.width, width);
      EXPECT_EQ(blocks[i]->frame().origin.x, std::trunc((c.size.width - width) / 2));
      if (i) {
        EXPECT_EQ(blocks[i]->frame().origin.y, CGRectGetMaxY(blocks[i - 1]->frame()) + c.gap);
      }
      blocks[i]->layoutIfNeeded();
      EXPECT_EQ(blocks[i]->subtitleLabel()->frame().origin.y,
                CGRectGetMaxY(blocks[i]->titleLabel()->frame()) + c.header);
    }
  }
}

TEST_F(EDNoNotesViewTest, EmptyNotesGoldens) {
  for (const char *device : {"tablet", "phone"}) {
    switchTo(QString::fromLatin1(device));
    const bool pad = QString::fromLatin1(device) == QStringLiteral("tablet");
    const CGSize size = pad ? CGSizeMake(768, 700) : CGSizeMake(375, 560);
    for (const int32_t type : {0, 6}) {
      const auto view = EDNoNotesView::make(CGRectMake(0, 0, size.width, size.height));
      view->setNotesType(type);
      view->layoutIfNeeded();
      const QImage picture = CACompositor::renderImage(*view->layer(), size, 1);
      EXPECT_TRUE(
          matchesGolden(picture, QStringLiteral("no-notes-%1-%2").arg(device).arg(type), QStringLiteral("notes")));
    }
  }
}
