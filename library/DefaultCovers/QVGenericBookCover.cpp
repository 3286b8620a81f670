#include "DefaultCovers/QVGenericBookCover.h"

#include "Bookshelf/QVImageUtilities.h"
#include "CoreGraphics/CGColorSpace.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDataDigest.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/NSParagraphStyle.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/NSStringDrawingLayout.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"

#include <QFileInfo>
#include <QHash>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

const std::array<const char *, QVGenericBookCoverColorCount> QVGenericBookCover_colorNames = {
    "red", "ltbrown", "dkbrown", "green", "ltblue", "dkblue", "purple", "gray"};

// Hue (degrees), saturation and brightness (percent) per colour; red is the pictures' own.
struct QVGenericBookCover_Shift {
  CGFloat hue, saturation, brightness;
};
const std::array<QVGenericBookCover_Shift, QVGenericBookCoverColorCount> QVGenericBookCover_shifts = {{
    {0, 0, 0},
    {20, -18, 3},
    {20, 0, -37},
    {70, -50, -25},
    {-165, 0, 0},
    {-150, -25, -25},
    {-100, -62, -12},
    {-140, -88, -18},
}};

const std::array<QRgb, QVGenericBookCoverColorCount> QVGenericBookCover_authorColors = {
    qRgb(191, 83, 73),  qRgb(191, 132, 73), qRgb(191, 135, 96),  qRgb(119, 158, 62),
    qRgb(96, 159, 191), qRgb(60, 125, 158), qRgb(144, 120, 191), qRgb(120, 120, 128)};

// Backgrounds by their key and bundle pictures by their path. Covers are made on the material
// manager's worker threads side by side: the cache is only touched under its lock (the drawing
// itself happens outside it; two threads may draw the same background once each).
std::mutex QVGenericBookCover_cacheMutex;
// Never destroyed: pictures must not be freed after the application's objects at exit.
QHash<QString, CGImageRef> &QVGenericBookCover_cache = *new QHash<QString, CGImageRef>();
std::atomic<unsigned> QVGenericBookCover_rendered{0};

CGImageRef QVGenericBookCover_cached(const QString &key) {
  std::lock_guard lock(QVGenericBookCover_cacheMutex);
  return QVGenericBookCover_cache.value(key);
}
void QVGenericBookCover_keep(const QString &key, const CGImageRef &image) {
  std::lock_guard lock(QVGenericBookCover_cacheMutex);
  QVGenericBookCover_cache.insert(key, image);
}

// A bundle picture by its file name ("BookCover-foil@2x.png" names one file), decoded once.
CGImageRef QVGenericBookCover_bundleImage(const QString &fileName) {
  const QFileInfo info(fileName);
  const QString path = NSBundle::mainBundle()->pathForResource(info.completeBaseName(), info.suffix());
  if (path.isEmpty()) return nullptr;
  const QString key = QUrl::fromLocalFile(path).toString();
  if (CGImageRef found = QVGenericBookCover_cached(key)) return found;
  CGImageRef image = QVImageCreateFromURL(QUrl::fromLocalFile(path));
  // The "@2x" in these names is part of the name, not a scale: the pixels fill the cover as they are.
  if (image && image->qImage().devicePixelRatio() != 1) {
    QImage pixels = image->qImage();
    pixels.setDevicePixelRatio(1);
    image = std::make_shared<CGImage>(pixels);
  }
  if (image) QVGenericBookCover_keep(key, image);
  return image;
}

struct QVGenericBookCover_Box {
  CGFloat x, y, w, h;
  const char *font;
  CGFloat startSize;
};
QVGenericBookCover_Box QVGenericBookCover_box(unsigned style, bool title) {
  if (title) {
    switch (style) {
    case QVGenericBookCoverStyleGeneric: return {21, 81, 65, 51, "Palatino-Bold", 15};
    case QVGenericBookCoverStylePaperboard: return {14, 88, 80, 51, "Georgia-Bold", 11};
    default: return {12, 88, 80, 51, "Georgia-Bold", 11};
    }
  }
  switch (style) {
  case QVGenericBookCoverStyleGeneric: return {12, 12, 80, 31, "Verdana-Bold", 8};
  case QVGenericBookCoverStylePaperboard: return {14, 12, 80, 31, "Georgia-Bold", 11};
  default: return {12, 12, 80, 31, "Georgia-Bold", 11};
  }
}

