#include "AEHighlightRenderingController.h"

#include "QuartzCore/CATransaction.h"
#include "UIKit/UIGraphics.h"

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

bool nearlyEqual(const CGRect &a, const CGRect &b) {
  return std::abs(a.origin.x - b.origin.x) < 0.01 && std::abs(a.origin.y - b.origin.y) < 0.01 &&
         std::abs(a.size.width - b.size.width) < 0.01 && std::abs(a.size.height - b.size.height) < 0.01;
}

bool isUnderline(const AEHighlightPtr &highlight) {
  return highlight && highlight->annotation() && highlight->annotation()->annotationIsUnderline();
}

QString sizeTag(CGFloat width) {
  if (width <= 100) return QStringLiteral("_100");
  if (width <= 442) return QStringLiteral("_442");
  return QString();
}

CGFloat snap(CGFloat value, CGFloat scale) { return scale > 0 ? std::round(value * scale) / scale : value; }

// A canvas of `size` points at the screen's scale, y growing upwards.
CGContextRef beginFlippedCanvas(CGSize size) {
  UIGraphicsBeginImageContextWithOptions(size, false, 0);
  const CGContextRef context = UIGraphicsGetCurrentContext();
  CGContextTranslateCTM(context, 0, size.height);
  CGContextScaleCTM(context, 1, -1);
  return context;
}

UIImagePtr endCanvas() {
  UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

} // namespace

void AEHighlightLineLayer::setBlendMode(NSInteger mode) {
  if (mode == m_blendMode) return;
  m_blendMode = mode;
  setCompositingFilter(mode == 1 ? kCAFilterMultiplyBlendMode : mode == 2 ? kCAFilterScreenBlendMode : QString());
}

// Insets and rectangles

UIEdgeInsets AEHighlightRenderingController::highlightInsets(bool underline) {
  return underline ? UIEdgeInsetsZero : UIEdgeInsetsMake(0, -11, 0, -11);
}

UIEdgeInsets AEHighlightRenderingController::insetsForHighlight(const AEHighlightPtr &highlight) {
  UIEdgeInsets insets = highlightInsets(isUnderline(highlight));
  insets.top += 1;
  insets.bottom -= 4;
  return insets;
}

UIEdgeInsets AEHighlightRenderingController::insetsForHighlight(const AEHighlightPtr &highlight, const CGRect &,
                                                                NSInteger) {
  UIEdgeInsets insets = insetsForHighlight(highlight);
  if (highlight && highlight->vertical()) {
    std::swap(insets.top, insets.right);
    std::swap(insets.left, insets.bottom);
  }
  return insets;
}

CGRect AEHighlightRenderingController::p_currentLineRectForLine(const AEHighlightLinePtr &line,
                                                                const AEHighlightPtr &highlight) {
  if (line->includesCapSpace()) return line->currentLineRect();
  return UIEdgeInsetsInsetRect(line->currentLineRect(), insetsForHighlight(highlight));
}

CGRect AEHighlightRenderingController::p_fullLineRectForLine(const AEHighlightLinePtr &line,
                                                             const AEHighlightPtr &highlight) {
  if (line->includesCapSpace()) return line->fullLineRect();
  return UIEdgeInsetsInsetRect(line->fullLineRect(), insetsForHighlight(highlight));
}

AELineTransformInfo AEHighlightRenderingController::p_transformInfoForRect(const CGRect &rect, NSInteger direction) {
  const CGFloat w = rect.size.width;
  CGAffineTransform d = CGAffineTransformIdentity;
  if (direction == 1)
    d = CGAffineTransformMake(0, -1, 1, 0, 0, w);
  else if (direction == 2)
    d = CGAffineTransformMake(0, 1, 1, 0, 0, 0);
  AELineTransformInfo info;
  info.forward = CGAffineTransformConcat(CGAffineTransformMakeTranslation(-rect.origin.x, -rect.origin.y), d);
  info.back = CGAffineTransformInvert(d);
  return info;
}

// Artwork

