#include "QVLibraryTiledBackgroundView.h"

#include "UIKit/UIImageView.h"

#include <algorithm>
#include <cmath>

QVLibraryTiledBackgroundView::QVLibraryTiledBackgroundView(const CGRect &frame) : UIView(frame) {}

QVLibraryTiledBackgroundView::~QVLibraryTiledBackgroundView() { m_images.clear(); }

namespace {
CGRect tileFrame(const CGRect &bounds, int index, CGFloat height) {
  return CGRectMake(bounds.origin.x, bounds.origin.y + index * height, bounds.size.width, height);
}
} // namespace

void QVLibraryTiledBackgroundView::addTile(const UIViewPtr &tile) {
  tile->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  tile->setOpaque(true);
  addSubview(tile);
  m_tiles.push_back(tile);
  // Tiles jump when they wrap; they never glide there.
  tile->layer()->removeAnimationForKey(QStringLiteral("position"));
  tile->setUserInteractionEnabled(false);
}

void QVLibraryTiledBackgroundView::setTileCount(int count, const ViewProvider &provider) {
  if (!m_tiles.empty()) return;
  for (int i = 0; i < count; ++i) {
    const CGRect frame = tileFrame(bounds(), i, m_height);
    UIViewPtr tile = provider ? provider(i, frame) : nullptr;
    if (!tile) tile = std::make_shared<UIView>(frame);
    addTile(tile);
  }
  _adjustRowLayout();
}

void QVLibraryTiledBackgroundView::makeImageTiles() {
  for (size_t i = 0; i < m_images.size(); ++i) {
    auto tile = std::make_shared<UIImageView>(m_images[i]);
    tile->setFrame(tileFrame(bounds(), int(i), m_height));
    addTile(tile);
  }
}

void QVLibraryTiledBackgroundView::setImages(const std::vector<UIImagePtr> &images) {
  // Wrappers of the same pictures are the same list: the shelves are handed theirs on every
  // layout pass.
  const auto samePicture = [](const UIImagePtr &a, const UIImagePtr &b) {
    return a == b || (a && b && a->CGImage() == b->CGImage());
  };
  if (std::equal(images.begin(), images.end(), m_images.begin(), m_images.end(), samePicture)) return;
  m_images = images;
  if (m_tiles.empty()) {
    makeImageTiles();
  } else if (!m_images.empty()) {
    // Pictures that arrive after the gradient tiles take their place.
    const bool sameImageTiles =
        m_tiles.size() == m_images.size() && std::all_of(m_tiles.begin(), m_tiles.end(), [](const UIViewPtr &t) {
          return bool(std::dynamic_pointer_cast<UIImageView>(t));
        });
    if (sameImageTiles) {
      for (size_t i = 0; i < m_tiles.size(); ++i)
        std::static_pointer_cast<UIImageView>(m_tiles[i])->setImage(m_images[i]);
    } else {
      const std::vector<UIViewPtr> old = m_tiles;
      m_tiles.clear();
      for (const UIViewPtr &tile : old)
        tile->removeFromSuperview();
      makeImageTiles();
    }
  }
  _adjustRowLayout();
}

void QVLibraryTiledBackgroundView::setOffset(CGPoint offset) {
  if (offset.x == m_offset.x && offset.y == m_offset.y) return;
  m_offset = offset;
  _adjustRowLayout();
}

void QVLibraryTiledBackgroundView::_adjustRowLayout() {
  const std::vector<UIViewPtr> rows = subviews();
  const size_t n = rows.size();
  if (n == 0) return;
  const CGFloat h = m_height;
  const float column = float(n) * float(h);
  // A negative offset (pulled past the top) shifts every row down without wrapping.
  const CGFloat m = column != 0 ? std::fmod(float(m_offset.y), column) : 0;
  for (size_t i = 0; i < n; ++i) {
    CGRect frame = rows[i]->frame();
    CGFloat y = CGFloat(i) * h - m;
    if (y < -h) y += CGFloat(n) * h;
    frame.origin.y = y;
    rows[i]->setFrame(frame);
  }
}
