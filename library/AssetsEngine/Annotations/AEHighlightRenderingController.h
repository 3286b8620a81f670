#pragma once
// Hand-drawn highlights: each highlighted line of a host's text becomes an image (a marker stroke
// cut from mask and striation artwork and tinted with the theme, or an underline image) in a layer
// of its own. The controller keeps those layers so a host can insert, update, hit-test and remove
// them; it never inserts them itself. One thread at a time; rendering uses canvases of its own.

#include "AEAnnotationTheme.h"
#include "AssetsEngine/AEAnnotationProtocol.h"
#include "AssetsEngine/AENoCopyDictionary.h"

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGImage.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIImage.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

inline const QString kAEHighlightLayerCurrentRectKey = QStringLiteral("kAEHighlightLayerCurrentRectKey");

class AEHighlightLine;
using AEHighlightLinePtr = std::shared_ptr<AEHighlightLine>;

// One highlighted line, in the host's coordinates (y down).
class AEHighlightLine {
public:
  CGRect fullLineRect() const { return m_fullLineRect; }
  void setFullLineRect(const CGRect &rect) { m_fullLineRect = rect; }
  // The highlighted part; zero means not shown.
  CGRect currentLineRect() const { return m_currentLineRect; }
  void setCurrentLineRect(const CGRect &rect) { m_currentLineRect = rect; }
  CGFloat underlinePosition() const { return m_underlinePosition; }
  void setUnderlinePosition(CGFloat y) { m_underlinePosition = y; }
  // The line's text, drawn over the highlight with multiply (screen at night).
  const CGImageRef &multiplyImage() const { return m_multiplyImage; }
  void setMultiplyImage(const CGImageRef &image) { m_multiplyImage = image; }
  // The current rectangle already holds the stroke's margins: no insets.
  bool includesCapSpace() const { return m_includesCapSpace; }
  void setIncludesCapSpace(bool includes) { m_includesCapSpace = includes; }
  bool isSingleWord() const { return m_isSingleWord; }
  void setIsSingleWord(bool single) { m_isSingleWord = single; }
  const CALayerPtr &contentLayer() const { return m_contentLayer; }
  void setContentLayer(const CALayerPtr &layer) { m_contentLayer = layer; }
  // 0 horizontal, 1 vertical, 2 vertical mirrored.
  NSInteger underlineDirection() const { return m_underlineDirection; }
  void setUnderlineDirection(NSInteger direction) { m_underlineDirection = direction; }

private:
  CGRect m_fullLineRect = CGRectZero, m_currentLineRect = CGRectZero;
  CGFloat m_underlinePosition = 0;
  CGImageRef m_multiplyImage;
  bool m_includesCapSpace = false, m_isSingleWord = false;
  CALayerPtr m_contentLayer;
  NSInteger m_underlineDirection = 0;
};

class AEHighlight;
using AEHighlightPtr = std::shared_ptr<AEHighlight>;

// One annotation's highlight in one host.
class AEHighlight {
public:
  const std::shared_ptr<AEAnnotationProtocol> &annotation() const { return m_annotation; }
  void setAnnotation(const std::shared_ptr<AEAnnotationProtocol> &annotation) { m_annotation = annotation; }
  const std::vector<AEHighlightLinePtr> &lines() const { return m_lines; }
  void setLines(const std::vector<AEHighlightLinePtr> &lines) { m_lines = lines; }
  bool vertical() const { return m_vertical; }
  void setIsVertical(bool vertical) { m_vertical = vertical; }

private:
  std::shared_ptr<AEAnnotationProtocol> m_annotation;
  std::vector<AEHighlightLinePtr> m_lines;
  bool m_vertical = false;
};

class AEHighlightLineLayer;
using AEHighlightLineLayerPtr = std::shared_ptr<AEHighlightLineLayer>;

// The layer of one line's image; its blend mode picks the compositing filter.
class AEHighlightLineLayer : public CALayer {
public:
  static AEHighlightLineLayerPtr layer() { return std::make_shared<AEHighlightLineLayer>(); }
  CALayerPtr makePresentationCopy() const override { return std::make_shared<AEHighlightLineLayer>(*this); }
  // 0 normal, 1 multiply, 2 screen.
  NSInteger blendMode() const { return m_blendMode; }
  void setBlendMode(NSInteger mode);

private:
  NSInteger m_blendMode = 0;
};

