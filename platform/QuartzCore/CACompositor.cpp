#include "CACompositor.h"

#include "CABackdropLayer.h"
#include "CAFrameLoop.h"
#include "CAGradientLayer.h"
#include "CAShapeLayer.h"
#include "CATransition.h"

#include "Foundation/NSLog.h"
#include "Foundation/dispatch.h"

#include <QHashFunctions>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

// A row that scrolls to where another of its colour lay writes only where either has other pixels
// (a list's next frame): nearly all of its fill is already there.
struct CACompositor::KnownRows {
  struct Row {
    int left = 0, right = 0; // the device pixels [left, right) of the row known; none when equal
    quint32 colour = 0;      // what they are, but for
    int first = 0, past = 0; // the pixels [left + first, left + past) of other colours
  };
  std::vector<Row> rows; // a frame's pixel row each
  int known = 0;         // rows with pixels known
  // The frame's picture as this painting left it: another hand writing its pixels changes it.
  qint64 key = 0;
  QSize size;

  explicit KnownRows(QSize frame) : rows(std::size_t(std::max(frame.height(), 0))), size(frame) {}
  void set(int y, const Row &row) {
    Row &was = rows[std::size_t(y)];
    known += (was.left == was.right) - (row.left == row.right);
    was = row;
  }
  // `area` (device pixels) is written by other hands: its rows are known no more where it meets them.
  void forget(const QRect &area) {
    if (known == 0 || area.isEmpty()) return;
    for (int y = std::max(area.top(), 0), bottom = std::min(area.bottom(), int(rows.size()) - 1); y <= bottom; ++y) {
      Row &row = rows[std::size_t(y)];
      if (row.left < row.right && area.left() < row.right && area.right() >= row.left) {
        row.right = row.left;
        --known;
      }
    }
  }
  void forgetAll() {
    if (known > 0) std::fill(rows.begin(), rows.end(), Row());
    known = 0;
  }
};

namespace {

constexpr qreal kEyeEpsilon = 1e-3;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LUMORA_WIDE_LANES 1
// Whether the processor has 32-byte lanes, for the scans over whole pictures (x86-64 only
// promises 16).
bool CACompositor_wideLanes() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#endif

QRectF toQ(const CGRect &r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

QPainterPath roundedPath(const QRectF &r, CGFloat radius) {
  QPainterPath path;
  const qreal rr = std::min<qreal>(radius, std::min(r.width(), r.height()) / 2);
  if (rr > 0)
    path.addRoundedRect(r, rr, rr);
  else
    path.addRect(r);
  return path;
}

QColor qColor(const CGColorRef &c, QColor fallback) { return c ? c->toQColor() : fallback; }

// The layer's quad on the visible side of the eye plane (w ≥ ε), in the layer's own space: w is
// linear in x and y there, so clipping the rectangle against it is one half-plane cut.
struct EyeClip {
  bool allBehind = false;
  bool crosses = false;
  QPolygonF visible;
};
EyeClip eyeClip(const QRectF &r, const QTransform &t) {
  EyeClip e;
  if (!t.isAffine()) {
    const auto w = [&](const QPointF &p) { return p.x() * t.m13() + p.y() * t.m23() + t.m33(); };
    const QPointF c[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    int behind = 0;
    for (const QPointF &p : c)
      behind += w(p) < kEyeEpsilon ? 1 : 0;
    if (behind == 4)
      e.allBehind = true;
    else if (behind > 0) {
      e.crosses = true;
      for (int i = 0; i < 4; ++i) {
        const QPointF a = c[i], b = c[(i + 1) % 4];
        const qreal wa = w(a), wb = w(b);
        if (wa >= kEyeEpsilon) e.visible << a;
        if ((wa >= kEyeEpsilon) != (wb >= kEyeEpsilon)) {
          const qreal f = (kEyeEpsilon - wa) / (wb - wa);
          e.visible << a + (b - a) * f;
        }
      }
    }
  }
  return e;
}

// Paints in the layer's space from here on, cut to the visible side of the eye plane.
void enterLayerSpace(QPainter &p, const QTransform &toDevice, const EyeClip &eye) {
  p.setTransform(toDevice);
  if (!eye.crosses) return;
  QPainterPath clip;
  clip.addPolygon(eye.visible);
  clip.closeSubpath();
  p.setClipPath(clip, Qt::IntersectClip);
}

// The device pixels a rectangle of the layer maps onto exactly, when it lands on whole pixels
// through a map without rotation or shear: there antialiasing and filtering change nothing, and
// Qt's untransformed fills and blits are several times faster than its transformed ones.
std::optional<QRect> wholePixels(const QRectF &local, const QTransform &t) {
  if (t.type() > QTransform::TxScale) return std::nullopt;
  const QRectF r = t.mapRect(local);
  const QRect whole(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                    QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1));
  constexpr qreal tolerance = 1e-6;
  if (std::fabs(r.left() - whole.left()) > tolerance || std::fabs(r.top() - whole.top()) > tolerance ||
      std::fabs(r.right() - (whole.right() + 1)) > tolerance ||
      std::fabs(r.bottom() - (whole.bottom() + 1)) > tolerance)
    return std::nullopt;
  return whole;
}

// A 32-bit pixel with alpha in its top byte (premultiplied or not) that hides what is below.
bool opaquePixel(quint32 pixel) { return pixel >= 0xff000000u; }

qsizetype keptBytes(const QImage &image) { return image.sizeInBytes(); }
qsizetype keptBytes(const QRegion &region) { return qsizetype(sizeof(QRect)) * (region.rectCount() + 4); }
qsizetype keptBytes(const QRect &) { return qsizetype(sizeof(QRect)) * 4; }
// A picture kept as copies of its parts that are not clear, each with its place in the picture:
// the clear rest changes nothing where it is put down over what lies below.
using CACompositor_Pieces = std::vector<std::pair<QPoint, QImage>>;
qsizetype keptBytes(const CACompositor_Pieces &pieces) {
  qsizetype bytes = 0;
  for (const auto &piece : pieces)
    bytes += piece.second.sizeInBytes();
  return bytes;
}

// Pictures (or what is found in them) kept by what they are made from, the least lately used
// dropped first once they pass `budget` bytes; the newest always stays, however large.
template <typename Key, typename Hash, typename Value = QImage> class KeptPictures {
public:
  explicit KeptPictures(qsizetype budget) : m_budget(budget) {}
  const Value *find(const Key &key) {
    const auto it = m_index.find(key);
    if (it == m_index.end()) return nullptr;
    m_entries.splice(m_entries.begin(), m_entries, it->second);
    return &it->second->image;
  }
  const Value &keep(Key key, Value image) {
    m_bytes += keptBytes(image);
    m_entries.push_front({std::move(key), std::move(image)});
    m_index.emplace(m_entries.front().key, m_entries.begin());
    while (m_bytes > m_budget && m_entries.size() > 1) {
      m_bytes -= keptBytes(m_entries.back().image);
      m_index.erase(m_entries.back().key);
      m_entries.pop_back();
    }
    return m_entries.front().image;
  }

private:
  struct Entry {
    Key key;
    Value image;
  };
  qsizetype m_budget;
  std::list<Entry> m_entries;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> m_index;
  qsizetype m_bytes = 0;
};

// What was found in pictures, kept by picture (its cache key).
template <typename Value> class CACompositor_FoundInPictures {
public:
  explicit CACompositor_FoundInPictures(qsizetype budget) : m_kept(budget) {}
  template <typename Find> const Value &of(const QImage &picture, Find find) {
    const qint64 key = picture.cacheKey();
    if (const Value *kept = m_kept.find(key)) return *kept;
    return m_kept.keep(key, find(picture));
  }
  // What was found another way (as the picture was made), kept for the picture as it is now.
  void keep(const QImage &picture, Value value) {
    const qint64 key = picture.cacheKey();
    if (!m_kept.find(key)) m_kept.keep(key, std::move(value));
  }

private:
  struct KeyHash {
    std::size_t operator()(qint64 k) const { return qHash(k); }
  };
  KeptPictures<qint64, KeyHash, Value> m_kept;
};

// The smallest rectangle of a premultiplied picture holding every pixel that is not wholly clear,
// kept by picture: a label's picture is mostly the clear space around its text, and putting a clear
// pixel down over another changes nothing. Per thread, as ResampledContents.
class CACompositor_PaintedExtents {
public:
  const QRect &of(const QImage &picture) { return m_kept.of(picture, find); }

private:
  // Whether a block of pixels is all clear, in a form that vectorises.
  template <int Step> [[gnu::always_inline]] static inline bool clearBlock(const quint32 *at) {
    quint32 any = 0;
    for (int i = 0; i < Step; ++i)
      any |= at[i];
    return any == 0;
  }
  // The first pixel of [from, to) that is not clear (else `to`), a block at a time while all are:
  // `Wide` pixels, then sixteen, then one.
  template <int Wide> [[gnu::always_inline]] static inline int firstPainted(const quint32 *row, int from, int to) {
    while (to - from >= Wide && clearBlock<Wide>(row + from))
      from += Wide;
    while (to - from >= 16 && clearBlock<16>(row + from))
      from += 16;
    while (from < to && row[from] == 0)
      ++from;
    return from;
  }
  // The last pixel of [from, to) that is not clear (else from - 1), from the end the same way.
  template <int Wide> [[gnu::always_inline]] static inline int lastPainted(const quint32 *row, int from, int to) {
    while (to - from >= Wide && clearBlock<Wide>(row + to - Wide))
      to -= Wide;
    while (to - from >= 16 && clearBlock<16>(row + to - 16))
      to -= 16;
    while (to > from && row[to - 1] == 0)
      --to;
    return to - 1;
  }
  [[gnu::always_inline]] static inline const quint32 *rowAt(const uchar *bits, qsizetype stride, int y) {
    return reinterpret_cast<const quint32 *>(bits + y * stride);
  }
  template <int Wide> [[gnu::always_inline]] static inline QRect findIn(const QImage &picture) {
    const int width = picture.width(), height = picture.height();
    const uchar *const bits = picture.constBits();
    const qsizetype stride = picture.bytesPerLine();
    // No lambdas here: they would be made without the caller's lanes.
    int top = 0, bottom = height - 1;
    while (top <= bottom && firstPainted<Wide>(rowAt(bits, stride, top), 0, width) == width)
      ++top;
    if (top > bottom) return {};
    while (firstPainted<Wide>(rowAt(bits, stride, bottom), 0, width) == width)
      --bottom;
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
      const quint32 *at = rowAt(bits, stride, y);
      left = firstPainted<Wide>(at, 0, left);
      right = lastPainted<Wide>(at, right + 1, width);
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
  }
#ifdef LUMORA_WIDE_LANES
  // Most of a label's picture is clear: with 32-byte lanes, a block is 64 pixels.
  [[gnu::target("avx2")]] static QRect findWide(const QImage &picture) { return findIn<64>(picture); }
  static QRect find(const QImage &picture) {
    return CACompositor_wideLanes() ? findWide(picture) : findIn<16>(picture);
  }
#else
  static QRect find(const QImage &picture) { return findIn<16>(picture); }
#endif
  CACompositor_FoundInPictures<QRect> m_kept{qsizetype(64) << 10};
};

CACompositor_PaintedExtents &CACompositor_paintedExtents() {
  thread_local CACompositor_PaintedExtents extents;
  return extents;
}

// The pixels of a see-through picture that are wholly opaque, as a few rectangles in its own
// pixels, kept by picture: a cover with a see-through edge still hides what lies under the rest.
// Pictures whose opaque pixels make more than a few rectangles (text) count as having none, and
// slivers (a short number's strokes) are left out: cutting them from a background would split its
// fill into dozens for a few pixels the picture paints over anyway.
// Per thread, as ResampledContents.
class CACompositor_OpaqueParts {
public:
  const QRegion &of(const QImage &picture) { return m_kept.of(picture, find); }

private:
  static constexpr int kMostRectangles = 64;
  static constexpr int kLeastSide = 8;
  // The first pixel from `at` on that is opaque (or not, as `opaque` says), sixteen at a time
  // while none is, in a form that vectorises: a picture's rows are long runs of either.
  static const quint32 *firstWith(bool opaque, const quint32 *at, const quint32 *end) {
    constexpr int kStep = 16;
    if (opaque) {
      // An alpha of 0xff is the only one that carries into bit 8 when one is added.
      while (end - at >= kStep) {
        quint32 carried = 0;
        for (int i = 0; i < kStep; ++i)
          carried |= (at[i] >> 24) + 1;
        if (carried & 0x100u) break;
        at += kStep;
      }
    } else {
      while (end - at >= kStep) {
        quint32 all = ~0u;
        for (int i = 0; i < kStep; ++i)
          all &= at[i];
        if (!opaquePixel(all)) break;
        at += kStep;
      }
    }
    while (at != end && opaquePixel(*at) != opaque)
      ++at;
    return at;
  }
  static QRegion find(const QImage &picture) {
    const QImage::Format format = picture.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_ARGB32) return {};
    // Rows with the same opaque runs make one band, rows with none end it.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> runs, bandRuns;
    // Only what is painted may be opaque: the clear space around a label's text is not looked at.
    const QRect painted = CACompositor_paintedExtents().of(picture);
    if (painted.isEmpty()) return {};
    int bandTop = painted.top();
    const auto endBand = [&](int y) {
      for (const auto &[left, right] : bandRuns)
        rects.emplace_back(QPoint(left, bandTop), QPoint(right - 1, y - 1));
      bandRuns.clear();
    };
    for (int y = painted.top(); y <= painted.bottom(); ++y) {
      runs.clear();
      const auto *row = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
      for (const quint32 *at = row + painted.left(), *end = row + painted.right() + 1;
           (at = firstWith(true, at, end)) != end;) {
        const quint32 *past = firstWith(false, at, end);
        runs.emplace_back(int(at - row), int(past - row));
        at = past;
        if (rects.size() + runs.size() > std::size_t(kMostRectangles)) return {};
      }
      if (runs != bandRuns) {
        endBand(y);
        bandRuns = runs;
        bandTop = y;
      }
    }
    endBand(painted.bottom() + 1);
    if (rects.size() > std::size_t(kMostRectangles)) return {};
    QRegion region;
    for (const QRect &r : rects)
      if (r.width() >= kLeastSide && r.height() >= kLeastSide) region += r;
    return region;
  }
  CACompositor_FoundInPictures<QRegion> m_kept{qsizetype(256) << 10};
};

CACompositor_OpaqueParts &CACompositor_opaqueParts() {
  thread_local CACompositor_OpaqueParts parts;
  return parts;
}

// An opaque picture as one colour and, on each of its rows, the run between the first and the last
// pixel of another: a row's picture is mostly its background, and filling that is about half the
// work of copying it (nothing is read). Kept by picture, per thread, as ResampledContents.
struct CACompositor_Runs {
  quint32 colour = 0;
  std::vector<std::pair<int, int>> rows; // [first, past last) of another colour; equal: none
  // Whether putting it down so is worth it: most of it is the colour.
  bool worth = false;
};

qsizetype keptBytes(const CACompositor_Runs &runs) {
  return qsizetype(sizeof(runs)) + qsizetype(runs.rows.size() * sizeof(runs.rows.front()));
}

class CACompositor_RunsOfColour {
public:
  const CACompositor_Runs &of(const QImage &picture) { return m_kept.of(picture, find); }
  // What was found row by row as the picture was made, kept for it as it is now.
  void keep(const QImage &picture, CACompositor_Runs runs) {
    weigh(runs, picture.width());
    m_kept.keep(picture, std::move(runs));
  }
  // Worth it when most of the picture is the colour.
  static void weigh(CACompositor_Runs &runs, int width) {
    const qint64 others =
        std::accumulate(runs.rows.begin(), runs.rows.end(), qint64(0),
                        [](qint64 sum, const std::pair<int, int> &run) { return sum + run.second - run.first; });
    runs.worth = others * 2 < qint64(width) * qint64(runs.rows.size());
  }
  // The run of a row's pixels between its first and its last of another colour than `colour`.
  static std::pair<int, int> runOf(const quint32 *row, int width, quint32 colour) {
#ifdef LUMORA_WIDE_LANES
    if (CACompositor_wideLanes()) return runWide(row, width, colour);
#endif
    return runIn<16>(row, width, colour);
  }

private:
  // Whether a block of pixels is all `colour`, in a form that vectorises.
  template <int Step> [[gnu::always_inline]] static inline bool sameBlock(const quint32 *at, quint32 colour) {
    quint32 any = 0;
    for (int i = 0; i < Step; ++i)
      any |= at[i] ^ colour;
    return any == 0;
  }
  template <int Wide>
  [[gnu::always_inline]] static inline std::pair<int, int> runIn(const quint32 *row, int width, quint32 colour) {
    int first = 0, past = width;
    while (past - first >= Wide && sameBlock<Wide>(row + first, colour))
      first += Wide;
    while (first < past && row[first] == colour)
      ++first;
    while (past - first >= Wide && sameBlock<Wide>(row + past - Wide, colour))
      past -= Wide;
    while (past > first && row[past - 1] == colour)
      --past;
    return {first, past};
  }
#ifdef LUMORA_WIDE_LANES
  [[gnu::target("avx2")]] static std::pair<int, int> runWide(const quint32 *row, int width, quint32 colour) {
    return runIn<32>(row, width, colour);
  }
#endif
  static CACompositor_Runs find(const QImage &picture) {
    CACompositor_Runs runs;
    const int width = picture.width(), height = picture.height();
    if (width <= 0 || height <= 0 || picture.depth() != 32) return runs;
    const uchar *const bits = picture.constBits();
    const qsizetype stride = picture.bytesPerLine();
    // The top left pixel stands for the background: any colour would do, this one is likely.
    runs.colour = reinterpret_cast<const quint32 *>(bits)[0];
    runs.rows.resize(std::size_t(height));
    for (int y = 0; y < height; ++y)
      runs.rows[std::size_t(y)] = runOf(reinterpret_cast<const quint32 *>(bits + y * stride), width, runs.colour);
    weigh(runs, width);
    return runs;
  }
  CACompositor_FoundInPictures<CACompositor_Runs> m_kept{qsizetype(256) << 10};
};

CACompositor_RunsOfColour &CACompositor_runsOfColour() {
  thread_local CACompositor_RunsOfColour runs;
  return runs;
}


// Rectangles of a premultiplied picture that hold every pixel of it that is not wholly clear, a
// few at most: a ring's picture is clear inside and blending that inside would cost as much as the
// ring. Rows whose painted runs (gaps narrower than kGap taken in) lie about alike make one band.
std::vector<QRect> CACompositor_paintedParts(const QImage &picture) {
  constexpr int kGap = 16, kMostParts = 32;
  const int width = picture.width(), height = picture.height();
  const auto firstPainted = [width](const quint32 *row, int from, int to) {
    constexpr int kStep = 16;
    to = std::min(to, width);
    for (; to - from >= kStep; from += kStep) {
      quint32 any = 0;
      for (int i = 0; i < kStep; ++i)
        any |= row[from + i];
      if (any) break;
    }
    while (from < to && row[from] == 0)
      ++from;
    return from;
  };
  std::vector<QRect> parts, band;
  std::vector<std::pair<int, int>> runs; // [first, past last) painted
  // Failing that, what each run of rows with painted pixels holds.
  std::vector<QRect> rowBands;
  QRect all;
  const auto closeBand = [&] {
    parts.insert(parts.end(), band.begin(), band.end());
    band.clear();
  };
  for (int y = 0; y < height; ++y) {
    const auto *row = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
    runs.clear();
    for (int x = firstPainted(row, 0, width); x < width; x = firstPainted(row, x, width)) {
      int past = x + 1;
      for (;;) {
        while (past < width && row[past] != 0)
          ++past;
        const int next = firstPainted(row, past, past + kGap);
        if (next >= std::min(width, past + kGap)) break;
        past = next + 1;
      }
      runs.emplace_back(x, past);
      x = past;
    }
    const auto alike = [&](std::size_t i) {
      const QRect &r = band[i];
      const int left = runs[i].first, right = runs[i].second - 1;
      return left <= r.right() && right >= r.left() && std::abs(left - r.left()) <= kGap &&
             std::abs(right - r.right()) <= kGap;
    };
    bool continues = !runs.empty() && runs.size() == band.size();
    for (std::size_t i = 0; continues && i < runs.size(); ++i)
      continues = alike(i);
    if (continues) {
      for (std::size_t i = 0; i < runs.size(); ++i)
        band[i] |= QRect(runs[i].first, y, runs[i].second - runs[i].first, 1);
    } else {
      closeBand();
      for (const auto &[left, past] : runs)
        band.emplace_back(left, y, past - left, 1);
    }
    QRect across;
    for (const auto &[left, past] : runs)
      across |= QRect(left, y, past - left, 1);
    if (!across.isEmpty() && !rowBands.empty() && rowBands.back().bottom() == y - 1)
      rowBands.back() |= across;
    else if (!across.isEmpty())
      rowBands.push_back(across);
    all |= across;
  }
  closeBand();
  if (parts.size() <= std::size_t(kMostParts)) return parts;
  if (rowBands.size() <= std::size_t(kMostParts)) return rowBands;
  return {all};
}

// Qt's raster engine hands a blend of 96 spans or more (a fill or a filtered picture taller than
// about 96 device rows) to its thread pool in bands and waits for them; on a busy machine those
// threads start late and the frame waits with them (a table's row backgrounds and covers, a grid
// of thumbnails). In bands of whole device rows, a few dozen at a time, the same pixels are
// painted here instead.
constexpr int kBandRows = 64;
// An antialiased picture whose sides fall between device pixels (a grid's cells spread over a
// width their sides do not divide) is up to three spans a row: the two partly covered edge
// pixels and the run between.
constexpr int kPictureBandRows = 31;

// Only Qt's raster engine farms work out; a document's painter keeps each fill and picture whole.
bool paintsInBands(QPainter &p) { return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster; }

// `part` (device pixels, the painter untransformed) filled with `colour`.
void fillOnThisThread(QPainter &p, const QRect &part, const QColor &colour) {
  if (!paintsInBands(p)) {
    p.fillRect(part, colour);
    return;
  }
  for (int top = part.top(); top <= part.bottom(); top += kBandRows)
    p.fillRect(QRect(part.left(), top, part.width(), std::min(kBandRows, part.bottom() + 1 - top)), colour);
}

// `count` 32-bit pixels from `at` set to `pixel`; one of four equal bytes (white, black) by the
// library's fill, the fastest there is.
void fillPixels(quint32 *at, qsizetype count, quint32 pixel) {
  if (pixel == (pixel & 0xffu) * 0x01010101u)
    std::memset(at, int(pixel & 0xffu), std::size_t(count) * 4);
  else
    std::fill_n(at, count, pixel);
}

// A picture of `colour` and each row's span of other pixels, put down at `at` of `into` (32 bits,
// holding all of it): the colour filled, the spans copied. The spans' pixels lie in rows of
// `stride` pixels (a whole picture), or one span after another where `stride` is 0. `known`: what
// is known of `into`'s rows, used where a row held the same colour and kept up to date.
void putDownSpans(QImage &into, const QRect &at, quint32 colour, const std::vector<std::pair<int, int>> &spans,
                  const quint32 *pixels, qsizetype stride, CACompositor::KnownRows *known = nullptr) {
  uchar *const bits = into.bits();
  const qsizetype intoStride = into.bytesPerLine();
  const int width = at.width();
  // Rows of the picture's whole width lie one after another: those all of the colour are one fill.
  const bool across = at.left() == 0 && qsizetype(width) * 4 == intoStride;
  const quint32 *next = pixels;
  for (int y = 0; y < at.height();) {
    auto *const row = reinterpret_cast<quint32 *>(bits + (at.top() + y) * intoStride) + at.left();
    const auto [first, past] = spans[std::size_t(y)];
    const quint32 *const from = stride ? pixels + y * stride + first : next;
    if (known) {
      const CACompositor::KnownRows::Row was = known->rows[std::size_t(at.top() + y)];
      known->set(at.top() + y, {at.left(), at.left() + width, colour, first, past});
      if (was.left == at.left() && was.right == at.left() + width && was.colour == colour) {
#ifndef NDEBUG
        for (int x = 0; x < width; ++x)
          if ((x < was.first || x >= was.past) && row[x] != colour) qFatal("a frame's row is not as it was known");
#endif
        // The colour only over the other pixels there were, outside those that come now.
        if (was.first < was.past && first < past) {
          if (was.first < first) fillPixels(row + was.first, std::min(was.past, first) - was.first, colour);
          const int after = std::max(was.first, past);
          if (was.past > after) fillPixels(row + after, was.past - after, colour);
        } else if (was.first < was.past) {
          fillPixels(row + was.first, was.past - was.first, colour);
        }
        std::memcpy(row + first, from, std::size_t(past - first) * 4);
        next += past - first;
        ++y;
        continue;
      }
    }
    int plain = 1;
    while (!known && across && first == width && y + plain < at.height() && spans[std::size_t(y + plain)].first == width)
      ++plain;
    if (plain > 1) {
      fillPixels(row, qsizetype(width) * plain, colour);
      y += plain;
      continue;
    }
    fillPixels(row, first, colour);
    std::memcpy(row + first, from, std::size_t(past - first) * 4);
    next += past - first;
    fillPixels(row + past, width - past, colour);
    ++y;
  }
}

// The pixel Qt's raster engine fills with an opaque colour on 32-bit pixels of a format, found
// by letting it fill some; per thread, the last few.
quint32 CACompositor_pixelOf(const QColor &colour, QImage::Format format) {
  struct Found {
    QImage::Format format;
    QRgba64 colour;
    quint32 pixel;
  };
  thread_local std::vector<Found> found;
  const QRgba64 c = colour.rgba64();
  for (const Found &f : found)
    if (f.format == format && f.colour == c) return f.pixel;
  // Wide enough for the engine's vector path.
  QImage pixels(64, 1, format);
  {
    QPainter q(&pixels);
    q.fillRect(pixels.rect(), colour);
  }
  const quint32 pixel = reinterpret_cast<const quint32 *>(pixels.constBits())[0];
  if (found.size() >= 16) found.erase(found.begin());
  found.push_back({format, c, pixel});
  return pixel;
}

// `paint` called once for each band of `bandRows` device rows of `rows`, clipped to it.
template <typename Paint> void inRowBands(QPainter &p, const QRect &rows, int bandRows, const Paint &paint) {
  const QTransform t = p.transform();
  for (int top = rows.top(); top <= rows.bottom(); top += bandRows) {
    p.save();
    p.resetTransform();
    p.setClipRect(QRect(rows.left(), top, rows.width(), std::min(bandRows, rows.bottom() + 1 - top)),
                  Qt::IntersectClip);
    p.setTransform(t);
    paint();
    p.restore();
  }
}

// The part `source` of `image` drawn into `dest` as the painter is set, through clips of whole
// device rows. `banded` only where the painter clips to whole device pixels, as a clip of
// antialiased spans would meet the bands' edges.
void drawOnThisThread(QPainter &p, const QRectF &dest, const QImage &image, const QRectF &source, bool banded) {
  const QTransform t = p.transform();
  // Only the rows on the picture painted into: a zoomed photo may reach far beyond them.
  const QRect rows = banded && paintsInBands(p) && p.testRenderHint(QPainter::SmoothPixmapTransform) &&
                             t.type() <= QTransform::TxScale
                         ? t.mapRect(dest).toAlignedRect() & QRect(0, 0, p.device()->width(), p.device()->height())
                         : QRect();
  if (rows.height() <= kPictureBandRows) {
    p.drawImage(dest, image, source);
    return;
  }
  inRowBands(p, rows, kPictureBandRows, [&] { p.drawImage(dest, image, source); });
}

// Contents resampled to the device pixels they cover, kept while the picture, its part and the size
// stay: a scrolled or re-shown layer then blits instead of filtering its picture again each frame.
// Per thread, as pictures may be composited off the main thread.
class ResampledContents {
public:
  // The picture's part drawn into `dest` through `toDevice` (upright), as it would be onto the
  // device, into an image whose origin is the device pixel `origin`; when it is not kept yet, made
  // only if `make` (else none).
  const QImage *image(const QImage &picture, const QRect &source, const QRectF &dest, const QTransform &toDevice,
                      const QPoint &origin, QPainter::RenderHints hints, bool make) {
    const QRectF device = toDevice.mapRect(dest);
    const QPointF offset = device.topLeft() - QPointF(origin);
    // Qt takes another path for a scaled painter than for a translated one: the same one is taken here.
    const Key key{picture.cacheKey(), source, offset.x(), offset.y(), device.width(), device.height(),
                  int(toDevice.type()), int(hints)};
    if (const QImage *kept = m_kept.find(key)) return kept;
    if (!make) return nullptr;
    QImage out(QRectF(offset, device.size()).toAlignedRect().size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
      QPainter rp(&out);
      // Edges antialias as the frame's painter would.
      rp.setRenderHints(hints);
      rp.setTransform(toDevice * QTransform::fromTranslate(-origin.x(), -origin.y()));
      drawOnThisThread(rp, dest, picture, QRectF(source), true);
    }
    return &m_kept.keep(key, std::move(out));
  }

private:
  struct Key {
    qint64 picture;
    QRect source;
    qreal dx, dy, width, height;
    int transformType;
    int hints;
    bool operator==(const Key &) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key &k) const {
      return qHashMulti(0, k.picture, k.source.x(), k.source.y(), k.source.width(), k.source.height(), k.dx, k.dy,
                        k.width, k.height, k.transformType, k.hints);
    }
  };
  KeptPictures<Key, KeyHash> m_kept{qsizetype(32) << 20};
};

