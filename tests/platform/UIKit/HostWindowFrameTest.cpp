// The host window on screen: the frame loop lays out, paints and presents every frame that has a
// change, and nothing else; the window's own pixels (as the window system holds them) show it.

#include "LumoraTest.h"

#include "CoreGraphics/CGImage.h"
#include "HostWindowProbes.h"
#include "QuartzCore/CACompositor.h"
#include "UIKit/PlatformInput.h"
#include "UIKit/PlatformWindow.h"
#include "UIKit/UIEventGenerator.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

using namespace lumora::test;

namespace {

constexpr double kFrame = 1.0 / 60;

class HostWindowFrameTest : public LumoraTest {
protected:
  void SetUp() override {
    LumoraTest::SetUp();
    useDevice(QStringLiteral("phone")); // 375 × 667 points at 2×
    platform::resetTouches();
  }
  void TearDown() override {
    platform::resetTouches();
    LumoraTest::TearDown();
  }
};

// Shows the window and waits (real time: the window system answers) until it is exposed.
bool showAndWait(QWindow &window) {
  window.show();
  QDeadlineTimer deadline(10000);
  while (!window.isExposed() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return window.isExposed();
}

// The window's pixels as the window system holds them.
QImage windowPixels(QWindow &window) {
  return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Notes its touches, and turns green when one ends on it.
class Tile : public UIView {
public:
  using UIView::UIView;
  void touchesEndedWithEvent(const UITouchSet &, const UIEventPtr &) override {
    setBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1));
  }
};

// Laid out to fill its superview, whenever marked.
class Filler : public UIView {
public:
  using UIView::UIView;
  void layoutSubviews() override {
    ++layouts;
    if (const auto s = superview()) setFrame(s->bounds());
  }
  int layouts = 0;
};

// What both window systems must show: each change on the next frame and no paint for a frame
// without one. A colour change, a fade, a click and a layout, in a shown window.
void expectRepaintsEachChange(CountingHostWindow &host, const std::function<void(double)> &advance) {
  auto box = std::make_shared<Tile>(CGRectMake(10, 20, 100, 100));
  box->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  host.window()->addSubview(box);
  const QPoint inBox(120, 140); // pixels, at 2×
  advance(kFrame);
  EXPECT_EQ(windowPixels(host).pixelColor(inBox), QColor(Qt::red));
  int paints = host.paints;
  advance(10 * kFrame);
  EXPECT_EQ(host.paints, paints) << "frames without a change paint nothing";

  box->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
  advance(kFrame);
  EXPECT_EQ(host.paints, paints + 1);
  EXPECT_EQ(windowPixels(host).pixelColor(inBox), QColor(Qt::blue));

  paints = host.paints;
  UIView::animateWithDuration(0.2, [&] { box->setAlpha(0); });
  advance(0.1);
  const QColor half = windowPixels(host).pixelColor(inBox);
  EXPECT_GT(half.red(), 40) << "half way the white shows through";
  EXPECT_LT(half.red(), 215);
  EXPECT_GT(host.paints, paints) << "a fade paints as it goes";
  advance(0.2);
  EXPECT_EQ(windowPixels(host).pixelColor(inBox), QColor(Qt::white));

  box->setAlpha(1);
  advance(kFrame);
  const auto press = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(inBox), QPointF(inBox), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&host, &e);
  };
  press(QEvent::MouseButtonPress, Qt::LeftButton);
  press(QEvent::MouseButtonRelease, Qt::NoButton);
  advance(kFrame);
  EXPECT_EQ(windowPixels(host).pixelColor(inBox), QColor(Qt::green)) << "a click's change shows";

  // Marked for layout: laid out by the next frame, with no one asking.
  auto holder = std::make_shared<UIView>(CGRectMake(200, 20, 100, 100));
  auto filler = std::make_shared<Filler>(CGRectZero);
  filler->setBackgroundColor(UIColor::colorWithRed(1, 0, 1, 1));
  holder->addSubview(filler);
  host.window()->addSubview(holder);
  filler->setNeedsLayout();
  advance(kFrame);
  EXPECT_EQ(filler->frame(), CGRectMake(0, 0, 100, 100));
  EXPECT_EQ(windowPixels(host).pixelColor(500, 140), QColor(Qt::magenta));
  const int layouts = filler->layouts;
  advance(5 * kFrame);
  EXPECT_EQ(filler->layouts, layouts) << "nothing marked: no layout";
}

TEST_F(HostWindowFrameTest, AShownWindowRepaintsEveryFrameWithAChangeAndOnlyThen) {
  CountingHostWindow host;
  ASSERT_TRUE(showAndWait(host));
  expectRepaintsEachChange(host, [this](double s) { advance(s); });
}

