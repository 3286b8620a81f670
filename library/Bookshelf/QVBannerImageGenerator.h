#pragma once
// Corner banners: a ribbon picture across a corner with a short text printed diagonally on it,
// rendered on demand and kept by text, background and side. The cache may be used from any thread.

#include "Foundation/dispatch.h"
#include "Foundation/NSIndexPath.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QVBannerImageGenerator {
public:
  // 0: across the top-left corner; 1: across the top-right one (the picture mirrored).
  static UIImagePtr bannerWithBackgroundImage(const UIImagePtr &background, const QString &text, int positioning = 0);

  QVBannerImageGenerator();
  ~QVBannerImageGenerator();
  QVBannerImageGenerator(const QVBannerImageGenerator &) = delete;
  QVBannerImageGenerator &operator=(const QVBannerImageGenerator &) = delete;

  // The kept banner, rendered when missing; nil without the background picture or a text.
  UIImagePtr bannerWithBackgroundName(const QString &backgroundName, const QString &text, int positioning = 0);
  void clearCache();
  // Renderings so far (tests).
  int renderCount() const { return m_renderCount; }

private:
  // Runs on the generator's own queue, or at once when already on it.
  void onQueue(const dispatch_block_t &block);

  QHash<QString, UIImagePtr> m_banners;
  dispatch_queue_t m_dispatchQueue;
  int m_renderCount = 0;
};

// One item of a collection for an animated change: its picture, the view showing it, further
// views and its index path.
class QVCollectionChangeParameters {
public:
  const UIImagePtr &image() const { return m_image; }
  void setImage(const UIImagePtr &image) { m_image = image; }
  const UIViewPtr &primaryView() const { return m_primaryView; }
  void setPrimaryView(const UIViewPtr &view) { m_primaryView = view; }
  const std::vector<UIViewPtr> &secondaryViews() const { return m_secondaryViews; }
  void setSecondaryViews(const std::vector<UIViewPtr> &views) { m_secondaryViews = views; }
  const std::optional<NSIndexPath> &indexPath() const { return m_indexPath; }
  void setIndexPath(const std::optional<NSIndexPath> &indexPath) { m_indexPath = indexPath; }
  // Made from the picture on first request and kept; nil while there is none.
  UIImageViewPtr imageView();
  QString description() const;

private:
  UIImagePtr m_image;
  UIViewPtr m_primaryView;
  std::vector<UIViewPtr> m_secondaryViews;
  std::optional<NSIndexPath> m_indexPath;
  UIImageViewPtr m_imageView;
};