QVariantMap QVGenericBookCover_attributes(const UIFontPtr &font, CGFloat extra, const UIColorPtr &color) {
  auto style = std::make_shared<NSMutableParagraphStyle>();
  style->setAlignment(NSTextAlignmentCenter);
  style->setLineBreakMode(NSLineBreakByWordWrapping);
  style->setMaximumLineHeight(font->pointSize() + extra);
  QVariantMap attributes{{NSFontAttributeName, QVariant::fromValue(font)},
                         {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
  if (color) attributes.insert(NSForegroundColorAttributeName, QVariant::fromValue(color));
  return attributes;
}

// A font by name and size, made once: the fitting tries the same few sizes for every cover.
UIFontPtr QVGenericBookCover_font(const QString &name, CGFloat size) {
  thread_local QHash<QString, QHash<CGFloat, UIFontPtr>> fonts;
  QHash<CGFloat, UIFontPtr> &sizes = fonts[name];
  if (auto found = sizes.constFind(size); found != sizes.constEnd()) return found.value();
  if (sizes.size() >= 64) sizes.clear();
  const UIFontPtr font = UIFont::fontWithName(name, size);
  sizes.insert(size, font);
  return font;
}

// What the string drawing measures for the text in the fitting's attributes (font, line height
// limited to its size plus `extra`, centred, wrapped at words; `wrap`: within that width, else one
// line), from its line breaking alone. The drawing layout shapes every line once more to draw it;
// the fitting, which tries several sizes, needs only the breaks and the pitch. Tabs and several
// paragraphs are measured by the drawing layout itself.
CGSize QVGenericBookCover_Measure(const QString &text, const UIFontPtr &font, CGFloat extra,
                                  std::optional<CGFloat> wrap) {
  if (text.isEmpty() || text.contains(u'\t') || std::any_of(text.begin(), text.end(), isParagraphSeparator)) {
    const QVariantMap attributes = QVGenericBookCover_attributes(font, extra, nullptr);
    return wrap ? boundingRectWithSize(text, {*wrap, CGFLOAT_MAX}, NSStringDrawingUsesLineFragmentOrigin, attributes)
                      .size
                : sizeWithAttributes(text, attributes);
  }
  // The layout's own font is the one font of the text: no format needed.
  QTextLayout layout(text, font->qFont(), const_cast<QPaintDevice *>(UIFont::referenceDevice()));
  QTextOption option;
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  if (!wrap) option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  const CGFloat pitch = font->pointSize() + extra;
  layout.beginLayout();
  CGFloat widest = 0, height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(wrap ? std::max<CGFloat>(1, *wrap) : 1e6);
    height += std::min<CGFloat>(line.ascent() + line.descent() + line.leading(), pitch);
    widest =
        std::max<CGFloat>(widest, wrap ? std::min<CGFloat>(line.naturalTextWidth(), *wrap) : line.naturalTextWidth());
    if (!wrap) break;
  }
  layout.endLayout();
  return {widest, height};
}

} // namespace

QVGenericBookCover::QVGenericBookCover(const QString &title, const QString &author, CGFloat width, CGFloat height)
    : m_width(width), m_height(height), m_title(title), m_author(author) {
  const CGFloat ideal = height * 2 / 3;
  if (width > ideal)
    m_width = std::round(ideal);
  else if (width < ideal)
    m_height = std::round(width * 1.5);
}

unsigned QVGenericBookCover::renderedBackgroundCount() { return QVGenericBookCover_rendered; }