// The two transforms of a rectangle and a direction: host into line space, and line space back
// into the rectangle's own coordinates.
struct AELineTransformInfo {
  CGAffineTransform forward = CGAffineTransformIdentity;
  CGAffineTransform back = CGAffineTransformIdentity;
};

class AEHighlightRenderingController {
public:
  void addHighlight(const AEHighlightPtr &highlight, const QString &data);
  // The same with each line's image made already (elsewhere, off the main thread), in line order.
  void addHighlight(const AEHighlightPtr &highlight, const QString &data, const std::vector<UIImagePtr> &images);
  void removeHighlightForData(const QString &data);
  void updatedHighlight(const AEHighlightPtr &highlight, bool forceRerender = false);
  AEHighlightPtr highlightWithData(const QString &data) const { return m_dataHighlights.objectForKey(data); }
  // Underlines after highlights, older before newer; each highlight's lines in order.
  std::vector<CALayerPtr> highlightLayers() const;
  QString annotationUuidForHighlightLayer(const CALayerPtr &layer) const;
  CALayerPtr layerForLine(const AEHighlightLinePtr &line) const { return m_lineLayers.objectForKey(line); }

  bool useSinglePassRender() const { return m_useSinglePassRender; }
  void setUseSinglePassRender(bool single) { m_useSinglePassRender = single; }
  bool canUseFilters() const { return m_canUseFilters; }
  void setCanUseFilters(bool can) { m_canUseFilters = can; }
  bool invertedContent() const { return m_invertedContent; }
  void setInvertedContent(bool inverted) { m_invertedContent = inverted; }

  static UIImagePtr imageForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight, bool invertedContent,
                                 bool isVertical = false, bool useSinglePass = false);
  // (top, left, bottom, right): the stroke reaches 11 points past the text on each side.
  static UIEdgeInsets highlightInsets(bool underline);
  static UIEdgeInsets insetsForHighlight(const AEHighlightPtr &highlight);
  static UIEdgeInsets insetsForHighlight(const AEHighlightPtr &highlight, const CGRect &lineRect,
                                         NSInteger numberOfLines);

  // The named steps, open to tests of the artwork choice and the geometry.
  static NSUInteger p_variantForLine(const AEHighlightLinePtr &line, NSUInteger outOf, bool isVertical);
  static QString p_highlightMaskFileForHighlightLine(const AEHighlightLinePtr &line, CGFloat width, bool isVertical);
  static QString p_striationFileForHighlightLine(const AEHighlightLinePtr &line, CGFloat width, bool isVertical);
  static QString p_underlineFileForHighlightLine(const AEHighlightLinePtr &line, bool invertedContent, bool isVertical);
  static CGRect p_currentLineRectForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight);
  static CGRect p_fullLineRectForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight);
  static AELineTransformInfo p_transformInfoForRect(const CGRect &rect, NSInteger direction);
  // The nine source pieces of a mask for a line (pixel rectangles; empty where a piece is not cut)
  // and where they go in line space (points, y up).
  struct MaskPiece {
    CGRect source;
    CGRect destination;
  };
  static std::vector<MaskPiece> p_maskPiecesForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                                                    const AELineTransformInfo &info, const UIImagePtr &mask);

private:
  static UIImagePtr p_underlineImageForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                                            bool invertedContent);
  static UIImagePtr p_fastHighlightImageForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                                                bool invertedContent);
  static UIImagePtr p_highlightImageForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                                            bool invertedContent);
  static void p_drawMaskImageForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                                     const AELineTransformInfo &info, const CGContextRef &context);
  static void p_maskToStriationImageForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                                            const AELineTransformInfo &info, const CGContextRef &context);
  static CGImageRef p_maskImageForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                                       const AELineTransformInfo &info, CGSize *size);
  static void p_drawMultiplyImage(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight, bool invertedContent,
                                  const CGContextRef &context);
  void p_renderLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                    const AEHighlightLineLayerPtr &layer, const UIImagePtr &made = nullptr);
  std::vector<AEHighlightPtr> p_orderHighlights(std::vector<AEHighlightPtr> highlights) const;

  AENoCopyDictionary<QString, AEHighlightPtr> m_dataHighlights;
  AENoCopyDictionary<AEHighlightLinePtr, AEHighlightLineLayerPtr> m_lineLayers;
  bool m_useSinglePassRender = false;
  bool m_canUseFilters = false;
  bool m_invertedContent = false;
};