// The frame is painted straight into the window's pixels. A paint the window system asks for part
// of the window between frames shows that part of the tree as it is now; the next frame shows all.
TEST_F(HostWindowFrameTest, APaintOfPartOfTheWindowBetweenFramesShowsThatPartThenTheFrameAll) {
  CountingHostWindow host;
  ASSERT_TRUE(showAndWait(host));
  auto box = std::make_shared<UIView>(CGRectMake(10, 20, 100, 100)); // pixels 20–220 × 40–240
  box->setBackgroundColor(UIColor::colorWithRed(1, 0, 0, 1));
  host.window()->addSubview(box);
  advance(kFrame);
  ASSERT_EQ(windowPixels(host).pixelColor(150, 150), QColor(Qt::red));

  box->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
  host.update(QRect(0, 0, 100, 100));
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&host, &request);
  QImage shown = windowPixels(host);
  EXPECT_EQ(shown.pixelColor(50, 50), QColor(Qt::blue)) << "the part asked for";
  EXPECT_EQ(shown.pixelColor(150, 150), QColor(Qt::red)) << "the rest waits for the frame";

  advance(kFrame);
  shown = windowPixels(host);
  EXPECT_EQ(shown.pixelColor(150, 150), QColor(Qt::blue));
  QImage fresh(750, 1334, QImage::Format_ARGB32_Premultiplied);
  fresh.fill(Qt::transparent);
  {
    QPainter p(&fresh);
    CACompositor::render(*host.window()->layer(), p, 2);
  }
  EXPECT_TRUE(shown == fresh.convertToFormat(QImage::Format_RGB32)) << "the window's pixels are the tree's";
  const int paints = host.paints;
  advance(10 * kFrame);
  EXPECT_EQ(host.paints, paints);
}

// Notes the part of the window each paint was for.
class RegionNotingHostWindow : public CountingHostWindow {
public:
  std::vector<QRegion> regions;

protected:
  void paintEvent(QPaintEvent *event) override {
    regions.push_back(event->region());
    CountingHostWindow::paintEvent(event);
  }
};

// A picture replaced in a window where nothing else changes (a playing video) is painted and
// flushed only where it lies; the window's pixels are still the whole tree's.
TEST_F(HostWindowFrameTest, APictureReplacedInAStillWindowRepaintsOnlyWhereItLies) {
  RegionNotingHostWindow host;
  ASSERT_TRUE(showAndWait(host));
  const auto picture = [](QColor color) {
    QImage image(16, 9, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return std::make_shared<CGImage>(image);
  };
  auto label = std::make_shared<UIView>(CGRectMake(10, 300, 100, 20));
  label->setBackgroundColor(UIColor::colorWithRed(0, 0, 1, 1));
  host.window()->addSubview(label);
  auto video = std::make_shared<UIView>(CGRectMake(10, 20, 160, 90)); // pixels 20–340 × 40–220
  video->layer()->setContentsGravity(kCAGravityResizeAspect);
  video->layer()->setContents(picture(Qt::red));
  host.window()->addSubview(video);
  advance(kFrame);
  ASSERT_EQ(windowPixels(host).pixelColor(100, 100), QColor(Qt::red));

  const auto expectShown = [&] {
    QImage fresh(750, 1334, QImage::Format_ARGB32_Premultiplied);
    fresh.fill(Qt::transparent);
    {
      QPainter p(&fresh);
      CACompositor::render(*host.window()->layer(), p, 2);
    }
    EXPECT_TRUE(windowPixels(host) == fresh.convertToFormat(QImage::Format_RGB32)) << "the window's pixels are the tree's";
  };
  for (const QColor color : {QColor(Qt::green), QColor(Qt::yellow)}) {
    host.regions.clear();
    video->layer()->setContents(picture(color));
    advance(kFrame);
    ASSERT_EQ(host.regions.size(), 1u);
    EXPECT_EQ(host.regions.front(), QRegion(QRect(19, 39, 322, 182)));
    EXPECT_EQ(windowPixels(host).pixelColor(100, 100), color);
    expectShown();
  }

  // With another change apart from it on the same frame the window is painted where each lies, not between.
  host.regions.clear();
  video->layer()->setContents(picture(Qt::red));
  label->setBackgroundColor(UIColor::colorWithRed(1, 0, 1, 1));
  advance(kFrame);
  ASSERT_EQ(host.regions.size(), 1u);
  EXPECT_EQ(host.regions.front(), QRegion(QRect(19, 39, 322, 182)) | QRect(19, 599, 202, 42));
  expectShown();
}

// The same under a real X server, in a child process of this program (the test process's own
// window system is fixed when it starts): the child runs the test below.
TEST_F(HostWindowFrameTest, AWindowUnderAnXServerRepaintsEveryFrameWithAChange) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
  QProcess server;
  // The server writes the display it took to its standard output.
  server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("800x1400x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  ASSERT_TRUE(server.waitForStarted(10000));
  QByteArray display;
  while (!display.contains('\n') && server.waitForReadyRead(10000))
    display += server.readAllStandardOutput();
  if (display.trimmed().isEmpty()) {
    server.kill();
    server.waitForFinished();
    GTEST_SKIP() << "Xvfb did not start here: " << server.readAllStandardError().toStdString();
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
  env.insert(QStringLiteral("LUMORA_TEST_PLATFORM"), QStringLiteral("xcb"));
  // The window system's libraries keep what they load until exit; the same checks run above
  // offscreen with leaks checked.
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:intercept_tls_get_addr=0"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=HostWindowFrameTest.DISABLED_OnTheXServer")});
  const bool finished = child.waitForFinished(120000);
  const QString output = QString::fromLocal8Bit(child.readAll());
  server.terminate();
  server.waitForFinished(10000);
  ASSERT_TRUE(finished) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST_F(HostWindowFrameTest, DISABLED_OnTheXServer) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  CountingHostWindow host;
  ASSERT_TRUE(showAndWait(host));
  // The X server's answers (exposure, the pixels) come in real time, the frames on the clock.
  expectRepaintsEachChange(host, [this](double s) {
    advance(s);
    QCoreApplication::processEvents();
  });
}