// The device pixel where a rectangle of the layer begins.
QPoint deviceOrigin(const QRectF &local, const QTransform &toDevice) {
  const QRectF device = toDevice.mapRect(local);
  return {int(std::floor(device.left())), int(std::floor(device.top()))};
}

ResampledContents &resampledContents() {
  thread_local ResampledContents cache;
  return cache;
}

// Path shadows blurred lately, by all that makes them. A shadow is blurred whole, so its picture
// does not depend on where it lies, only on the fraction of a pixel it lies at: layers whose
// shadows are made alike (a shelf's covers) share one blur, and a row sliding past the screen's
// edge keeps its blur. Per thread, as ResampledContents.
class CACompositor_PathShadows {
public:
  struct Inputs {
    QPainterPath path;
    QColor color;
    QTransform toImage;
    QSize size;
    qreal blur = 0;
    QPainter::RenderHints hints;
    bool operator==(const Inputs &o) const {
      const QTransform &a = toImage, &b = o.toImage;
      if (!(size == o.size && blur == o.blur && hints == o.hints && color == o.color && a.m11() == b.m11() &&
            a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21() && a.m22() == b.m22() &&
            a.m23() == b.m23() && a.m31() == b.m31() && a.m32() == b.m32() && a.m33() == b.m33() &&
            path.fillRule() == o.path.fillRule() && path.elementCount() == o.path.elementCount()))
        return false;
      // Exactly, point by point: QPainterPath's own comparison is fuzzy, which no hash can follow.
      for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element &e = path.elementAt(i), &f = o.path.elementAt(i);
        if (e.type != f.type || e.x != f.x || e.y != f.y) return false;
      }
      return true;
    }
  };
  const QImage *find(const Inputs &inputs) { return m_kept.find(inputs); }
  void keep(Inputs inputs, QImage image) { m_kept.keep(std::move(inputs), std::move(image)); }

private:
  struct InputsHash {
    std::size_t operator()(const Inputs &k) const {
      const QTransform &t = k.toImage;
      std::size_t h = qHashMulti(0, k.size.width(), k.size.height(), k.blur, int(k.hints), quint64(k.color.rgba64()),
                                 int(k.path.fillRule()), t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(),
                                 t.m31(), t.m32(), t.m33());
      for (int i = 0; i < k.path.elementCount(); ++i) {
        const QPainterPath::Element &e = k.path.elementAt(i);
        h = qHashMulti(h, int(e.type), e.x, e.y);
      }
      return h;
    }
  };
  KeptPictures<Inputs, InputsHash> m_kept{qsizetype(16) << 20};
};

CACompositor_PathShadows &CACompositor_pathShadows() {
  thread_local CACompositor_PathShadows cache;
  return cache;
}

// Puts `image` (or its part `source`) down at device pixel `at`, untransformed. Filtering changes
// nothing there; with the smooth hint on the image would go through the span pipeline. An opaque
// picture put down as it is copies its rows; blending the rows of any other (a group's picture at
// its opacity, a mask's cut) is handed to Qt's pool from 96 rows on, where the frame waits for it
// on a busy machine. Each pixel blends on its own, so bands of rows put down the same pixels.
void blit(QPainter &p, QPoint at, const QImage &image, const QRect &source = QRect()) {
  const QTransform t = p.transform();
  const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
  p.resetTransform();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect part = source.isNull() ? image.rect() : source & image.rect();
  const bool copied = !image.hasAlphaChannel() && p.opacity() >= 1 &&
                      (p.compositionMode() == QPainter::CompositionMode_SourceOver ||
                       p.compositionMode() == QPainter::CompositionMode_Source);
  if (part.height() <= kBandRows || copied || !paintsInBands(p)) {
    if (source.isNull())
      p.drawImage(at, image);
    else
      p.drawImage(at, image, source);
  } else {
    for (int top = part.top(); top <= part.bottom(); top += kBandRows)
      p.drawImage(at + QPoint(0, top - part.top()), image,
                  QRect(part.left(), top, part.width(), std::min(kBandRows, part.bottom() + 1 - top)));
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  p.setTransform(t);
}

// `path` filled as the painter is set, through clips of whole device rows few enough for each
// band to stay on this thread (a ring is up to four antialiased spans a row). `banded` only where
// the painter clips to whole device pixels.
void fillPathOnThisThread(QPainter &p, const QPainterPath &path, const QColor &colour, bool banded) {
  constexpr int kPathBandRows = 23;
  const QTransform t = p.transform();
  const QRect rows =
      banded && paintsInBands(p) && t.isAffine()
          ? t.mapRect(path.boundingRect()).toAlignedRect() & QRect(0, 0, p.device()->width(), p.device()->height())
          : QRect();
  if (rows.height() <= kPathBandRows) {
    p.fillPath(path, colour);
    return;
  }
  inRowBands(p, rows, kPathBandRows, [&] { p.fillPath(path, colour); });
}

// The part `source` of `image` put down one picture pixel on one device pixel from `at`; over
// source, only what of it is not clear.
void blitPainted(QPainter &p, QPoint at, const QImage &image, const QRect &source) {
  QRect part = source;
  if (p.compositionMode() == QPainter::CompositionMode_SourceOver &&
      image.format() == QImage::Format_ARGB32_Premultiplied)
    part &= CACompositor_paintedExtents().of(image);
  if (!part.isEmpty()) blit(p, at + (part.topLeft() - source.topLeft()), image, part);
}

// The picture a painter paints into, when its 32-bit pixels may be written straight, one device
// pixel on one picture pixel. Not one shared with another: writing would copy it away from the
// painter.
QImage *writableImage(QPainter &p) {
  auto *image = dynamic_cast<QImage *>(p.device());
  if (!image || !image->isDetached() || image->devicePixelRatio() != 1 ||
      (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32))
    return nullptr;
  return image;
}

// Every pixel of a row of premultiplied pixels is opaque.
// The alpha bytes of a row together, in a form that vectorises.
[[gnu::always_inline]] inline quint32 allOfRow(const quint32 *row, int width) {
  quint32 all = ~0u;
  for (int x = 0; x < width; ++x)
    all &= row[x];
  return all;
}

#ifdef LUMORA_WIDE_LANES
[[gnu::target("avx2")]] quint32 allOfRowWide(const quint32 *row, int width) { return allOfRow(row, width); }
#endif

bool opaqueRow(const quint32 *row, int width) {
#ifdef LUMORA_WIDE_LANES
  if (CACompositor_wideLanes()) return opaquePixel(allOfRowWide(row, width));
#endif
  return opaquePixel(allOfRow(row, width));
}

// Every pixel of a premultiplied picture is opaque.
bool whollyOpaque(const QImage &picture) {
  for (int y = 0; y < picture.height(); ++y)
    if (!opaqueRow(reinterpret_cast<const quint32 *>(picture.constScanLine(y)), picture.width())) return false;
  return true;
}

// A plain gradient of opaque colours: it paints every pixel of its bounds opaquely.
bool opaqueGradient(const CALayer &layer) {
  if (typeid(layer) != typeid(CAGradientLayer) || layer.hasRunningAnimations()) return false;
  const auto &colors = static_cast<const CAGradientLayer &>(layer).colors();
  return !colors.empty() && std::all_of(colors.begin(), colors.end(), [](const CGColorRef &c) {
    return c && c->alpha() >= 1 && !c->patternImage();
  });
}

// Opaque gradients painted lately, by all that makes them, on whole device pixels: a gradient
// depends only on where a pixel lies in its layer, so a scrolled row of a shelf (or all of its
// rows alike) puts down the kept picture instead of working out each pixel's colour again.
// Per thread, as ResampledContents.
class CACompositor_Gradients {
public:
  // Paints the gradient's layer onto `whole` (its bounds through `toDevice`) but for `hidden`, from
  // the kept picture when it has one. Answers false, painting nothing, when it cannot be kept.
  // `softClips`: a clip in force may cut a pixel in part.
  bool paint(const CAGradientLayer &layer, const QTransform &toDevice, const QRect &whole, bool softClips,
             const QRegion &hidden, QPainter &p) {
    if (p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver || !opaqueGradient(layer))
      return false;
    // A gradient running straight down has one colour along each row: a strip of it, put down
    // side by side, is the whole (a shelf's rows), and far less to paint and keep.
    const int width = layer.startPoint().x == layer.endPoint().x ? std::min(whole.width(), kStripWidth) : whole.width();
    // One past half the budget is painted in place: keeping it would push out all the others.
    if (qint64(width) * whole.height() * 4 > kBudget / 2) return false;
    Key key{{},
            layer.locations(),
            layer.startPoint().x,
            layer.startPoint().y,
            layer.endPoint().x,
            layer.endPoint().y,
            toQ(layer.bounds()),
            toDevice.m11(),
            toDevice.m22(),
            int(p.renderHints()),
            width};
    for (const CGColorRef &c : layer.colors())
      key.colors.push_back(c->toQColor().rgba64());
    const QImage *kept = m_kept.find(key);
    if (!kept) {
      // The device's pixels moved by whole pixels: each pixel's place in the layer, and so its
      // colour, comes out as it would on the device.
      QImage picture(width, whole.height(), QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::transparent);
      {
        QPainter gp(&picture);
        gp.setRenderHints(p.renderHints());
        gp.setTransform(toDevice * QTransform::fromTranslate(-whole.x(), -whole.y()));
        layer.paintOwnContent(gp);
      }
      // Every pixel came out opaque: kept as such, it is put down by copying rows, not blending.
      if (whollyOpaque(picture)) picture.reinterpretAsFormat(QImage::Format_RGB32);
      kept = &m_kept.keep(std::move(key), std::move(picture));
    }
    const QRegion shown = hidden.isEmpty() ? QRegion(whole) : QRegion(whole) - hidden;
    if (width == whole.width() || softClips) {
      for (int x = 0; x < whole.width(); x += width) {
        const QRect strip(whole.x() + x, whole.y(), std::min(width, whole.width() - x), whole.height());
        for (const QRect &part : shown.intersected(strip))
          blit(p, part.topLeft(), *kept, part.translated(-strip.topLeft()));
      }
      return true;
    }
    // Strips side by side: each row of the device is written once, left to right, instead of a
    // strip's width at a time. Under a clip that cuts pixels in part the two come out differently
    // at its edge. Opaque strips on a picture of the painter's own are copied straight into its
    // rows, as the tiled fill below would copy them, without its span machinery.
    if (QImage *device = writableImage(p); device && kept->format() == QImage::Format_RGB32) {
      p.save();
      p.resetTransform();
      QRegion into = shown & device->rect();
      if (p.hasClipping()) into &= p.clipRegion();
      p.restore();
      // Taken once: each scanLine() of a picture asks whether it is shared.
      uchar *const bits = device->bits();
      const qsizetype stride = device->bytesPerLine();
      const uchar *const from = kept->constBits();
      const qsizetype keptStride = kept->bytesPerLine();
      for (const QRect &part : into)
        for (int y = part.top(); y <= part.bottom(); ++y) {
          const auto *strip = reinterpret_cast<const quint32 *>(from + (y - whole.y()) * keptStride);
          auto *row = reinterpret_cast<quint32 *>(bits + y * stride);
          for (int x = part.left(), end = part.right() + 1; x < end;) {
            const int at = (x - whole.x()) % width, n = std::min(width - at, end - x);
            std::copy_n(strip + at, n, row + x);
            x += n;
          }
        }
      return true;
    }
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing, false);
    QBrush strips(*kept);
    strips.setTransform(QTransform::fromTranslate(whole.x(), whole.y()));
    for (const QRect &part : shown)
      p.fillRect(part, strips);
    p.restore();
    return true;
  }

private:
  static constexpr qsizetype kBudget = qsizetype(24) << 20;
  static constexpr int kStripWidth = 128;
  struct Key {
    std::vector<QRgba64> colors;
    std::vector<double> locations;
    qreal startX, startY, endX, endY;
    QRectF bounds;
    qreal scaleX, scaleY;
    int hints;
    int width; // of the picture
    bool operator==(const Key &o) const {
      return colors == o.colors && locations == o.locations && startX == o.startX && startY == o.startY &&
             endX == o.endX && endY == o.endY && bounds == o.bounds && scaleX == o.scaleX && scaleY == o.scaleY &&
             hints == o.hints && width == o.width;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key &k) const {
      std::size_t h = qHashMulti(0, k.startX, k.startY, k.endX, k.endY, k.bounds.x(), k.bounds.y(), k.bounds.width(),
                                 k.bounds.height(), k.scaleX, k.scaleY, k.hints);
      for (const QRgba64 &c : k.colors)
        h = qHashMulti(h, quint64(c));
      for (const double l : k.locations)
        h = qHashMulti(h, l);
      return h;
    }
  };
  KeptPictures<Key, KeyHash> m_kept{kBudget};
};

CACompositor_Gradients &CACompositor_gradients() {
  thread_local CACompositor_Gradients cache;
  return cache;
}

// A clip to the layer's shape; a plain rectangle stays a rectangle, which Qt clips by far faster.
void clipTo(QPainter &p, const QRectF &bounds, const QPainterPath &shape, bool rounded) {
  if (rounded) {
    p.setClipPath(shape, Qt::IntersectClip);
  } else if (const std::optional<QRect> whole = wholePixels(bounds, p.transform())) {
    // Given in device pixels: a fractional or transformed rectangle under antialiasing becomes a
    // clip of spans, and every fill inside it goes through the slow clipped blend.
    const QTransform t = p.transform();
    p.resetTransform();
    p.setClipRect(*whole, Qt::IntersectClip);
    p.setTransform(t);
  } else {
    p.setClipRect(bounds, Qt::IntersectClip);
  }
}

QRect deviceRect(const QPainter &p) {
  const QPaintDevice *d = p.device();
  return {0, 0, d->width(), d->height()};
}

// Rounded layers' own parts painted lately (a picture cut to the corners, a border ring), each by
// all that makes it, as pictures on a clear ground with their place on whole device pixels: a
// row's round portrait is cut again on every frame otherwise, and Qt hands a blend under a curved
// clip of a hundred spans or more to its thread pool and waits for it. Over source, onto 32-bit
// pixels and under no clip that cuts a pixel in part, putting the kept part down comes out as
// painting it there: a pixel covered in part by the shape gets the same share of the picture or
// colour, blended over what lies below the same way. Per thread, as ResampledContents.
QRect innerPixels(const QRectF &local, const QTransform &t);

// A rounded background of an opaque colour as kept: the device pixels wholly inside its straight
// edges, written as the colour's pixel, and pieces of its picture for the corners and edges.
struct CACompositor_RoundedFill {
  std::vector<QRect> solid; // in the picture's pixels
  quint32 pixel = 0;
  CACompositor_Pieces edges;
};
qsizetype keptBytes(const CACompositor_RoundedFill &fill) {
  return keptBytes(fill.edges) + qsizetype(sizeof(QRect)) * qsizetype(fill.solid.size() + 4);
}

