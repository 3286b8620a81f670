// A launch of the application on the tablet, offline, over data of 100 courses, 20 000 posts and
// 10 000 annotations saved by an earlier run: from the delegate's launch to the root container's
// first frame painted (the start-up job, the root and its library shelf, the first activation),
// against plain SQLite opening the same two store files and reading what that frame shows (the
// shelf's courses, their unread posts, the annotations' count) plus a bare painter drawing that
// frame into a frame of the same size: its fills, gradients, pictures, texts and shadows, gathered
// from the laid-out window outside the timed part (the baseline, same run). Goal:
// at most 3 times the baseline. Each launch starts from a fresh copy of the data and fresh
// services; the process (fonts, images, Qt) is warm from the earlier run.

#include "BenchMemory.h"
#include "RawSQLite.h"

#include "AssetsEngine/AEAnnotation.h"
#include "AssetsEngine/AEAnnotationProvider.h"
#include "CloudSync/EDCloudSyncManager.h"
#include "Controllers/Library/EDCourseCoverCache.h"
#include "Controllers/Library/EDLibraryViewController.h"
#include "Controllers/Library/EDShelfViewController.h"
#include "Library/EDCourseLibrary.h"
#include "Library/EDDatabase.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Shell/App/EDApplication.h"
#include "Shell/App/EDController.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Sync/EDMaterialDownloader.h"
#include "Views/QVGridView.h"

#include "CoreData/NSEntityDescription.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGPath.h"
#include "Device/QVDevice.h"
#include "Foundation/NSClock.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSUserDefaults.h"
#include "QuartzCore/CABackdropLayer.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "Services/ServiceRegistry.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDeviceProfile.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKit/_UIBarButtonItemView.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <numeric>
#include <vector>

using namespace lumora::bench;

namespace {

using Clock = std::chrono::steady_clock;
double threadCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
constexpr int kCourses = 100, kPosts = 20000, kAnnotations = 10000;

void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
// Until `done`, waking for events from other threads; false after a minute.
template <class Done> bool runUntil(Done &&done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 60000) return false;
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(2);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pump();
  }
  return true;
}

// The services a launch makes, let go so that the next launch makes its own. Whatever still held
// the earlier run's stores would close them inside the next launch, which a cold launch never does.
void dropServices() {
  (void)NSUserDefaults::standardUserDefaults()->synchronize();
  EDCloudSyncManager::setSharedInstance(nullptr);
  EDRootViewController::setSharedInstance(nullptr);
  EDCourseCoverCache::setSharedInstance(nullptr);
  EDMaterialDownloader::setSharedInstance(nullptr);
  EDCourseLibrary::setSharedInstance(nullptr);
  AEAnnotationProvider::resetSharedInstanceForTesting();
  NSUserDefaults::resetStandardUserDefaults();
  platform::ServiceRegistry::reset();
}

