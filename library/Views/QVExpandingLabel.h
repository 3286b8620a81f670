#pragma once
// A block of text, plain or HTML, limited to a few lines with the owner's More button in the
// bottom-right corner of the visible text (the text flows around it). The button expands the
// label to the whole text. The collapsed text's bottom edge can fade out. The text sits in a
// read-only text view, so detected links and numbers stay tappable.

#include "QuartzCore/CAGradientLayer.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIView.h"

#include <QVariantMap>

#include <memory>

class QVExpandingLabel;
using QVExpandingLabelPtr = std::shared_ptr<QVExpandingLabel>;

class QVExpandingLabelDelegate {
public:
  virtual ~QVExpandingLabelDelegate() = default;
  // Told when a tap on More (or setExpanded YES) expands a collapsed label; the answer is unused.
  virtual bool expandingLabelShouldExpand(const QVExpandingLabelPtr &label) {
    (void)label;
    return true;
  }
};

class QVExpandingLabel : public UIView {
public:
  // How setText reads its text.
  static constexpr NSInteger kTextModeHTML = 2;
  static constexpr NSInteger kTextModeDetectHTML = 4;

  // Made through the factory, so that its setup runs once the view is shared.
  static QVExpandingLabelPtr labelWithFrame(const CGRect &frame = CGRectZero);
  explicit QVExpandingLabel(const CGRect &frame = CGRectZero) : UIView(frame) {}
  ~QVExpandingLabel() override;

  const UITextViewPtr &textView() const { return m_textView; }
  void setTextView(const UITextViewPtr &textView) { m_textView = textView; }
  QString text() const { return m_text; }
  void setText(const QString &text);
  // For plain text, and over HTML text; takes effect at the next different text.
  QVariantMap textAttributes() const { return m_textAttributes; }
  void setTextAttributes(const QVariantMap &attributes) { m_textAttributes = attributes; }
  bool isScrollEnabled() const { return m_textView->isScrollEnabled(); }
  void setScrollEnabled(bool enabled) { m_textView->setScrollEnabled(enabled); }
  NSUInteger numberOfLines() const { return m_numberOfLines; }
  void setNumberOfLines(NSUInteger lines);
  // 2: always HTML; 4: HTML when the text has markup; anything else: plain.
  NSInteger textMode() const { return m_textMode; }
  void setTextMode(NSInteger mode) { m_textMode = mode; }
  // Setting a button collapses the label.
  UIButtonPtr moreButton() const { return m_moreButton; }
  void setMoreButton(const UIButtonPtr &button);
  void moreButtonTapped(const UIButtonPtr &sender);
  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  bool hasGradient() const { return m_hasGradient; }
  void setHasGradient(bool hasGradient);
  CGFloat gradientHeight() const { return m_gradientHeight; }
  void setGradientHeight(CGFloat height);
  const CAGradientLayerPtr &gradientLayer() const { return m_gradientLayer; }
  std::shared_ptr<QVExpandingLabelDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVExpandingLabelDelegate> &delegate) { m_delegate = delegate; }

  // The text's height at `width` under the current line limit, in whole points.
  CGFloat heightForWidth(CGFloat width) const;

  void layoutSubviews() override;

private:
  void finishInit();
  CGFloat fittingHeight(CGFloat width) const;

  CAGradientLayerPtr m_gradientLayer;
  CGColorRef m_gradientClearColor;
  CGColorRef m_gradientSemiClearColor;
  CGColorRef m_gradientSolidColor;
  bool m_expanded = true;
  bool m_hasGradient = false;
  UITextViewPtr m_textView;
  QString m_text;
  QVariantMap m_textAttributes;
  NSUInteger m_numberOfLines = 2;
  NSInteger m_textMode = kTextModeDetectHTML;
  UIButtonPtr m_moreButton;
  CGFloat m_gradientHeight = 22;
  std::weak_ptr<QVExpandingLabelDelegate> m_delegate;
};
