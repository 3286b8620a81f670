#include "UIFont.h"
#include "UIFontThin.h"

#include <QDebug>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QSet>

#include <mutex>

struct UIFont::Face {
  QString name;
  QString family;
  const char *file; // the installed file it maps onto
  bool bold;
  bool italic;
};

namespace {

#define LIB "/usr/share/fonts/truetype/liberation2/"
#define DJV "/usr/share/fonts/truetype/dejavu/"

const UIFont::Face kFaces[] = {
    {".HelveticaNeueInterface-Regular", ".Helvetica Neue Interface", LIB "LiberationSans-Regular.ttf", false, false},
    {".HelveticaNeueInterface-MediumP4", ".Helvetica Neue Interface", LIB "LiberationSans-Bold.ttf", true, false},
    {".HelveticaNeueInterface-Italic", ".Helvetica Neue Interface", LIB "LiberationSans-Italic.ttf", false, true},
    {"Helvetica", "Helvetica", LIB "LiberationSans-Regular.ttf", false, false},
    {"Helvetica-Bold", "Helvetica", LIB "LiberationSans-Bold.ttf", true, false},
    {"Helvetica-Oblique", "Helvetica", LIB "LiberationSans-Italic.ttf", false, true},
    {"Helvetica-BoldOblique", "Helvetica", LIB "LiberationSans-BoldItalic.ttf", true, true},
    {"Helvetica-Light", "Helvetica", LIB "LiberationSans-Regular.ttf", false, false},
    {"Helvetica-LightOblique", "Helvetica", LIB "LiberationSans-Italic.ttf", false, true},
    {"HelveticaNeue", "Helvetica Neue", LIB "LiberationSans-Regular.ttf", false, false},
    {"HelveticaNeue-Italic", "Helvetica Neue", LIB "LiberationSans-Italic.ttf", false, true},
    {"HelveticaNeue-Bold", "Helvetica Neue", LIB "LiberationSans-Bold.ttf", true, false},
    {"HelveticaNeue-BoldItalic", "Helvetica Neue", LIB "LiberationSans-BoldItalic.ttf", true, true},
    {"HelveticaNeue-Medium", "Helvetica Neue", LIB "LiberationSans-Bold.ttf", true, false},
    {"HelveticaNeue-MediumItalic", "Helvetica Neue", LIB "LiberationSans-BoldItalic.ttf", true, true},
    {"HelveticaNeue-CondensedBold", "Helvetica Neue", LIB "LiberationSans-Bold.ttf", true, false},
    {"HelveticaNeue-CondensedBlack", "Helvetica Neue", LIB "LiberationSans-Bold.ttf", true, false},
    {"HelveticaNeue-Light", "Helvetica Neue", LIB "LiberationSans-Regular.ttf", false, false},
    {"HelveticaNeue-LightItalic", "Helvetica Neue", LIB "LiberationSans-Italic.ttf", false, true},
    {"HelveticaNeue-Thin", "Helvetica Neue", LIB "LiberationSans-Regular.ttf", false, false},
    {"HelveticaNeue-ThinItalic", "Helvetica Neue", LIB "LiberationSans-Italic.ttf", false, true},
    {"HelveticaNeue-UltraLight", "Helvetica Neue", LIB "LiberationSans-Regular.ttf", false, false},
    {"HelveticaNeue-UltraLightItalic", "Helvetica Neue", LIB "LiberationSans-Italic.ttf", false, true},
    {"ArialMT", "Arial", LIB "LiberationSans-Regular.ttf", false, false},
    {"Arial-BoldMT", "Arial", LIB "LiberationSans-Bold.ttf", true, false},
    {"Arial-ItalicMT", "Arial", LIB "LiberationSans-Italic.ttf", false, true},
    {"Arial-BoldItalicMT", "Arial", LIB "LiberationSans-BoldItalic.ttf", true, true},
    {"Georgia", "Georgia", LIB "LiberationSerif-Regular.ttf", false, false},
    {"Georgia-Bold", "Georgia", LIB "LiberationSerif-Bold.ttf", true, false},
    {"Georgia-Italic", "Georgia", LIB "LiberationSerif-Italic.ttf", false, true},
    {"Georgia-BoldItalic", "Georgia", LIB "LiberationSerif-BoldItalic.ttf", true, true},
    {"Palatino-Roman", "Palatino", LIB "LiberationSerif-Regular.ttf", false, false},
    {"Palatino-Bold", "Palatino", LIB "LiberationSerif-Bold.ttf", true, false},
    {"TimesNewRomanPSMT", "Times New Roman", LIB "LiberationSerif-Regular.ttf", false, false},
    {"TimesNewRomanPS-BoldMT", "Times New Roman", LIB "LiberationSerif-Bold.ttf", true, false},
    {"TimesNewRomanPS-ItalicMT", "Times New Roman", LIB "LiberationSerif-Italic.ttf", false, true},
    {"TimesNewRomanPS-BoldItalicMT", "Times New Roman", LIB "LiberationSerif-BoldItalic.ttf", true, true},
    {"Courier", "Courier", LIB "LiberationMono-Regular.ttf", false, false},
    {"Courier-Bold", "Courier", LIB "LiberationMono-Bold.ttf", true, false},
    {"Courier-Oblique", "Courier", LIB "LiberationMono-Italic.ttf", false, true},
    {"Courier-BoldOblique", "Courier", LIB "LiberationMono-BoldItalic.ttf", true, true},
    {"CourierNewPSMT", "Courier New", LIB "LiberationMono-Regular.ttf", false, false},
    {"CourierNewPS-BoldMT", "Courier New", LIB "LiberationMono-Bold.ttf", true, false},
    {"CourierNewPS-ItalicMT", "Courier New", LIB "LiberationMono-Italic.ttf", false, true},
    {"CourierNewPS-BoldItalicMT", "Courier New", LIB "LiberationMono-BoldItalic.ttf", true, true},
    {"Menlo-Regular", "Menlo", DJV "DejaVuSansMono.ttf", false, false},
    {"Menlo-Bold", "Menlo", DJV "DejaVuSansMono-Bold.ttf", true, false},
    {"Verdana", "Verdana", DJV "DejaVuSans.ttf", false, false},
    {"Verdana-Bold", "Verdana", DJV "DejaVuSans-Bold.ttf", true, false},
    // Hand-lettered faces of the note paper; no such face is installed, so plain ones stand in.
    {"Noteworthy-Bold", "Noteworthy", DJV "DejaVuSans-Bold.ttf", true, false},
    {"ChalkboardSE-Regular", "Chalkboard SE", DJV "DejaVuSans.ttf", false, false},
    {".HelveticaNeueInterface-Thin", ".Helvetica Neue Interface", DJV "DejaVuSans-ExtraLight.ttf", false, false},
};
constexpr int kUIFontThinSystemFace = int(sizeof(kFaces) / sizeof(kFaces[0])) - 1;

#undef LIB
#undef DJV

const UIFont::Face &systemFace(int which) { return kFaces[which]; }

// Names callers ask for that the platform answers with another face: the system face under its
// short name.
struct UIFontAlias {
  const char *asked;
  const char *face;
};
const UIFontAlias kAliases[] = {
    {".HelveticaNeueInterface", ".HelveticaNeueInterface-Regular"},
};

// The face for a font name, an alias, or a family name standing for its regular face.
const UIFont::Face *faceNamed(const QString &name) {
  for (const UIFont::Face &f : kFaces) {
    if (f.name == name) return &f;
  }
  for (const UIFontAlias &alias : kAliases) {
    if (name == QLatin1String(alias.asked)) return faceNamed(QLatin1String(alias.face));
  }
  for (const UIFont::Face &f : kFaces) {
    if (f.family == name && !f.bold && !f.italic) return &f;
  }
  return nullptr;
}

// Registering a file with Qt drops every font engine it has loaded (the database changed), and a
// text laid out after it loads its engines again: so every face's file is registered at the first
// font asked for, before any engine is loaded, and none later. Its family name is what QFont asks
// for.
QString qtFamilyFor(const UIFont::Face &face) {
  static const QHash<QString, QString> families = [] {
    QHash<QString, QString> registered;
    for (const UIFont::Face &f : kFaces) {
      const QString file = QString::fromLatin1(f.file);
      if (registered.contains(file)) continue;
      const int id = QFileInfo::exists(file) ? QFontDatabase::addApplicationFont(file) : -1;
      const QStringList names = QFontDatabase::applicationFontFamilies(id);
      registered.insert(file, names.isEmpty() ? QString() : names.first());
    }
    return registered;
  }();
  const QString file = QString::fromLatin1(face.file);
  const QString family = families.value(file);
  if (!family.isEmpty()) return family;
  // Said once per file, and only for a face that is asked for.
  static std::mutex mutex;
  static QSet<QString> told;
  std::lock_guard lock(mutex);
  if (!told.contains(file)) {
    told.insert(file);
    qWarning() << "UIFont: cannot load" << file << "- metrics fall back to the default sans-serif font";
  }
  return QStringLiteral("Sans Serif");
}

} // namespace