class CACompositor_RoundedParts {
public:
  // Whether a part painted on `p` through `toDevice` may be put down kept.
  static bool keepable(const QPainter &p, const QTransform &toDevice, int softClips) {
    const auto *image = dynamic_cast<const QImage *>(p.device());
    return softClips == 0 && image && p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
           (image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32) &&
           p.opacity() >= 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
           toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
  }
  // Pictures of 8 bits a channel: Qt blends finer ones at 16 bits, where the share of a pixel
  // kept at 8 bits would come out otherwise.
  static bool cuttable(const QImage &picture) {
    const QImage::Format f = picture.format();
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32 || f == QImage::Format_RGB32;
  }
  // The part `source` of `picture` put down on the device pixels `whole`, cut to the layer's
  // rounded shape (its bounds and corner radius, in the layer's space); when it is not kept yet,
  // made only if `make` (else none).
  const QImage *cutPicture(const QImage &picture, const QRect &source, const QRect &whole, const QRectF &bounds,
                           qreal radius, const QTransform &toDevice, QPainter::RenderHints hints, bool make) {
    const QTransform toPart = toDevice * QTransform::fromTranslate(-whole.x(), -whole.y());
    Key key{Cut, picture.cacheKey(), source, whole.size(), bounds, radius, 0, toPart.m11(), toPart.m22(),
            toPart.dx(), toPart.dy(), int(hints)};
    if (const QImage *kept = m_kept.find(key)) return kept;
    if (!make) return nullptr;
    QImage part(whole.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    {
      QPainter rp(&part);
      rp.setRenderHints(hints);
      rp.setTransform(toPart);
      rp.setClipPath(roundedPath(bounds, radius), Qt::IntersectClip);
      blitPainted(rp, QPoint(0, 0), picture, source);
    }
    return &m_kept.keep(std::move(key), std::move(part));
  }
  // The border ring of `width` in `colour` along the rounded shape, with the device pixel where its
  // picture begins. Kept as the pieces of the picture along the edge, so a large layer's ring
  // blends no more than its own pixels: painted straight, a ring too tall to stay on this thread
  // is filled band by band, and Qt works out the whole path again for each band.
  std::optional<std::pair<QPoint, const CACompositor_Pieces *>> ring(const QRectF &bounds, qreal radius, qreal width,
                                                                      const QColor &colour, const QTransform &toDevice,
                                                                      QPainter::RenderHints hints) {
    const QRectF device = toDevice.mapRect(bounds);
    const QPoint origin(int(std::floor(device.left())), int(std::floor(device.top())));
    const QSize size = QRectF(device.topLeft() - QPointF(origin), device.size()).toAlignedRect().size();
    if (size.isEmpty() || size.width() > kLargestRing || size.height() > kLargestRing) return std::nullopt;
    const QTransform toPart = toDevice * QTransform::fromTranslate(-origin.x(), -origin.y());
    Key key{Ring, qint64(colour.rgba64()), QRect(), size, bounds, radius, width, toPart.m11(), toPart.m22(),
            toPart.dx(), toPart.dy(), int(hints)};
    if (const CACompositor_Pieces *kept = m_rings.find(key)) return std::pair{origin, kept};
    QImage part(size, QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    {
      QPainter rp(&part);
      rp.setRenderHints(hints);
      rp.setTransform(toPart);
      rp.fillPath(ringPath(bounds, radius, width), colour);
    }
    CACompositor_Pieces pieces;
    for (const QRect &r : CACompositor_paintedParts(part))
      pieces.emplace_back(r.topLeft(), part.copy(r));
    return std::pair{origin, &m_rings.keep(std::move(key), std::move(pieces))};
  }
  // The background of a rounded layer in an opaque `colour`, with the device pixel where its
  // picture begins. Painted straight, Qt hands a fill that tall to its thread pool; kept, most of
  // it is written as plain pixels. None when the inside of the picture is not one pixel value.
  std::optional<std::pair<QPoint, const CACompositor_RoundedFill *>>
  background(const QRectF &bounds, qreal radius, const QColor &colour, const QTransform &toDevice,
             QPainter::RenderHints hints) {
    const QRectF device = toDevice.mapRect(bounds);
    const QPoint origin(int(std::floor(device.left())), int(std::floor(device.top())));
    const QSize size = QRectF(device.topLeft() - QPointF(origin), device.size()).toAlignedRect().size();
    if (size.isEmpty() || size.width() > kLargestRing || size.height() > kLargestRing || colour.alpha() < 255)
      return std::nullopt;
    const QTransform toPart = toDevice * QTransform::fromTranslate(-origin.x(), -origin.y());
    Key key{Fill, qint64(colour.rgba64()), QRect(), size, bounds, radius, 0, toPart.m11(), toPart.m22(),
            toPart.dx(), toPart.dy(), int(hints)};
    if (const CACompositor_RoundedFill *kept = m_fills.find(key))
      return kept->solid.empty() ? std::nullopt : std::optional(std::pair{origin, kept});
    QImage part(size, QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    {
      QPainter rp(&part);
      rp.setRenderHints(hints);
      rp.setTransform(toPart);
      rp.fillPath(roundedPath(bounds, radius), colour);
    }
    const qreal rr = std::min<qreal>(radius, std::min(bounds.width(), bounds.height()) / 2);
    CACompositor_RoundedFill fill;
    for (const QRect &r : {innerPixels(bounds.adjusted(0, rr, 0, -rr), toPart),
                           innerPixels(bounds.adjusted(rr, 0, -rr, 0), toPart)})
      if (!(r & part.rect()).isEmpty()) fill.solid.push_back(r & part.rect());
    if (!fill.solid.empty()) fill.pixel = part.pixel(fill.solid.front().topLeft());
    // Every pixel taken as solid is that one opaque value, or nothing is kept but the refusal.
    bool one = opaquePixel(fill.pixel);
    for (const QRect &r : fill.solid)
      for (int y = r.top(); one && y <= r.bottom(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(part.constScanLine(y));
        one = std::all_of(row + r.left(), row + r.right() + 1, [&](quint32 v) { return v == fill.pixel; });
      }
    if (!one) {
      m_fills.keep(std::move(key), CACompositor_RoundedFill());
      return std::nullopt;
    }
    for (const QRect &r : fill.solid)
      for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill_n(reinterpret_cast<quint32 *>(part.scanLine(y)) + r.left(), r.width(), 0u);
    for (const QRect &r : CACompositor_paintedParts(part))
      fill.edges.emplace_back(r.topLeft(), part.copy(r));
    return std::pair{origin, &m_fills.keep(std::move(key), std::move(fill))};
  }
  // The ring a border of `width` paints along the rounded shape.
  static QPainterPath ringPath(const QRectF &bounds, qreal radius, qreal width) {
    const qreal bw = std::min<qreal>(width, std::min(bounds.width(), bounds.height()) / 2);
    QPainterPath ring = roundedPath(bounds, radius);
    ring.addPath(roundedPath(bounds.adjusted(bw, bw, -bw, -bw), std::max<qreal>(0, radius - bw)));
    ring.setFillRule(Qt::OddEvenFill);
    return ring;
  }

private:
  // A picture of the whole layer is painted to cut the pieces from: none past a screen's size.
  static constexpr int kLargestRing = 4096;
  enum Kind { Cut, Ring, Fill };
  struct Key {
    Kind kind;
    qint64 from; // the picture's cache key, or the ring's colour
    QRect source;
    QSize size;
    QRectF bounds;
    qreal radius, width;
    qreal scaleX, scaleY, dx, dy;
    int hints;
    bool operator==(const Key &) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key &k) const {
      return qHashMulti(0, int(k.kind), k.from, k.source.x(), k.source.y(), k.source.width(), k.source.height(),
                        k.size.width(), k.size.height(), k.bounds.x(), k.bounds.y(), k.bounds.width(),
                        k.bounds.height(), k.radius, k.width, k.scaleX, k.scaleY, k.dx, k.dy, k.hints);
    }
  };
  // A screen of rounded thumbnails fits: a budget smaller than what shows at once would make
  // every one anew on every frame.
  KeptPictures<Key, KeyHash> m_kept{qsizetype(16) << 20};
  KeptPictures<Key, KeyHash, CACompositor_Pieces> m_rings{qsizetype(4) << 20};
  KeptPictures<Key, KeyHash, CACompositor_RoundedFill> m_fills{qsizetype(4) << 20};
};

CACompositor_RoundedParts &CACompositor_roundedParts() {
  thread_local CACompositor_RoundedParts parts;
  return parts;
}

// The device pixels a rectangle of the layer covers, within the device.
QRect regionOf(const QRectF &local, const QTransform &t, const QRect &device) {
  if (!t.isAffine()) return device;
  return t.mapRect(local).toAlignedRect().adjusted(-1, -1, 1, 1) & device;
}

qreal linearScale(const QTransform &t) { return std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21())); }

QRectF gravityRect(const QString &gravity, const QRectF &bounds, QSizeF image) {
  if (gravity == kCAGravityResize || image.isEmpty()) return bounds;
  if (gravity == kCAGravityResizeAspect || gravity == kCAGravityResizeAspectFill) {
    const qreal sx = bounds.width() / image.width(), sy = bounds.height() / image.height();
    const qreal s = gravity == kCAGravityResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    image *= s;
    return {bounds.center().x() - image.width() / 2, bounds.center().y() - image.height() / 2, image.width(),
            image.height()};
  }
  qreal x = bounds.center().x() - image.width() / 2, y = bounds.center().y() - image.height() / 2;
  if (gravity.contains(u"left", Qt::CaseInsensitive)) x = bounds.left();
  if (gravity.contains(u"right", Qt::CaseInsensitive)) x = bounds.right() - image.width();
  // Layers are y-down here: "top" is the small y.
  if (gravity.startsWith(u"top")) y = bounds.top();
  if (gravity.startsWith(u"bottom")) y = bounds.bottom() - image.height();
  return {QPointF(x, y), image};
}

// The part of the contents picture shown, and where it goes in the layer's own space.
struct ContentsPlacement {
  QRectF source;
  QRectF dest;
};
ContentsPlacement contentsPlacement(const CALayer &layer, const CALayerState &s, const QImage &img) {
  const CGRect cr = s.contentsRect;
  const QRectF source(cr.origin.x * img.width(), cr.origin.y * img.height(), cr.size.width * img.width(),
                      cr.size.height * img.height());
  const CGFloat cs = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
  return {source, gravityRect(layer.contentsGravity(), toQ(s.bounds), source.size() / cs)};
}

// The device pixels lying wholly inside a rectangle of the layer mapped upright to the device.
QRect innerPixels(const QRectF &local, const QTransform &t) {
  const QRectF r = t.mapRect(local);
  constexpr qreal tolerance = 1e-6;
  const int left = int(std::ceil(r.left() - tolerance)), top = int(std::ceil(r.top() - tolerance));
  const int right = int(std::floor(r.right() + tolerance)), bottom = int(std::floor(r.bottom() + tolerance));
  return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

QPainter::CompositionMode compositionMode(const QString &filter) {
  if (filter == kCAFilterMultiplyBlendMode) return QPainter::CompositionMode_Multiply;
  if (filter == kCAFilterScreenBlendMode) return QPainter::CompositionMode_Screen;
  return QPainter::CompositionMode_SourceOver;
}

// Where a layer and everything under it can paint, in its own space (shadows included); none
// when a 3D placement on the way makes it unbounded in the plane.
std::optional<QRectF> paintedArea(const CALayer &layer, const CALayerState &s) {
  QRectF area = toQ(s.bounds);
  if (s.shadowOpacity > 0) {
    const qreal pad = s.shadowRadius * 2 + 1;
    area |= area.translated(s.shadowOffset.width, s.shadowOffset.height).adjusted(-pad, -pad, pad, pad);
  }
  if (s.masksToBounds) return toQ(s.bounds);
  for (const CALayerPtr &l : layer.sublayers()) {
    const CALayerState &child = l->renderState();
    const QTransform t = CACompositor::flattened(CALayer::localTransform(child, &s));
    if (!t.isAffine()) return std::nullopt;
    const std::optional<QRectF> below = paintedArea(*l, child);
    if (!below) return std::nullopt;
    area |= t.mapRect(*below);
  }
  return area;
}

// The device pixels, within `clip`, that a layer's own painting (its shadow included, not its
// sublayers) may reach.
QRect CACompositor_ownArea(const CALayer &layer, const CALayerState &s, const QTransform &t, const QRect &clip) {
  if (!t.isAffine()) return clip;
  QRectF local = toQ(s.bounds);
  if (const auto *shape = dynamic_cast<const CAShapeLayer *>(&layer); shape && shape->path()) {
    const qreal reach = shape->lineWidth() * 2 + 1;
    local |= shape->path()->qPath().boundingRect().adjusted(-reach, -reach, reach, reach);
  }
  if (s.contents && !s.masksToBounds)
    local |= contentsPlacement(layer, s, s.contents->qImage()).dest;
  if (s.shadowOpacity > 0) {
    const QRectF shape = s.shadowPath ? s.shadowPath->qPath().boundingRect() : toQ(s.bounds);
    const qreal pad = s.shadowRadius * 2 + 1;
    local |= shape.translated(s.shadowOffset.width, s.shadowOffset.height).adjusted(-pad, -pad, pad, pad);
  }
  return local.isEmpty() ? QRect() : regionOf(local, t, clip);
}

// Clears every pixel of a premultiplied picture outside `keep`.
void CACompositor_clearOutside(QImage &image, const QRect &keep) {
  const QRect inside = keep & image.rect();
  const int w = image.width();
  for (int y = 0; y < image.height(); ++y) {
    auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
    if (inside.isEmpty() || y < inside.top() || y > inside.bottom()) {
      std::fill_n(row, w, 0u);
      continue;
    }
    std::fill_n(row, inside.left(), 0u);
    std::fill(row + inside.right() + 1, row + w, 0u);
  }
}

// A group's offscreen picture, its memory taken from the pictures given back before: groups of
// the same size each frame (a shelf's masked cells) then allocate and fault in no new pages.
// Per thread; only a few small pictures are kept.
struct CACompositor_Scratch {
  explicit CACompositor_Scratch(QSize size) {
    auto &kept = pool();
    const auto it =
        std::find_if(kept.begin(), kept.end(), [size](const QImage &candidate) { return candidate.size() == size; });
    if (it != kept.end()) {
      image = std::move(*it);
      kept.erase(it);
    } else {
      image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
  }
  ~CACompositor_Scratch() { giveBack(std::move(image)); }
  // A picture no longer shown (a row's kept picture once the row changed), its memory for the next.
  static void giveBack(QImage picture) {
    auto &kept = pool();
    if (picture.isDetached() && picture.sizeInBytes() <= kLargest && kept.size() < kCount &&
        picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied))
      kept.push_back(std::move(picture));
  }
  CACompositor_Scratch(const CACompositor_Scratch &) = delete;
  CACompositor_Scratch &operator=(const CACompositor_Scratch &) = delete;
  QImage image;

private:
  static constexpr qsizetype kLargest = qsizetype(2) << 20;
  static constexpr std::size_t kCount = 8;
  static std::vector<QImage> &pool() {
    thread_local std::vector<QImage> kept;
    return kept;
  }
};

// The full-size pictures of backdrop blurs (the pixels read, the blur scaled back) that their
// layer let go: a backdrop of the same size made again (a screen opened again) writes into their
// memory instead of faulting in new pages. Per thread; a few, within a budget.
class CACompositor_BlurPictures {
public:
  static QImage take(QSize size) {
    if (Pool *pool = current()) {
      auto &kept = pool->kept;
      const auto it =
          std::find_if(kept.begin(), kept.end(), [size](const QImage &candidate) { return candidate.size() == size; });
      if (it != kept.end()) {
        QImage image = std::move(*it);
        kept.erase(it);
        return image;
      }
    }
    return QImage(size, QImage::Format_ARGB32_Premultiplied);
  }
  // Only pictures nothing else holds; the oldest go first.
  static void giveBack(QImage picture) {
    Pool *pool = current();
    if (!pool || picture.isNull() || !picture.isDetached() || picture.format() != QImage::Format_ARGB32_Premultiplied ||
        picture.sizeInBytes() > kBudget)
      return;
    auto &kept = pool->kept;
    qsizetype bytes = picture.sizeInBytes();
    for (const QImage &k : kept)
      bytes += k.sizeInBytes();
    while (!kept.empty() && (bytes > kBudget || kept.size() >= kCount)) {
      bytes -= kept.front().sizeInBytes();
      kept.erase(kept.begin());
    }
    kept.push_back(std::move(picture));
  }

private:
  static constexpr qsizetype kBudget = qsizetype(32) << 20;
  static constexpr std::size_t kCount = 4;
  struct Pool {
    std::vector<QImage> kept;
    ~Pool() { ended() = true; }
  };
  static bool &ended() {
    thread_local bool gone = false;
    return gone;
  }
  // None once the thread's pool is gone: layers freed while the thread ends keep nothing.
  static Pool *current() {
    if (ended()) return nullptr;
    thread_local Pool pool;
    return &pool;
  }
};

// A blurred picture of `area`, `factor` times smaller than it: a wide blur keeps no detail finer
// than an eighth of its radius, so it runs on a picture that much smaller, and whoever paints
// it scales it back (once, straight where it goes).
struct Reduced {
  QImage image;
  int factor = 1;
};
// `maxBands`: how many bands each pass may split into; 0 for the machine's cores.
Reduced blurReduced(const QImage &image, const QRect &area, CGFloat radius, bool clampEdges,
                    CABackdropLayer::BlurCache *cache = nullptr, int maxBands = 0);
// The reduced picture at full size with its corner at `origin`.
void drawReduced(QPainter &p, QPoint origin, const Reduced &r);

} // namespace

struct CACompositor::PaintedLayers {
  // A layer as it was painted, and its sublayers as they stood then. Records are shared between
  // frames: a subtree nothing changed in is the same record in the next frame.
  struct Placed {
    const CALayer *layer = nullptr;
    std::uint64_t ownChange = 0;
    std::uint64_t generation = 0; // the layer's, changes under it included
    std::uint64_t maskGeneration = 0;
    QTransform toDevice;
    QRect clip; // of its superlayers
    // The device pixels it and its sublayers may paint, within the clips of its superlayers.
    QRect area;
    bool animating = false;
    bool animatesBelow = false;                           // it or a layer under it
    bool backdropBelow = false;                           // it or a layer under it blurs what was painted before
    // Each sublayer's record was of it as it stood once this record's generation was read.
    bool sublayersCurrent = false;
    std::vector<std::shared_ptr<const Placed>> sublayers; // in their order; none looked at when hidden
  };
  std::vector<std::shared_ptr<const Placed>> roots;
  // The last difference found from this frame, while the roots stay at those generations and
  // nothing animates (a window asks where it changed, then paints there).
  struct Found {
    std::mutex mutex;
    std::vector<std::uint64_t> generations;
    QRegion area;
    std::unordered_set<const CALayer *> kept;
    // The layers as that walk found them: the frame painted there without changing them is these.
    std::shared_ptr<const PaintedLayers> now;
  };
  std::shared_ptr<Found> found = std::make_shared<Found>();
};

namespace {
// A picture the frame is painted into: the frame's own, then each group's offscreen picture
// above it, placed at `origin` of the one below and put down with `opacity` and `mode`.
struct Surface {
  const QImage *image;
  QPoint origin;
  qreal opacity;
  QPainter::CompositionMode mode;
};

// While a frame is painted again in part: the backdrops below which nothing changed put their
// kept pictures down, and one whose kept picture is not of these pixels asks for the frame whole.
struct CACompositor_PartialPaint {
  std::uint64_t lineage = 0;
  const std::unordered_set<const CALayer *> *kept = nullptr;
  bool wantsWhole = false;
  // The layers as the walk that found the change saw them, when they still lie so.
  const CACompositor::PaintedLayers *walked = nullptr;
  // What is known of the rows of `frame`, the frame's own picture, kept up to date as it is painted.
  CACompositor::KnownRows *known = nullptr;
  const QImage *frame = nullptr;
};
thread_local CACompositor_PartialPaint *CACompositor_partial = nullptr;
// Sets what the painting on this thread is part of, until it ends (null: no frame's).
class CACompositor_PaintingFor {
public:
  explicit CACompositor_PaintingFor(CACompositor_PartialPaint *partial) : m_outer(CACompositor_partial) {
    CACompositor_partial = partial;
  }
  ~CACompositor_PaintingFor() { CACompositor_partial = m_outer; }
  CACompositor_PaintingFor(const CACompositor_PaintingFor &) = delete;
  CACompositor_PaintingFor &operator=(const CACompositor_PaintingFor &) = delete;

private:
  CACompositor_PartialPaint *m_outer;
};

class Painter {
public:
  using Placed = CACompositor::PaintedLayers::Placed;
  // Paints into `p`, whose device is the frame's picture when it is an image.
  explicit Painter(QPainter &p);
  void paintTree(CALayer &layer, const QTransform &toDevice, QPainter &p);
  void paintBody(CALayer &layer, const QTransform &toDevice, QPainter &p);
  // The frame painted again in part: `root`, the walk's record of the root about to be painted
  // through `p` as it lies now, lets the painter pass over layers that lie outside what is
  // painted again without looking into them.
  void followRecords(const Placed *root, const QPainter &p) {
    m_record = root;
    m_framePainter = &p;
  }

private:
  // The walk's record of `layer`'s sublayer `index`, when it stands for the sublayer as it is now.
  // While `layer` is at its record's generation (which every change under it moves) nothing under
  // it changed since: its sublayers need not be asked (a thousand markers, each read only for
  // its area).
  static const Placed *recordOf(const Placed *record, const CALayer &layer, std::size_t index, const CALayer &sub) {
    if (!record || index >= record->sublayers.size()) return nullptr;
    const Placed *r = record->sublayers[index].get();
    if (!r || r->layer != &sub) return nullptr;
    if (record->sublayersCurrent && record->generation == layer.generation()) return r;
    return r->generation == sub.generation() ? r : nullptr;
  }
  // Whether device pixels of `area` (of the frame's picture) are painted now.
  bool paintsWithin(const QRect &area) const {
    if (area.isEmpty() || !QRectF(area).intersects(m_clip)) return false;
    return !m_regionDevice || m_region.intersects(area);
  }
  // The visible area (device pixels of the picture painted into) holds none of what the layer
  // and everything under it can paint.
  // With `p` painting the frame's own picture, outside the rectangles painted again counts too.
  bool culled(const CALayer &layer, const CALayerState &s, const QTransform &toDevice, bool withSublayers,
              const QPainter *p = nullptr) const;
  // A sublayer paints an opaque colour over every pixel the layer's own background would reach:
  // the background would change nothing.
  bool backgroundCovered(const CALayer &layer, const CALayerState &s, const QTransform &toDevice, const QPainter &p,
                         const Placed *record) const;
  // What the frame shows below `region` of the picture painted into now: the surfaces down to the
  // frame's own, each put down on the one below as it will be.
  QImage beneath(const QRect &region) const;

