#include "AEAnnotationTheme.h"

#include "Device/QVDevice.h"
#include "Foundation/NSException.h"

namespace {

UIColorPtr rgb255(double r, double g, double b, double a = 1) {
  return UIColor::colorWithRed(r / 255.0, g / 255.0, b / 255.0, a);
}

UIColorPtr white(double w, double a) { return UIColor::colorWithWhite(w, a); }

// The night variants share their outer stroke and inner stroke across the colour themes.
UIColorPtr nightOuterStroke() { return white(0, 0.4); }
UIColorPtr nightInnerStroke() { return white(1, 0.08); }

} // namespace

AEAnnotationThemePtr AEAnnotationTheme::greenTheme(bool invertedContent) {
  return AEAnnotationThemeMake<AEAnnotationThemeGreen>(invertedContent);
}
AEAnnotationThemePtr AEAnnotationTheme::blueTheme(bool invertedContent) {
  return AEAnnotationThemeMake<AEAnnotationThemeBlue>(invertedContent);
}
AEAnnotationThemePtr AEAnnotationTheme::yellowTheme(bool invertedContent) {
  return AEAnnotationThemeMake<AEAnnotationThemeYellow>(invertedContent);
}
AEAnnotationThemePtr AEAnnotationTheme::pinkTheme(bool invertedContent) {
  return AEAnnotationThemeMake<AEAnnotationThemePink>(invertedContent);
}
AEAnnotationThemePtr AEAnnotationTheme::purpleTheme(bool invertedContent) {
  return AEAnnotationThemeMake<AEAnnotationThemePurple>(invertedContent);
}
AEAnnotationThemePtr AEAnnotationTheme::underlineTheme(bool invertedContent) {
  return AEAnnotationThemeMake<AEAnnotationThemeUnderline>(invertedContent);
}

AEAnnotationThemePtr AEAnnotationTheme::themeForAnnotationStyle(NSInteger style, bool invertedContent) {
  switch (style) {
  case 1: return greenTheme(invertedContent);
  case 2: return blueTheme(invertedContent);
  case 3: return yellowTheme(invertedContent);
  case 4: return pinkTheme(invertedContent);
  case 5: return purpleTheme(invertedContent);
  default: return nullptr;
  }
}

AEAnnotationThemePtr AEAnnotationTheme::themeForAnnotationStyle(NSInteger style, bool invertedContent,
                                                                bool isUnderline) {
  AEAnnotationThemePtr theme = themeForAnnotationStyle(style, invertedContent);
  if (!theme && isUnderline) theme = underlineTheme(invertedContent);
  return theme;
}

AEAnnotationThemePtr AEAnnotationTheme::themeForColor(const CGColorRef &color, bool invertedContent) {
  for (const auto make : {&greenTheme, &blueTheme, &yellowTheme, &pinkTheme, &purpleTheme}) {
    AEAnnotationThemePtr theme = make(invertedContent);
    if (CGColorEqualToColor(theme->highlightBaseColor()->CGColor(), color)) return theme;
  }
  return nullptr;
}

UIColorPtr AEAnnotationTheme::noteLinesColor() const { return m_invertedContent ? white(1, 0.08) : white(0, 0.1); }

UIColorPtr AEAnnotationTheme::highlightStriationColor() const { return highlightBaseColor(); }

UIFontPtr AEAnnotationTheme::noteTextFont() const {
  if (QVSystemVersionAtLeast4_3()) return UIFont::fontWithName(QStringLiteral("Noteworthy-Bold"), 16);
  return UIFont::fontWithName(QStringLiteral("ChalkboardSE-Regular"), 17);
}

UIColorPtr AEAnnotationTheme::noteTextColor() const { return UIColor::colorWithRed(0.337, 0.506, 0.612, 1); }

UIColorPtr AEAnnotationTheme::noteEditorTextColor() const {
  return m_invertedContent ? UIColor::whiteColor() : UIColor::blackColor();
}

UIImagePtr AEAnnotationTheme::marginNoteImageNamed(const char *colorWord) const {
  QString name = QStringLiteral("AEMarginNote") + QLatin1String(colorWord);
  if (m_invertedContent) name += QStringLiteral("-Night");
  return UIImage::imageNamed(name);
}

