#pragma once
// A few lines of a book highlight's passage, cut to fit, with the highlighted words behind a
// hand-drawn highlight or underline, as the reader shows them on the page. The text is laid out
// and drawn afresh on every draw; the highlight's line layers sit below the text.

#include "AEHighlightRenderingController.h"

#include "Foundation/dispatch.h"
#include "Themes/QVTheme.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIView.h"

#include <memory>

class AEHighlightedTextLabelTextViewDelegate {
public:
  virtual ~AEHighlightedTextLabelTextViewDelegate() = default;
  virtual void drawLabelInRect(const CGRect &rect) = 0;
};

// Draws through its delegate after the default drawing; its frame changes never animate.
class AEHighlightedTextLabelTextView : public UIView {
public:
  explicit AEHighlightedTextLabelTextView(const CGRect &frame);
  void drawRect(const CGRect &rect) override;
  void setFrame(const CGRect &frame) override;
  void setDelegate(const std::weak_ptr<AEHighlightedTextLabelTextViewDelegate> &delegate) { m_delegate = delegate; }

private:
  std::weak_ptr<AEHighlightedTextLabelTextViewDelegate> m_delegate;
};

class AEHighlightedTextLabel;
using AEHighlightedTextLabelPtr = std::shared_ptr<AEHighlightedTextLabel>;

class AEHighlightedTextLabel : public UIView, public AEHighlightedTextLabelTextViewDelegate {
public:
  // initWithFrame:generateHighlightAsynchronously: — made through this, as the text view draws
  // through the label.
  static AEHighlightedTextLabelPtr make(const CGRect &frame, bool generateHighlightAsynchronously = false);
  AEHighlightedTextLabel(const CGRect &frame, bool generateHighlightAsynchronously);

  const std::shared_ptr<AEAnnotationProtocol> &annotation() const { return m_annotation; }
  void setAnnotation(const std::shared_ptr<AEAnnotationProtocol> &annotation);
  NSInteger numberOfLines() const { return m_numberOfLines; }
  void setNumberOfLines(NSInteger lines) { m_numberOfLines = lines; }
  // The system font at 14 points when unset.
  UIFontPtr font() const;
  void setFont(const UIFontPtr &font) { m_font = font; }
  const QVThemePtr &theme() const { return m_theme; }
  void setTheme(const QVThemePtr &theme);
  UIColorPtr textColor() const;
  bool useOldUnderlineMetrics() const { return m_useOldUnderlineMetrics; }
  void setUseOldUnderlineMetrics(bool old) { m_useOldUnderlineMetrics = old; }
  bool generateHighlightAsynchronously() const { return m_async; }
  // Main thread only; the images of an asynchronous label are made on its queue and handed here.
  AEHighlightRenderingController &renderingController() { return m_renderingController; }
  const std::shared_ptr<AEHighlightedTextLabelTextView> &textView() const { return m_textView; }
  // Waits until the queued image work has run; its result then waits on the main queue.
  void waitForHighlightWork() const;

  void clearHighlights();
  void setFrame(const CGRect &frame) override;
  void layoutSubviews() override;
  CGSize sizeThatFits(const CGSize &size) const override;
  void drawLabelInRect(const CGRect &rect) override;

  static NSUInteger possibleLineLengthForAnnotation(const AEAnnotationProtocol *annotation, CGSize size);
  static void collapseNewlinesForMutableAttributedString(NSMutableAttributedString &string);
  static CGSize sizeForAnnotation(const std::shared_ptr<AEAnnotationProtocol> &annotation, const UIFontPtr &font,
                                  CGFloat width, NSInteger numberOfLines);

private:
  struct Prepared;
  // The annotated passage with the font, its line spacing and the colour over it, lines joined.
  static std::shared_ptr<NSMutableAttributedString> prepareText(const NSAttributedString &annotated,
                                                                const UIFontPtr &font, const UIColorPtr &color,
                                                                CGFloat *ascent, CGFloat *descent, CGFloat *leading);
  void insertHighlightLayers();
  void finishHighlight(quint64 generation, const AEHighlightPtr &highlight, const QString &key,
                       const std::vector<UIImagePtr> &images);

  std::shared_ptr<AEAnnotationProtocol> m_annotation;
  NSInteger m_numberOfLines = 2;
  UIFontPtr m_font;
  QVThemePtr m_theme;
  bool m_async = false;
  bool m_useOldUnderlineMetrics = false;
  // The controller and its layers stay on the main thread; only image making runs on the queue,
  // one label's work after another's. A draw or a clear makes earlier queued work stale.
  AEHighlightRenderingController m_renderingController;
  dispatch_queue_t m_highlightQueue;
  quint64 m_highlightGeneration = 0;
  std::shared_ptr<AEHighlightedTextLabelTextView> m_textView;
};
