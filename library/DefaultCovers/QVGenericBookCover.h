#pragma once
// Covers for books without art of their own: a leather or paperboard book in one of eight colours,
// or the plain generic book, with title and author fitted onto it. Backgrounds (picture,
// recolouring, binding, foil) are rendered once per kind and height and kept in one process-wide
// cache, so the next cover of the same kind only draws its two texts. One cover object is used by
// one thread at a time; covers on several threads share the cache safely.

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGImageSource.h"

#include <QString>

// Styles.
inline constexpr unsigned QVGenericBookCoverStyleGeneric = 0;
inline constexpr unsigned QVGenericBookCoverStyleLeather = 1;
inline constexpr unsigned QVGenericBookCoverStylePaperboard = 2;
// Colours: red, ltbrown, dkbrown, green, ltblue, dkblue, purple, gray.
inline constexpr unsigned QVGenericBookCoverColorCount = 8;

class QVGenericBookCover {
public:
  // Fixes the proportion at 2:3 (a wider cover is narrowed, a narrower one made lower).
  QVGenericBookCover(const QString &title, const QString &author, CGFloat width, CGFloat height);
  virtual ~QVGenericBookCover() = default;
  QVGenericBookCover(const QVGenericBookCover &) = delete;
  QVGenericBookCover &operator=(const QVGenericBookCover &) = delete;

  // Null for a cover without width or height.
  virtual CGImageRef CreateBookCoverImage();
  virtual void Draw(const CGContextRef &context);
  virtual void DrawCover(const CGContextRef &context);
  virtual void DrawBinding(const CGContextRef &context);
  virtual void DrawFoil(const CGContextRef &context);
  virtual void DrawTitle(const CGContextRef &context);
  // The plate behind the generic title, `rect` in pixels.
  virtual void DrawTitlePlate(const CGContextRef &context, CGRect rect);
  virtual void DrawAuthor(const CGContextRef &context);

  CGFloat width() const { return m_width; }
  CGFloat height() const { return m_height; }
  unsigned style() const { return m_style; }
  void setStyle(unsigned style) { m_style = style; }
  unsigned color() const { return m_color; }
  void setColor(unsigned color) { m_color = color; }
  bool binding() const { return m_binding; }
  void setBinding(bool binding) { m_binding = binding; }

  // Fits a text into a box of w × h design units starting from a size (0: none given): the result
  // is w by the height used; the size taken is written to *size.
  static CGSize FitText(const QString &text, const QString &fontName, CGFloat *size, CGFloat w, CGFloat h);
  // How often a background was rendered rather than taken from the cache (tests, benchmarks).
  static unsigned renderedBackgroundCount();

private:
  void DrawText(const CGContextRef &context, const QString &text, bool isTitle);

  CGImageRef m_coverImage;
  CGImageRef m_bindingImage;
  CGFloat m_width;
  CGFloat m_height;
  QString m_title;
  QString m_author;
  unsigned m_style = QVGenericBookCoverStyleGeneric;
  unsigned m_color = 0;
  bool m_binding = false;
};

CGImageRef QVGenericBookCoverCreateImage(const QString &title, const QString &author, CGFloat width, CGFloat height,
                                         bool binding, unsigned style, unsigned color);
// Style and colour from the identifier (always the same for one identifier); null without one.
CGImageRef QVGenericBookCoverCreateImageForIdentifier(const QString &title, const QString &author, CGFloat width,
                                                      CGFloat height, bool binding, const QString &identifier);
// "style.colour"; null without both parts.
CGImageRef QVGenericBookCoverCreateImageForStyleName(const QString &title, const QString &author, CGFloat width,
                                                     CGFloat height, bool binding, const QString &styleName);
CGImageRef QVGenericBookCoverCreatePlainImage(const QString &title, const QString &author, CGFloat width,
                                              CGFloat height, bool binding);
// Null → generic; "leather" → 1; "paperboard" → 2; anything else leather (case ignored).
unsigned QVGenericBookCoverStyleFromName(const QString &name);
// Null or unknown → red (0).
unsigned QVGenericBookCoverColorFromName(const QString &name);
QString QVGenericBookCoverCopyStyleName(unsigned style, unsigned color);
// MD5 of the identifier's first 256 UTF-8 bytes: r = first byte mod 24, leather below 8, the
// colour r mod 8. Null without an identifier.
QString QVGenericBookCoverCopyStyleNameForIdentifier(const QString &identifier);
void QVGenericBookCoverClearImageCache();
// Whether an image's IPTC fixture identifier names a leather or paperboard cover.
bool QVImageSourceIsGenericBookCover(const CGImageSourceRef &source);
