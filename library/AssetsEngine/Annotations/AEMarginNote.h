#pragma once
// A note's marker in the page margin, and the controller that places the markers of one owner
// view: next to their passages, pushed down clear of each other, darkened while pressed, found
// under a touch. The host inserts the layers into its own tree. Both are runtime objects: the
// note's annotation and the controller's layers are readable by key, and adding a note is a call
// site, so that code knowing them only by name can make the markers speak.

#include "AEAnnotationTheme.h"
#include "AssetsEngine/AEAnnotationProtocol.h"
#include "AssetsEngine/AENoCopyDictionary.h"

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"
#include "QuartzCore/CALayer.h"

#include <memory>
#include <vector>

class AEMarginNote;
using AEMarginNotePtr = std::shared_ptr<AEMarginNote>;

class AEMarginNote : public NSObject {
public:
  // 0 the left margin, anything else the right.
  NSInteger side() const { return m_side; }
  void setSide(NSInteger side) { m_side = side; }
  // The marker's top, in the owner's coordinates.
  CGFloat yStart() const { return m_yStart; }
  void setYStart(CGFloat y) { m_yStart = y; }
  CGFloat yEnd() const { return m_yEnd; }
  void setYEnd(CGFloat y) { m_yEnd = y; }
  CGFloat xOffset() const { return m_xOffset; }
  void setXOffset(CGFloat x) { m_xOffset = x; }
  const std::shared_ptr<AEAnnotationProtocol> &annotation() const { return m_annotation; }
  void setAnnotation(const std::shared_ptr<AEAnnotationProtocol> &annotation) { m_annotation = annotation; }
  const AEAnnotationThemePtr &theme() const { return m_theme; }
  void setTheme(const AEAnnotationThemePtr &theme) { m_theme = theme; }

  // A new note with the same values; annotation and theme shared.
  AEMarginNotePtr copy() const { return std::make_shared<AEMarginNote>(*this); }

private:
  NSInteger m_side = 0;
  CGFloat m_yStart = 0, m_yEnd = 0, m_xOffset = 0;
  std::shared_ptr<AEAnnotationProtocol> m_annotation;
  AEAnnotationThemePtr m_theme;
};

// Each note's layer, under the note.
using AEMarginNoteLayers = AENoCopyDictionary<AEMarginNotePtr, CALayerPtr>;

class AEMarginNotesController : public NSObject {
public:
  // Each marker's touch box, centred on its layer.
  static constexpr CGFloat kTouchWidth = 120, kTouchHeight = 44;
  // How far a covered marker moves down at a time.
  static constexpr CGFloat kPushDown = 28;

  void addMarginNote(const AEMarginNotePtr &note);
  void removeMarginNote(const AEMarginNotePtr &note);
  std::vector<CALayerPtr> layers() const { return m_marginNoteLayers.allValues(); }
  const AEMarginNoteLayers &marginNoteLayers() const { return m_marginNoteLayers; }
  CALayerPtr layerForMarginNote(const AEMarginNotePtr &note) const { return m_marginNoteLayers.objectForKey(note); }

  AEMarginNotePtr marginNoteAtPoint(CGPoint point) const;
  bool hasMarginNoteAtPoint(CGPoint point) const { return marginNoteAtPoint(point) != nullptr; }

  void highlightLayerOfNote(const AEMarginNotePtr &note);
  void unhighlightLayerOfNote(const AEMarginNotePtr &note);

  CGRect ownerFrame() const { return m_ownerFrame; }
  void setOwnerFrame(const CGRect &frame) { m_ownerFrame = frame; }
  CGSize ownerSize() const { return m_ownerFrame.size; }
  // The frame's origin becomes zero.
  void setOwnerSize(CGSize size) { m_ownerFrame = CGRectMake(0, 0, size.width, size.height); }

  static UIImagePtr imageForMarginNote(const AEMarginNotePtr &note);
  // The marker darkened by black at 0.3 over its own pixels only.
  static UIImagePtr highlightedImageForMarginNote(const AEMarginNotePtr &note);

private:
  void p_addMarginNote(const AEMarginNotePtr &note);
  void p_updateLayerLayout();

  AEMarginNoteLayers m_marginNoteLayers;
  // In insertion order, so that equal distances pick the same marker every time.
  std::vector<AEMarginNotePtr> m_order;
  CGRect m_ownerFrame = CGRectZero;
};