  // `ownOpacity`: false into the layer's own picture, which is put down at the layer's opacity.
  void paintShadow(CALayer &layer, const QTransform &toDevice, QPainter &p, bool ownOpacity = true);
  // The device pixels a mask covers wholly when it paints nothing but one opaque colour over
  // whole pixels, and nothing elsewhere: cutting by it keeps those pixels and clears the rest.
  // Marks it painted as paintTree would.
  std::optional<QRect> opaqueRectangle(CALayer &mask, const QTransform &toDevice) const;
  // Device pixels that the layer's sublayers will paint over with opaque pixels at full opacity,
  // whatever lies below: the layer's own background never shows there (a shelf's rows over the
  // shelf's colour).
  // `record`: the walk's record of the layer, when painting the frame's picture (see m_record).
  QRegion opaqueCover(CALayer &layer, const CALayerState &s, const QTransform &toDevice, const QPainter &p,
                      const Placed *record) const;
  // Adds what `layer` and the layers under it are sure to paint opaquely, within `within`;
  // `budget` bounds how many layers are looked at. `flipped`: its contents are painted turned
  // back upright (see m_flipped).
  // `opaque`: a rectangle found covered by the layer's own superlayer, if any.
  // `record`: the walk's record of the layer, if any (see m_record). `hints`: the painter's, as
  // paintKept is given them.
  void coverBelow(CALayer &layer, const QTransform &toDevice, bool flipped, QRect within, int &budget, QRegion &cover,
                  QPainter::RenderHints hints, QRect opaque = {}, const Placed *record = nullptr) const;
  // The backdrop `subs[order[at]]` (placed by `toBackdrop`) is hidden wholly by the sublayers of
  // the same layer painted after it: its blur and tint would change no pixel.
  // `record`: the walk's record of their superlayer, if any (see m_record).
  bool backdropHidden(const CALayer &layer, const std::vector<CALayerPtr> &subs, const std::vector<std::size_t> &order,
                      std::size_t at, const CALayerState &s, const QTransform &toDevice, const QTransform &toBackdrop,
                      const QPainter &p, const Placed *record) const;
  // Device pixels of `within` that the layers still to be painted (m_later) will paint over with
  // opaque pixels at full opacity: what is painted there now never shows (a shelf's rows under
  // its covers).
  QRegion coveredLater(QRect within, const QPainter &p) const;
  // What of `within` the layer's own clip and mask leave to its contents and sublayers; empty when
  // they cut by more than a plain rectangle.
  QRect keptByClipAndMask(CALayer &layer, const CALayerState &s, const QTransform &toDevice, QRect within) const;
  // The body with its sublayers, cut by the mask, into a transparent picture.
  // `withShadow`: the layer's shadow goes into the picture first, so that the mask cuts it too.
  void paintOffscreen(CALayer &layer, const QTransform &toImage, QImage &off, QPainter::RenderHints hints,
                      bool withShadow = false);
  // A transition's picture from before, faded out, mixed with the layer's picture now, faded in.
  void dissolve(const CATransition &transition, double fade, const QTransform &toImage, QImage &off,
                QPainter::RenderHints hints);
  // A rasterised layer: its cached picture, painted again only when something in it changed.
  void paintRasterized(CALayer &layer, const QTransform &toDevice, QPainter &p);
  // An opaque layer of whole pixels that nothing changed in since it was last painted: its picture
  // from then, put down as one copy (a scrolled list's rows, moved by whole pixels). Answers
  // whether it painted the layer so.
  bool paintKept(CALayer &layer, const CALayerState &s, const QTransform &toDevice, QPainter &p);
  // Device pixels `part` filled with an opaque colour by writing them straight, where Qt's fill
  // would leave the same: the painter writes 32-bit pixels at full opacity over source, and the
  // clips, all of whole pixels, keep every pixel of the part. Answers whether it did.
  bool fillStraight(QPainter &p, const QRect &part, const QColor &colour) const;
  // What is known of the rows of the picture `p` paints into, when it is the frame's own.
  static CACompositor::KnownRows *knownRowsOf(const QPainter &p) {
    const CACompositor_PartialPaint *const partial = CACompositor_partial;
    return partial && partial->known && p.device() == partial->frame ? partial->known : nullptr;
  }
  // Painting through `p` is about to write device pixels within `area` other than as a known row.
  void writes(const QPainter &p, const QRect &area) const {
    CACompositor::KnownRows *const known = knownRowsOf(p);
    if (!known || known->known == 0) return;
    const QRect within = area & m_clip.toAlignedRect();
    known->forget(m_writeBound ? within & *m_writeBound : within);
  }
  // The same for what the layer paints of its own (not its sublayers).
  void writesOwn(const QPainter &p, const CALayer &layer, const CALayerState &s, const QTransform &toDevice) const {
    const CACompositor::KnownRows *const known = knownRowsOf(p);
    if (known && known->known > 0) writes(p, CACompositor_ownArea(layer, s, toDevice, m_clip.toAlignedRect()));
  }

  // What is painted below a backdrop layer, blurred, inside its shape.
  // Answers whether the tint went into the blurred picture (else the caller paints it).
  bool paintBackdrop(const CABackdropLayer &layer, const QPainterPath &shape, const QTransform &toDevice,
                     const CGColorRef &tint, QPainter &p);

  // Under an odd number of geometry-flipped superlayers: contents images turn back upright.
  bool m_flipped = false;
  // Clips now in force that may cut a pixel in part (rounded, off whole pixels, given by the
  // caller): an opaque layer under one does not replace every pixel it covers.
  int m_softClips = 0;
  // A frame painted again in several rectangles apart: the device painted into and the rectangles.
  const QPaintDevice *m_regionDevice = nullptr;
  QRegion m_region;
  // The backdrop being painted whose picture nothing would show.
  const CALayer *m_hiddenBackdrop = nullptr;
  // The see-through sublayer whose colour went into its superlayer's background fill (see shadeOver).
  const CALayer *m_shadeFilled = nullptr;
  // The first sublayer painted, when it is only a see-through colour over exactly the whole pixels
  // the layer's opaque background fills and certainly painted next: the two fills may be one.
  const CALayer *shadeOver(const CALayer &layer, const CALayerState &s, const QTransform &toDevice,
                           const QRect &whole, const QPainter &p, const Placed *record) const;
  // The layers still to be painted over the picture painted into now: at each level of the tree
  // down to the layer being painted, the sublayers after it (none across a picture of its own).
  struct Later {
    const std::vector<CALayerPtr> *subs;
    const std::vector<std::size_t> *order;
    std::size_t at;
    const CALayerState *s; // of their superlayer
    QTransform toDevice;   // of their superlayer
    bool flipped;
    // Outermost level only: whether any of its sublayers holds a backdrop, once asked.
    mutable std::optional<bool> backdrops = std::nullopt;
  };
  std::vector<Later> m_later;
  // While painting a picture of its own (a group's, a shadow's): what comes after it in the tree
  // paints over the frame, not over that picture.
  struct Apart {
    explicit Apart(std::vector<Later> &from) : later(from), saved(std::move(from)) { later.clear(); }
    ~Apart() { later = std::move(saved); }
    Apart(const Apart &) = delete;
    Apart &operator=(const Apart &) = delete;
    std::vector<Later> &later;
    std::vector<Later> saved;
  };
  // What of the picture painted into is visible: its rectangle within every clipping superlayer.
  QRectF m_clip;
  std::vector<Surface> m_surfaces;
  // While the frame's own picture is painted again in part through m_framePainter: the record,
  // from the walk that found what changed, of the layer painted now, as it lies now (null once
  // a layer differs from its record). Its area holds all that the layer and its sublayers
  // paint, so one that misses what is painted again paints nothing there (a thousand markers
  // along a track under a label painted again).
  const Placed *m_record = nullptr;
  const QPainter *m_framePainter = nullptr;
  // While a layer shown to paint only inside its bounds is painted: those device pixels.
  std::optional<QRect> m_writeBound;
};

// While painting into another picture: its own visible area and surface.
class Redirect {
public:
  Redirect(QRectF &clip, QRectF to, std::vector<Surface> *surfaces = nullptr,
           std::optional<Surface> surface = std::nullopt)
      : m_clip(clip), m_saved(clip), m_surfaces(surface ? surfaces : nullptr) {
    clip = to;
    if (m_surfaces) m_surfaces->push_back(*surface);
  }
  ~Redirect() {
    m_clip = m_saved;
    if (m_surfaces) m_surfaces->pop_back();
  }
  Redirect(const Redirect &) = delete;
  Redirect &operator=(const Redirect &) = delete;

private:
  QRectF &m_clip;
  QRectF m_saved;
  std::vector<Surface> *m_surfaces;
};

// Sublayers in the order painted: by zPosition, then as they stand (most never set one).
std::vector<std::size_t> paintingOrder(const std::vector<CALayerPtr> &subs) {
  std::vector<std::size_t> order(subs.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  if (std::any_of(subs.begin(), subs.end(), [](const CALayerPtr &l) { return l->renderState().zPosition != 0; }))
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return subs[a]->renderState().zPosition < subs[b]->renderState().zPosition;
    });
  return order;
}

// Whether a backdrop lies in the layer's subtree, kept per layer (per thread) while the subtree
// stays as it was: any change in it, a sublayer come or gone included, gives the layer a new
// generation, and a layer made later at the same address has another own stamp.
struct CACompositor_BackdropsKept {
  std::uint64_t own = 0, generation = 0;
  bool holds = false;
};

bool holdsBackdrop(const CALayer &layer) {
  thread_local std::unordered_map<const CALayer *, CACompositor_BackdropsKept> kept;
  if (const auto it = kept.find(&layer);
      it != kept.end() && it->second.own == layer.ownChange() && it->second.generation == layer.generation())
    return it->second.holds;
  const bool holds = dynamic_cast<const CABackdropLayer *>(&layer) ||
                     std::any_of(layer.sublayers().begin(), layer.sublayers().end(),
                                 [](const CALayerPtr &l) { return holdsBackdrop(*l); });
  // Layers that are gone leave their entries: start again now and then rather than track them.
  if (kept.size() >= 4096) kept.clear();
  kept[&layer] = {layer.ownChange(), layer.generation(), holds};
  return holds;
}

bool animatesUnder(const CALayer &layer) {
  for (const CALayerPtr &l : layer.sublayers())
    if (l->hasRunningAnimations() || animatesUnder(*l)) return true;
  return false;
}

bool animatesBelow(const CALayer &layer) {
  // Most frames nothing animates anywhere: no need to look through the tree.
  return platform::layersWithRunningAnimations() > 0 && animatesUnder(layer);
}

// What of a layer's own values shows inside its rasterised picture (the rest, such as its
// transform and opacity, is applied to the picture).
std::size_t rasterKey(const CALayerState &s) {
  const auto mix = [](std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); };
  std::size_t h = 0;
  for (const double v :
       {s.bounds.origin.x, s.bounds.origin.y, s.bounds.size.width, s.bounds.size.height, s.cornerRadius, s.borderWidth,
        s.contentsRect.origin.x, s.contentsRect.origin.y, s.contentsRect.size.width, s.contentsRect.size.height})
    h = mix(h, std::hash<double>()(v));
  for (const void *ptr : {static_cast<const void *>(s.backgroundColor.get()),
                          static_cast<const void *>(s.borderColor.get()), static_cast<const void *>(s.contents.get())})
    h = mix(h, std::hash<const void *>()(ptr));
  return mix(h, s.masksToBounds ? 1 : 0);
}

Painter::Painter(QPainter &p) : m_clip(deviceRect(p)) {
  if (p.hasClipping()) {
    // A frame painted again where it changed: nothing outside shows, and a clip to whole pixels
    // cuts none in part.
    const QRegion clip = p.clipRegion();
    // Rectangles of whole device pixels, however many, cut no pixel in part.
    const bool wholePixels = p.transform().type() == QTransform::TxNone;
    if (wholePixels)
      m_clip &= QRectF(clip.boundingRect());
    if (wholePixels && clip.rectCount() > 1) {
      m_regionDevice = p.device();
      m_region = clip;
    }
    else if (p.transform().isAffine())
      m_clip &= p.transform().mapRect(QRectF(clip.boundingRect())).adjusted(-1, -1, 1, 1);
    if (!wholePixels) m_softClips = 1;
  }
  if (const auto *image = dynamic_cast<const QImage *>(p.device()))
    m_surfaces.push_back({image, QPoint(0, 0), 1, QPainter::CompositionMode_SourceOver});
}

bool Painter::culled(const CALayer &layer, const CALayerState &s, const QTransform &toDevice, bool withSublayers,
                     const QPainter *p) const {
  // Sublayers may reach anywhere unless the layer clips them; a projective map may wrap round.
  if (withSublayers && !s.masksToBounds && !layer.sublayers().empty()) return false;
  if (!toDevice.isAffine() || layer.activeTransition().first) return false;
  // A path, or contents placed by a gravity that does not fit them in, may reach past the bounds.
  const bool spills =
      dynamic_cast<const CAShapeLayer *>(&layer) ||
      (s.contents && layer.contentsGravity() != kCAGravityResize && layer.contentsGravity() != kCAGravityResizeAspect);
  if (spills && !s.masksToBounds) return false;
  QRectF area = toQ(s.bounds);
  if (area.isEmpty()) return false; // nothing of its own, only what it holds
  if (s.shadowOpacity > 0) {
    const qreal pad = s.shadowRadius * 2 + 1;
    area |= area.translated(s.shadowOffset.width, s.shadowOffset.height).adjusted(-pad, -pad, pad, pad);
  }
  // Touching is not showing: an antialiased edge on the clip's edge is cut by the clip.
  const QRectF mapped = toDevice.mapRect(area);
  if (!mapped.intersects(m_clip)) return true;
  return p && m_regionDevice && p->device() == m_regionDevice && !m_region.intersects(mapped.toAlignedRect());
}

bool Painter::backgroundCovered(const CALayer &layer, const CALayerState &s, const QTransform &toDevice,
                                const QPainter &p, const Placed *record) const {
  if (layer.sublayers().empty() || p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !toDevice.isAffine())
    return false;
  // Every pixel the fill touches, antialiased edges included.
  const QRect reach = toDevice.mapRect(toQ(s.bounds)).toAlignedRect() & deviceRect(p) & m_clip.toAlignedRect();
  if (reach.isEmpty()) return false;
  for (const CALayerPtr &l : layer.sublayers()) {
    const CALayerState &c = l->renderState();
    if (c.hidden || c.opacity < 1 || c.cornerRadius > 0 || !c.backgroundColor || c.backgroundColor->alpha() < 1 ||
        c.backgroundColor->patternImage() || l->mask() || l->activeTransition().first ||
        !l->compositingFilter().isEmpty() || l->shouldRasterize() || dynamic_cast<const CABackdropLayer *>(l.get()))
      continue;
    const QTransform t = CACompositor::flattened(CALayer::localTransform(c, &s)) * toDevice;
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) continue;
    // Painted as whole pixels (see paintBody): every pixel inside is replaced.
    const std::optional<QRect> whole = wholePixels(toQ(c.bounds), t);
    if (whole && whole->contains(reach)) return !(record ? record->backdropBelow : holdsBackdrop(layer));
  }
  return false;
}

const CALayer *Painter::shadeOver(const CALayer &layer, const CALayerState &s, const QTransform &toDevice,
                                  const QRect &whole, const QPainter &p, const Placed *record) const {
  // Nothing painted between the two fills, and each pixel wholly replaced by the first.
  if (typeid(layer) != typeid(CALayer) || s.contents || layer.sublayers().empty() || m_softClips > 0 ||
      p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      s.backgroundColor->alpha() < 1)
    return nullptr;
  const auto *image = dynamic_cast<const QImage *>(p.device());
  if (!image || (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32))
    return nullptr;
  const std::vector<CALayerPtr> &subs = layer.sublayers();
  const std::size_t first = paintingOrder(subs).front();
  const CALayer &l = *subs[first];
  const CALayerState &c = l.renderState();
  if (typeid(l) != typeid(CALayer) || c.hidden || c.opacity < 1 || c.contents || !c.backgroundColor ||
      c.backgroundColor->alpha() <= 0 || c.backgroundColor->alpha() >= 1 || c.backgroundColor->patternImage() ||
      c.cornerRadius > 0 || c.borderWidth > 0 || c.shadowOpacity > 0 || !l.sublayers().empty() || l.mask() ||
      l.needsDisplay() || l.shouldRasterize() || !l.compositingFilter().isEmpty() || l.activeTransition().first ||
      l.hasRunningAnimations())
    return nullptr;
  const QTransform t = CACompositor::flattened(CALayer::localTransform(c, &s)) * toDevice;
  if (t.m11() <= 0 || t.m22() <= 0 || wholePixels(toQ(c.bounds), t) != whole || culled(l, c, t, true, &p))
    return nullptr;
  const Placed *here = record && record->generation == layer.generation() ? record : nullptr;
  if (const Placed *r = recordOf(here, layer, first, l); r && !paintsWithin(r->area)) return nullptr;
  return &l;
}

// What an opaque colour with a see-through one over it leaves on 32-bit pixels of a format, as
// Qt's raster engine blends them.
QColor CACompositor_shaded(const QColor &below, const QColor &shade, QImage::Format format) {
  struct Blend {
    QImage::Format format;
    QRgba64 below, shade;
    QRgb out;
  };
  thread_local std::vector<Blend> blends;
  const QRgba64 b = below.rgba64(), sh = shade.rgba64();
  for (const Blend &x : blends)
    if (x.format == format && x.below == b && x.shade == sh) return QColor::fromRgba(x.out);
  // Wide enough for the engine's vector path.
  QImage pixels(64, 1, format);
  {
    QPainter q(&pixels);
    q.fillRect(pixels.rect(), below);
    q.fillRect(pixels.rect(), shade);
  }
  const QRgb out = pixels.pixel(0, 0);
  if (blends.size() >= 16) blends.erase(blends.begin());
  blends.push_back({format, b, sh, out});
  return QColor::fromRgba(out);
}

void Painter::paintTree(CALayer &layer, const QTransform &toDevice, QPainter &p) {
  layer.markCommitted();
  // Nothing of it shows: not even drawn (it draws when it comes into view).
  if (culled(layer, layer.renderState(), toDevice, true, &p)) return;
  layer.displayIfNeeded();
  const CALayerState &now = layer.renderState();
  if (now.hidden || now.opacity < 0.001) return;
  if (!now.doubleSided && toDevice.determinant() < 0) return; // seen from behind
  const QRectF bounds = toQ(now.bounds);
  if (eyeClip(bounds, toDevice).allBehind && layer.sublayers().empty()) return;

  const auto [transition, fade] = layer.activeTransition();
  if (!transition && paintKept(layer, now, toDevice, p)) return;
  // Held from here on: drawing on the way may change the layer's values.
  const CALayerState s = now;
  // A kept picture would keep what was below a backdrop: such a layer is painted afresh, whole.
  const bool rasterized = layer.shouldRasterize() && !transition;
  const bool kept = rasterized && !holdsBackdrop(layer);
  const CALayerPtr mask = kept ? nullptr : layer.mask();
  // The device pixels a plain rectangle mask keeps.
  const std::optional<QRect> keep =
      mask ? opaqueRectangle(*mask,
                             CACompositor::flattened(CALayer::localTransform(mask->renderState(), nullptr)) * toDevice)
           : std::nullopt;
  // Paints within the device pixels `keep` as a clip to them would.
  const auto cutToKeep = [&](auto paint) {
    p.save();
    p.resetTransform();
    p.setClipRect(*keep, Qt::IntersectClip);
    {
      Redirect within(m_clip, m_clip & QRectF(*keep));
      paint();
    }
    p.restore();
  };
  // A mask cuts the layer's shadow as it cuts the layer (a shelf cell's shadow ends at the cover's
  // bottom edge). Under any other mask than a rectangle, the shadow goes into the layer's picture.
  if (s.shadowOpacity > 0 && (!mask || keep)) writesOwn(p, layer, s, toDevice);
  if (s.shadowOpacity > 0 && !mask)
    paintShadow(layer, toDevice, p);
  else if (s.shadowOpacity > 0 && keep)
    cutToKeep([&] { paintShadow(layer, toDevice, p); });

  if (kept) {
    paintRasterized(layer, toDevice, p);
    return;
  }
  const QPainter::CompositionMode mode = compositionMode(layer.compositingFilter());
  // A plain rectangle mask over a layer put down whole (no fade, no blend) cuts as a clip to it
  // does: no picture of its own to fill, paint and put down (a shelf's masked cells).
  if (keep && !transition && !rasterized && mode == QPainter::CompositionMode_SourceOver && s.opacity >= 1 &&
      p.opacity() >= 1) {
    cutToKeep([&] { paintBody(layer, toDevice, p); });
    return;
  }
  // A blend applies to the layer's whole picture, never to its parts against each other.
  const bool group = transition || rasterized || layer.mask() || mode != QPainter::CompositionMode_SourceOver ||
                     (s.opacity < 1 && layer.allowsGroupOpacity() && !layer.sublayers().empty());
  if (!group) {
    // paintBody leaves the painter as it found it: only an opacity to set needs a state saved.
    if (s.opacity >= 1) {
      paintBody(layer, toDevice, p);
      return;
    }
    p.save();
    p.setOpacity(p.opacity() * s.opacity);
    paintBody(layer, toDevice, p);
    p.restore();
    return;
  }
  const QRect device = deviceRect(p);
  QRect region = device;
  if (const CALayerPtr mask = layer.mask())
    region = regionOf(bounds | toQ(mask->frame()), toDevice, device);
  else if (s.masksToBounds)
    region = regionOf(bounds, toDevice, device);
  else if (const std::optional<QRectF> area = paintedArea(layer, s))
    region = regionOf(*area, toDevice, device);
  if (region.isEmpty()) return;
  CACompositor_Scratch scratch(region.size());
  QImage &off = scratch.image;
  const QTransform toImage = toDevice * QTransform::fromTranslate(-region.x(), -region.y());
  {
    const bool onSurface = !m_surfaces.empty() && m_surfaces.back().image == p.device();
    Redirect into(m_clip, m_clip.translated(-region.topLeft()) & QRectF(off.rect()), &m_surfaces,
                  onSurface ? std::optional<Surface>({&off, region.topLeft(), p.opacity() * s.opacity, mode})
                            : std::nullopt);
    paintOffscreen(layer, toImage, off, p.renderHints(), s.shadowOpacity > 0 && mask && !keep);
  }
  if (transition) dissolve(*transition, fade, toImage, off, p.renderHints());
  writes(p, QRect(region.topLeft(), off.size()));
  p.save();
  p.setOpacity(p.opacity() * s.opacity);
  p.setCompositionMode(mode);
  blit(p, region.topLeft(), off);
  p.restore();
}

