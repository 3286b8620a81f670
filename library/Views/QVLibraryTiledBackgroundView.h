#pragma once
// A column of equally high tiles that wraps around while the content in front of it scrolls: a
// tile moved more than one tile height above the top comes back at the bottom.

#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

class QVLibraryTiledBackgroundView;
using QVLibraryTiledBackgroundViewPtr = std::shared_ptr<QVLibraryTiledBackgroundView>;

class QVLibraryTiledBackgroundView : public UIView {
public:
  // The tile's index and frame; answers the view shown there.
  using ViewProvider = std::function<UIViewPtr(int index, const CGRect &frame)>;

  explicit QVLibraryTiledBackgroundView(const CGRect &frame = CGRectZero);
  ~QVLibraryTiledBackgroundView() override;

  // Makes the tiles once: later calls change nothing. Without a provider each tile is a plain view.
  void setTileCount(int count, const ViewProvider &provider);

  // Pictures shown one per tile. Before any tile exists they make the tiles; pictures arriving
  // later replace whatever tiles are shown (an empty list keeps them).
  const std::vector<UIImagePtr> &images() const { return m_images; }
  void setImages(const std::vector<UIImagePtr> &images);

  CGPoint offset() const { return m_offset; }
  void setOffset(CGPoint offset);
  CGFloat height() const { return m_height; }
  void setHeight(CGFloat height) { m_height = height; }
  CGSize tileSize() const { return m_tileSize; }
  void setTileSize(CGSize size) { m_tileSize = size; }

  const std::vector<UIViewPtr> &tiles() const { return m_tiles; }

private:
  void addTile(const UIViewPtr &tile);
  void makeImageTiles();
  void _adjustRowLayout();

  CGPoint m_offset{};
  CGFloat m_height = 0;
  std::vector<UIImagePtr> m_images;
  std::vector<UIViewPtr> m_tiles;
  CGSize m_tileSize{};
};