// The courses with their posts and the annotations, saved as the application keeps them.
const char *fillData() {
  EDCourseLibrary::setSharedInstance(std::make_shared<EDCourseLibrary>());
  const auto moc = EDCourseLibrary::sharedInstance()->libraryMoc();
  std::vector<std::shared_ptr<EDEnhancedCourse>> courses;
  for (int i = 0; i < kCourses; ++i) {
    auto course =
        NSEntityDescription::insertNewObjectForEntityForName<EDEnhancedCourse>(EDEnhancedCourse::entityName, moc);
    course->setCourseID(QStringLiteral("course%1").arg(i, 3, 10, QLatin1Char('0')));
    course->setLongName(QStringLiteral("Course number %1").arg(i + 1));
    course->setInstitutionName(QStringLiteral("State University"));
    course->setSubscribed(true);
    course->setHidden(0);
    course->setSortOrder(quint64(kCourses - i));
    courses.push_back(course);
  }
  std::vector<int> unread(kCourses, 0);
  for (int i = 0; i < kPosts; ++i) {
    auto post = NSEntityDescription::insertNewObjectForEntityForName<EDPost>(EDPost::entityName, moc);
    const int c = i % kCourses;
    post->setPostID(QStringLiteral("post%1").arg(i));
    post->setTitle(QStringLiteral("Week %1 announcement").arg(i / kCourses + 1));
    post->setMessage(QStringLiteral("<p>Read chapter %1 before the lecture and bring your notes.</p>").arg(i % 40));
    post->setPlainTextMessage(QStringLiteral("Read chapter %1 before the lecture and bring your notes.").arg(i % 40));
    post->setPublishTime(NSDate::dateWithTimeIntervalSinceReferenceDate(390000000 + i * 60));
    const bool read = i % 7 != 0;
    post->setRead(read);
    if (!read) ++unread[std::size_t(c)];
    post->setCourse(courses[std::size_t(c)]);
  }
  for (int c = 0; c < kCourses; ++c)
    courses[std::size_t(c)]->setNumUnreadPosts(quint32(unread[std::size_t(c)]));
  NSErrorPtr error;
  if (!moc->save(&error)) return "the courses were not saved";

  // The store the launch prepares, as it prepares it.
  const auto provider = AEAnnotationProvider::sharedInstance();
  provider->setUbiquityEnabled(true);
  provider->loadCoreData();
  provider->updateCurrentPersistentStore();
  const auto notes = provider->newManagedObjectContext();
  for (int i = 0; i < kAnnotations; ++i) {
    const auto annotation = AEAnnotation::insertAnnotationWithAssetID(
        QStringLiteral("asset-%1").arg(i % 500), kAEAnnotationCreatorIdentifierLumora, QString(), notes);
    annotation->setAnnotationNote(QStringLiteral("Note %1 on the reading").arg(i));
    const auto when = NSDate::dateWithTimeIntervalSinceReferenceDate(400000000 + i);
    annotation->setAnnotationModificationDate(when);
    annotation->setUserModificationDate(when);
  }
  if (!provider->saveManagedObjectContext(notes)) return "the annotations were not saved";
  // Saved before user modification dates existed: nothing to upgrade.
  NSUserDefaults::standardUserDefaults()->setBool(true, kEDAnnotationsMigratedKey);
  return nullptr;
}

bool copyTree(const QString &from, const QString &to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = to + source.mid(from.size());
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target)) return false;
  }
  return true;
}

struct Launch {
  std::shared_ptr<EDApplication> application;
  std::shared_ptr<EDController> controller;
};

// Launches and runs until start-up has finished; null when it did not.
const char *launch(Launch &app) {
  app.application = std::make_shared<EDApplication>();
  app.controller = std::make_shared<EDController>();
  platform::launchApplication(app.application, app.controller);
  if (!runUntil([&] { return app.controller->isStartupFinished(); })) return "start-up did not finish";
  return nullptr;
}

// The root container's first frame, laid out and painted into `frame`.
void paintFirstFrame(Launch &app, QImage &frame, CGFloat scale) {
  const auto &window = app.controller->window();
  window->layoutIfNeeded();
  frame.fill(Qt::transparent);
  QPainter p(&frame);
  CACompositor::render(*window->layer(), p, scale);
}

void close(Launch &app) {
  platform::closeApplication();
  runUntil([] { return platform::activeBackgroundTaskCount() == 0; });
  for (int i = 0; i < 5; ++i)
    pump();
  platform::setSharedApplication(nullptr);
  app.controller.reset();
  app.application.reset();
  dropServices();
  pump();
}

// The courses the shown shelf holds.
int shelfCourses() {
  const auto study = EDRootViewController::sharedInstance()->studyViewController();
  const auto library = study ? study->libraryViewController() : nullptr;
  const auto shelf = library ? library->shelf() : nullptr;
  const auto grid = shelf ? shelf->gridView() : nullptr;
  return grid ? grid->numberOfItems() : 0;
}

// The first frame as a painter written for it would draw it: each thing the frame shows, in
// painting order, with what one plain QPainter call needs, in points.
struct BarePart {
  enum Kind { Fill, Gradient, Picture, Text, Backdrop } kind = Fill;
  QRectF rect;
  QColor color;     // of a fill or a text
  qreal radius = 0; // a fill's rounded corners
  QLinearGradient gradient;
  QImage picture;
  QRectF source; // pixels of the picture
  QString text;
  QFont font;
  int flags = 0;
  QRectF clip; // a text reaching past a clip
  qreal opacity = 1;
  // Hides whatever lies under its rectangle.
  bool opaque() const {
    if (opacity < 1) return false;
    if (kind == Fill) return radius == 0 && color.alpha() == 255;
    if (kind != Gradient) return false;
    const QGradientStops stops = gradient.stops();
    return std::all_of(stops.begin(), stops.end(), [](const QGradientStop &s) { return s.second.alpha() == 255; });
  }
};
struct BareFrame {
  std::vector<BarePart> parts;
  QString unsupported; // what the frame shows that no plain painter call here draws
};