NSUInteger AEHighlightRenderingController::p_variantForLine(const AEHighlightLinePtr &line, NSUInteger outOf,
                                                            bool isVertical) {
  if (outOf > 1 && line->isSingleWord()) return 2;
  const CGRect current = line->currentLineRect(), full = line->fullLineRect();
  const CGFloat sum =
      isVertical ? CGRectGetMinX(current) + CGRectGetMinY(full) : CGRectGetMinY(current) + CGRectGetMinX(full);
  const auto seed = static_cast<std::int64_t>(std::trunc(sum));
  // A generator of this call's own, so the variant depends on the geometry alone.
  std::mt19937 generator(static_cast<std::uint32_t>(seed));
  return outOf ? NSUInteger(generator() % outOf) + 1 : 1;
}

QString AEHighlightRenderingController::p_highlightMaskFileForHighlightLine(const AEHighlightLinePtr &line,
                                                                            CGFloat width, bool isVertical) {
  return QStringLiteral("AEHighlightMask%1-%2").arg(sizeTag(width)).arg(p_variantForLine(line, 4, isVertical));
}

QString AEHighlightRenderingController::p_striationFileForHighlightLine(const AEHighlightLinePtr &line, CGFloat width,
                                                                        bool isVertical) {
  return QStringLiteral("AEHighlightStriations%1-%2").arg(sizeTag(width)).arg(p_variantForLine(line, 4, isVertical));
}

QString AEHighlightRenderingController::p_underlineFileForHighlightLine(const AEHighlightLinePtr &line,
                                                                        bool invertedContent, bool isVertical) {
  return QStringLiteral("AEUnderline-%1%2")
      .arg(p_variantForLine(line, 3, isVertical))
      .arg(invertedContent ? QStringLiteral("-Night") : QString());
}

// The nine-part mask

std::vector<AEHighlightRenderingController::MaskPiece>
AEHighlightRenderingController::p_maskPiecesForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                                                    const AELineTransformInfo &info, const UIImagePtr &mask) {
  std::vector<MaskPiece> pieces;
  if (!mask) return pieces;
  const CGRect L = CGRectApplyAffineTransform(p_currentLineRectForLine(line, highlight), info.forward);
  const CGRect F = CGRectApplyAffineTransform(p_fullLineRectForLine(line, highlight), info.forward);
  const CGFloat w = L.size.width, h = L.size.height;
  const CGFloat s = mask->scale();
  const CGFloat PW = CGFloat(CGImageGetWidth(mask->CGImage())), PH = CGFloat(CGImageGetHeight(mask->CGImage()));
  const CGFloat capW = std::min(std::floor(w / 2), CGFloat(30)), capH = std::min(std::floor(h / 2), CGFloat(6));
  const CGFloat cw = s * capW, ch = s * capH;
  const CGFloat used = std::min(s * w, PW);
  const CGFloat midW = std::max(used - 2 * cw, CGFloat(0));
  const CGFloat midH = std::max(PH - 2 * ch, CGFloat(0));
  // The centre window starts where the current part sits in the full line. A line wider than
  // the image would start it before the image's left cap: it is kept inside the image.
  CGFloat x0 = cw + std::min(s * (L.origin.x - F.origin.x), PW - s * w);
  x0 = std::clamp(x0, cw, std::max(cw, PW - cw - midW));

  struct Column {
    CGFloat sourceX, sourceW, destX, destW;
  };
  std::vector<Column> columns = {{0, cw, 0, capW}};
  if (midW > 0) columns.push_back({x0, midW, capW, w - 2 * capW});
  columns.push_back({PW - cw, cw, w - capW, capW});
  struct Row {
    CGFloat sourceY, sourceH, destY, destH;
  };
  // Source rows run down from the image's top; the canvas has y up, so the top row goes last.
  std::vector<Row> rows = {{0, ch, h - capH, capH}};
  if (midH > 0) rows.push_back({ch, midH, capH, h - 2 * capH});
  rows.push_back({ch + midH, ch, 0, capH});
  for (const Row &row : rows)
    for (const Column &column : columns) {
      if (column.sourceW <= 0 || row.sourceH <= 0) continue;
      pieces.push_back({CGRectMake(column.sourceX, row.sourceY, column.sourceW, row.sourceH),
                        CGRectMake(column.destX, row.destY, column.destW, row.destH)});
    }
  return pieces;
}

