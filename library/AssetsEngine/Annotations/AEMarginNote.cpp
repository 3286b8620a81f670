#include "AEMarginNote.h"

#include "Foundation/NSObjCRuntimeOverlays.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

#include <algorithm>

namespace {

// Without implicit animation: markers jump to their places and darken at once.
template <class F> void withoutActions(F &&f) {
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  f();
  CATransaction::commit();
}

} // namespace

NS_READABLE_KEYS(AEMarginNote, {"annotation", [](const AEMarginNote &n) { return NSObjectPtr(n.annotation()); }});
NS_READABLE_KEYS(AEMarginNotesController,
                 {"marginNoteLayers", [](const AEMarginNotesController &c) { return c.marginNoteLayers(); }});

UIImagePtr AEMarginNotesController::imageForMarginNote(const AEMarginNotePtr &note) {
  return note && note->theme() ? note->theme()->marginNoteImage() : nullptr;
}

UIImagePtr AEMarginNotesController::highlightedImageForMarginNote(const AEMarginNotePtr &note) {
  const UIImagePtr image = imageForMarginNote(note);
  if (!image) return nullptr;
  const CGSize size = image->size();
  UIGraphicsBeginImageContextWithOptions(size, false, UIScreen::mainScreen()->scale());
  image->drawAtPoint(CGPointZero);
  const CGContextRef context = UIGraphicsGetCurrentContext();
  CGContextSetBlendMode(context, kCGBlendModeSourceAtop);
  CGContextSetFillColorWithColor(context, CGColorCreateGenericGray(0, 0.3));
  CGContextFillRect(context, CGRectMake(0, 0, size.width, size.height));
  UIImagePtr result = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return result;
}

void AEMarginNotesController::addMarginNote(const AEMarginNotePtr &note) {
  NSOverlayDispatch<void(NSObjectPtr)>(
      *this, NS_SELECTOR("addMarginNote:"),
      [this](const NSObjectPtr &added) { p_addMarginNote(std::dynamic_pointer_cast<AEMarginNote>(added)); },
      NSObjectPtr(note));
}

void AEMarginNotesController::p_addMarginNote(const AEMarginNotePtr &note) {
  if (!note) return;
  const UIImagePtr image = imageForMarginNote(note);
  auto layer = CALayer::layer();
  withoutActions([&] {
    if (image) {
      layer->setContents(image->CGImage());
      layer->setContentsScale(image->scale());
      layer->setBounds(CGRectMake(0, 0, image->size().width, image->size().height));
    }
  });
  if (!m_marginNoteLayers.objectForKey(note)) m_order.push_back(note);
  m_marginNoteLayers.setObject(layer, note);
  p_updateLayerLayout();
}

void AEMarginNotesController::removeMarginNote(const AEMarginNotePtr &note) {
  m_marginNoteLayers.removeObjectForKey(note);
  std::erase(m_order, note);
  p_updateLayerLayout();
}

AEMarginNotePtr AEMarginNotesController::marginNoteAtPoint(CGPoint point) const {
  AEMarginNotePtr nearest;
  CGFloat nearestDistance = 0;
  for (const AEMarginNotePtr &note : m_order) {
    const CALayerPtr layer = m_marginNoteLayers.objectForKey(note);
    const CGRect frame = layer->frame();
    const CGPoint centre = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
    const CGRect box = CGRectMake(centre.x - kTouchWidth / 2, centre.y - kTouchHeight / 2, kTouchWidth, kTouchHeight);
    if (!CGRectContainsPoint(box, point)) continue;
    const CGFloat dx = centre.x - point.x, dy = centre.y - point.y;
    const CGFloat distance = dx * dx + dy * dy;
    if (!nearest || distance < nearestDistance) {
      nearest = note;
      nearestDistance = distance;
    }
  }
  return nearest;
}

void AEMarginNotesController::highlightLayerOfNote(const AEMarginNotePtr &note) {
  const CALayerPtr layer = m_marginNoteLayers.objectForKey(note);
  const UIImagePtr image = highlightedImageForMarginNote(note);
  if (!layer || !image) return;
  withoutActions([&] { layer->setContents(image->CGImage()); });
}

void AEMarginNotesController::unhighlightLayerOfNote(const AEMarginNotePtr &note) {
  const CALayerPtr layer = m_marginNoteLayers.objectForKey(note);
  const UIImagePtr image = imageForMarginNote(note);
  if (!layer || !image) return;
  withoutActions([&] { layer->setContents(image->CGImage()); });
}

void AEMarginNotesController::p_updateLayerLayout() {
  withoutActions([&] {
    // Out of the owner's area first, so markers not yet placed cannot be hit.
    for (const AEMarginNotePtr &note : m_order)
      m_marginNoteLayers.objectForKey(note)->setPosition(CGPointMake(-100, -100));

    std::vector<AEMarginNotePtr> sorted = m_order;
    std::stable_sort(sorted.begin(), sorted.end(), [](const AEMarginNotePtr &a, const AEMarginNotePtr &b) {
      if (a->yStart() != b->yStart()) return a->yStart() < b->yStart();
      const QString ua = a->annotation() ? a->annotation()->annotationUuid() : QString();
      const QString ub = b->annotation() ? b->annotation()->annotationUuid() : QString();
      return ua < ub;
    });

    for (const AEMarginNotePtr &note : sorted) {
      const CALayerPtr layer = m_marginNoteLayers.objectForKey(note);
      const UIImagePtr image = imageForMarginNote(note);
      const CGSize size = image ? image->size() : CGSizeZero;
      const bool left = note->side() == 0;
      CGFloat x = (left ? 10 : m_ownerFrame.size.width - 10) + m_ownerFrame.origin.x + note->xOffset();
      x += left ? size.width / 2 : -size.width / 2;
      CGFloat y = note->yStart() + m_ownerFrame.origin.y + size.height / 2;
      // Ends: each step moves below another of the finitely many placed boxes.
      while (marginNoteAtPoint(CGPointMake(x + size.width / 2, y + size.height / 2)))
        y += kPushDown;
      layer->setPosition(CGPointMake(x, y));
    }
  });
}