// The pixels of `source` that are not wholly transparent, as their bounding rectangle.
QRect shownPixels(const QImage &image, const QRect &source) {
  int left = source.right() + 1, right = source.left() - 1, top = source.bottom() + 1, bottom = source.top() - 1;
  for (int y = source.top(); y <= source.bottom(); ++y) {
    const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
    for (int x = source.left(); x <= source.right(); ++x)
      if (qAlpha(row[x]) != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
  return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The largest rectangle of wholly opaque pixels in `source`, in the picture's pixels.
QRect largestOpaqueRect(const QImage &image, const QRect &source) {
  std::vector<int> height(std::size_t(source.width()) + 1, 0);
  std::vector<int> stack;
  QRect best;
  for (int y = source.top(); y <= source.bottom(); ++y) {
    const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
    for (int x = 0; x < source.width(); ++x)
      height[std::size_t(x)] = qAlpha(row[source.left() + x]) == 255 ? height[std::size_t(x)] + 1 : 0;
    // The widest rectangle of each height, over the columns' runs of opaque pixels ending in this row.
    stack.clear();
    for (int x = 0; x <= source.width(); ++x) {
      while (!stack.empty() && height[std::size_t(stack.back())] >= height[std::size_t(x)]) {
        const int h = height[std::size_t(stack.back())];
        stack.pop_back();
        const int left = stack.empty() ? 0 : stack.back() + 1;
        if (qint64(h) * (x - left) > qint64(best.width()) * best.height())
          best = QRect(source.left() + left, y - h + 1, x - left, h);
      }
      stack.push_back(x);
    }
  }
  return best;
}

QRectF qRect(const CGRect &r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

Qt::Alignment qAlignment(NSTextAlignment alignment) {
  switch (alignment) {
  case NSTextAlignmentCenter: return Qt::AlignHCenter;
  case NSTextAlignmentRight: return Qt::AlignRight;
  default: return Qt::AlignLeft;
  }
}

// Gathers the frame's parts from the laid-out layer tree, outside the timed part. Shadows are
// what a painter written for the frame keeps as pictures: each is blurred once here, cut by its
// layer's mask and shared by the layers whose shadows are made alike; it is drawn where its layer
// does not hide it (the fringe around a cover), as such a painter draws a shadow it knows lies
// under an opaque picture. Everything else is drawn as it is each frame: fills and gradients,
// pictures blitted, texts laid out by drawText.
class BareFrameMaker {
public:
  // `device`: what the frame is drawn into (fonts measure on it).
  BareFrameMaker(CGFloat scale, const QRectF &screen, const QPaintDevice *device)
      : m_scale(scale), m_screen(screen), m_device(device) {}

  BareFrame make(CALayer &root) {
    visit(root, CACompositor::flattened(CALayer::localTransform(root.renderState(), nullptr)), m_screen, 1);
    cull();
    for (const BarePart &part : m_frame.parts)
      if (part.kind == BarePart::Backdrop) unsupported(QStringLiteral("a backdrop's blur"));
    return std::move(m_frame);
  }

private:
  void unsupported(const QString &what) {
    if (m_frame.unsupported.isEmpty()) m_frame.unsupported = what;
  }
  void add(BarePart part, const QRectF &clip) {
    if (part.kind == BarePart::Text) {
      if (!clip.intersects(part.rect)) return;
      if (!clip.contains(part.rect)) part.clip = clip;
    } else {
      const QRectF shown = part.rect & clip;
      if (shown.isEmpty()) return;
      if (part.kind == BarePart::Picture && shown != part.rect) {
        const qreal sx = part.source.width() / part.rect.width(), sy = part.source.height() / part.rect.height();
        part.source =
            QRectF(part.source.x() + (shown.x() - part.rect.x()) * sx,
                   part.source.y() + (shown.y() - part.rect.y()) * sy, shown.width() * sx, shown.height() * sy);
      }
      part.rect = shown;
    }
    m_frame.parts.push_back(std::move(part));
  }
  // A picture placed in `dest`; one drawn, not given, is cut to the pixels it paints (an icon).
  void addPicture(const QImage &image, QRectF source, QRectF dest, bool drawn, const QRectF &clip, qreal opacity) {
    if (image.isNull() || dest.isEmpty()) return;
    if (drawn) {
      const QRect kept = shownPixels(image, source.toAlignedRect() & image.rect());
      if (kept.isEmpty()) return;
      const qreal sx = dest.width() / source.width(), sy = dest.height() / source.height();
      dest = QRectF(dest.x() + (kept.x() - source.x()) * sx, dest.y() + (kept.y() - source.y()) * sy, kept.width() * sx,
                    kept.height() * sy);
      source = kept;
    }
    BarePart part;
    part.kind = BarePart::Picture;
    part.rect = dest;
    part.picture = image;
    part.source = source;
    part.opacity = opacity;
    add(std::move(part), clip);
  }
  void addText(const QString &text, const QFont &font, const QColor &color, const QRectF &rect, int flags,
               const QRectF &clip, qreal opacity) {
    if (text.isEmpty() || color.alpha() == 0) return;
    BarePart part;
    part.kind = BarePart::Text;
    part.rect = rect;
    part.text = text;
    part.font = font;
    part.color = color;
    part.flags = flags;
    part.opacity = opacity;
    add(std::move(part), clip);
  }

  // What the layer's contents show, by what drew them.
  void addContents(CALayer &layer, const CALayerState &s, const QRectF &rect, qreal toRootScale, const QRectF &clip,
                   qreal opacity) {
    const auto delegate = layer.delegate().lock();
    if (const auto label = std::dynamic_pointer_cast<UILabel>(delegate)) {
      int flags = int(qAlignment(label->textAlignment()) | Qt::AlignVCenter);
      QString text = label->text();
      if (label->numberOfLines() != 1) {
        flags |= Qt::TextWordWrap;
      } else if (NSLineBreakModeTruncates(label->lineBreakMode())) {
        const NSLineBreakMode mode = label->lineBreakMode();
        text = QFontMetricsF(label->font()->qFont(), m_device)
                   .elidedText(text,
                               mode == NSLineBreakByTruncatingHead     ? Qt::ElideLeft
                               : mode == NSLineBreakByTruncatingMiddle ? Qt::ElideMiddle
                                                                       : Qt::ElideRight,
                               rect.width());
      }
      if (const UIColorPtr shadow = label->shadowColor())
        addText(text, label->font()->qFont(), shadow->toQColor(),
                rect.translated(label->shadowOffset().width, label->shadowOffset().height), flags, clip, opacity);
      addText(text, label->font()->qFont(), label->textColor()->toQColor(), rect, flags, clip, opacity);
      return;
    }
    const QImage &image = s.contents->qImage();
    const QRectF source(s.contentsRect.origin.x * image.width(), s.contentsRect.origin.y * image.height(),
                        s.contentsRect.size.width * image.width(), s.contentsRect.size.height * image.height());
    if (const auto item = std::dynamic_pointer_cast<_UIBarButtonItemView>(delegate)) {
      if (!item->shownImage() && !item->title().isEmpty()) {
        if (item->kind() == _UIBarButtonItemView::Back) return unsupported(QStringLiteral("a back button"));
        const CGSize size = s.bounds.size;
        if (const UIImagePtr background = item->item()->effectiveBackgroundImage(item->state(), item->barMetrics())) {
          const CGFloat h = std::min(background->size().height, size.height);
          addPicture(background->CGImage()->qImage(), background->CGImage()->qImage().rect(),
                     QRectF(rect.x(), rect.y() + (size.height - h) / 2, rect.width(), h), false, clip, opacity);
        }
        const QVariantMap attributes = item->titleAttributes();
        const auto font = attributes.value(NSFontAttributeName).value<UIFontPtr>();
        const auto color = attributes.value(NSForegroundColorAttributeName).value<UIColorPtr>();
        addText(item->title(), font->qFont(), color->toQColor(),
                rect.adjusted(_UIBarButtonItemView::kPadding, 0, -_UIBarButtonItemView::kPadding, 0), Qt::AlignCenter,
                clip, opacity);
        return;
      }
      addPicture(image, source, rect, true, clip, opacity);
      return;
    }
    const CGFloat cs = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
    addPicture(image, source,
               CACompositor::placedContents(layer.contentsGravity(), rect, source.size() / cs * toRootScale),
               !std::dynamic_pointer_cast<UIImageView>(delegate), clip, opacity);
  }

  // The layer's shadow, made once into a picture and put in `at` of the parts, under the layer's.
  void addShadow(const CALayerState &s, const QTransform &toRoot, const QRectF &clip, qreal opacity, std::size_t at) {
    if (!s.shadowPath) return unsupported(QStringLiteral("a shadow without a path"));
    QColor color = s.shadowColor ? s.shadowColor->toQColor() : QColor(Qt::black);
    color.setAlphaF(float(color.alphaF() * s.shadowOpacity));
    const QTransform toDevice = QTransform::fromTranslate(s.shadowOffset.width, s.shadowOffset.height) * toRoot *
                                QTransform::fromScale(m_scale, m_scale);
    const QPainterPath path = toDevice.map(s.shadowPath->qPath());
    const qreal pad = (s.shadowRadius * 2 + 1) * m_scale;
    const QRect region = path.boundingRect().adjusted(-pad, -pad, pad, pad).toAlignedRect();
    const QTransform scale = QTransform::fromScale(m_scale, m_scale);
    QRegion shown = QRegion(region) & QRegion(scale.mapRect(clip).toAlignedRect());
    // The largest opaque rectangle the layer paints (its cover) hides the shadow under it: the
    // rest is put down in at most four pieces around it.
    QRect hidden;
    for (std::size_t i = at; i < m_frame.parts.size(); ++i) {
      const BarePart &part = m_frame.parts[i];
      const QRectF device = scale.mapRect(part.rect);
      if (device.toRect() != device) continue;
      QRect opaque;
      if (part.kind == BarePart::Picture && part.opacity >= 1 && device.size() == part.source.size() &&
          part.source.toRect() == part.source)
        opaque = largestOpaqueRect(part.picture, part.source.toRect())
                     .translated(device.topLeft().toPoint() - part.source.topLeft().toPoint());
      else if (part.opaque())
        opaque = device.toRect();
      if (qint64(opaque.width()) * opaque.height() > qint64(hidden.width()) * hidden.height()) hidden = opaque;
    }
    shown -= QRegion(hidden);
    if (shown.isEmpty()) return;
    // Alike shadows (each cover's) share one picture.
    const QPainterPath placed = QTransform::fromTranslate(-region.x(), -region.y()).map(path);
    QString key = QStringLiteral("%1 %2 %3 %4").arg(region.width()).arg(region.height()).arg(color.rgba()).arg(pad);
    for (int i = 0; i < placed.elementCount(); ++i)
      key += QStringLiteral(" %1,%2").arg(placed.elementAt(i).x).arg(placed.elementAt(i).y);
    QImage &picture = m_shadows[key];
    if (picture.isNull()) {
      picture = QImage(region.size(), QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::transparent);
      {
        QPainter sp(&picture);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.fillPath(placed, color);
      }
      CACompositor::blur(picture, s.shadowRadius * m_scale);
    }
    std::vector<BarePart> pieces;
    for (const QRect &r : shown) {
      BarePart piece;
      piece.kind = BarePart::Picture;
      piece.rect = QRectF(r.x() / m_scale, r.y() / m_scale, r.width() / m_scale, r.height() / m_scale);
      piece.picture = picture;
      piece.source = r.translated(-region.topLeft());
      piece.opacity = opacity;
      pieces.push_back(std::move(piece));
    }
    m_frame.parts.insert(m_frame.parts.begin() + std::ptrdiff_t(at), pieces.begin(), pieces.end());
  }

  void visit(CALayer &layer, const QTransform &toRoot, QRectF clip, qreal opacity) {
    const CALayerState &s = layer.renderState();
    if (s.hidden || s.opacity <= 0) return;
    opacity *= s.opacity;
    if (toRoot.type() > QTransform::TxScale || toRoot.m11() <= 0 || toRoot.m22() <= 0)
      return unsupported(QStringLiteral("a turned or mirrored layer"));
    const QRectF rect = toRoot.mapRect(qRect(s.bounds));
    // A mask of one opaque rectangle cuts like a clip, the layer's shadow included.
    if (const CALayerPtr m = layer.mask()) {
      const CALayerState &ms = m->renderState();
      if (!ms.backgroundColor || ms.backgroundColor->alpha() < 1 || ms.contents || ms.cornerRadius > 0 ||
          !m->sublayers().empty() || ms.opacity < 1)
        return unsupported(QStringLiteral("a mask other than a rectangle"));
      clip &= toRoot.mapRect(qRect(m->frame()));
    }
    const std::size_t first = m_frame.parts.size();
    if (dynamic_cast<const CABackdropLayer *>(&layer)) {
      BarePart part;
      part.kind = BarePart::Backdrop;
      part.rect = rect;
      add(std::move(part), clip);
    } else if (s.backgroundColor && s.backgroundColor->patternImage()) {
      unsupported(QStringLiteral("a pattern"));
    } else if (s.backgroundColor && s.backgroundColor->alpha() > 0) {
      BarePart part;
      part.rect = rect;
      part.color = s.backgroundColor->toQColor();
      part.radius = s.cornerRadius * toRoot.m11();
      part.opacity = opacity;
      add(std::move(part), clip);
    }
    const QRectF inside = s.masksToBounds ? clip & rect : clip;
    if (s.contents) addContents(layer, s, rect, toRoot.m11(), inside, opacity);
    if (const auto *gradient = dynamic_cast<const CAGradientLayer *>(&layer)) {
      if (!gradient->colors().empty()) {
        const auto at = [&](CGPoint unit) {
          return toRoot.map(QPointF(s.bounds.origin.x + unit.x * s.bounds.size.width,
                                    s.bounds.origin.y + unit.y * s.bounds.size.height));
        };
        BarePart part;
        part.kind = BarePart::Gradient;
        part.rect = rect;
        part.gradient = QLinearGradient(at(gradient->startPoint()), at(gradient->endPoint()));
        const auto &colors = gradient->colors();
        const auto &locations = gradient->locations();
        const std::size_t n = colors.size();
        for (std::size_t i = 0; i < n; ++i) {
          const double t = locations.size() == n ? locations[i] : n == 1 ? 0.0 : double(i) / double(n - 1);
          part.gradient.setColorAt(std::clamp(t, 0.0, 1.0),
                                   colors[i] ? colors[i]->toQColor() : QColor(Qt::transparent));
        }
        part.opacity = opacity;
        add(std::move(part), inside);
      }
    } else if (dynamic_cast<const CAShapeLayer *>(&layer)) {
      unsupported(QStringLiteral("a shape"));
    }
    const std::vector<CALayerPtr> subs = layer.sublayers();
    std::vector<std::size_t> order(subs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return subs[a]->renderState().zPosition < subs[b]->renderState().zPosition;
    });
    for (const std::size_t k : order) {
      CALayer &sub = *subs[k];
      visit(sub, CACompositor::flattened(CALayer::localTransform(sub.renderState(), &s)) * toRoot, inside, opacity);
    }
    if (s.borderWidth > 0) {
      if (s.cornerRadius > 0) return unsupported(QStringLiteral("a rounded border"));
      const qreal w = std::min<qreal>(s.borderWidth * toRoot.m11(), std::min(rect.width(), rect.height()) / 2);
      for (const QRectF &edge :
           {QRectF(rect.left(), rect.top(), rect.width(), w), QRectF(rect.left(), rect.bottom() - w, rect.width(), w),
            QRectF(rect.left(), rect.top() + w, w, rect.height() - 2 * w),
            QRectF(rect.right() - w, rect.top() + w, w, rect.height() - 2 * w)}) {
        BarePart part;
        part.rect = edge;
        part.color = s.borderColor ? s.borderColor->toQColor() : QColor(Qt::black);
        part.opacity = opacity;
        add(std::move(part), clip);
      }
    }
    if (s.shadowOpacity > 0) addShadow(s, toRoot, clip, opacity, first);
  }

  // What a later opaque fill hides wholly is left out; a fill or gradient hidden across its whole
  // width or height from one side is cut to the rest: such a painter paints each area once.
  void cull() {
    auto &parts = m_frame.parts;
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        QRectF &r = parts[i].rect;
        const bool cuttable = parts[i].kind == BarePart::Fill || parts[i].kind == BarePart::Gradient;
        for (std::size_t j = i + 1; j < parts.size() && !r.isEmpty(); ++j) {
          if (!parts[j].opaque()) continue;
          const QRectF &o = parts[j].rect;
          if (o.contains(r)) {
            r = QRectF();
          } else if (!cuttable || !o.intersects(r)) {
          } else if (o.left() <= r.left() && o.right() >= r.right()) {
            if (o.top() <= r.top())
              r.setTop(o.bottom());
            else if (o.bottom() >= r.bottom())
              r.setBottom(o.top());
            else
              continue;
            changed = true;
          } else if (o.top() <= r.top() && o.bottom() >= r.bottom()) {
            if (o.left() <= r.left())
              r.setLeft(o.right());
            else if (o.right() >= r.right())
              r.setRight(o.left());
            else
              continue;
            changed = true;
          }
        }
      }
      const auto hidden =
          std::remove_if(parts.begin(), parts.end(), [](const BarePart &p) { return p.rect.isEmpty(); });
      changed = changed || hidden != parts.end();
      parts.erase(hidden, parts.end());
    }
  }

  CGFloat m_scale;
  QRectF m_screen;
  const QPaintDevice *m_device;
  BareFrame m_frame;
  std::map<QString, QImage> m_shadows;
};

// The bare frame: cleared as the measured frame is, then each part with one plain painter call.
void drawBareFrame(const BareFrame &frame, QImage &into, CGFloat scale) {
  into.fill(Qt::transparent);
  QPainter p(&into);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.scale(scale, scale);
  for (const BarePart &part : frame.parts) {
    p.setOpacity(part.opacity);
    switch (part.kind) {
    case BarePart::Fill:
      if (part.radius > 0) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(part.color);
        p.drawRoundedRect(part.rect, part.radius, part.radius);
        p.setRenderHint(QPainter::Antialiasing, false);
      } else {
        p.fillRect(part.rect, part.color);
      }
      break;
    case BarePart::Gradient: p.fillRect(part.rect, part.gradient); break;
    case BarePart::Picture: p.drawImage(part.rect, part.picture, part.source); break;
    case BarePart::Text:
      if (!part.clip.isNull()) p.setClipRect(part.clip);
      p.setFont(part.font);
      p.setPen(part.color);
      p.drawText(part.rect, part.flags, part.text);
      if (!part.clip.isNull()) p.setClipping(false);
      break;
    case BarePart::Backdrop: break;
    }
  }
}