void AEHighlightRenderingController::p_drawMaskImageForLine(const AEHighlightLinePtr &line,
                                                            const AEHighlightPtr &highlight,
                                                            const AELineTransformInfo &info,
                                                            const CGContextRef &context) {
  const CGRect L = CGRectApplyAffineTransform(p_currentLineRectForLine(line, highlight), info.forward);
  const UIImagePtr mask =
      UIImage::imageNamed(p_highlightMaskFileForHighlightLine(line, L.size.width, highlight->vertical()));
  if (!mask) return;
  CGContextSaveGState(context);
  CGContextConcatCTM(context, info.back);
  for (const MaskPiece &piece : p_maskPiecesForLine(line, highlight, info, mask)) {
    if (piece.destination.size.width <= 0 || piece.destination.size.height <= 0) continue;
    CGContextDrawImage(context, piece.destination, CGImageCreateWithImageInRect(mask->CGImage(), piece.source));
  }
  CGContextRestoreGState(context);
}

void AEHighlightRenderingController::p_maskToStriationImageForLine(const AEHighlightLinePtr &line,
                                                                   const AEHighlightPtr &highlight,
                                                                   const AELineTransformInfo &info,
                                                                   const CGContextRef &context) {
  const CGInterpolationQuality quality = CGContextGetInterpolationQuality(context);
  CGContextSetInterpolationQuality(context, kCGInterpolationLow);
  const CGRect L = CGRectApplyAffineTransform(CGRectIntegral(p_currentLineRectForLine(line, highlight)), info.forward);
  const CGRect F = CGRectApplyAffineTransform(p_fullLineRectForLine(line, highlight), info.forward);
  const UIImagePtr striations =
      UIImage::imageNamed(p_striationFileForHighlightLine(line, L.size.width, highlight->vertical()));
  if (striations) {
    const CGFloat width = striations->size().width;
    const CGRect place = CGRectMake(std::max(F.origin.x, L.size.width - width), F.origin.y, width, L.size.height);
    // The clip is set in line space; the transform goes back with it.
    CGContextConcatCTM(context, info.back);
    CGContextClipToMask(context, place, striations->CGImage());
    CGContextConcatCTM(context, CGAffineTransformInvert(info.back));
  }
  CGContextSetInterpolationQuality(context, quality == kCGInterpolationLow ? kCGInterpolationDefault : quality);
}

void AEHighlightRenderingController::p_drawMultiplyImage(const AEHighlightLinePtr &line,
                                                         const AEHighlightPtr &highlight, bool invertedContent,
                                                         const CGContextRef &context) {
  if (!line->multiplyImage()) return;
  CGContextSetBlendMode(context, invertedContent ? kCGBlendModeScreen : kCGBlendModeMultiply);
  const UIEdgeInsets insets = insetsForHighlight(highlight);
  const CGPoint origin = line->includesCapSpace() ? CGPointZero : CGPointMake(-insets.left, -insets.top);
  const CGSize size = line->currentLineRect().size;
  CGContextDrawImage(context, CGRectMake(origin.x, origin.y, size.width, size.height), line->multiplyImage());
}

// Line images

UIImagePtr AEHighlightRenderingController::imageForLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                                                        bool invertedContent, bool, bool useSinglePass) {
  if (!line || !highlight) return nullptr;
  if (isUnderline(highlight)) return p_underlineImageForLine(line, highlight, invertedContent);
  if (useSinglePass) return p_fastHighlightImageForLine(line, highlight, invertedContent);
  return p_highlightImageForLine(line, highlight, invertedContent);
}

UIImagePtr AEHighlightRenderingController::p_fastHighlightImageForLine(const AEHighlightLinePtr &line,
                                                                       const AEHighlightPtr &highlight,
                                                                       bool invertedContent) {
  const CGRect R = CGRectIntegral(p_currentLineRectForLine(line, highlight));
  if (R.size.width <= 0 || R.size.height <= 0) return nullptr;
  const CGContextRef context = beginFlippedCanvas(R.size);
  const AELineTransformInfo info = p_transformInfoForRect(R, line->underlineDirection());
  const CGRect canvas = CGRectMake(0, 0, R.size.width, R.size.height);

  CGContextSaveGState(context);
  p_drawMaskImageForLine(line, highlight, info, context);
  if (invertedContent) CGContextSetAlpha(context, 0.8);
  const AEAnnotationThemePtr theme =
      AEAnnotationTheme::themeForAnnotationStyle(highlight->annotation()->annotationStyle(), invertedContent);
  // Without a theme of its style the line is filled black, as the base colour is then nil.
  const UIColorPtr base = theme ? theme->highlightBaseColor() : UIColor::blackColor();
  CGContextSetBlendMode(context, kCGBlendModeSourceIn);
  CGContextSetFillColorWithColor(context, base->CGColor());
  CGContextFillRect(context, canvas);

  p_maskToStriationImageForLine(line, highlight, info, context);
  if (invertedContent) CGContextSetAlpha(context, 1);
  const UIColorPtr striation = theme ? theme->highlightStriationColor() : base;
  CGContextSetFillColorWithColor(context, striation->CGColor());
  // Source-in inside the striation clip. The striation colours are opaque, so source-atop gives
  // the same pixels, and unlike source-in it leaves what lies outside the clip alone on every
  // context (ours composes a masked drawing over the whole canvas).
  CGContextSetBlendMode(context, kCGBlendModeSourceAtop);
  CGContextFillRect(context, canvas);
  CGContextRestoreGState(context);

  p_drawMultiplyImage(line, highlight, invertedContent, context);
  return endCanvas();
}