std::optional<QRect> Painter::opaqueRectangle(CALayer &mask, const QTransform &toDevice) const {
  // Only a plain layer: any other kind may paint its own content.
  if (typeid(mask) != typeid(CALayer) || !toDevice.isAffine() || !mask.sublayers().empty() || mask.mask() ||
      mask.shouldRasterize() || mask.activeTransition().first || !mask.compositingFilter().isEmpty())
    return std::nullopt;
  mask.markCommitted();
  if (culled(mask, mask.renderState(), toDevice, true)) return std::nullopt;
  mask.displayIfNeeded();
  const CALayerState &s = mask.renderState();
  if (s.hidden || s.opacity < 1 || (!s.doubleSided && toDevice.determinant() < 0) || s.shadowOpacity > 0 ||
      s.contents || s.cornerRadius > 0 || s.borderWidth > 0 || !s.backgroundColor ||
      s.backgroundColor->patternImage() || s.backgroundColor->alpha() < 1)
    return std::nullopt;
  return wholePixels(toQ(s.bounds), toDevice);
}

QRect Painter::keptByClipAndMask(CALayer &layer, const CALayerState &s, const QTransform &toDevice,
                                  QRect within) const {
  if (s.masksToBounds) {
    if (s.cornerRadius > 0) return {};
    within &= innerPixels(toQ(s.bounds), toDevice);
  }
  if (const CALayerPtr mask = layer.mask()) {
    const QTransform toMask = CACompositor::flattened(CALayer::localTransform(mask->renderState(), nullptr)) * toDevice;
    const std::optional<QRect> keep = opaqueRectangle(*mask, toMask);
    if (!keep) return {};
    within &= *keep;
  }
  return within;
}

QRegion Painter::opaqueCover(CALayer &layer, const CALayerState &s, const QTransform &toDevice, const QPainter &p,
                             const Placed *record) const {
  if (layer.sublayers().empty() || p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      dynamic_cast<const CABackdropLayer *>(&layer))
    return {};
  const QRect within = keptByClipAndMask(layer, s, toDevice, innerPixels(m_clip, QTransform()) & deviceRect(p));
  if (within.isEmpty()) return {};
  // In the order they are painted, up to the first that holds a backdrop: a backdrop reads what is
  // below it, so only what is painted before it may stand in for the background (a page's bands
  // under its bars).
  // A snapshot: drawing a sublayer on the way may change the list.
  const std::vector<CALayerPtr> subs = layer.sublayers();
  const std::vector<std::size_t> order = paintingOrder(subs);
  QRegion cover;
  int budget = 48;
  for (const std::size_t i : order) {
    const CALayerPtr &l = subs[i];
    const Placed *r = recordOf(record, layer, i, *l);
    // Nothing under it paints a backdrop that shows, nor anything where it is painted again.
    if (r ? r->backdropBelow : holdsBackdrop(*l)) break;
    if (r && !(r->area.intersects(within) && paintsWithin(r->area))) continue;
    coverBelow(*l, CACompositor::flattened(CALayer::localTransform(l->renderState(), &s)) * toDevice,
               m_flipped != s.geometryFlipped, within, budget, cover, p.renderHints(), {}, r);
  }
  return cover;
}

std::size_t keptKey(const CALayerState &s, const QTransform &toDevice, bool flipped, QPainter::RenderHints hints);

// A kept picture of the layer as it is now (see paintKept): all it holds paints inside its bounds.
bool keptWhole(const CALayer &layer, const CALayerState &s, const QTransform &toDevice, bool flipped,
               QPainter::RenderHints hints) {
  const CALayer::RasterCache &cache = layer.rasterCache();
  return cache.kept() && cache.generation == layer.contentGeneration() &&
         cache.key == keptKey(s, toDevice, flipped, hints);
}

void Painter::coverBelow(CALayer &layer, const QTransform &toDevice, bool flipped, QRect within, int &budget,
                         QRegion &cover, QPainter::RenderHints hints, QRect opaque, const Placed *record) const {
  if (budget <= 0) return;
  const CALayerState &s = layer.renderState();
  // Upright and put down as painted.
  if (s.hidden || s.opacity < 1 || toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 ||
      toDevice.m22() <= 0 || !layer.compositingFilter().isEmpty() || layer.activeTransition().first ||
      layer.shouldRasterize())
    return;
  within = keptByClipAndMask(layer, s, toDevice, within);
  if (within.isEmpty()) return;
  const QRectF bounds = toQ(s.bounds);
  // A layer that paints only inside its bounds, over pixels already found covered, adds nothing:
  // it is neither drawn early nor looked into (a cover's title over the cover, the labels of a
  // row over the row). Passing it over costs no budget, so that the rows further down still count.
  const bool staysInside =
      s.masksToBounds || (layer.sublayers().empty() && (layer.contentsGravity() == kCAGravityResize ||
                                                        layer.contentsGravity() == kCAGravityResizeAspect));
  if (staysInside && !cover.isEmpty()) {
    const QRect reach = toDevice.mapRect(bounds).toAlignedRect() & within;
    if (opaque.contains(reach) || (QRegion(reach) - cover).isEmpty()) return;
  }
  --budget;
  // Every pixel of a rectangle on whole pixels; else only those inside, less one for antialiasing.
  QRect ownOpaque;
  const auto add = [&](const QRectF &local) {
    const std::optional<QRect> whole = wholePixels(local, toDevice);
    const QRect added = (whole ? *whole : innerPixels(local, toDevice).adjusted(1, 1, -1, -1)) & within;
    cover += added;
    if (added.width() * qint64(added.height()) > ownOpaque.width() * qint64(ownOpaque.height())) ownOpaque = added;
  };
  const bool filled = s.cornerRadius <= 0 && s.backgroundColor && s.backgroundColor->alpha() >= 1 &&
                     !s.backgroundColor->patternImage();
  if (filled) add(bounds);
  // A layer still to be drawn that shows here is drawn now, as painting it would be a moment
  // later, so that what it draws counts (a first frame's covers over their shadows).
  if (layer.needsDisplay() && toDevice.mapRect(bounds).intersects(QRectF(within))) {
    layer.markCommitted();
    layer.displayIfNeeded();
  }
  const CALayerState &drawn = layer.renderState();
  // Contents still to be drawn elsewhere may come out otherwise.
  if (drawn.contents && !layer.needsDisplay()) {
    const QImage &img = drawn.contents->qImage();
    const auto [source, dest] = contentsPlacement(layer, drawn, img);
    if (!img.hasAlphaChannel()) {
      add(dest);
    } else if (const std::optional<QRect> whole =
                   !flipped && img.devicePixelRatio() == 1 ? wholePixels(dest, toDevice) : std::nullopt;
               whole && whole->size() == source.size() && source == source.toRect()) {
      // Blitted one image pixel on one device pixel (see paintBody): its opaque pixels stay so.
      const QRect part = source.toRect();
      cover += (CACompositor_opaqueParts().of(img) & part).translated(whole->topLeft() - part.topLeft()) & within;
    }
  }
  if (opaqueGradient(layer)) add(bounds);
  // Over its own fill, what it holds (kept in its picture, so inside its bounds) adds nothing: a
  // kept row is not looked into.
  if (filled && keptWhole(layer, drawn, toDevice, flipped, hints)) return;
  // By index, each held: drawing a sublayer may change the list.
  // Drawing on the way changed the layer: its record no longer stands for what it holds.
  if (record && record->generation != layer.generation()) record = nullptr;
  for (std::size_t i = 0; i < layer.sublayers().size() && budget > 0; ++i) {
    const CALayerPtr l = layer.sublayers()[i];
    const Placed *r = recordOf(record, layer, i, *l);
    if (r && !(r->area.intersects(within) && paintsWithin(r->area))) continue;
    coverBelow(*l, CACompositor::flattened(CALayer::localTransform(l->renderState(), &drawn)) * toDevice,
               flipped != drawn.geometryFlipped, within, budget, cover, hints, ownOpaque, r);
  }
}

bool Painter::backdropHidden(const CALayer &layer, const std::vector<CALayerPtr> &subs,
                             const std::vector<std::size_t> &order, std::size_t at, const CALayerState &s,
                             const QTransform &toDevice, const QTransform &toBackdrop, const QPainter &p,
                             const Placed *record) const {
  if (m_softClips > 0 || p.opacity() < 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !toBackdrop.isAffine())
    return false;
  const CALayerState &b = subs[order[at]]->renderState();
  // Every pixel the blur or the tint may touch, antialiased edges included.
  const QRect reach = toBackdrop.mapRect(toQ(b.bounds)).toAlignedRect() & deviceRect(p) & m_clip.toAlignedRect();
  if (reach.isEmpty()) return false;
  // A backdrop above would blur what this one leaves below it.
  for (std::size_t k = at + 1; k < order.size(); ++k) {
    const Placed *r = recordOf(record, layer, order[k], *subs[order[k]]);
    if (r ? r->backdropBelow : holdsBackdrop(*subs[order[k]])) return false;
  }
  const QRect within = reach & innerPixels(m_clip, QTransform());
  QRegion cover;
  // A blur is worth many layers' look.
  int budget = 256;
  for (std::size_t k = at + 1; k < order.size() && budget > 0; ++k) {
    CALayer &l = *subs[order[k]];
    const Placed *r = recordOf(record, layer, order[k], l);
    if (r && !(r->area.intersects(within) && paintsWithin(r->area))) continue;
    coverBelow(l, CACompositor::flattened(CALayer::localTransform(l.renderState(), &s)) * toDevice, m_flipped, within,
               budget, cover, p.renderHints(), {}, r);
  }
  return (QRegion(reach) - cover).isEmpty();
}

QRegion Painter::coveredLater(QRect within, const QPainter &p) const {
  if (m_later.empty() || m_softClips > 0 || p.opacity() < 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return {};
  within &= innerPixels(m_clip, QTransform()) & deviceRect(p);
  if (within.isEmpty()) return {};
  // A backdrop still to come would blur what lies under the cover into what it leaves. Most trees
  // hold none: that is found once for the whole tree.
  const Later &outermost = m_later.front();
  if (!outermost.backdrops)
    outermost.backdrops = std::any_of(outermost.subs->begin(), outermost.subs->end(),
                                      [](const CALayerPtr &l) { return holdsBackdrop(*l); });
  if (*outermost.backdrops)
    for (const Later &level : m_later)
      for (std::size_t k = level.at + 1; k < level.order->size(); ++k)
        if (holdsBackdrop(*(*level.subs)[(*level.order)[k]])) return {};
  QRegion cover;
  int budget = 256;
  for (auto level = m_later.rbegin(); level != m_later.rend() && budget > 0; ++level)
    for (std::size_t k = level->at + 1; k < level->order->size() && budget > 0; ++k) {
      CALayer &l = *(*level->subs)[(*level->order)[k]];
      coverBelow(l, CACompositor::flattened(CALayer::localTransform(l.renderState(), level->s)) * level->toDevice,
                 level->flipped, within, budget, cover, p.renderHints());
    }
  return cover;
}

void Painter::paintOffscreen(CALayer &layer, const QTransform &toImage, QImage &off, QPainter::RenderHints hints,
                             bool withShadow) {
  const Apart apart(m_later);
  off.fill(Qt::transparent);
  QPainter op(&off);
  op.setRenderHints(hints);
  if (withShadow) paintShadow(layer, toImage, op, false);
  paintBody(layer, toImage, op);
  const CALayerPtr mask = layer.mask();
  if (!mask) return;
  const QTransform toMask = CACompositor::flattened(CALayer::localTransform(mask->renderState(), nullptr)) * toImage;
  if (const std::optional<QRect> keep = opaqueRectangle(*mask, toMask)) {
    op.end();
    CACompositor_clearOutside(off, *keep);
    return;
  }
  QImage m(off.size(), QImage::Format_ARGB32_Premultiplied);
  m.fill(Qt::transparent);
  {
    QPainter mp(&m);
    mp.setRenderHints(hints);
    paintTree(*mask, toMask, mp);
  }
  op.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  blit(op, QPoint(0, 0), m);
}

void Painter::dissolve(const CATransition &transition, double fade, const QTransform &toImage, QImage &off,
                       QPainter::RenderHints hints) {
  QImage was(off.size(), QImage::Format_ARGB32_Premultiplied);
  was.fill(Qt::transparent);
  if (!transition.before().isNull()) {
    QPainter wp(&was);
    wp.setRenderHints(hints);
    wp.setTransform(toImage);
    wp.drawImage(toQ(transition.beforeBounds()), transition.before());
  }
  // Each channel between the two, premultiplied: two opaque pictures stay opaque all the way.
  const int f = std::clamp(int(std::lround(fade * 256)), 0, 256);
  for (int y = 0; y < off.height(); ++y) {
    auto *now = reinterpret_cast<quint32 *>(off.scanLine(y));
    const auto *old = reinterpret_cast<const quint32 *>(was.constScanLine(y));
    for (int x = 0; x < off.width(); ++x) {
      quint32 v = 0;
      for (int c = 0; c < 32; c += 8) {
        const int a = int((old[x] >> c) & 0xff), b = int((now[x] >> c) & 0xff);
        v |= quint32((a * (256 - f) + b * f + 128) >> 8) << c;
      }
      now[x] = v;
    }
  }
}

// What under a layer may differ between two paintings of the same values: running animations,
// transitions, a backdrop (it shows what lies below) or a kind of layer that paints from
// elsewhere. Answers whether there is none, and everything the layer and its sublayers paint lies
// inside `inside` (its root's bounds, in its root's space, through `toRoot`).
bool CACompositor_paintsStillInside(const CALayer &layer, const CALayerState &s, const QTransform &toRoot,
                                    const QRectF &inside, bool clipped) {
  const std::type_info &kind = typeid(layer);
  if ((kind != typeid(CALayer) && kind != typeid(CAShapeLayer) && kind != typeid(CAGradientLayer)) ||
      layer.hasRunningAnimations() || layer.activeTransition().first)
    return false;
  if (const CALayerPtr mask = layer.mask()) {
    const CALayer &m = *mask;
    if (typeid(m) != typeid(CALayer) && typeid(m) != typeid(CAShapeLayer)) return false;
    if (mask->hasRunningAnimations() || !mask->sublayers().empty()) return false;
  }
  if (s.hidden) return true;
  // Only what paints is looked at: a layer's clip keeps its sublayers within its bounds.
  const auto within = [&](const QRectF &local) {
    return inside.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(toRoot.mapRect(local));
  };
  const QRectF bounds = toQ(s.bounds);
  if (!clipped) {
    if (!within(bounds)) return false;
    if (s.shadowOpacity > 0) {
      const qreal pad = s.shadowRadius * 2 + 1;
      if (!within(bounds.translated(s.shadowOffset.width, s.shadowOffset.height).adjusted(-pad, -pad, pad, pad)))
        return false;
    }
    if (kind == typeid(CAShapeLayer)) return false;
    if (s.contents && !within(contentsPlacement(layer, s, s.contents->qImage()).dest)) return false;
  }
  const bool clips = clipped || s.masksToBounds;
  for (const CALayerPtr &l : layer.sublayers()) {
    const CALayerState &c = l->renderState();
    const QTransform t = CACompositor::flattened(CALayer::localTransform(c, &s)) * toRoot;
    if (!t.isAffine() || !CACompositor_paintsStillInside(*l, c, t, inside, clips)) return false;
  }
  return true;
}

// What a kept picture of a layer was painted from, besides the layer's generation: its own values
// shown in it and how it lies on the device pixels (its place there aside).
std::size_t keptKey(const CALayerState &s, const QTransform &toDevice, bool flipped, QPainter::RenderHints hints) {
  const auto mix = [](std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); };
  std::size_t h = mix(rasterKey(s), std::hash<double>()(toDevice.m11()));
  h = mix(h, std::hash<double>()(toDevice.m22()));
  return mix(h, std::size_t(hints.toInt()) * 2 + (flipped ? 1 : 0));
}