// A phone screen of 50 views over a table of 2 000 rows, driven through the platform's input: the
// window's pixels show each change on the frame after it, as a fresh picture of the tree would.
TEST_F(HostWindowFrameTest, AScreenDrivenByInputShowsEachChangeOnTheNextFrame) {
  CountingHostWindow host;
  const UIWindowPtr window = host.window();
  // 50 views: a bar with a field and 48 tiles in four rows.
  auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 375, 64));
  bar->setBackgroundColor(UIColor::colorWithRed(0.9, 0.9, 0.95, 1));
  window->addSubview(bar);
  auto field = std::make_shared<UITextField>(CGRectMake(10, 24, 355, 32));
  field->setBackgroundColor(UIColor::colorWithRed(1, 1, 1, 1));
  bar->addSubview(field);
  std::vector<std::shared_ptr<Tile>> tiles;
  for (int i = 0; i < 48; ++i) {
    auto tile = std::make_shared<Tile>(CGRectMake(4 + i % 12 * 31, 68 + i / 12 * 31, 28, 28));
    tile->setBackgroundColor(UIColor::colorWithRed(0.2 + i % 5 * 0.15, 0.3, 0.8 - i % 3 * 0.2, 1));
    window->addSubview(tile);
    tiles.push_back(tile);
  }
  auto table = std::make_shared<UITableView>(CGRectMake(0, 194, 375, 473));
  const auto rows = std::make_shared<NumberedRows>(2000);
  table->setDataSource(rows);
  window->addSubview(table);
  ASSERT_TRUE(showAndWait(host));
  advance(kFrame);
  UIEventGenerator input(window);

  // After each step and one more frame: the window shows the tree as it is, and it changed.
  QImage last = windowPixels(host);
  const auto expectShown = [&](const char *what) {
    SCOPED_TRACE(what);
    const int paints = host.paints;
    advance(kFrame);
    const QImage shown = windowPixels(host);
    QImage fresh(750, 1334, QImage::Format_ARGB32_Premultiplied);
    fresh.fill(Qt::transparent);
    {
      QPainter p(&fresh);
      for (const UIWindowPtr &w : UIWindow::allWindows())
        if (!w->isHidden()) CACompositor::render(*w->layer(), p, 2);
    }
    fresh = fresh.convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == fresh) << "the window's pixels are the tree's";
    EXPECT_FALSE(shown == last) << "the change shows";
    EXPECT_LE(host.paints, paints + 1);
    last = shown;
  };
  input.tapView(tiles[17]);
  expectShown("a tap on a tile");
  input.drag({180, 600}, {180, 300}, 10, 0.5);
  EXPECT_GT(table->contentOffset().y, 250);
  expectShown("a drag of the table");
  const CGFloat dragged = table->contentOffset().y;
  input.drag({180, 600}, {180, 350}, 3, 0.05);
  advance(0.2);
  EXPECT_GT(table->contentOffset().y, dragged + 250 + 10) << "a flick goes on after the finger lifts";
  expectShown("a flick, while it runs on");
  advance(5);
  expectShown("the flick, once it ended");
  input.tapView(field);
  ASSERT_TRUE(field->isFirstResponder());
  // The keyboard slides up on its own animation: a picture taken between frames would show it
  // further along than the frame does.
  advance(1);
  expectShown("the keyboard, once up");
  input.typeText(QStringLiteral("Hello"));
  EXPECT_EQ(field->text(), QStringLiteral("Hello"));
  expectShown("typing");
  field->resignFirstResponder();
  advance(1); // the keyboard slides away
  const int paints = host.paints;
  advance(10 * kFrame);
  EXPECT_EQ(host.paints, paints) << "a still screen paints nothing";
}

} // namespace