CGImageRef AEHighlightRenderingController::p_maskImageForLine(const AEHighlightLinePtr &line,
                                                              const AEHighlightPtr &highlight,
                                                              const AELineTransformInfo &info, CGSize *size) {
  const CGRect L = CGRectApplyAffineTransform(p_currentLineRectForLine(line, highlight), info.forward);
  const UIImagePtr mask =
      UIImage::imageNamed(p_highlightMaskFileForHighlightLine(line, L.size.width, highlight->vertical()));
  *size = L.size;
  if (!mask || L.size.width <= 0 || L.size.height <= 0) return nullptr;
  UIGraphicsBeginImageContextWithOptions(L.size, false, mask->scale());
  const CGContextRef context = UIGraphicsGetCurrentContext();
  CGContextTranslateCTM(context, 0, L.size.height);
  CGContextScaleCTM(context, 1, -1);
  CGContextConcatCTM(context, info.back);
  for (const MaskPiece &piece : p_maskPiecesForLine(line, highlight, info, mask)) {
    if (piece.destination.size.width <= 0 || piece.destination.size.height <= 0) continue;
    CGContextDrawImage(context, piece.destination, CGImageCreateWithImageInRect(mask->CGImage(), piece.source));
  }
  const UIImagePtr image = endCanvas();
  return image ? image->CGImage() : nullptr;
}

UIImagePtr AEHighlightRenderingController::p_highlightImageForLine(const AEHighlightLinePtr &line,
                                                                   const AEHighlightPtr &highlight,
                                                                   bool invertedContent) {
  const CGRect R = CGRectIntegral(p_currentLineRectForLine(line, highlight));
  if (R.size.width <= 0 || R.size.height <= 0) return nullptr;
  const AELineTransformInfo info = p_transformInfoForRect(R, line->underlineDirection());
  CGSize maskSize;
  const CGImageRef mask = p_maskImageForLine(line, highlight, info, &maskSize);

  // The striations of the line, cut to the mask.
  CGImageRef striationMask;
  {
    const CGRect L = CGRectApplyAffineTransform(p_currentLineRectForLine(line, highlight), info.forward);
    const CGRect F = CGRectApplyAffineTransform(p_fullLineRectForLine(line, highlight), info.forward);
    const UIImagePtr striations =
        UIImage::imageNamed(p_striationFileForHighlightLine(line, L.size.width, highlight->vertical()));
    if (mask && striations) {
      const CGContextRef context = beginFlippedCanvas(maskSize);
      CGContextSetInterpolationQuality(context, kCGInterpolationLow);
      CGContextClipToMask(context, CGRectMake(0, 0, maskSize.width, maskSize.height), mask);
      const CGFloat width = striations->size().width;
      CGContextDrawImage(context,
                         CGRectMake(std::max(F.origin.x, L.size.width - width), F.origin.y, width, L.size.height),
                         striations->CGImage());
      const UIImagePtr image = endCanvas();
      striationMask = image ? image->CGImage() : nullptr;
    }
  }

  const CGContextRef context = beginFlippedCanvas(R.size);
  const AEAnnotationThemePtr theme =
      AEAnnotationTheme::themeForAnnotationStyle(highlight->annotation()->annotationStyle(), invertedContent);
  const UIColorPtr base = theme ? theme->highlightBaseColor() : UIColor::blackColor();
  const UIColorPtr striation = theme ? theme->highlightStriationColor() : base;
  CGContextSaveGState(context);
  CGContextConcatCTM(context, info.back);
  const CGRect maskRect = CGRectMake(0, 0, maskSize.width, maskSize.height);
  if (mask) {
    // Copy through a mask: what the mask covers is replaced in proportion to its coverage.
    // Said as clearing that coverage and adding the colour, which every context composes alike.
    const auto copyFill = [&](const UIColorPtr &colour) {
      CGContextSetAlpha(context, 1);
      CGContextSetBlendMode(context, kCGBlendModeDestinationOut);
      CGContextSetFillColorWithColor(context, CGColorCreateGenericGray(0, 1));
      CGContextFillRect(context, maskRect);
      CGContextSetAlpha(context, invertedContent ? 0.8 : 1);
      CGContextSetBlendMode(context, kCGBlendModePlusLighter);
      CGContextSetFillColorWithColor(context, colour->CGColor());
      CGContextFillRect(context, maskRect);
    };
    CGContextClipToMask(context, maskRect, mask);
    copyFill(base);
    if (striationMask) {
      CGContextClipToMask(context, maskRect, striationMask);
      copyFill(striation);
    }
  }
  CGContextRestoreGState(context);
  p_drawMultiplyImage(line, highlight, invertedContent, context);
  return endCanvas();
}