CGImageRef QVGenericBookCover::CreateBookCoverImage() {
  if (!(m_width > 0) || !(m_height > 0)) return nullptr;
  const CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  if (!space) return nullptr;
  const CGContextRef context = CGBitmapContextCreate(nullptr, size_t(m_width), size_t(m_height), 8, 4 * size_t(m_width),
                                                     space, kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
  if (!context) return nullptr;
  Draw(context);
  return CGBitmapContextCreateImage(context);
}

void QVGenericBookCover::Draw(const CGContextRef &context) {
  // The binding flag is part of the key: covers with and without the strip differ.
  const QString key = QStringLiteral("%1.%2.%3.%4").arg(m_style).arg(m_color).arg(int(m_binding)).arg(int(m_height));
  const CGRect whole = CGRectMake(0, 0, std::floor(m_width), std::floor(m_height));
  if (CGImageRef found = QVGenericBookCover_cached(key)) {
    CGContextDrawImage(context, whole, found);
  } else {
    DrawCover(context);
    if (m_binding) DrawBinding(context);
    DrawFoil(context);
    ++QVGenericBookCover_rendered;
    if (CGImageRef background = CGBitmapContextCreateImage(context)) QVGenericBookCover_keep(key, background);
  }
  DrawTitle(context);
  DrawAuthor(context);
}

void QVGenericBookCover::DrawCover(const CGContextRef &context) {
  if (!m_coverImage) {
    const CGFloat h = m_height;
    QString name;
    if (m_style == QVGenericBookCoverStyleGeneric) {
      name = h < 225 ? QStringLiteral("GenericBook.png") : QStringLiteral("GenericBook@2x.png");
    } else {
      const QString kind =
          m_style == QVGenericBookCoverStylePaperboard ? QStringLiteral("paperboard") : QStringLiteral("leather");
      const char *size = h < 130   ? "-iphone.png"
                         : h < 185 ? "-ipad.png"
                         : h < 260 ? "-iphone@2x.png"
                         : h < 648 ? "-ipad@2x.png"
                                   : "-large.jpg";
      name = QStringLiteral("BookCover-") + kind + QLatin1String(size);
    }
    m_coverImage = QVGenericBookCover_bundleImage(name);
  }
  if (!m_coverImage) return;
  CGImageRef picture = m_coverImage;
  if (m_style != QVGenericBookCoverStyleGeneric && m_color < QVGenericBookCoverColorCount) {
    const auto &shift = QVGenericBookCover_shifts[m_color];
    if (CGImageRef tinted =
            QVImageCreateByApplyingHueSaturationBrightness(m_coverImage, shift.hue, shift.saturation, shift.brightness))
      picture = tinted;
  }
  CGContextDrawImage(context, CGRectMake(0, 0, m_width, m_height), picture);
}

void QVGenericBookCover::DrawBinding(const CGContextRef &context) {
  if (m_style != QVGenericBookCoverStyleGeneric) return;
  if (!m_bindingImage)
    m_bindingImage = QVGenericBookCover_bundleImage(m_height < 225 ? QStringLiteral("bookshelf_book_binding.png")
                                                                   : QStringLiteral("bookshelf_book_binding@2x.png"));
  if (m_bindingImage) CGContextDrawImage(context, CGRectMake(0, 0, 6, m_height), m_bindingImage);
}

void QVGenericBookCover::DrawFoil(const CGContextRef &context) {
  if (m_style != QVGenericBookCoverStyleLeather) return;
  const CGFloat s = m_width / 100;
  const CGRect box = CGRectIntegral(CGRectMake(8 * s, 4 * s, m_width - 12 * s, m_height - 8 * s));
  const CGImageRef foil = QVGenericBookCover_bundleImage(m_height < 220   ? QStringLiteral("BookCover-foil.png")
                                                         : m_height < 648 ? QStringLiteral("BookCover-foil@2x.png")
                                                                          : QStringLiteral("BookCover-foil-large.png"));
  if (!foil) return;
  const size_t cap = CGImageGetWidth(foil) / 2;
  if (box.size.width > CGImageGetWidth(foil) && box.size.height > CGImageGetWidth(foil))
    QVContextDrawImageWithCaps(context, box, foil, cap, cap);
}

CGSize QVGenericBookCover::FitText(const QString &text, const QString &fontName, CGFloat *size, CGFloat w, CGFloat h) {
  if (text.isEmpty()) return CGSizeZero;
  CGFloat current = size && *size > 0 ? std::clamp<CGFloat>(*size, 9, 20) : 11;
  const QString longest = QVCopyLongestWordInString(text);
  CGFloat wordFittedAt = 0; // the size at which the longest word fitted last
  CGFloat measured = 0;
  while (current >= 8) {
    const UIFontPtr font = QVGenericBookCover_font(fontName, current);
    if (!font) {
      current -= 1;
      continue;
    }
    if (!(wordFittedAt > current) && !longest.isEmpty()) {
      const CGFloat word = QVGenericBookCover_Measure(longest, font, 1, std::nullopt).width;
      if (word > w && current > 8) {
        current -= 1;
        continue;
      }
      wordFittedAt = current + 1; // smaller sizes fit as well
    }
    const CGSize all = QVGenericBookCover_Measure(text, font, 1, w);
    measured = all.height;
    if ((all.height <= h && all.width <= w) || current <= 8) {
      if (size) *size = current;
      break;
    }
    current -= 1;
  }
  return {w, std::min(h, std::ceil(measured))};
}

void QVGenericBookCover::DrawText(const CGContextRef &context, const QString &text, bool isTitle) {
  if (text.isEmpty()) return;
  const QVGenericBookCover_Box box = QVGenericBookCover_box(m_style, isTitle);
  const CGFloat s = m_width / 100;
  CGFloat fitted = box.startSize;
  const CGSize fit = FitText(text, QString::fromLatin1(box.font), &fitted, box.w, box.h);
  const UIFontPtr font = QVGenericBookCover_font(QString::fromLatin1(box.font), fitted * s);
  if (!font) return;
  if (isTitle) {
    const CGRect plate =
        CGRectIntegral(CGRectMake((box.x - 7) * s, (box.y - 9) * s, (box.w + 14) * s, (box.h + 18) * s));
    DrawTitlePlate(context, plate);
  }
  const CGFloat g = std::ceil((fit.height - box.h) / 2);
  // Pixels, y up from the bottom edge as the context has it.
  const CGRect up = CGRectMake(box.x * s, (box.y - g) * s, box.w * s, std::ceil(fit.height * s));
  UIColorPtr color;
  const bool engraved = m_style != QVGenericBookCoverStyleGeneric;
  if (isTitle)
    color = engraved ? UIColor::colorWithRed(1, 240 / 255.0, 224 / 255.0, 1)
                     : UIColor::colorWithRed(86 / 255.0, 84 / 255.0, 77 / 255.0, 1);
  else if (!engraved)
    color = UIColor::colorWithRed(98 / 255.0, 92 / 255.0, 72 / 255.0, 1);
  else {
    const QRgb rgb = QVGenericBookCover_authorColors[std::min(m_color, QVGenericBookCoverColorCount - 1)];
    color = UIColor::colorWithRed(qRed(rgb) / 255.0, qGreen(rgb) / 255.0, qBlue(rgb) / 255.0, 1);
  }
  // Text is laid out top-down: flip the context for it.
  CGContextSaveGState(context);
  CGContextTranslateCTM(context, 0, m_height);
  CGContextScaleCTM(context, 1, -1);
  const CGRect down = CGRectMake(up.origin.x, m_height - up.origin.y - up.size.height, up.size.width, up.size.height);
  CGContextClipToRect(context, down);
  // One layout serves the engraving's shadow and the text: only their colours differ.
  NSStringDrawingLayout::Options options;
  options.bounds = down.size;
  const NSStringDrawingLayout layout(NSAttributedString(text, QVGenericBookCover_attributes(font, s, nullptr)),
                                     options);
  context->draw([&](QPainter &painter) {
    if (engraved) layout.draw(painter, {down.origin.x, down.origin.y - 1}, UIColor::colorWithWhite(0, 0.5)->toQColor());
    layout.draw(painter, down.origin, color->toQColor());
  });
  CGContextRestoreGState(context);
}

void QVGenericBookCover::DrawTitle(const CGContextRef &context) { DrawText(context, m_title, true); }

void QVGenericBookCover::DrawAuthor(const CGContextRef &context) { DrawText(context, m_author, false); }

void QVGenericBookCover::DrawTitlePlate(const CGContextRef &context, CGRect rect) {
  if (m_style != QVGenericBookCoverStyleGeneric) return;
  const CGFloat w = rect.size.width, h = rect.size.height;
  CGContextSaveGState(context);
  CGContextSetShouldAntialias(context, false);
  CGContextSetRGBStrokeColor(context, 1, 1, 1, 0.4);
  CGContextSetLineWidth(context, std::round(w / 90));
  CGContextStrokeRect(context, CGRectMake(rect.origin.x, rect.origin.y, w - 1, h - 1));
  const CGFloat inset = std::round(w / 30);
  CGContextSetRGBFillColor(context, 1, 1, 1, 0.5);
  CGContextFillRect(context, CGRectInset(rect, inset, inset));
  CGContextRestoreGState(context);
}

CGImageRef QVGenericBookCoverCreateImage(const QString &title, const QString &author, CGFloat width, CGFloat height,
                                         bool binding, unsigned style, unsigned color) {
  QVGenericBookCover cover(title, author, width, height);
  cover.setStyle(style);
  cover.setColor(color);
  cover.setBinding(binding);
  return cover.CreateBookCoverImage();
}

CGImageRef QVGenericBookCoverCreateImageForIdentifier(const QString &title, const QString &author, CGFloat width,
                                                      CGFloat height, bool binding, const QString &identifier) {
  const QString name = QVGenericBookCoverCopyStyleNameForIdentifier(identifier);
  return name.isNull() ? nullptr
                       : QVGenericBookCoverCreateImageForStyleName(title, author, width, height, binding, name);
}

CGImageRef QVGenericBookCoverCreateImageForStyleName(const QString &title, const QString &author, CGFloat width,
                                                     CGFloat height, bool binding, const QString &styleName) {
  const QStringList parts = styleName.split(QLatin1Char('.'));
  if (parts.size() < 2) return nullptr;
  return QVGenericBookCoverCreateImage(title, author, width, height, binding, QVGenericBookCoverStyleFromName(parts[0]),
                                       QVGenericBookCoverColorFromName(parts[1]));
}

CGImageRef QVGenericBookCoverCreatePlainImage(const QString &title, const QString &author, CGFloat width,
                                              CGFloat height, bool binding) {
  return QVGenericBookCoverCreateImage(title, author, width, height, binding, QVGenericBookCoverStyleGeneric, 0);
}

unsigned QVGenericBookCoverStyleFromName(const QString &name) {
  if (name.isNull()) return QVGenericBookCoverStyleGeneric;
  if (name.compare(QLatin1String("paperboard"), Qt::CaseInsensitive) == 0) return QVGenericBookCoverStylePaperboard;
  return QVGenericBookCoverStyleLeather;
}

unsigned QVGenericBookCoverColorFromName(const QString &name) {
  for (unsigned i = 0; i < QVGenericBookCoverColorCount; ++i)
    if (name.compare(QLatin1String(QVGenericBookCover_colorNames[i]), Qt::CaseInsensitive) == 0) return i;
  return 0;
}

QString QVGenericBookCoverCopyStyleName(unsigned style, unsigned color) {
  const QString kind =
      style == QVGenericBookCoverStylePaperboard ? QStringLiteral("paperboard") : QStringLiteral("leather");
  return kind + QLatin1Char('.') +
         QLatin1String(QVGenericBookCover_colorNames[color < QVGenericBookCoverColorCount ? color : 0]);
}

QString QVGenericBookCoverCopyStyleNameForIdentifier(const QString &identifier) {
  const QByteArray bytes = identifier.toUtf8().left(256);
  if (bytes.isEmpty()) return QString();
  const unsigned r = quint8(NSDataDigest::MD5(bytes).at(0)) % 24;
  return QVGenericBookCoverCopyStyleName(r < 8 ? QVGenericBookCoverStyleLeather : QVGenericBookCoverStylePaperboard,
                                         r % 8);
}

void QVGenericBookCoverClearImageCache() {
  std::lock_guard lock(QVGenericBookCover_cacheMutex);
  QVGenericBookCover_cache.clear();
}

bool QVImageSourceIsGenericBookCover(const CGImageSourceRef &source) {
  if (!source || CGImageSourceGetCount(source) == 0) return false;
  const QVariantMap iptc =
      CGImageSourceCopyPropertiesAtIndex(source, 0, {}).value(kCGImagePropertyIPTCDictionary).toMap();
  const QStringList parts = iptc.value(kCGImagePropertyIPTCFixtureIdentifier).toString().split(QLatin1Char('.'));
  return parts.size() >= 2 && QVGenericBookCoverStyleFromName(parts[0]) != QVGenericBookCoverStyleGeneric;
}