bool Painter::fillStraight(QPainter &p, const QRect &part, const QColor &colour) const {
  if (colour.alpha() < 255 || m_softClips > 0 || p.opacity() < 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  QImage *const image = writableImage(p);
  if (!image || !image->rect().contains(part) || !m_clip.contains(QRectF(part)) ||
      (m_regionDevice && p.device() == m_regionDevice && !(QRegion(part) - m_region).isEmpty()))
    return false;
  const quint32 pixel = CACompositor_pixelOf(colour, image->format());
  const qsizetype stride = image->bytesPerLine();
  uchar *const bits = image->bits();
  // Rows of the picture's whole width lie one after another: one fill.
  if (part.left() == 0 && qsizetype(part.width()) * 4 == stride) {
    fillPixels(reinterpret_cast<quint32 *>(bits + part.top() * stride), qsizetype(part.width()) * part.height(), pixel);
    return true;
  }
  for (int y = part.top(); y <= part.bottom(); ++y)
    fillPixels(reinterpret_cast<quint32 *>(bits + y * stride) + part.left(), part.width(), pixel);
  return true;
}

// A row's kept picture as made now: no spans.
CALayer::RasterCache keptAs(QImage image, std::uint64_t generation, std::size_t key, QRect pixels) {
  CALayer::RasterCache cache;
  cache.image = std::move(image);
  cache.generation = generation;
  cache.key = key;
  cache.pixels = pixels;
  return cache;
}

bool Painter::paintKept(CALayer &layer, const CALayerState &s, const QTransform &toDevice, QPainter &p) {
  // Put down as a copy only where painting it would replace every pixel it covers: an opaque
  // rectangle of whole pixels, fully, under no clip that cuts a pixel in part.
  if (typeid(layer) != typeid(CALayer) || layer.sublayers().empty() || layer.shouldRasterize() || layer.mask() ||
      s.shadowOpacity > 0 || s.opacity < 1 || s.cornerRadius > 0 || !s.backgroundColor ||
      s.backgroundColor->patternImage() || s.backgroundColor->alpha() < 1 || m_softClips > 0 || p.opacity() < 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver || !layer.compositingFilter().isEmpty() ||
      layer.hasRunningAnimations() || toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 ||
      toDevice.m22() <= 0)
    return false;
  // Onto 32-bit pixels, where a copy of its rows is what painting it there would leave.
  const auto *image = dynamic_cast<const QImage *>(p.device());
  if (!image || (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32))
    return false;
  const std::optional<QRect> whole = wholePixels(toQ(s.bounds), toDevice);
  if (!whole || whole->isEmpty()) return false;
  // Large layers (a screen's own view) are left to the painting of what changed in them.
  const QRect device = deviceRect(p);
  if (qint64(whole->width()) * whole->height() * 4 > qint64(device.width()) * device.height()) return false;
  CALayer::RasterCache &cache = layer.rasterCache();
  const std::size_t key = keptKey(s, toDevice, m_flipped, p.renderHints());
  const QRect size(QPoint(0, 0), whole->size());
  // Not kept (it paints outside itself, or moves inside): looked at again once it changes.
  constexpr std::size_t kNotKept = 0x5bd1e995;
  const std::uint64_t generation = layer.contentGeneration();
  if (cache.generation == generation && cache.pixels == size && cache.key == (key ^ kNotKept)) return false;
  // Rows whose kept picture was put down again after it was made.
  thread_local std::unordered_set<const CALayer *> shownAgain;
  if (cache.generation != generation || cache.key != key || cache.pixels != size) {
    // A row that showed its picture again stays on screen as it changes (a reused cell in a list
    // scrolled a row a frame): its picture is made again at once, from this painting. Any other
    // is seen the first time so and painted straight, as a row shown once (a list scrolled a
    // screen a frame) would pay for a picture it never shows again.
    const bool makeNow = cache.kept() && cache.key == key && cache.pixels == size && shownAgain.erase(&layer) > 0;
    CACompositor_Scratch::giveBack(std::move(cache.image));
    cache = keptAs(QImage(), generation, key, size);
    if (!makeNow) return false;
  }
  if (!cache.kept()) {
    // Shown a second time unchanged, or changed as it stays: made whole, so only where all of it shows.
    const bool shownWhole = m_clip.contains(QRectF(*whole)) &&
                            (!m_regionDevice || p.device() != m_regionDevice || (QRegion(*whole) - m_region).isEmpty());
    if (!shownWhole) return false;
    const QRectF bounds = toQ(s.bounds);
    bool keep = !s.contents || s.masksToBounds ||
                bounds.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(contentsPlacement(layer, s, s.contents->qImage()).dest);
    for (std::size_t i = 0; keep && i < layer.sublayers().size(); ++i) {
      const CALayer &l = *layer.sublayers()[i];
      const CALayerState &c = l.renderState();
      const QTransform t = CACompositor::flattened(CALayer::localTransform(c, &s));
      keep = t.isAffine() && CACompositor_paintsStillInside(l, c, t, bounds, s.masksToBounds);
    }
      if (!keep) {
      cache.key = key ^ kNotKept;
      return false;
    }
    const QImage *frame = writableImage(p);
    if (frame && frame->rect().contains(*whole)) {
      // Painted straight where it shows, then its pixels read back: it replaces every pixel below
      // (or is found not to), so they are its own, and no picture of its own is cleared, painted
      // into and put down. Painted whole: neither what comes later nor the records cut it.
      {
        const Apart apart(m_later);
        const Placed *const record = m_record;
        m_record = nullptr;
        const std::optional<QRect> bound = m_writeBound;
        m_writeBound = bound ? *bound & *whole : *whole;
        paintBody(layer, toDevice, p);
        m_writeBound = bound;
        m_record = record;
      }
      // Each row looked at while it is still in the cache from painting, for its opaque pixels and
      // for how it is put down later (see CACompositor_Runs).
      const qsizetype rowBytes = qsizetype(whole->width()) * 4;
      CACompositor_Runs runs;
      runs.rows.resize(std::size_t(whole->height()));
      for (int y = 0; y < whole->height(); ++y) {
        const auto *const pixels =
            reinterpret_cast<const quint32 *>(frame->constScanLine(whole->top() + y)) + whole->left();
        if (!opaqueRow(pixels, whole->width())) {
          cache = keptAs(QImage(), layer.contentGeneration(), key ^ kNotKept, size);
          return true;
        }
        if (y == 0) runs.colour = pixels[0];
        runs.rows[std::size_t(y)] = CACompositor_RunsOfColour::runOf(pixels, whole->width(), runs.colour);
      }
      CACompositor_RunsOfColour::weigh(runs, whole->width());
      if (CACompositor::KnownRows *const known = knownRowsOf(p))
        for (int y = 0; y < whole->height(); ++y)
          known->set(whole->top() + y, {whole->left(), whole->left() + whole->width(), runs.colour,
                                        runs.rows[std::size_t(y)].first, runs.rows[std::size_t(y)].second});
      if (runs.worth) {
        // Mostly its colour: only the other pixels are kept, one span after another.
        cache = keptAs(QImage(), layer.contentGeneration(), key, size);
        cache.colour = runs.colour;
        cache.spans = std::move(runs.rows);
        std::size_t count = 0;
        for (const auto &[first, past] : cache.spans)
          count += std::size_t(past - first);
        cache.spanPixels.resize(count);
        quint32 *to = cache.spanPixels.data();
        for (int y = 0; y < whole->height(); ++y) {
          const auto [first, past] = cache.spans[std::size_t(y)];
          const auto *const row =
              reinterpret_cast<const quint32 *>(frame->constScanLine(whole->top() + y)) + whole->left();
          to = std::copy(row + first, row + past, to);
        }
        return true;
      }
      // The memory of pictures no longer shown serves.
      QImage picture = std::move(CACompositor_Scratch(whole->size()).image);
      for (int y = 0; y < whole->height(); ++y)
        std::memcpy(picture.scanLine(y), frame->constScanLine(whole->top() + y) + qsizetype(whole->left()) * 4,
                    size_t(rowBytes));
      if (!picture.reinterpretAsFormat(QImage::Format_RGB32)) {
        CACompositor_Scratch::giveBack(std::move(picture));
        cache = keptAs(QImage(), layer.contentGeneration(), key ^ kNotKept, size);
        return true;
      }
      cache = keptAs(std::move(picture), layer.contentGeneration(), key, size);
      CACompositor_runsOfColour().keep(cache.image, std::move(runs));
      return true;
    }
    QImage picture = std::move(CACompositor_Scratch(whole->size()).image);
    {
      // Painted whole, cleared first.
      Redirect into(m_clip, QRectF(picture.rect()));
      paintOffscreen(layer, toDevice * QTransform::fromTranslate(-whole->x(), -whole->y()), picture, p.renderHints());
    }
    // Opaque throughout, it replaces what lies below as painting it would; as opaque 32-bit pixels
    // it is put down as plain copies of its rows.
    if (!whollyOpaque(picture) || !picture.reinterpretAsFormat(QImage::Format_RGB32)) {
      cache = keptAs(QImage(), layer.contentGeneration(), key ^ kNotKept, size);
      return false;
    }
    // Drawing on the way (a sublayer's first contents) is in the picture.
    cache = keptAs(std::move(picture), layer.contentGeneration(), key, size);
  } else {
    // Layers that are gone leave their entries: start again now and then rather than track them.
    if (shownAgain.size() >= 4096) shownAgain.clear();
    shownAgain.insert(&layer);
    // Written straight where every pixel of it shows (the clips, all of whole pixels, keep it
    // whole): its colour filled and the runs of other pixels copied leave what a copy would.
    QImage *const frame = writableImage(p);
    const bool shownWhole = frame && frame->rect().contains(*whole) && m_clip.contains(QRectF(*whole)) &&
                            (!m_regionDevice || p.device() != m_regionDevice || (QRegion(*whole) - m_region).isEmpty());
    if (shownWhole && !cache.spans.empty()) {
      putDownSpans(*frame, *whole, cache.colour, cache.spans, cache.spanPixels.data(), 0, knownRowsOf(p));
      return true;
    }
    const CACompositor_Runs *runs = shownWhole ? &CACompositor_runsOfColour().of(cache.image) : nullptr;
    if (runs && runs->worth) {
      putDownSpans(*frame, *whole, runs->colour, runs->rows, reinterpret_cast<const quint32 *>(cache.image.constBits()),
                   cache.image.bytesPerLine() / 4, knownRowsOf(p));
      return true;
    }
    // Where it does not all show, its spans make the picture it is put down from.
    if (cache.image.isNull()) {
      QImage picture = std::move(CACompositor_Scratch(whole->size()).image);
      putDownSpans(picture, picture.rect(), cache.colour, cache.spans, cache.spanPixels.data(), 0);
      if (!picture.reinterpretAsFormat(QImage::Format_RGB32)) return false;
      cache.image = std::move(picture);
    }
  }
  writes(p, QRect(whole->topLeft(), cache.image.size()));
  blit(p, whole->topLeft(), cache.image);
  return true;
}

void Painter::paintRasterized(CALayer &layer, const QTransform &toDevice, QPainter &p) {
  const CALayerState s = layer.renderState();
  // The picture covers the bounds and the frames of the sublayers, in the layer's own space.
  QRectF area = toQ(s.bounds);
  if (!s.masksToBounds && !layer.mask())
    for (const CALayerPtr &l : layer.sublayers())
      area |=
          CACompositor::flattened(CALayer::localTransform(l->renderState(), &s)).mapRect(toQ(l->renderState().bounds));
  const CGFloat scale = layer.rasterizationScale() > 0 ? layer.rasterizationScale() : 1;
  const QRect pixels = QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect();
  if (pixels.isEmpty()) return;
  CALayer::RasterCache &cache = layer.rasterCache();
  const std::size_t key = rasterKey(s);
  // Animations below change the picture without changing the layer: no cache while they run.
  if (cache.image.isNull() || cache.generation != layer.contentGeneration() || cache.key != key ||
      cache.pixels != pixels || animatesBelow(layer)) {
    cache.image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    // The picture is kept while the layer moves: all of it is painted.
    Redirect into(m_clip, QRectF(cache.image.rect()));
    paintOffscreen(layer, QTransform::fromScale(scale, scale) * QTransform::fromTranslate(-pixels.x(), -pixels.y()),
                   cache.image, p.renderHints());
    cache.generation = layer.contentGeneration();
    cache.key = key;
    cache.pixels = pixels;
  }
  const EyeClip eye = eyeClip(area, toDevice);
  if (eye.allBehind) return;
  const QRectF placed(QPointF(pixels.topLeft()) / scale, QSizeF(pixels.size()) / scale);
  writes(p, regionOf(placed, toDevice, m_clip.toAlignedRect()));
  p.save();
  enterLayerSpace(p, toDevice, eye);
  p.setOpacity(p.opacity() * s.opacity);
  p.setCompositionMode(compositionMode(layer.compositingFilter()));
  p.drawImage(placed, cache.image);
  p.restore();
}

void Painter::paintBody(CALayer &layer, const QTransform &toDevice, QPainter &p) {
  // Into another picture (a group's, a shadow's) the records' pixels are not these.
  const Placed *const record =
      &p == m_framePainter && m_record && m_record->layer == &layer && m_record->generation == layer.generation()
          ? m_record
          : nullptr;
  const CALayerState s = layer.renderState();
  const QRectF bounds = toQ(s.bounds);
  const EyeClip eye = eyeClip(bounds, toDevice);
  p.save();
  enterLayerSpace(p, toDevice, eye);
  const bool rounded = s.cornerRadius > 0;
  // Made only where a path is painted or clips: most layers are plain rectangles.
  std::optional<QPainterPath> shapeMade;
  const auto shape = [&]() -> const QPainterPath & {
    if (!shapeMade) shapeMade = roundedPath(bounds, s.cornerRadius);
    return *shapeMade;
  };
  if (!eye.allBehind && !culled(layer, s, toDevice, false, &p)) {
    const auto *backdrop = dynamic_cast<const CABackdropLayer *>(&layer);
    if (backdrop && backdrop == m_hiddenBackdrop) {
      // Painted over wholly by what comes after it: neither the blur nor the tint would show.
      // What it kept is of other pixels from now on.
      backdrop->blurCache().lineage = 0;
    } else if (backdrop && (writesOwn(p, layer, s, toDevice),
                            paintBackdrop(*backdrop, shape(), toDevice, s.backgroundColor, p))) {
      // The tint is in the picture.
    } else if (s.backgroundColor && s.backgroundColor->patternImage()) {
      // Tiles from the bounds space's origin, so a scrolled layer's pattern moves with its content.
      writesOwn(p, layer, s, toDevice);
      p.fillPath(shape(), s.backgroundColor->brush(1));
    } else if (&layer == m_shadeFilled) {
      // Its colour is in its superlayer's fill.
      m_shadeFilled = nullptr;
    } else if (s.backgroundColor && s.backgroundColor->alpha() > 0 &&
               !backgroundCovered(layer, s, toDevice, p, record)) {
      if (rounded) writesOwn(p, layer, s, toDevice);
      QImage *const writable = rounded && !eye.crosses &&
                                       CACompositor_RoundedParts::keepable(p, toDevice, m_softClips)
                                   ? writableImage(p)
                                   : nullptr;
      const auto kept = writable ? CACompositor_roundedParts().background(bounds, s.cornerRadius,
                                                                          s.backgroundColor->toQColor(), toDevice,
                                                                          p.renderHints())
                                 : std::nullopt;
      if (kept) {
        p.save();
        p.resetTransform();
        QRegion into;
        for (const QRect &r : kept->second->solid)
          into += r.translated(kept->first);
        into &= writable->rect();
        if (p.hasClipping()) into &= p.clipRegion();
        p.restore();
        uchar *const bits = writable->bits();
        const qsizetype stride = writable->bytesPerLine();
        for (const QRect &r : into)
          for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(reinterpret_cast<quint32 *>(bits + y * stride) + r.left(), r.width(), kept->second->pixel);
        for (const auto &[at, piece] : kept->second->edges)
          blit(p, kept->first + at, piece);
      } else if (rounded) {
        p.fillPath(shape(), s.backgroundColor->toQColor());
      } else if (const std::optional<QRect> whole = !eye.crosses ? wholePixels(bounds, toDevice) : std::nullopt) {
        // Only the transform changes here: no whole state saved for it.
        const QTransform toLayer = p.transform();
        p.resetTransform();
        QColor colour = s.backgroundColor->toQColor();
        // A selected row's shade over its white: one fill of what the two would leave.
        if (const CALayer *shade = shadeOver(layer, s, toDevice, *whole, p, record)) {
          colour = CACompositor_shaded(colour, shade->renderState().backgroundColor->toQColor(),
                                       static_cast<const QImage *>(p.device())->format());
          m_shadeFilled = shade;
        }
        for (const QRect &part : QRegion(*whole) - opaqueCover(layer, s, toDevice, p, record)) {
          writes(p, part);
          if (!fillStraight(p, part, colour)) fillOnThisThread(p, part, colour);
        }
        p.setTransform(toLayer);
      } else {
        writesOwn(p, layer, s, toDevice);
        p.fillRect(bounds, s.backgroundColor->toQColor());
      }
    }
    if (s.contents) {
      writesOwn(p, layer, s, toDevice);
      const QImage &img = s.contents->qImage();
      const auto [source, dest] = contentsPlacement(layer, s, img);
      std::optional<QRect> whole;
      if (!m_flipped && !eye.crosses) whole = wholePixels(dest, toDevice);
      // One image pixel on one device pixel: a plain blit.
      const bool blitted = whole && whole->size() == source.size() && source == source.toRect();
      // A picture is kept resampled (or cut) only once the layer shows it a second time: a layer's
      // first picture (a grid's first frame) or one that replaced another (a video's next frame, a
      // reused cell's) is drawn straight on, as kept it would cost a picture to fill and put
      // down besides, for a frame that may never come.
      qint64 &painted = layer.paintedContents();
      const bool again = painted == img.cacheKey();
      painted = img.cacheKey();
      // Cut to the rounded corners once, then put down as it is (a row's round portrait).
      const QImage *cut = blitted && s.masksToBounds && rounded && CACompositor_RoundedParts::cuttable(img) &&
                                  CACompositor_RoundedParts::keepable(p, toDevice, m_softClips)
                              ? CACompositor_roundedParts().cutPicture(img, source.toRect(), *whole, bounds,
                                                                       s.cornerRadius, toDevice, p.renderHints(), again)
                              : nullptr;
      p.save();
      if (s.masksToBounds && !cut) clipTo(p, bounds, rounded ? shape() : QPainterPath(), rounded);
      p.setRenderHint(QPainter::SmoothPixmapTransform, s.contents->shouldInterpolate());
      const bool upright = !m_flipped && !eye.crosses && toDevice.type() <= QTransform::TxScale &&
                           toDevice.m11() > 0 && toDevice.m22() > 0;
      if (cut) {
        blitPainted(p, whole->topLeft(), *cut, cut->rect());
      } else if (blitted) {
        blitPainted(p, whole->topLeft(), img, source.toRect());
      } else if (const QImage *resampled = upright && source == source.toRect() && !dest.isEmpty()
                                               ? resampledContents().image(img, source.toRect(), dest, toDevice,
                                                                           deviceOrigin(dest, toDevice),
                                                                           p.renderHints(), again)
                                               : nullptr) {
        // Kept already (another layer shows the same picture alike), or shown again here.
        blit(p, deviceOrigin(dest, toDevice), *resampled);
      } else {
        if (m_flipped) p.setTransform(QTransform(1, 0, 0, -1, 0, dest.top() + dest.bottom()) * p.transform());
        drawOnThisThread(p, dest, img, source,
                         m_softClips == 0 && !(s.masksToBounds && (rounded || !wholePixels(bounds, toDevice))));
      }
      p.restore();
    }
    // A plain layer (its presentation copy is one too) paints nothing of its own: no painter state
    // to keep around it, which most layers of a screen would pay for.
    if (typeid(layer) != typeid(CALayer)) {
      writesOwn(p, layer, s, toDevice);
      p.save();
      if (s.masksToBounds) clipTo(p, bounds, rounded ? shape() : QPainterPath(), rounded);
      const std::optional<QRect> whole =
          opaqueGradient(layer) && !eye.crosses && toDevice.m11() > 0 && toDevice.m22() > 0
              ? wholePixels(bounds, toDevice)
              : std::nullopt;
      if (!whole || !CACompositor_gradients().paint(static_cast<const CAGradientLayer &>(layer), toDevice, *whole,
                                                    m_softClips > 0 || (s.masksToBounds && rounded),
                                                    coveredLater(*whole, p), p)) {
        // A kind's own values (a path, gradient colours) may be animating too.
        (layer.hasRunningAnimations() ? static_cast<const CALayer &>(*layer.presentationLayer()) : layer)
            .paintOwnContent(p);
      }
      p.restore();
    }
  }
  if (!layer.sublayers().empty()) {
    // Only the clip is this block's to undo (each sublayer leaves the painter as it found it): a
    // layer that does not clip keeps no painter state for it.
    if (s.masksToBounds) p.save();
    const bool soft = eye.crosses || (s.masksToBounds && (rounded || !wholePixels(bounds, p.transform())));
    if (s.masksToBounds) clipTo(p, bounds, rounded ? shape() : QPainterPath(), rounded);
    m_softClips += soft ? 1 : 0;
    QRectF visible = m_clip;
    if (s.masksToBounds && toDevice.isAffine()) visible &= toDevice.mapRect(bounds);
    Redirect within(m_clip, visible);
    // Over a snapshot, in (zPosition, index) order; equal z keeps the index order.
    const std::vector<CALayerPtr> subs = layer.sublayers();
    const std::vector<std::size_t> order = paintingOrder(subs);
    const bool flippedHere = m_flipped;
    m_flipped = m_flipped != s.geometryFlipped;
    m_later.push_back({&subs, &order, 0, &s, toDevice, m_flipped});
    // Drawing its contents may have changed the layer since the walk.
    const Placed *const here = record && record->generation == layer.generation() ? record : nullptr;
    for (std::size_t k = 0; k < order.size(); ++k) {
      m_later.back().at = k;
      CALayer &sub = *subs[order[k]];
      const Placed *const subRecord = recordOf(here, layer, order[k], sub);
      if (subRecord && !paintsWithin(subRecord->area)) {
        // As paintTree marks a layer it finds nothing of showing.
        sub.markCommitted();
        continue;
      }
      const QTransform toSub = CACompositor::flattened(CALayer::localTransform(sub.renderState(), &s)) * toDevice;
      const CALayer *hiddenHere = m_hiddenBackdrop;
      if (dynamic_cast<const CABackdropLayer *>(&sub) &&
          backdropHidden(layer, subs, order, k, s, toDevice, toSub, p, here))
        m_hiddenBackdrop = &sub;
      m_record = subRecord;
      paintTree(sub, toSub, p);
      m_record = record;
      m_hiddenBackdrop = hiddenHere;
    }
    m_later.pop_back();
    // Painted or not, its first sublayer's fill is its own matter again.
    m_shadeFilled = nullptr;
    m_flipped = flippedHere;
    m_softClips -= soft ? 1 : 0;
    if (s.masksToBounds) p.restore();
  }
  if (s.borderWidth > 0 && !eye.allBehind) {
    writesOwn(p, layer, s, toDevice);
    const QColor colour = qColor(s.borderColor, Qt::black);
    const auto kept = rounded && !eye.crosses && CACompositor_RoundedParts::keepable(p, toDevice, m_softClips)
                          ? CACompositor_roundedParts().ring(bounds, s.cornerRadius, s.borderWidth, colour, toDevice,
                                                             p.renderHints())
                          : std::nullopt;
    if (kept) {
      for (const auto &[at, piece] : *kept->second)
        blit(p, kept->first + at, piece);
    } else {
      p.setTransform(toDevice);
      fillPathOnThisThread(p, CACompositor_RoundedParts::ringPath(bounds, s.cornerRadius, s.borderWidth), colour,
                           m_softClips == 0);
    }
  }
  p.restore();
}

bool Painter::paintBackdrop(const CABackdropLayer &layer, const QPainterPath &shape, const QTransform &toDevice,
                            const CGColorRef &tint, QPainter &p) {
  // Into a picture that is not the frame's (a mask's, a shadow's), only its shape counts.
  if (m_surfaces.empty() || m_surfaces.back().image != p.device()) return false;
  const QImage &device = *m_surfaces.back().image;
  const qreal radius = layer.blurRadius() * linearScale(toDevice);
  // Pixels around the shape blur into its edge too.
  const int pad = int(std::ceil(radius * 2));
  const QRect region =
      regionOf(shape.boundingRect(), toDevice, deviceRect(p)).adjusted(-pad, -pad, pad, pad) & deviceRect(p);
  if (region.isEmpty()) return false;
  CABackdropLayer::BlurCache &cache = layer.blurCache();
  // A plain tint goes over the small picture: scaling is linear, so it is the same as painting
  // the tint over the full one, for a sixteenth of the pixels.
  const bool tinted = tint && !tint->patternImage() && p.opacity() >= 1;
  const std::optional<QRgba64> tintKey =
      tinted && tint->alpha() > 0 ? std::optional(tint->toQColor().rgba64()) : std::nullopt;
  CACompositor_PartialPaint *const partial = CACompositor_partial;
  if (partial && partial->kept && partial->kept->contains(&layer)) {
    // Nothing below changed: its picture is the one put down last, unless that is not of these pixels.
    const bool keptFull = cache.factor > 1 ? cache.shown.size() == region.size() && cache.shownTint == tintKey
                                           : cache.output.size() == region.size();
    if (cache.lineage == partial->lineage && radius >= 0.5 && keptFull) {
      QImage shown = cache.factor > 1 ? cache.shown : cache.output;
      if (cache.factor == 1 && tintKey) {
        QPainter tp(&shown);
        tp.fillRect(shown.rect(), tint->toQColor());
      }
      p.save();
      p.setClipPath(shape, Qt::IntersectClip);
      p.resetTransform();
      p.setCompositionMode(QPainter::CompositionMode_Source);
      blit(p, region.topLeft(), shown);
      p.restore();
      return tinted;
    }
    partial->wantsWhole = true;
  }
  cache.lineage = partial && radius >= 0.5 ? partial->lineage : 0;
  const qint64 keptOutput = cache.output.isNull() ? 0 : cache.output.cacheKey();
  // Read where it lies on the frame's own picture; inside a group, from the groups put down on it.
  Reduced below;
  if (m_surfaces.size() == 1 && device.format() == QImage::Format_ARGB32_Premultiplied) {
    below = blurReduced(device, region, radius, true, &cache);
  } else {
    const QImage composed = beneath(region);
    below = blurReduced(composed, composed.rect(), radius, true, &cache);
  }
  // Scaling back to full size filters every pixel: the scaled picture is kept while the blur, its
  // tint and its size stay (a still frame under a bar).
  const bool keptBlur = below.factor > 1 && keptOutput != 0 && below.image.cacheKey() == keptOutput;
  const bool keptShown =
      keptBlur && !cache.shown.isNull() && cache.shown.size() == region.size() && cache.shownTint == tintKey;
  if (!keptShown && tintKey) {
    QPainter tp(&below.image);
    tp.fillRect(below.image.rect(), tint->toQColor());
  }
  p.save();
  p.setClipPath(shape, Qt::IntersectClip);
  p.resetTransform();
  // Replaces what is below instead of covering it: a see-through tint shows the blur only.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (below.factor > 1) {
    if (!keptShown) {
      // Scaled where it goes, as it would be scaled onto the frame: the same pixels either way.
      // Every pixel is painted over: no clearing first.
      CACompositor_BlurPictures::giveBack(std::move(cache.shown));
      QImage shown = CACompositor_BlurPictures::take(region.size());
      {
        QPainter sp(&shown);
        sp.setRenderHints(p.renderHints());
        sp.setCompositionMode(QPainter::CompositionMode_Source);
        drawReduced(sp, QPoint(0, 0), below);
      }
      cache.shown = std::move(shown);
      cache.shownTint = tintKey;
    }
    blit(p, region.topLeft(), cache.shown);
  } else {
    drawReduced(p, region.topLeft(), below);
  }
  p.restore();
  return tinted;
}