UIImagePtr AEHighlightRenderingController::p_underlineImageForLine(const AEHighlightLinePtr &line,
                                                                   const AEHighlightPtr &highlight,
                                                                   bool invertedContent) {
  const CGRect C = p_currentLineRectForLine(line, highlight);
  const CGRect F = p_fullLineRectForLine(line, highlight);
  const AELineTransformInfo info = p_transformInfoForRect(C, line->underlineDirection());
  const CGRect C2 = CGRectApplyAffineTransform(C, info.forward);
  const CGRect F2 = CGRectApplyAffineTransform(F, info.forward);
  const UIImagePtr image =
      UIImage::imageNamed(p_underlineFileForHighlightLine(line, invertedContent, highlight->vertical()));
  if (!image) return nullptr;
  const CGFloat ih = image->size().height, s = image->scale();
  CGFloat y = line->underlineDirection() == 0
                  ? CGPointApplyAffineTransform(CGPointMake(0, line->underlinePosition()), info.forward).y + 2
                  : C2.size.height - ih;
  const CGFloat x = snap(F2.origin.x, s);
  y = snap(y, s);
  const CGFloat height = std::max(C2.size.height, y + ih);
  const CGSize turned = CGSizeApplyAffineTransform(CGSizeMake(C2.size.width, height), info.back);
  const CGSize size = CGSizeMake(std::abs(turned.width), std::abs(turned.height));
  if (size.width <= 0 || size.height <= 0) return nullptr;
  UIGraphicsBeginImageContextWithOptions(size, false, 0);
  const CGContextRef context = UIGraphicsGetCurrentContext();
  CGContextClearRect(context, CGRectMake(0, 0, size.width, size.height));
  CGContextConcatCTM(context, info.back);
  image->drawInRect(CGRectMake(x, y, F2.size.width, ih), kCGBlendModeCopy, 1);
  return endCanvas();
}

// Layers

void AEHighlightRenderingController::p_renderLine(const AEHighlightLinePtr &line, const AEHighlightPtr &highlight,
                                                  const AEHighlightLineLayerPtr &layer, const UIImagePtr &made) {
  CATransaction::begin();
  CATransaction::setDisableActions(true);
  const bool underline = isUnderline(highlight);
  if (line->contentLayer()) line->contentLayer()->setHidden(underline);
  layer->setMasksToBounds(true);
  if (m_canUseFilters && !line->multiplyImage()) layer->setBlendMode(m_invertedContent ? 2 : 1);
  const UIImagePtr image =
      made ? made : imageForLine(line, highlight, m_invertedContent, highlight->vertical(), m_useSinglePassRender);
  const CGRect current = p_currentLineRectForLine(line, highlight);
  const CGSize size = image ? image->size() : CGSizeZero;
  layer->setFrame(CGRectMake(current.origin.x, current.origin.y, size.width, size.height));
  layer->setContents(image ? image->CGImage() : nullptr);
  if (image) layer->setContentsScale(image->scale());
  if (const CALayerPtr content = line->contentLayer()) {
    const CGRect full = p_fullLineRectForLine(line, highlight);
    content->setFrame(CGRectMake(full.origin.x - current.origin.x, full.origin.y - current.origin.y, full.size.width,
                                 full.size.height));
    layer->addSublayer(content);
  }
  m_lineLayers.setObject(layer, line);
  layer->setHidden(false);
  layer->setValueForKey(QVariant::fromValue(line->currentLineRect()), kAEHighlightLayerCurrentRectKey);
  CATransaction::commit();
}