BareFrame bareFrameOf(Launch &app, CGFloat scale, const QImage &into) {
  return BareFrameMaker(scale, QRectF(0, 0, into.width() / scale, into.height() / scale), &into)
      .make(*app.controller->window()->layer());
}

void BM_ColdLaunchToFirstFrame(benchmark::State &state) {
  QTemporaryDir root;
  const UIDeviceProfile saved = UIDeviceProfile::current();
  UIDeviceProfile::setCurrent(*UIDeviceProfile::builtInProfileNamed(QStringLiteral("tablet")));
  QV::testing::resetDeviceAnswers();
  platform::setNetworkStatus(0);
  NSClock::useVirtualClock(400000000);
  const QString pristine = root.filePath(QStringLiteral("pristine"));
  platform::setDataDirectory(pristine);
  if (const char *failed = fillData()) {
    state.SkipWithError(failed);
    return;
  }
  dropServices();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  const CGRect bounds = UIScreen::mainScreen()->bounds();
  QImage ours(int(bounds.size.width * scale), int(bounds.size.height * scale), QImage::Format_ARGB32_Premultiplied);
  // Point sizes of fonts are user-space units, as in the application's own drawing.
  QImage bare(ours.size(), QImage::Format_ARGB32_Premultiplied);
  bare.setDotsPerMeterX(2835);
  bare.setDotsPerMeterY(2835);
  // The earlier run: it leaves what any later launch finds (the covers composed and cached, the
  // version recorded, the defaults). It paints its first frame as a measured launch does, so that
  // the process is as warm for the first measured launch as for the others.
  {
    Launch first;
    if (const char *failed = launch(first)) {
      state.SkipWithError(failed);
      return;
    }
    paintFirstFrame(first, ours, scale);
    // The bare side draws its frame once too (its fonts' glyphs, its shadows' pictures).
    drawBareFrame(bareFrameOf(first, scale, bare), bare, scale);
    for (int i = 0; i < 20; ++i) {
      NSClock::advance(0.5);
      pump();
    }
    close(first);
  }

  // The two store files, within the data folder.
  QString coursePath, notesPath;
  for (QDirIterator it(pristine, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    const QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"))) continue;
    if (name.startsWith(AEAnnotationProvider::storeName())) notesPath = path.mid(pristine.size());
    if (name == QLatin1String("Lumora.sqlite")) coursePath = path.mid(pristine.size());
  }
  if (coursePath.isEmpty() || notesPath.isEmpty()) {
    state.SkipWithError("the store files were not found");
    return;
  }

  Cost launched, baseline;
  int run = 0, shelvedCourses = 0;
  double launchCPU = 0, firstFrame = 0;
  // Each launch on its own: one slow launch hides in a mean of five.
  std::vector<double> launches, launchCPUs;
  for (auto _ : state) {
    const QString data = root.filePath(QStringLiteral("run%1").arg(run++));
    if (!copyTree(pristine, data)) {
      state.SkipWithError("the data could not be copied");
      break;
    }
    platform::setDataDirectory(data);
    Launch app;
    const char *failed = nullptr;
    const double cpu0 = threadCPUSeconds(), launchedBefore = launched.seconds;
    add(launched, measure([&] {
          failed = launch(app);
          if (failed) return;
          const auto painted = Clock::now();
          paintFirstFrame(app, ours, scale);
          firstFrame += std::chrono::duration<double>(Clock::now() - painted).count();
        }));
    const double cpu = threadCPUSeconds() - cpu0;
    launchCPU += cpu;
    launches.push_back(launched.seconds - launchedBefore);
    launchCPUs.push_back(cpu);
    if (failed) {
      state.SkipWithError(failed);
      break;
    }
    benchmark::DoNotOptimize(ours.constBits());
    const BareFrame frame = bareFrameOf(app, scale, bare);
    shelvedCourses = shelfCourses();
    close(app);
    if (!frame.unsupported.isEmpty()) {
      state.SkipWithError(qPrintable(QStringLiteral("the bare frame cannot draw ") + frame.unsupported));
      break;
    }

    // The same files opened afresh (another copy, so that neither side finds the other's pages).
    const QString again = root.filePath(QStringLiteral("bare%1").arg(run));
    if (!copyTree(pristine, again)) {
      state.SkipWithError("the data could not be copied");
      break;
    }
    bool ok = true;
    add(baseline, measure([&] {
          RawSQLite courses(again + coursePath);
          qint64 rows = 0;
          sqlite3_stmt *shelf = courses.prepare("SELECT Z_PK, ZCOURSEID, ZLONGNAME, ZSORTORDER, ZNUMUNREADPOSTS FROM "
                                                "ZEDBASECOURSE WHERE ZHIDDEN = 0 ORDER BY ZSORTORDER DESC");
          while (shelf && sqlite3_step(shelf) == SQLITE_ROW)
            ++rows;
          sqlite3_finalize(shelf);
          const qint64 unread = courses.queryInt("SELECT COUNT(*) FROM ZEDPOST WHERE ZREAD = 0");
          RawSQLite notes(again + notesPath);
          const qint64 annotations = notes.queryInt("SELECT COUNT(*) FROM ZAEANNOTATION");
          ok = courses.ok() && rows == kCourses && unread > 0 && annotations == kAnnotations;
          drawBareFrame(frame, bare, scale);
        }));
    benchmark::DoNotOptimize(bare.constBits());
    if (!ok) {
      state.SkipWithError("the plain reads did not find the data");
      break;
    }
    QDir(data).removeRecursively();
    QDir(again).removeRecursively();
  }
  if (shelvedCourses != kCourses) state.SkipWithError("the shelf does not show the courses");
  reportCosts(state, launched, "launch", baseline, "bare_open_draw");
  // The main thread's own work in the launch; the rest of launch_ms is waiting.
  state.counters["launch_main_cpu_ms"] = launchCPU * 1000 / double(state.iterations());
  if (!launches.empty()) {
    std::vector<double> sorted = launches;
    std::sort(sorted.begin(), sorted.end());
    state.counters["launch_median_ms"] = sorted[sorted.size() / 2] * 1000;
    state.counters["launch_worst_ms"] = sorted.back() * 1000;
    state.counters["launch_worst_main_cpu_ms"] = *std::max_element(launchCPUs.begin(), launchCPUs.end()) * 1000;
  }
  // Of the launch, the layout and painting of the first frame once start-up is done.
  state.counters["first_frame_ms"] = firstFrame * 1000 / double(state.iterations());
  NSClock::useRealClock();
  UIDeviceProfile::setCurrent(saved);
  QV::testing::resetDeviceAnswers();
}
BENCHMARK(BM_ColdLaunchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
