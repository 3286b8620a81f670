#pragma once
// The look of one highlight colour: highlight fill and striations, the note paper, its shadow and
// font, and the margin-note marker. Five colour themes and an underline theme, each in a day and a
// night (inverted content) variant. Small objects made on demand; nothing caches them.

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"

#include <memory>

class AEAnnotationTheme;
using AEAnnotationThemePtr = std::shared_ptr<AEAnnotationTheme>;

class AEAnnotationTheme {
public:
  virtual ~AEAnnotationTheme() = default;

  bool invertedContent() const { return m_invertedContent; }
  void setInvertedContent(bool inverted) { m_invertedContent = inverted; }

  static AEAnnotationThemePtr greenTheme(bool invertedContent);
  static AEAnnotationThemePtr blueTheme(bool invertedContent);
  static AEAnnotationThemePtr yellowTheme(bool invertedContent);
  static AEAnnotationThemePtr pinkTheme(bool invertedContent);
  static AEAnnotationThemePtr purpleTheme(bool invertedContent);
  static AEAnnotationThemePtr underlineTheme(bool invertedContent);
  // Styles 1 green, 2 blue, 3 yellow, 4 pink, 5 purple; anything else nil (never the underline).
  static AEAnnotationThemePtr themeForAnnotationStyle(NSInteger style, bool invertedContent);
  // As above, falling back on the underline theme when the flag is set.
  static AEAnnotationThemePtr themeForAnnotationStyle(NSInteger style, bool invertedContent, bool isUnderline);
  // The first colour theme whose highlight base colour of that variant equals `color`.
  static AEAnnotationThemePtr themeForColor(const CGColorRef &color, bool invertedContent);

  virtual UIColorPtr noteBackgroundTopColor() const = 0;
  virtual UIColorPtr noteBackgroundBottomColor() const = 0;
  virtual UIColorPtr noteOuterStrokeColor() const = 0;
  virtual UIColorPtr noteInnerStrokeColor() const = 0;
  virtual UIColorPtr noteLinesColor() const;
  virtual UIImagePtr marginNoteImage() const = 0;
  virtual UIColorPtr highlightBaseColor() const = 0;
  virtual UIColorPtr highlightStriationColor() const;
  virtual NSInteger annotationStyle() const { return 1; }
  virtual bool isUnderline() const { return false; }

  CGFloat noteShadowRadius() const { return 23.0; }
  CGFloat noteShadowOpacity() const { return 0.3; }
  UIColorPtr noteShadowColor() const { return UIColor::blackColor(); }
  CGSize noteShadowOffset() const { return CGSizeMake(0, 6); }
  UIFontPtr noteTextFont() const;
  UIColorPtr noteTextColor() const;
  UIColorPtr noteEditorTextColor() const;

protected:
  // The marker image of a colour word, with the night suffix for inverted content.
  UIImagePtr marginNoteImageNamed(const char *colorWord) const;

private:
  bool m_invertedContent = false;
};

// theme: — a new theme of the class with the flag set.
template <class Theme> std::shared_ptr<Theme> AEAnnotationThemeMake(bool invertedContent) {
  auto theme = std::make_shared<Theme>();
  theme->setInvertedContent(invertedContent);
  return theme;
}

// A colour theme: its colours for the day and the night, as data.
class AEAnnotationColorTheme : public AEAnnotationTheme {
public:
  struct Variant {
    UIColorPtr base, striation, top, bottom, outerStroke, innerStroke;
  };
  UIColorPtr noteBackgroundTopColor() const override { return variant().top; }
  UIColorPtr noteBackgroundBottomColor() const override { return variant().bottom; }
  UIColorPtr noteOuterStrokeColor() const override { return variant().outerStroke; }
  UIColorPtr noteInnerStrokeColor() const override { return variant().innerStroke; }
  UIImagePtr marginNoteImage() const override { return marginNoteImageNamed(m_colorWord); }
  UIColorPtr highlightBaseColor() const override { return variant().base; }
  UIColorPtr highlightStriationColor() const override { return variant().striation; }
  NSInteger annotationStyle() const override { return m_style; }

protected:
  AEAnnotationColorTheme(NSInteger style, const char *colorWord, Variant day, Variant night)
      : m_style(style), m_colorWord(colorWord), m_day(std::move(day)), m_night(std::move(night)) {}

private:
  const Variant &variant() const { return invertedContent() ? m_night : m_day; }
  NSInteger m_style;
  const char *m_colorWord;
  Variant m_day, m_night;
};

class AEAnnotationThemeGreen : public AEAnnotationColorTheme {
public:
  AEAnnotationThemeGreen();
};
class AEAnnotationThemeBlue : public AEAnnotationColorTheme {
public:
  AEAnnotationThemeBlue();
};
class AEAnnotationThemeYellow : public AEAnnotationColorTheme {
public:
  AEAnnotationThemeYellow();
};
class AEAnnotationThemePink : public AEAnnotationColorTheme {
public:
  AEAnnotationThemePink();
};
class AEAnnotationThemePurple : public AEAnnotationColorTheme {
public:
  AEAnnotationThemePurple();
};

// Underlines are drawn from images: asking for highlight colours is a programming error.
class AEAnnotationThemeUnderline : public AEAnnotationTheme {
public:
  UIColorPtr noteBackgroundTopColor() const override;
  UIColorPtr noteBackgroundBottomColor() const override;
  UIColorPtr noteOuterStrokeColor() const override;
  UIColorPtr noteInnerStrokeColor() const override;
  UIColorPtr noteLinesColor() const override;
  UIImagePtr marginNoteImage() const override;
  UIColorPtr highlightBaseColor() const override;
  UIColorPtr highlightStriationColor() const override;
  NSInteger annotationStyle() const override { return 0; }
  bool isUnderline() const override { return true; }
};