QImage Painter::beneath(const QRect &region) const {
  QPoint origin; // of the surface painted into, in the frame's pixels
  for (const Surface &surface : m_surfaces)
    origin += surface.origin;
  const QRect absolute = region.translated(origin);
  const auto piece = [&](const Surface &surface, QPoint at) {
    return surface.image->copy(absolute.translated(-at)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  // From the innermost out: each picture so far put down on the one it will be put down on.
  QImage above = piece(m_surfaces.back(), origin);
  for (std::size_t i = m_surfaces.size() - 1; i > 0; --i) {
    origin -= m_surfaces[i].origin;
    QImage below = piece(m_surfaces[i - 1], origin);
    QPainter bp(&below);
    bp.setOpacity(m_surfaces[i].opacity);
    bp.setCompositionMode(m_surfaces[i].mode);
    bp.drawImage(0, 0, above);
    bp.end();
    above = std::move(below);
  }
  return above;
}

QRect everywhere() {
  constexpr int kUnbounded = 1 << 28;
  return {-kUnbounded, -kUnbounded, 2 * kUnbounded, 2 * kUnbounded};
}

// The device pixels a shadow is blurred over: all of it, so that a shadow cut by the picture's
// edge is as dark there as it would be on the picture, and it is the same picture wherever it
// lies. One larger than the picture only as far as its blur (`reach` pixels) comes in.
QRect shadowRegion(const QRectF &padded, const QTransform &placed, const QRect &device, qreal reach) {
  const int r = int(std::ceil(reach));
  const QRect reachable = device.adjusted(-r, -r, r, r);
  if (!placed.isAffine()) return reachable;
  const QRect whole = regionOf(padded, placed, everywhere());
  const qint64 most = std::max(qint64(device.width()) * device.height(), qint64(1) << 20);
  return qint64(whole.width()) * whole.height() <= most ? whole : whole & reachable;
}

// A path's shadow moved by whole device pixels, with the same linear transform, blurred whole
// before and after, is the same picture at another place: scrolling keeps it.
bool movedByWholePixels(const QTransform &before, const QRect &beforeRegion, const QTransform &now,
                        const QRect &nowRegion, const QRectF &padded, const QTransform &offset) {
  if (!before.isAffine() || !now.isAffine() || before.m11() != now.m11() || before.m12() != now.m12() ||
      before.m21() != now.m21() || before.m22() != now.m22())
    return false;
  const qreal dx = now.dx() - before.dx(), dy = now.dy() - before.dy();
  if (dx != std::round(dx) || dy != std::round(dy)) return false;
  return beforeRegion == regionOf(padded, offset * before, everywhere()) &&
         nowRegion == regionOf(padded, offset * now, everywhere()) &&
         nowRegion == beforeRegion.translated(int(dx), int(dy));
}

void Painter::paintShadow(CALayer &layer, const QTransform &toDevice, QPainter &p, bool ownOpacity) {
  const CALayerState s = layer.renderState();
  QColor color = qColor(s.shadowColor, Qt::black);
  color.setAlphaF(float(color.alphaF() * std::clamp(s.shadowOpacity, 0.0, 1.0)));
  const qreal blurPixels = s.shadowRadius * linearScale(toDevice);
  const QRectF shape = s.shadowPath ? s.shadowPath->qPath().boundingRect() : toQ(s.bounds);
  const qreal pad = s.shadowRadius * 2 + 1;
  const QRectF padded = shape.adjusted(-pad, -pad, pad, pad);
  const QTransform offset = QTransform::fromTranslate(s.shadowOffset.width, s.shadowOffset.height);
  const QRect device = deviceRect(p);
  // The blur reaches at most one and a half radii: the pad holds it.
  const QRect region = shadowRegion(padded, offset * toDevice, device, pad * linearScale(toDevice));
  const QRect visible = region & device;
  if (visible.isEmpty()) return;
  // Blurring is most of a shadow's cost: the picture is kept while nothing it is made from
  // changes. Without a path it is the layer's own picture's alpha, which animations below change
  // without a new generation.
  CALayer::ShadowCache &cache = layer.shadowCache();
  const QPainterPath path = s.shadowPath ? s.shadowPath->qPath() : QPainterPath();
  const std::size_t offsetKey =
      std::hash<double>()(s.shadowOffset.width) * 31 ^ std::hash<double>()(s.shadowOffset.height) * 131;
  const std::size_t key = s.shadowPath ? std::hash<double>()(s.shadowRadius) ^ offsetKey
                                       : rasterKey(s) ^ std::hash<double>()(s.shadowRadius);
  bool fresh = !cache.image.isNull() && cache.key == key && cache.color == color && cache.path == path &&
               (s.shadowPath || (cache.generation == layer.contentGeneration() && !animatesBelow(layer)));
  if (fresh && !(cache.toDevice == toDevice && cache.region == region))
    fresh = s.shadowPath && movedByWholePixels(cache.toDevice, cache.region, toDevice, region, padded, offset);
  if (!fresh) {
    const QTransform shifted = offset * toDevice * QTransform::fromTranslate(-region.x(), -region.y());
    CACompositor_PathShadows::Inputs inputs{path, color, shifted, region.size(), blurPixels, p.renderHints()};
    const QImage *made = s.shadowPath ? CACompositor_pathShadows().find(inputs) : nullptr;
    if (made) {
      cache = {*made, layer.contentGeneration(), key, path, color, toDevice, region};
    } else {
      QImage shadow(region.size(), QImage::Format_ARGB32_Premultiplied);
      shadow.fill(Qt::transparent);
      {
        Redirect into(m_clip, QRectF(shadow.rect()));
        QPainter sp(&shadow);
        sp.setRenderHints(p.renderHints());
        if (s.shadowPath) {
          sp.setTransform(shifted);
          sp.fillPath(path, color);
        } else {
          // The shadow of what the layer shows: its picture's alpha in the shadow's colour.
          const Apart apart(m_later);
          paintBody(layer, shifted, sp);
          sp.resetTransform();
          sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
          sp.fillRect(shadow.rect(), color);
        }
      }
      CACompositor::blur(shadow, blurPixels);
      if (s.shadowPath) CACompositor_pathShadows().keep(std::move(inputs), shadow);
      cache = {std::move(shadow), layer.contentGeneration(), key, path, color, toDevice, region};
    }
  } else {
    cache.toDevice = toDevice;
    cache.region = region;
  }
  // What the layer itself paints opaquely over its shadow hides it there: only the fringe around
  // it is put down (a shelf's covers over their shadows).
  QRegion shown(visible);
  if (s.shadowPath && s.opacity >= 1 && p.opacity() >= 1 &&
      p.compositionMode() == QPainter::CompositionMode_SourceOver && !holdsBackdrop(layer)) {
    QRegion cover;
    int budget = 48;
    coverBelow(layer, toDevice, m_flipped, innerPixels(m_clip, QTransform()) & visible, budget, cover, p.renderHints());
    shown -= cover;
  }
  p.save();
  if (ownOpacity) p.setOpacity(p.opacity() * s.opacity);
  for (const QRect &part : shown)
    blit(p, part.topLeft(), cache.image, part.translated(-region.topLeft()));
  p.restore();
}

// Runs `body(begin, end)` over [0, count) in a few large bands on the global queue and returns when
// all are done; work too small to share stays on the calling thread. Band edges fall on multiples
// of `align`, so neighbouring bands write no common cache line. A worker thread may call this too:
// its wait lets the pool start another worker.
template <typename Body> void inBands(int count, int maxBands, int align, const Body &body) {
  constexpr int kMinBand = 64;
  static const int cores = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
  const int bands = std::min({maxBands > 0 ? maxBands : cores, count / kMinBand, (count + align - 1) / align});
  if (bands <= 1) {
    body(0, count);
    return;
  }
  const auto edge = [count, bands, align](std::size_t b) {
    return b == std::size_t(bands) ? count : int(std::int64_t(count) * int(b) / bands / align * align);
  };
  // High priority: the frame waits on it.
  dispatch_apply(std::size_t(bands), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                 [&](std::size_t b) { body(edge(b), edge(b + 1)); });
}

// One box pass along rows or down columns: each pixel becomes the rounded mean of the 2r + 1
// pixels around it, channel by channel. `clamp`: beyond the picture's edge its edge pixels go
// on (a backdrop at the screen's edge); else it is transparent there (a shadow fades out).
// Lines are read from padded copies so the inner loops test no edges; two channels share a word
// in 16-bit lanes (r ≤ 90); columns are summed side by side, a row at a time, in memory order.
// Rows (along) or column ranges (down) are independent, so they are split into bands.
void boxPass(QImage &img, int radius, bool horizontal, bool clamp, int maxBands) {
  const int w = img.width(), h = img.height();
  if (w == 0 || h == 0) return;
  // Taken here, not in the bands: a shared picture detaches on its first write access.
  uchar *const bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  const auto scanLine = [bits, stride](int y) { return reinterpret_cast<quint32 *>(bits + y * stride); };
  constexpr quint32 kLanes = 0x00ff00ffu;
  // Two lanes a multiply: (x + r) / span as (x + r) · m >> k, exact while x · (m · span − 2^k)
  // < 2^k (2^k ≥ span² · 256), each product under 2^32 (span ≤ 181).
  const std::uint64_t span = std::uint64_t(2 * radius + 1);
  int k = 0;
  while ((std::uint64_t(1) << k) < span * span * 256)
    ++k;
  const std::uint64_t m = ((std::uint64_t(1) << k) + span - 1) / span, bias = std::uint64_t(radius) * 0x100000001ull;
  // Blue and red sums in `lo`, green and alpha in `hi`.
  const auto pack = [m, bias, k](std::uint32_t lo, std::uint32_t hi) {
    const std::uint64_t a = ((lo & 0xffffull) | std::uint64_t(lo >> 16) << 32) + bias;
    const std::uint64_t b = ((hi & 0xffffull) | std::uint64_t(hi >> 16) << 32) + bias;
    const std::uint64_t qa = a * m >> k, qb = b * m >> k;
    return quint32((qa & 0xff) | (qb & 0xff) << 8 | (qa >> 32 & 0xff) << 16 | (qb >> 32 & 0xff) << 24);
  };
  // Lanes stay in range, so a word's wrap-around borrow between them cancels out.
  if (horizontal) {
    inBands(h, maxBands, 1, [&](int top, int bottom) {
      // line[j] is the pixel at j - radius.
      std::vector<quint32> line(std::size_t(w) + span);
      for (int y = top; y < bottom; ++y) {
        auto *row = scanLine(y);
        std::fill_n(line.begin(), radius, clamp ? row[0] : 0);
        std::copy_n(row, w, line.begin() + radius);
        std::fill(line.begin() + radius + w, line.end(), clamp ? row[w - 1] : 0);
        std::uint32_t lo = 0, hi = 0;
        for (std::size_t j = 0; j < span; ++j) {
          lo += line[j] & kLanes;
          hi += (line[j] >> 8) & kLanes;
        }
        for (int i = 0; i < w; ++i) {
          row[i] = pack(lo, hi);
          const quint32 gone = line[std::size_t(i)], come = line[std::size_t(i) + span];
          lo += (come & kLanes) - (gone & kLanes);
          hi += ((come >> 8) & kLanes) - ((gone >> 8) & kLanes);
        }
      }
    });
    return;
  }
  const QImage original = img.copy();
  const std::vector<quint32> zeros(static_cast<std::size_t>(w), 0);
  // rows[j] is the row at j - radius.
  std::vector<const quint32 *> rows(std::size_t(h) + span);
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const int i = int(j) - radius;
    const int at = clamp ? std::clamp(i, 0, h - 1) : i;
    rows[j] = at < 0 || at >= h ? zeros.data() : reinterpret_cast<const quint32 *>(original.constScanLine(at));
  }
  // Columns [left, right): 16 pixels are a cache line, so bands meet on line boundaries.
  inBands(w, maxBands, 16, [&](int left, int right) {
    const std::size_t n = std::size_t(right - left);
    std::vector<std::uint32_t> los(n, 0), his(n, 0);
    for (std::size_t j = 0; j < span; ++j) {
      const quint32 *src = rows[j] + left;
      for (std::size_t k = 0; k < n; ++k) {
        los[k] += src[k] & kLanes;
        his[k] += (src[k] >> 8) & kLanes;
      }
    }
    for (int i = 0; i < h; ++i) {
      auto *row = scanLine(i) + left;
      const quint32 *gone = rows[std::size_t(i)] + left, *come = rows[std::size_t(i) + span] + left;
      for (std::size_t k = 0; k < n; ++k) {
        row[k] = pack(los[k], his[k]);
        los[k] += (come[k] & kLanes) - (gone[k] & kLanes);
        his[k] += ((come[k] >> 8) & kLanes) - ((gone[k] >> 8) & kLanes);
      }
    }
  });
}

// Each factor × factor block's mean (premultiplied channels) of `area` of the picture; blocks
// cut by the area's edge average what they hold. Two channels share a word in 16-bit lanes
// (room for 257 full pixels, so factor ≤ 16); rows are summed down first, in order, then across.
// Output rows are independent, so they are split into bands.
QImage shrink(const QImage &image, const QRect &area, int factor, int maxBands) {
  const int w = (area.width() + factor - 1) / factor, h = (area.height() + factor - 1) / factor;
  QImage small(w, h, QImage::Format_ARGB32_Premultiplied);
  uchar *const bits = small.bits();
  const qsizetype stride = small.bytesPerLine();
  inBands(h, maxBands, 1, [&](int first, int last) {
    // Per column of the area: blue and red lanes, green and alpha lanes.
    std::vector<std::uint32_t> br(static_cast<std::size_t>(area.width())), ga(br.size());
    for (int y = first; y < last; ++y) {
      std::fill(br.begin(), br.end(), 0);
      std::fill(ga.begin(), ga.end(), 0);
      const int top = area.y() + y * factor, rows = std::min(area.y() + area.height(), top + factor) - top;
      for (int sy = top; sy < top + rows; ++sy) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(sy)) + area.x();
        for (std::size_t sx = 0; sx < br.size(); ++sx) {
          br[sx] += row[sx] & 0x00ff00ffu;
          ga[sx] += (row[sx] >> 8) & 0x00ff00ffu;
        }
      }
      auto *out = reinterpret_cast<quint32 *>(bits + y * stride);
      for (int x = 0; x < w; ++x) {
        const int left = x * factor, end = std::min(area.width(), left + factor);
        std::uint32_t lo = 0, hi = 0;
        for (int sx = left; sx < end; ++sx) {
          lo += br[std::size_t(sx)];
          hi += ga[std::size_t(sx)];
        }
        const std::uint32_t n = std::uint32_t(rows * (end - left));
        const auto mean = [n](std::uint32_t sum) { return (sum + n / 2) / n; };
        out[x] = mean(lo & 0xffff) | mean(hi & 0xffff) << 8 | mean(lo >> 16) << 16 | mean(hi >> 16) << 24;
      }
    }
  });
  return small;
}

// Three box passes of this width give a Gaussian of sigma = radius / 2.
void boxBlur(QImage &image, CGFloat radius, bool clampEdges, int maxBands) {
  const double sigma = radius / 2;
  // Past 90 a pass's lanes overflow; no picture here blurs that far once reduced.
  const int box = std::clamp(int(std::lround((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2)), 1, 90);
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(image, box, true, clampEdges, maxBands);
    boxPass(image, box, false, clampEdges, maxBands);
  }
}

// Whether `area` of a 32-bit picture holds the pixels of `kept`, row by row.
bool CACompositor_samePixels(const QImage &image, const QRect &area, const QImage &kept) {
  if (kept.isNull() || kept.size() != area.size() || kept.format() != image.format() || image.depth() != 32 ||
      !image.rect().contains(area))
    return false;
  const auto bytes = std::size_t(area.width()) * 4;
  for (int y = 0; y < area.height(); ++y)
    if (std::memcmp(image.constScanLine(area.y() + y) + qsizetype(area.x()) * 4, kept.constScanLine(y), bytes) != 0)
      return false;
  return true;
}

Reduced blurReduced(const QImage &image, const QRect &area, CGFloat radius, bool clampEdges,
                    CABackdropLayer::BlurCache *cache, int maxBands) {
  int factor = 1;
  while (factor < 16 && radius >= 16.0 * factor)
    factor *= 2;
  // The blur depends on nothing but the pixels it reads: the same pixels give the kept output,
  // found by comparing them as they are, before they are reduced (a still frame under a bar).
  if (cache && radius >= 0.5 && cache->radius == radius && cache->clampEdges == clampEdges &&
      CACompositor_samePixels(image, area, cache->below))
    return {cache->output, cache->factor};
  Reduced r{factor > 1 ? shrink(image, area, factor, maxBands) : image.copy(area), factor};
  if (radius < 0.5) return r;
  boxBlur(r.image, radius / factor, clampEdges, maxBands);
  if (cache) {
    CACompositor_BlurPictures::giveBack(std::move(cache->below));
    if (image.format() == QImage::Format_ARGB32_Premultiplied && image.rect().contains(area)) {
      cache->below = CACompositor_BlurPictures::take(area.size());
      const auto bytes = std::size_t(area.width()) * 4;
      for (int y = 0; y < area.height(); ++y)
        std::memcpy(cache->below.scanLine(y), image.constScanLine(area.y() + y) + qsizetype(area.x()) * 4, bytes);
    } else {
      cache->below = image.copy(area);
    }
    cache->output = r.image;
    cache->factor = factor;
    cache->radius = radius;
    cache->clampEdges = clampEdges;
  }
  return r;
}

void drawReduced(QPainter &p, QPoint origin, const Reduced &r) {
  p.drawImage(QRectF(origin, QSizeF(r.image.size() * r.factor)), r.image);
}

} // namespace

CABackdropLayer::BlurCache::~BlurCache() {
  CACompositor_BlurPictures::giveBack(std::move(below));
  CACompositor_BlurPictures::giveBack(std::move(shown));
}

QRectF CACompositor::placedContents(const QString &gravity, const QRectF &bounds, QSizeF size) {
  return gravityRect(gravity, bounds, size);
}

QRect CACompositor::paintedExtents(const QImage &picture) { return CACompositor_paintedExtents().of(picture); }

QTransform CACompositor::flattened(const CATransform3D &t) {
  return QTransform(t.m11, t.m12, t.m14, t.m21, t.m22, t.m24, t.m41, t.m42, t.m44);
}

