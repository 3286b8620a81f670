#pragma once
// The shelves behind the covers of the library's shelf mode: a top shelf and repeated shelf tiles
// that follow the scroll offset of the grid in front. The flat style paints gradients; the classic
// style shows wood pictures rendered once by the shelf art generator.

#include "Bookshelf/QVBookshelfImageConfiguration.h"
#include "Bookshelf/QVBookshelfImageGenerator.h"
#include "Views/QVLibraryTileView.h"
#include "Views/QVLibraryTiledBackgroundView.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UIView.h"

#include <memory>

class QVBookshelfBackgroundView;
using QVBookshelfBackgroundViewPtr = std::shared_ptr<QVBookshelfBackgroundView>;

class QVBookshelfBackgroundView : public UIView {
public:
  // Views take subviews only once they are shared: the factories make the view and attach them
  // (a view made otherwise attaches them when first placed or laid out).
  template <class... Args> static QVBookshelfBackgroundViewPtr make(Args &&...args) {
    auto view = std::make_shared<QVBookshelfBackgroundView>(std::forward<Args>(args)...);
    view->attachSubviews();
    return view;
  }

  // Shelf height 192 (pad) or 139 (phone), zero sizes, no configuration.
  explicit QVBookshelfBackgroundView(const CGRect &frame = CGRectZero);
  // Zero sizes become the idiom's full screen; a zero alternate size renders no alternate art.
  QVBookshelfBackgroundView(const CGRect &frame, CGFloat shelfHeight, CGSize portraitSize, CGSize landscapeSize,
                            CGSize alternateSize = CGSizeZero,
                            const QVBookshelfImageConfigurationPtr &imageConfiguration = nullptr);
  QVBookshelfBackgroundView(const CGRect &frame, CGFloat shelfHeight, CGSize portraitSize, CGSize landscapeSize,
                            const QVBookshelfImageConfigurationPtr &imageConfiguration);

  CGPoint offset() const { return m_offset; }
  // A changed offset asks for layout.
  void setOffset(CGPoint offset);
  bool useAlternateSize() const { return m_useAlternateSize; }
  // Shown from the next layout pass.
  void setUseAlternateSize(bool use) { m_useAlternateSize = use; }
  CGFloat shelfHeight() const { return m_shelfHeight; }

  const QVBookshelfImageConfigurationPtr &imageConfiguration() const { return m_imageConfiguration; }
  const QVBookshelfImageGeneratorPtr &imageGenerator() const { return m_imageGenerator; }
  const QVLibraryTiledBackgroundViewPtr &shelves() const { return m_shelves; }
  const UIImageViewPtr &topShelfImageView() const { return m_topShelfImageView; }
  const QVLibraryTileViewPtr &topGradientView() const { return m_topGradientView; }

  void layoutSubviews() override;
  void didMoveToSuperview() override { attachSubviews(); }

private:
  void attachSubviews();
  bool modern() const { return m_imageConfiguration && m_imageConfiguration->usesModernUI(); }

  UIImageViewPtr m_topShelfImageView;
  CGPoint m_offset{};
  CGFloat m_shelfHeight = 0;
  bool m_useAlternateSize = false;
  QVBookshelfImageGeneratorPtr m_imageGenerator;
  QVLibraryTiledBackgroundViewPtr m_shelves;
  QVBookshelfImageConfigurationPtr m_imageConfiguration;
  QVLibraryTileViewPtr m_topGradientView;
};