const QPaintDevice *UIFont::referenceDevice() {
  static const QImage device = [] {
    QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
    i.setDotsPerMeterX(2835);
    i.setDotsPerMeterY(2835);
    return i;
  }();
  return &device;
}

UIFont::UIFont(const Face &face, CGFloat pointSize) : m_face(face), m_pointSize(pointSize) {
  // Labels ask for the same few fonts again and again, and a new QFont looks its face up in the
  // font database before it answers a metric: one made here before is shared, engine and all.
  // Per thread, as Qt keeps its font engines.
  struct Made {
    QFont font;
    CGFloat ascender, descender, leading, capHeight, xHeight;
  };
  constexpr qsizetype kKept = 256;
  thread_local QHash<std::pair<const Face *, CGFloat>, Made> made;
  const std::pair<const Face *, CGFloat> key{&face, pointSize};
  auto it = made.constFind(key);
  if (it == made.constEnd()) {
    QFont font(qtFamilyFor(face));
    font.setPointSizeF(pointSize > 0 ? pointSize : 12);
    font.setBold(face.bold);
    font.setItalic(face.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setKerning(true);
    // QFontMetricsF needs a non-const device only for its type; it reads its resolution.
    const QFontMetricsF metrics(font, const_cast<QPaintDevice *>(referenceDevice()));
    if (made.size() >= kKept) made.clear();
    it = made.insert(
        key, {font, metrics.ascent(), -metrics.descent(), metrics.leading(), metrics.capHeight(), metrics.xHeight()});
  }
  m_font = it->font;
  m_ascender = it->ascender;
  m_descender = it->descender;
  m_leading = it->leading;
  m_capHeight = it->capHeight;
  m_xHeight = it->xHeight;
}

UIFontPtr UIFont::systemFontOfSize(CGFloat size) { return std::make_shared<UIFont>(systemFace(0), size); }
UIFontPtr UIFont::boldSystemFontOfSize(CGFloat size) { return std::make_shared<UIFont>(systemFace(1), size); }
UIFontPtr UIFont::italicSystemFontOfSize(CGFloat size) { return std::make_shared<UIFont>(systemFace(2), size); }
namespace UIKit {
UIFontPtr thinSystemFontOfSize(CGFloat size) {
  return std::make_shared<UIFont>(systemFace(kUIFontThinSystemFace), size);
}
} // namespace UIKit

UIFontPtr UIFont::fontWithName(const QString &name, CGFloat size) {
  const Face *face = faceNamed(name);
  return face ? std::make_shared<UIFont>(*face, size) : nullptr;
}

UIFontPtr UIFont::fontWithSize(CGFloat size) const { return std::make_shared<UIFont>(m_face, size); }

const QString &UIFont::fontName() const { return m_face.name; }
const QString &UIFont::familyName() const { return m_face.family; }