void CACompositor::blur(QImage &image, CGFloat radius, bool clampEdges, int maxBands) {
  if (radius < 0.5 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const Reduced r = blurReduced(image, image.rect(), radius, clampEdges, nullptr, maxBands);
  if (r.factor == 1) {
    image = r.image;
    return;
  }
  // Every pixel is painted over: no clearing first.
  QPainter p(&image);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  drawReduced(p, QPoint(0, 0), r);
}

namespace {
// Paints with a fresh painter state. A backdrop reads the frame's own picture: on a device that
// cannot be read (a window, a printer) the frame is painted into a picture first, then put down.
// `record`: the walk's record of `layer` as it lies through `toDevice`, if any.
void paintOnDevice(QPainter &painter, CALayer &layer, const QTransform &toDevice, bool body,
                   const Painter::Placed *record = nullptr) {
  const auto paint = [&](QPainter &p, const QTransform &t) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    Painter painted(p);
    if (record) painted.followRecords(record, p);
    if (body)
      painted.paintBody(layer, t, p);
    else
      painted.paintTree(layer, t, p);
  };
  painter.save();
  if (dynamic_cast<QImage *>(painter.device()) || !holdsBackdrop(layer)) {
    paint(painter, toDevice);
  } else {
    QImage frame(deviceRect(painter).size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    {
      QPainter fp(&frame);
      paint(fp, toDevice);
    }
    painter.resetTransform();
    painter.drawImage(0, 0, frame);
  }
  painter.restore();
}
} // namespace

namespace {
void CACompositor_paintRoot(CALayer &root, QPainter &painter, CGFloat scale) {
  const QTransform toDevice = CACompositor::flattened(CALayer::localTransform(root.renderState(), nullptr)) *
                              QTransform::fromScale(scale, scale) * painter.transform();
  const CACompositor::PaintedLayers::Placed *record = nullptr;
  if (const CACompositor_PartialPaint *partial = CACompositor_partial; partial && partial->walked)
    for (const auto &r : partial->walked->roots)
      if (r->layer == &root && r->generation == root.generation() && r->toDevice == toDevice) record = r.get();
  paintOnDevice(painter, root, toDevice, false, record);
}
} // namespace

// Painting of other pictures (a layer drawing a snapshot while a frame is painted) is no frame's.
void CACompositor::render(CALayer &root, QPainter &painter, CGFloat scale) {
  const CACompositor_PaintingFor other(nullptr);
  CACompositor_paintRoot(root, painter, scale);
}

void CACompositor::renderBody(CALayer &layer, QPainter &painter) {
  const CACompositor_PaintingFor other(nullptr);
  paintOnDevice(painter, layer, painter.transform(), true);
}

namespace {
// Walks a tree as it would be painted now, noting where each layer lies; against the layers of
// the frame before, it gathers where the layers that changed lay then and lie now. A layer whose
// own values and placement stayed is looked into; one that changed is taken whole, before and now.
// A layer that stayed with nothing changed under it (its generation is the same, and nothing
// there animates or blurs) keeps its record whole, without looking into it.
class CACompositor_Damage {
public:
  using Placed = CACompositor::PaintedLayers::Placed;
  using PlacedPtr = std::shared_ptr<const Placed>;

  CACompositor_Damage(const CACompositor::PaintedLayers *before, QRect device) : m_before(before), m_device(device) {}
  void visitRoot(const CALayer &root, std::size_t index, CGFloat scale) {
    const PlacedPtr *old = nullptr;
    if (m_before && index < m_before->roots.size() && m_before->roots[index]->layer == &root)
      old = &m_before->roots[index];
    m_now.roots.push_back(
        visit(root, old, nullptr, QTransform::fromScale(scale, scale), m_device, m_before != nullptr));
  }
  // What changed, grown by all that the backdrops over it blur. `kept`, when given, gets the
  // backdrops below which nothing changed: their pictures stay as they were.
  QRegion damage(std::unordered_set<const CALayer *> *kept) const {
    QRegion area;
    for (const QRect &r : m_damage)
      area |= r;
    // A backdrop that blurs anew is painted again whole, from all it blurs; its new picture is
    // below what any backdrop over it blurs.
    std::vector<bool> reads(m_backdrops.size());
    for (std::size_t i = 0; i < m_backdrops.size(); ++i)
      reads[i] = m_backdrops[i].reads;
    for (bool grew = !area.isEmpty(); grew;) {
      grew = false;
      for (std::size_t i = 0; i < m_backdrops.size(); ++i) {
        if (reads[i]) {
          if (!(QRegion(m_backdrops[i].read) - area).isEmpty()) {
            area |= m_backdrops[i].read;
            grew = true;
          }
          continue;
        }
        for (std::size_t j = 0; j < m_backdrops.size() && !reads[i]; ++j)
          if (reads[j] && m_backdrops[i].read.intersects(m_backdrops[j].read)) reads[i] = grew = true;
      }
    }
    // Within the area's bounds: painting there puts its kept picture down, even where it is clipped away.
    const QRect bounds = area.boundingRect();
    if (kept)
      for (std::size_t i = 0; i < m_backdrops.size(); ++i)
        if (!reads[i] && m_backdrops[i].read.intersects(bounds)) kept->insert(m_backdrops[i].layer);
    return area;
  }
  CACompositor::PaintedLayers &&layers() { return std::move(m_now); }

private:
  // Kept as a few rectangles: changes far apart (a label at the top, a row at the bottom) are
  // painted again apart, not with all between them.
  void add(const QRect &r) {
    if (r.isEmpty()) return;
    ++m_changes;
    QRect grown = r;
    for (bool merged = true; merged;) {
      merged = false;
      for (auto it = m_damage.begin(); it != m_damage.end(); ++it)
        if (it->intersects(grown)) {
          grown |= *it;
          m_damage.erase(it);
          merged = true;
          break;
        }
    }
    m_damage.push_back(grown);
    constexpr std::size_t kMostRectangles = 6;
    while (m_damage.size() > kMostRectangles) {
      // The two whose bounds add the fewest pixels to theirs.
      std::size_t a = 0, b = 1;
      qint64 least = std::numeric_limits<qint64>::max();
      const auto area = [](const QRect &x) { return qint64(x.width()) * x.height(); };
      for (std::size_t i = 0; i < m_damage.size(); ++i)
        for (std::size_t j = i + 1; j < m_damage.size(); ++j) {
          const qint64 added = area(m_damage[i] | m_damage[j]) - area(m_damage[i]) - area(m_damage[j]);
          if (added < least) {
            least = added;
            a = i;
            b = j;
          }
        }
      const QRect both = m_damage[a] | m_damage[b];
      m_damage.erase(m_damage.begin() + std::ptrdiff_t(b));
      m_damage.erase(m_damage.begin() + std::ptrdiff_t(a));
      add(both);
      --m_changes;
    }
  }
  bool damaged(const QRect &r) const {
    return std::any_of(m_damage.begin(), m_damage.end(), [&](const QRect &d) { return d.intersects(r); });
  }

  // The records of `old`'s sublayers by where the sublayers stand now (null: not under it then);
  // answers whether those that stayed kept their order among themselves (where they did not, any
  // of them may now be painted over another). `gone` gets the records of those taken out since.
  static bool matchSublayers(const Placed &old, const std::vector<CALayerPtr> &subs,
                             std::vector<const PlacedPtr *> &match, std::vector<const Placed *> &gone) {
    const std::vector<PlacedPtr> &was = old.sublayers;
    match.assign(subs.size(), nullptr);
    std::vector<std::size_t> at(subs.size(), was.size());
    std::unordered_map<const CALayer *, std::size_t> index; // made only once a sublayer is not where looked
    std::size_t next = 0, stayed = 0;
    bool ordered = true;
    for (std::size_t i = 0; i < subs.size(); ++i) {
      const CALayer *sub = subs[i].get();
      std::size_t found = was.size();
      if (next < was.size() && was[next]->layer == sub) {
        found = next;
      } else {
        if (index.empty())
          for (std::size_t j = 0; j < was.size(); ++j)
            index.emplace(was[j]->layer, j);
        if (const auto it = index.find(sub); it != index.end()) found = it->second;
      }
      if (found == was.size()) continue;
      if (stayed > 0 && found < next) ordered = false;
      match[i] = &was[found];
      at[i] = found;
      next = found + 1;
      ++stayed;
    }
    gone.clear();
    if (stayed < was.size()) {
      std::vector<bool> kept(was.size());
      for (const std::size_t j : at)
        if (j < was.size()) kept[j] = true;
      for (std::size_t j = 0; j < was.size(); ++j)
        if (!kept[j]) gone.push_back(was[j].get());
    }
    return ordered;
  }

  // `old`: the layer's record in the frame before, when it stood under the same superlayer then.
  PlacedPtr visit(const CALayer &layer, const PlacedPtr *before, const CALayerState *superState,
                  const QTransform &above, const QRect &clip, bool compare) {
    // A layer still to be drawn where it shows is drawn now, as painting the frame would a moment
    // later: the frame then changes none of the layers this walk found (see paintFrame).
    if (m_before && layer.needsDisplay()) {
      const CALayerState &pending = layer.renderState();
      const QTransform t = CACompositor::flattened(CALayer::localTransform(pending, superState)) * above;
      if (!pending.hidden && pending.opacity >= 0.001 && t.isAffine() &&
          !regionOf(toQ(pending.bounds), t, clip).isEmpty()) {
        CALayer &drawn = const_cast<CALayer &>(layer);
        drawn.markCommitted();
        drawn.displayIfNeeded();
      }
    }
    const Placed *old = compare && before ? before->get() : nullptr;
    const CALayerState &s = layer.renderState();
    const QTransform t = CACompositor::flattened(CALayer::localTransform(s, superState)) * above;
    const CALayerPtr mask = layer.mask();
    auto placed = std::make_shared<Placed>();
    placed->layer = &layer;
    placed->ownChange = layer.ownChange();
    placed->maskGeneration = mask ? mask->generation() : 0;
    placed->toDevice = t;
    placed->clip = clip;
    placed->animating = layer.hasRunningAnimations() || (mask && mask->hasRunningAnimations());
    bool same = old && old->ownChange == placed->ownChange && old->maskGeneration == placed->maskGeneration &&
                old->toDevice == t && !placed->animating && !old->animating;
    // Nothing changed under it either: it paints as it did, and so does all it holds.
    if (same && old->generation == layer.generation() && old->clip == clip && !old->animatesBelow &&
        !old->backdropBelow)
      return *before;
    std::vector<const PlacedPtr *> match;
    std::vector<const Placed *> gone;
    const std::vector<CALayerPtr> &subs = layer.sublayers();
    if (same && !matchSublayers(*old, subs, match, gone)) same = false;
    const std::size_t changesBefore = m_changes;
    placed->backdropBelow = dynamic_cast<const CABackdropLayer *>(&layer) != nullptr;
    placed->animatesBelow = placed->animating;
    if (!s.hidden && s.opacity >= 0.001) {
      QRect area = CACompositor_ownArea(layer, s, t, clip);
      if (placed->backdropBelow) {
        const auto &backdrop = static_cast<const CABackdropLayer &>(layer);
        // What was met so far is painted before it: what it blurs changed where that lies.
        const int pad = int(std::ceil(backdrop.blurRadius() * linearScale(t) * 2)) + 1;
        const QRect read = regionOf(toQ(s.bounds), t, m_device).adjusted(-pad, -pad, pad, pad) & m_device;
        m_backdrops.push_back({&layer, read, !compare || !same || damaged(read)});
      }
      const QRect inner = s.masksToBounds && t.isAffine() ? regionOf(toQ(s.bounds), t, clip) : clip;
      // Sublayers gone since (taken out, or put elsewhere) leave where they lay, among the others.
      if (same)
        for (const Placed *was : gone)
          add(was->area);
      placed->sublayers.resize(subs.size());
      const auto sub = [&](std::size_t i) {
        PlacedPtr child = visit(*subs[i], same ? match[i] : nullptr, &s, t, inner, same);
        area |= child->area;
        placed->animatesBelow = placed->animatesBelow || child->animatesBelow;
        placed->backdropBelow = placed->backdropBelow || child->backdropBelow;
        placed->sublayers[i] = std::move(child);
      };
      for (const std::size_t i : paintingOrder(subs))
        sub(i);
      placed->area = area;
    }
    // A shadow made from the layer's picture changes with anything in it.
    const bool shadowFollows = s.shadowOpacity > 0 && !s.shadowPath && m_changes != changesBefore;
    if (compare && (!same || shadowFollows)) add(placed->area | (old ? old->area : QRect()));
    // Read after its sublayers were drawn on the way.
    placed->generation = layer.generation();
    // One drawn on the way may have changed another after its record was made.
    const std::vector<CALayerPtr> &now = layer.sublayers();
    placed->sublayersCurrent = placed->sublayers.size() == now.size();
    for (std::size_t i = 0; placed->sublayersCurrent && i < now.size(); ++i) {
      const PlacedPtr &r = placed->sublayers[i];
      placed->sublayersCurrent = r && r->layer == now[i].get() && r->generation == now[i]->generation();
    }
    return placed;
  }

  const CACompositor::PaintedLayers *m_before;
  QRect m_device;
  CACompositor::PaintedLayers m_now;
  std::vector<QRect> m_damage; // none overlapping
  std::size_t m_changes = 0;
  struct Backdrop {
    const CALayer *layer;
    QRect read;  // the device pixels it blurs
    bool reads; // whether anything below it changed there, or it did itself
  };
  std::vector<Backdrop> m_backdrops;
};

// The frame in `cache` and `roots` painted now differ where this says (see changedArea). `now`,
// when given, gets the layers as they lie now while nothing animates (else null), for the
// roots' generations in `generations`.
std::optional<QRegion> CACompositor_damageOf(const std::vector<CALayer *> &roots, QSize size, CGFloat scale,
                                           const CACompositor::FrameCache &cache,
                                           std::unordered_set<const CALayer *> *kept,
                                           std::shared_ptr<const CACompositor::PaintedLayers> *now = nullptr,
                                           std::vector<std::uint64_t> *walkedGenerations = nullptr) {
  if (cache.size != size || cache.scale != scale || cache.roots.size() != roots.size() || size.isEmpty() ||
      !cache.layers)
    return std::nullopt;
  for (std::size_t i = 0; i < roots.size(); ++i)
    if (cache.roots[i].first != roots[i]) return std::nullopt;
  if (CACompositor::isFrameCurrent(roots, size, scale, cache)) return QRegion();
  std::vector<std::uint64_t> generations;
  bool still = true;
  for (CALayer *root : roots) {
    generations.push_back(root->generation());
    still = still && !root->hasRunningAnimations() && !animatesBelow(*root);
  }
  CACompositor::PaintedLayers::Found &found = *cache.layers->found;
  if (still) {
    const std::lock_guard lock(found.mutex);
    if (found.generations == generations) {
      if (kept) *kept = found.kept;
      if (now) *now = found.now;
      if (walkedGenerations) *walkedGenerations = generations;
      return found.area;
    }
  }
  CACompositor_Damage walk(cache.layers.get(), QRect(QPoint(0, 0), size));
  for (std::size_t i = 0; i < roots.size(); ++i)
    walk.visitRoot(*roots[i], i, scale);
  // The walk draws layers still to be drawn: what it found stands for the generations after it.
  generations.clear();
  for (CALayer *root : roots)
    generations.push_back(root->generation());
  std::unordered_set<const CALayer *> keptNow;
  const QRegion area = walk.damage(&keptNow);
  // Layers that animate lie elsewhere a moment later: only a still tree's walk stands for the frame.
  const std::shared_ptr<const CACompositor::PaintedLayers> layers =
      still ? std::make_shared<const CACompositor::PaintedLayers>(walk.layers()) : nullptr;
  if (still) {
    const std::lock_guard lock(found.mutex);
    found.generations = generations;
    found.area = area;
    found.kept = keptNow;
    found.now = layers;
  }
  if (kept) *kept = std::move(keptNow);
  if (now) *now = layers;
  if (walkedGenerations) *walkedGenerations = std::move(generations);
  return area;
}
} // namespace

std::optional<QRegion> CACompositor::changedRegion(const std::vector<CALayer *> &roots, QSize size, CGFloat scale,
                                                   const FrameCache &cache) {
  return CACompositor_damageOf(roots, size, scale, cache, nullptr);
}

std::optional<QRect> CACompositor::changedArea(const std::vector<CALayer *> &roots, QSize size, CGFloat scale,
                                               const FrameCache &cache) {
  const std::optional<QRegion> region = changedRegion(roots, size, scale, cache);
  return region ? std::optional(region->boundingRect()) : std::nullopt;
}

bool CACompositor::isFrameCurrent(const std::vector<CALayer *> &roots, QSize size, CGFloat scale,
                                  const FrameCache &cache) {
  if (cache.size != size || cache.scale != scale || cache.roots.size() != roots.size()) return false;
  for (std::size_t i = 0; i < roots.size(); ++i)
    if (cache.roots[i].first != roots[i] || cache.roots[i].second != roots[i]->generation() ||
        roots[i]->hasRunningAnimations() || animatesBelow(*roots[i]))
      return false;
  return true;
}

CACompositor::FrameCache CACompositor::frameOf(const std::vector<CALayer *> &roots, QSize size, CGFloat scale) {
  FrameCache cache{{}, size, scale, nullptr, 0, nullptr};
  for (CALayer *root : roots)
    cache.roots.emplace_back(root, root->generation());
  if (size.isEmpty()) return cache;
  CACompositor_Damage walk(nullptr, QRect(QPoint(0, 0), size));
  for (std::size_t i = 0; i < roots.size(); ++i)
    walk.visitRoot(*roots[i], i, scale);
  cache.layers = std::make_shared<const PaintedLayers>(walk.layers());
  return cache;
}

namespace {
bool coversFrame(const CALayer &root, QSize size, CGFloat scale) {
  const CALayerState &s = root.renderState();
  if (s.hidden || s.opacity < 1 || s.cornerRadius > 0 || !s.backgroundColor || s.backgroundColor->alpha() < 1 ||
      s.backgroundColor->patternImage() || root.mask() || root.activeTransition().first ||
      !root.compositingFilter().isEmpty() || root.shouldRasterize() || holdsBackdrop(root))
    return false;
  const QTransform toDevice =
      CACompositor::flattened(CALayer::localTransform(s, nullptr)) * QTransform::fromScale(scale, scale);
  if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0) return false;
  return toDevice.mapRect(toQ(s.bounds)).contains(QRectF(QPointF(0, 0), QSizeF(size)));
}

// Where, within `area`, layers painted before any backdrop fill every pixel with an opaque colour
// of their own, walked in painting order: clearing there first would change no pixel, as nothing
// painted before those fills reads what lies below them. `stop` once a backdrop (a reader) is met
// or the budget runs out.
void CACompositor_opaqueFillsBefore(const CALayer &layer, const CALayerState *superState, const QTransform &above,
                                    QRect clip, const QRect &area, int &budget, QRegion &cover, bool &stop) {
  if (stop) return;
  if (--budget < 0 || dynamic_cast<const CABackdropLayer *>(&layer)) {
    stop = true;
    return;
  }
  const CALayerState &s = layer.renderState();
  if (s.hidden) return;
  const QTransform t = CACompositor::flattened(CALayer::localTransform(s, superState)) * above;
  // Painted otherwise than straight on (seen through, masked, blended, fading, kept, turned): no
  // fill of it or under it counts, and what it holds still paints.
  if (s.opacity < 1 || layer.mask() || !layer.compositingFilter().isEmpty() || layer.activeTransition().first ||
      layer.shouldRasterize() || t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) {
    if (s.opacity >= 0.001 && holdsBackdrop(layer)) stop = true;
    return;
  }
  const QRectF bounds = toQ(s.bounds);
  if (s.cornerRadius <= 0 && s.backgroundColor && s.backgroundColor->alpha() >= 1 &&
      !s.backgroundColor->patternImage()) {
    const std::optional<QRect> whole = wholePixels(bounds, t);
    cover += (whole ? *whole : innerPixels(bounds, t).adjusted(1, 1, -1, -1)) & clip & area;
    if ((QRegion(area) - cover).isEmpty()) {
      stop = true;
      return;
    }
  }
  if (s.masksToBounds) clip &= regionOf(bounds, t, clip);
  const std::vector<CALayerPtr> subs = layer.sublayers();
  const std::vector<std::size_t> order = paintingOrder(subs);
  for (const std::size_t i : order) {
    CACompositor_opaqueFillsBefore(*subs[i], &s, t, clip, area, budget, cover, stop);
    if (stop) return;
  }
}

std::uint64_t CACompositor_newLineage() {
  static std::atomic<std::uint64_t> lineages{0};
  return ++lineages;
}

// Paints `roots` into `frame`, only within `area` when given (cleared there first).
void CACompositor_paintInto(const std::vector<CALayer *> &roots, QImage &frame, CGFloat scale,
                            const std::optional<QRegion> &area, CACompositor_PartialPaint &partial) {
  // Cleared only where the lowest root does not paint every pixel over with its own colour.
  const bool covered = !roots.empty() && coversFrame(*roots.front(), frame.size(), scale);
  if (!area && !covered) {
    frame.fill(Qt::transparent);
    if (partial.known) partial.known->forgetAll();
  }
  QPainter painter(&frame);
  if (area) {
    if (area->rectCount() == 1)
      painter.setClipRect(area->boundingRect());
    else
      painter.setClipRegion(*area);
    if (!covered) {
      // Not where an opaque fill comes first anyway (a screen's background under its bars).
      QRegion cover;
      if (!roots.empty()) {
        int budget = 256;
        bool stop = false;
        const QRect bounds = area->boundingRect();
        CACompositor_opaqueFillsBefore(*roots.front(), nullptr, QTransform::fromScale(scale, scale), bounds, bounds,
                                       budget, cover, stop);
      }
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      for (const QRect &part : *area - cover) {
        if (partial.known) partial.known->forget(part);
        painter.fillRect(part, Qt::transparent);
      }
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  const CACompositor_PaintingFor painting(&partial);
  for (CALayer *root : roots)
    CACompositor_paintRoot(*root, painter, scale);
}

bool paintFrame(const std::vector<CALayer *> &roots, QImage &frame, CGFloat scale, CACompositor::FrameCache &cache) {
  if (CACompositor::isFrameCurrent(roots, frame.size(), scale, cache)) return false;
  std::unordered_set<const CALayer *> kept;
  std::shared_ptr<const CACompositor::PaintedLayers> walked;
  std::vector<std::uint64_t> walkedGenerations;
  const std::optional<QRegion> area =
      CACompositor_damageOf(roots, frame.size(), scale, cache, &kept, &walked, &walkedGenerations);
  std::uint64_t lineage = cache.lineage;
  // Known only of these pixels as painted last: not once another hand wrote them.
  std::shared_ptr<CACompositor::KnownRows> known = std::move(cache.knownRows);
  if (!known || known->size != frame.size())
    known = std::make_shared<CACompositor::KnownRows>(frame.size());
  else if (known->key != frame.cacheKey())
    known->forgetAll();
  if (!area || !area->isEmpty()) {
    CACompositor_PartialPaint partial{area ? lineage : CACompositor_newLineage(), area ? &kept : nullptr, false,
                                      area ? walked.get() : nullptr, known.get(), &frame};
    CACompositor_paintInto(roots, frame, scale, area, partial);
    if (partial.wantsWhole) {
      partial = {CACompositor_newLineage(), nullptr, false, nullptr, known.get(), &frame};
      CACompositor_paintInto(roots, frame, scale, std::nullopt, partial);
    }
    lineage = partial.lineage;
    known->key = frame.cacheKey();
  }
  // After painting: drawing layers on the way counts as part of this frame. Where painting changed
  // nothing, the layers lie as the walk that found the damage saw them.
  bool unchanged = walked != nullptr && walkedGenerations.size() == roots.size();
  for (std::size_t i = 0; unchanged && i < roots.size(); ++i)
    unchanged = roots[i]->generation() == walkedGenerations[i];
  if (unchanged) {
    cache = CACompositor::FrameCache{{}, frame.size(), scale, std::move(walked), 0, nullptr};
    for (CALayer *root : roots)
      cache.roots.emplace_back(root, root->generation());
  } else {
    cache = CACompositor::frameOf(roots, frame.size(), scale);
  }
  cache.lineage = lineage;
  cache.knownRows = std::move(known);
  return !area || !area->isEmpty();
}
} // namespace

bool CACompositor::renderFrame(CALayer &root, QImage &frame, CGFloat scale, FrameCache &cache) {
  return paintFrame({&root}, frame, scale, cache);
}

bool CACompositor::renderFrame(const std::vector<CALayerPtr> &roots, QImage &frame, CGFloat scale, FrameCache &cache) {
  std::vector<CALayer *> layers;
  for (const CALayerPtr &root : roots)
    layers.push_back(root.get());
  return paintFrame(layers, frame, scale, cache);
}

QImage CACompositor::renderImage(CALayer &root, CGSize points, CGFloat scale) {
  QImage image(int(std::lround(points.width * scale)), int(std::lround(points.height * scale)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  render(root, painter, scale);
  return image;
}

void CACompositor::renderInContext(CALayer &layer, const CGContextRef &context) {
  if (!context) return;
  const CACompositor_PaintingFor other(nullptr);
  context->draw([&](QPainter &painter) { paintOnDevice(painter, layer, painter.transform(), false); });
}

#undef LUMORA_WIDE_LANES