// Colour themes: base, striation, paper top and bottom, outer and inner stroke; day, then night.

AEAnnotationThemeGreen::AEAnnotationThemeGreen()
    : AEAnnotationColorTheme(1, "Green",
                             {rgb255(215, 250, 127), rgb255(191, 240, 77), rgb255(215, 242, 159), rgb255(195, 229, 122),
                              rgb255(5, 46, 3, 0.42), white(1, 0.22)},
                             {rgb255(70, 119, 7), rgb255(75, 143, 25), rgb255(71, 116, 7), rgb255(54, 75, 3),
                              nightOuterStroke(), nightInnerStroke()}) {}

AEAnnotationThemeBlue::AEAnnotationThemeBlue()
    : AEAnnotationColorTheme(2, "Blue",
                             {rgb255(204, 225, 255), rgb255(174, 204, 252), rgb255(170, 210, 252),
                              rgb255(143, 192, 241), rgb255(15, 35, 124, 0.45), white(1, 0.029)},
                             {rgb255(62, 58, 133), rgb255(58, 56, 128), rgb255(53, 53, 139), rgb255(44, 43, 107),
                              nightOuterStroke(), nightInnerStroke()}) {}

AEAnnotationThemeYellow::AEAnnotationThemeYellow()
    : AEAnnotationColorTheme(3, "Yellow",
                             {rgb255(255, 242, 168), rgb255(250, 239, 99), rgb255(254, 250, 195), rgb255(249, 238, 141),
                              rgb255(54, 36, 4, 0.4), white(1, 0.35)},
                             {rgb255(128, 108, 0), rgb255(125, 108, 10), rgb255(124, 86, 14), rgb255(108, 81, 8),
                              nightOuterStroke(), nightInnerStroke()}) {}

// The night striation colour is the night base colour.
AEAnnotationThemePink::AEAnnotationThemePink()
    : AEAnnotationColorTheme(4, "Pink",
                             {rgb255(252, 199, 228), rgb255(250, 170, 210), rgb255(254, 189, 230),
                              rgb255(253, 160, 207), rgb255(65, 2, 74, 0.42), white(1, 0.15)},
                             {rgb255(135, 58, 107), rgb255(135, 58, 107), rgb255(116, 49, 94), rgb255(84, 30, 71),
                              nightOuterStroke(), nightInnerStroke()}) {}

AEAnnotationThemePurple::AEAnnotationThemePurple()
    : AEAnnotationColorTheme(5, "Purple",
                             {rgb255(236, 205, 250), rgb255(217, 171, 238), rgb255(220, 188, 253),
                              rgb255(204, 153, 249), rgb255(28, 1, 49, 0.45), white(1, 0.09)},
                             {rgb255(87, 49, 97), rgb255(103, 54, 115), rgb255(99, 49, 111), rgb255(76, 36, 84),
                              nightOuterStroke(), nightInnerStroke()}) {}

// Underline

UIColorPtr AEAnnotationThemeUnderline::noteBackgroundTopColor() const {
  return invertedContent() ? rgb255(87, 87, 87) : rgb255(255, 255, 255);
}
UIColorPtr AEAnnotationThemeUnderline::noteBackgroundBottomColor() const {
  return invertedContent() ? rgb255(67, 67, 67) : rgb255(236, 236, 236);
}
UIColorPtr AEAnnotationThemeUnderline::noteOuterStrokeColor() const {
  return invertedContent() ? nightOuterStroke() : rgb255(39, 39, 39, 0.4);
}
UIColorPtr AEAnnotationThemeUnderline::noteInnerStrokeColor() const {
  return invertedContent() ? nightInnerStroke() : white(1, 0.35);
}
UIColorPtr AEAnnotationThemeUnderline::noteLinesColor() const {
  return invertedContent() ? white(1, 0.1) : rgb255(191, 210, 215);
}
UIImagePtr AEAnnotationThemeUnderline::marginNoteImage() const { return marginNoteImageNamed("Underline"); }

UIColorPtr AEAnnotationThemeUnderline::highlightBaseColor() const {
  NSAssert(false, "Shouldn't be asking an underline for its highlightBaseColor");
  return UIColor::blackColor();
}
UIColorPtr AEAnnotationThemeUnderline::highlightStriationColor() const { return highlightBaseColor(); }