void AEHighlightRenderingController::addHighlight(const AEHighlightPtr &highlight, const QString &data) {
  if (!highlight) return;
  m_dataHighlights.setObject(highlight, data);
  for (const AEHighlightLinePtr &line : highlight->lines())
    p_renderLine(line, highlight, AEHighlightLineLayer::layer());
}

void AEHighlightRenderingController::addHighlight(const AEHighlightPtr &highlight, const QString &data,
                                                  const std::vector<UIImagePtr> &images) {
  if (!highlight) return;
  m_dataHighlights.setObject(highlight, data);
  const auto &lines = highlight->lines();
  for (size_t i = 0; i < lines.size(); ++i)
    p_renderLine(lines[i], highlight, AEHighlightLineLayer::layer(), i < images.size() ? images[i] : nullptr);
}

void AEHighlightRenderingController::removeHighlightForData(const QString &data) {
  const AEHighlightPtr highlight = m_dataHighlights.objectForKey(data);
  if (!highlight) return;
  for (const AEHighlightLinePtr &line : highlight->lines()) {
    if (const AEHighlightLineLayerPtr layer = m_lineLayers.objectForKey(line)) {
      m_lineLayers.removeObjectForKey(line);
      layer->removeFromSuperlayer();
    }
  }
  m_dataHighlights.removeObjectForKey(data);
}

void AEHighlightRenderingController::updatedHighlight(const AEHighlightPtr &highlight, bool forceRerender) {
  if (!highlight) return;
  for (const AEHighlightLinePtr &line : highlight->lines()) {
    const AEHighlightLineLayerPtr layer = m_lineLayers.objectForKey(line);
    if (!layer) {
      p_renderLine(line, highlight, AEHighlightLineLayer::layer());
      continue;
    }
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    const CGRect current = line->currentLineRect();
    const QVariant stored = layer->valueForKey(kAEHighlightLayerCurrentRectKey);
    if (nearlyEqual(current, CGRectZero)) {
      layer->setHidden(true);
    } else if (!forceRerender && stored.canConvert<CGRect>() && nearlyEqual(stored.value<CGRect>(), current)) {
      layer->setHidden(false);
    } else {
      p_renderLine(line, highlight, layer);
    }
    CATransaction::commit();
  }
}

std::vector<AEHighlightPtr>
AEHighlightRenderingController::p_orderHighlights(std::vector<AEHighlightPtr> highlights) const {
  std::stable_sort(highlights.begin(), highlights.end(), [](const AEHighlightPtr &a, const AEHighlightPtr &b) {
    const bool ua = isUnderline(a), ub = isUnderline(b);
    if (ua != ub) return !ua;
    const auto da = a->annotation() ? a->annotation()->annotationModificationDate() : std::nullopt;
    const auto db = b->annotation() ? b->annotation()->annotationModificationDate() : std::nullopt;
    return da < db;
  });
  return highlights;
}

std::vector<CALayerPtr> AEHighlightRenderingController::highlightLayers() const {
  std::vector<CALayerPtr> layers;
  for (const AEHighlightPtr &highlight : p_orderHighlights(m_dataHighlights.allValues()))
    for (const AEHighlightLinePtr &line : highlight->lines())
      if (const AEHighlightLineLayerPtr layer = m_lineLayers.objectForKey(line)) layers.push_back(layer);
  return layers;
}

QString AEHighlightRenderingController::annotationUuidForHighlightLayer(const CALayerPtr &layer) const {
  if (!layer) return QString();
  for (const AEHighlightLinePtr &line : m_lineLayers.allKeys()) {
    if (m_lineLayers.objectForKey(line) != layer) continue;
    for (const AEHighlightPtr &highlight : m_dataHighlights.allValues()) {
      const auto &lines = highlight->lines();
      if (std::find(lines.begin(), lines.end(), line) != lines.end() && highlight->annotation())
        return highlight->annotation()->annotationUuid();
    }
    return QString();
  }
  return QString();
}
