#include "Controllers/Player/EDAVViewController_iPhone.h"

#include "Controllers/Player/EDSkipButtons.h"
#include "Runtime/QVRegisteredHook.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <cmath>

namespace {
QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)> &
EDAVViewController_iPhone_maker() {
  static QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<AEAsset> &, const QVariantMap &)> hook(
      QStringLiteral("EDAVViewController_iPhone: no phone player screen registered; audio and video do not open"));
  return hook;
}
} // namespace

EDAVViewControllerPtr EDAVViewController_iPhone::make(const std::shared_ptr<AEAsset> &asset,
                                                      const QVariantMap &options) {
  const auto maker = EDAVViewController_iPhone_maker().get();
  return maker ? maker(asset, options) : nullptr;
}

void EDAVViewController_iPhone::setMaker(Maker maker) { EDAVViewController_iPhone_maker().set(std::move(maker)); }

EDAVViewControllerPtr EDAVViewController_iPhone::create(const std::shared_ptr<AEAsset> &asset,
                                                        const QVariantMap &options) {
  EDAVViewControllerPtr screen(new EDAVViewController_iPhone(asset, options));
  screen->initWithAssetOptions();
  return screen;
}

void EDAVViewController_iPhone::setupValdoriaUI() {
  const CGFloat w = fullscreenView()->bounds().size.width;
  // The sliders span the bar between the time labels.
  // Right of the back button, left of the notes switch.
  const CGRect track = CGRectMake(100, 16, w - 210, 23);
  for (const auto &slider : {scrubberSlider(), progressSlider(), scrubberSliderThumb()})
    slider->setFrame(track);
  bookmarkView()->setFrame(track);
  const UIImagePtr dark = imageWithColorWithHeight(UIColor::colorWithWhite(0, 0.5), 6);
  scrubberSlider()->setMinimumTrackImageForState(imageWithColorWithHeight(UIColor::colorWithWhite(1, 0.9), 6),
                                                 UIControlStateNormal);
  progressSlider()->setMinimumTrackImageForState(imageWithColorWithHeight(UIColor::colorWithWhite(1, 0.25), 6),
                                                 UIControlStateNormal);
  scrubberSlider()->setMaximumTrackImageForState(dark, UIControlStateNormal);
  progressSlider()->setMaximumTrackImageForState(dark, UIControlStateNormal);
  scrubberSliderThumb()->setThumb(UIImage::imageNamed(QStringLiteral("scrub_handle")));
  labelTimeElapsed()->setFrame(CGRectMake(52, 17, 44, 21));
  labelTimeLeft()->setFrame(CGRectMake(w - 106, 17, 44, 21));
  labelTimeLeft()->setTextAlignment(NSTextAlignmentLeft);
  for (const auto &label : {labelTimeElapsed(), labelTimeLeft()})
    label->setFont(UIFont::systemFontOfSize(12));
  navBar()->insertSubviewAtIndex(backdropView(navBar()->bounds()), 0);
  transportControls()->insertSubviewAtIndex(backdropView(transportControls()->bounds()), 0);
  transportControls()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  CGFloat x = 0;
  for (const UIButtonPtr &button : std::initializer_list<UIButtonPtr>{btnPrev(), btnSkipback(), btnPlay(),
                                                                      skipForwardButton(), btnNext()}) {
    button->setFrame(CGRectMake(x, 5, 44, 44));
    x += 44 + 14;
  }
  transportButtons()->setFrame(CGRectMake(std::ceil((w - (x - 14)) / 2), 4, x - 14, 54));
  skipForwardButton()->setEnabled(true);
  mediaControlButtons();
}

void EDAVViewController_iPhone::layout(bool portrait) {
  const CGRect b = fullscreenView()->bounds();
  const CGFloat side = std::min(b.size.width - 40, b.size.height - 260);
  const CGSize before = artworkView()->bounds().size;
  artworkView()->setFrame(CGRectMake(std::round((b.size.width - side) / 2), portrait ? 100 : 60, side, side));
  // The frame and reflection follow the artwork's new size.
  if (artworkView()->bounds().size != before) {
    imageControl()->updateStroke();
    imageControl()->updateReflection();
  }
  const CGFloat below = CGRectGetMaxY(artworkView()->frame()) + 12;
  labelName()->setFrame(CGRectMake(10, below, b.size.width - 20, 24));
  labelArtistAlbum()->setFrame(CGRectMake(10, below + 26, b.size.width - 20, 22));
  labelName()->setFont(UIFont::boldSystemFontOfSize(18));
  labelArtistAlbum()->setFont(UIFont::systemFontOfSize(15));
  CGRect panel = transportControls()->frame();
  panel = CGRectMake(0, b.size.height - panel.size.height, b.size.width, panel.size.height);
  transportControls()->setFrame(panel);
  const CGRect row = transportButtons()->frame();
  transportButtons()->setFrame(
      CGRectMake(std::ceil((b.size.width - row.size.width) / 2), row.origin.y, row.size.width, row.size.height));
  mediaControlButtons();
  layoutBookmarks();
}
