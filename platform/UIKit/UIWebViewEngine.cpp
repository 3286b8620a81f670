#include "UIWebViewEngine.h"

#include "UIDataDetectors.h"
#include "UIFont.h"
#include "UIWebViewMarkupBounds.h"

#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathContainment.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLProtocol.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Collects what a URL protocol answers while it loads inside startLoading.
class ResourceClient final : public NSURLProtocolClient {
public:
  void URLProtocolDidReceiveResponse(NSURLProtocol &, const NSURLResponsePtr &) override {}
  void URLProtocolDidLoadData(NSURLProtocol &, const QByteArray &d) override { data += d; }
  void URLProtocolDidFinishLoading(NSURLProtocol &) override { finished = true; }
  void URLProtocolDidFailWithError(NSURLProtocol &, const NSErrorPtr &) override { failed = true; }
  QByteArray data;
  bool finished = false, failed = false;
};

class TextDocument final : public QTextDocument {
public:
  NSURL base;
  QString fileRoot;                                    // empty: the data folder
  const std::map<QString, QImage> *pictures = nullptr; // the host's, by absolute URL

protected:
  QVariant loadResource(int type, const QUrl &name) override {
    if (type != QTextDocument::ImageResource) return {};
    // The text document reads a picture it was not given from the local file its name spells;
    // an empty picture in place of every one not taken leaves it nothing to look for.
    static const QImage none = [] {
      QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      return image;
    }();
    const QVariant picture = pictureFor(name);
    return picture.value<QImage>().isNull() ? QVariant(none) : picture;
  }

private:
  QVariant pictureFor(const QUrl &name) {
    const NSURL url = UIWebViewPictureURL(name.toString(QUrl::FullyEncoded), base);
    if (url.isNil()) return {};
    const QString scheme = url.scheme().toLower();
    if (url.isFileURL()) {
      if (!UIWebViewIsInsideFileRoot(url.path(), fileRoot)) {
        static std::once_flag once;
        std::call_once(once, [] { NSLog(QStringLiteral("web view: file URLs outside the file root are refused")); });
        return {};
      }
      QFile file(url.path());
      if (!file.open(QIODevice::ReadOnly)) return {};
      return QImage::fromData(file.readAll());
    }
    if (scheme == u"http" || scheme == u"https") {
      // Pages fetch no pictures themselves; only what their host handed over is drawn.
      if (!pictures) return {};
      const auto it = pictures->find(url.absoluteString());
      return it == pictures->end() ? QVariant() : QVariant(it->second);
    }
    auto client = std::make_shared<ResourceClient>();
    const auto protocol = NSURLProtocol::protocolForRequest(NSURLRequest(url), client);
    if (!protocol) return {};
    protocol->startLoading();
    protocol->stopLoading();
    if (!client->finished || client->failed || client->data.isEmpty()) return {};
    return QImage::fromData(client->data);
  }
};

// Margins of the `html` and `body` rules become the root frame's: the text document does not
// take them from those elements.
void applyRootMargins(QTextDocument &doc, const QString &html) {
  static const QRegularExpression rule(QStringLiteral(R"((?:^|[}\s>])(?:html|body)\s*\{([^}]*)\})"),
                                       QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression decl(QStringLiteral(R"((margin(?:-top|-bottom|-left|-right)?)\s*:\s*([^;]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
  double m[4] = {-1, -1, -1, -1}; // top right bottom left
  auto it = rule.globalMatch(html);
  while (it.hasNext()) {
    const auto body = it.next().captured(1);
    auto d = decl.globalMatch(body);
    while (d.hasNext()) {
      const auto match = d.next();
      const QString name = match.captured(1).toLower();
      QStringList values = match.captured(2).trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
      QList<double> px;
      for (QString v : values)
        px << v.remove(QStringLiteral("px")).toDouble();
      if (name == u"margin-top")
        m[0] = px.value(0);
      else if (name == u"margin-right")
        m[1] = px.value(0);
      else if (name == u"margin-bottom")
        m[2] = px.value(0);
      else if (name == u"margin-left")
        m[3] = px.value(0);
      else if (!px.isEmpty()) {
        const double t = px[0], r = px.value(1, t), b = px.value(2, t), l = px.value(3, r);
        m[0] = t, m[1] = r, m[2] = b, m[3] = l;
      }
    }
  }
  QTextFrameFormat f = doc.rootFrame()->frameFormat();
  f.setMargin(0);
  f.setPadding(0);
  // A page without its own margins keeps the usual 8 points.
  f.setTopMargin(m[0] < 0 ? 8 : m[0]);
  f.setRightMargin(m[1] < 0 ? 8 : m[1]);
  f.setBottomMargin(m[2] < 0 ? 8 : m[2]);
  f.setLeftMargin(m[3] < 0 ? 8 : m[3]);
  doc.rootFrame()->setFrameFormat(f);
}

QTextCharFormat pageLinkFormat(const QString &html);

// Bare URLs and phone numbers outside links become links, drawn as the page draws its links.
void linkDetected(QTextDocument &doc, unsigned long long types, const QString &html) {
  if (types == UIDataDetectorTypeNone) return;
  std::optional<QTextCharFormat> look;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const auto matches = UIDataDetectorMatchesInString(block.text(), types);
    for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
      QTextCursor c(block);
      c.setPosition(block.position() + int(m->range.location));
      if (c.charFormat().isAnchor() && !c.charFormat().anchorHref().isEmpty()) continue;
      QTextCursor next(c);
      next.movePosition(QTextCursor::NextCharacter);
      if (next.charFormat().isAnchor() && !next.charFormat().anchorHref().isEmpty()) continue;
      c.setPosition(block.position() + int(m->range.location + m->range.length), QTextCursor::KeepAnchor);
      if (!look) look = pageLinkFormat(html);
      QTextCharFormat f = *look;
      f.setAnchor(true);
      f.setAnchorHref(m->url.absoluteString());
      c.mergeCharFormat(f);
    }
  }
}

// The platform's font names (a face such as "HelveticaNeue-Light" or a family such as "Helvetica
// Neue") become the installed faces UIFont draws them with, so pages match the interface; names
// UIFont does not know stay for Qt to match.
void mapPlatformFonts(QTextDocument &doc) {
  struct Change {
    int start, length;
    QTextCharFormat format;
  };
  std::vector<Change> changes;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      for (const QString &name : fragment.charFormat().fontFamilies().toStringList()) {
        const UIFontPtr font = UIFont::fontWithName(name.trimmed(), 12);
        if (!font) continue;
        QTextCharFormat format;
        format.setFontFamilies({font->qFont().family()});
        if (font->qFont().bold()) format.setFontWeight(QFont::Bold);
        if (font->qFont().italic()) format.setFontItalic(true);
        changes.push_back({fragment.position(), fragment.length(), format});
        break;
      }
    }
  for (const Change &change : changes) {
    QTextCursor c(&doc);
    c.setPosition(change.start);
    c.setPosition(change.start + change.length, QTextCursor::KeepAnchor);
    c.mergeCharFormat(change.format);
  }
}

// The text document knows no :link: a rule for unvisited links is a rule for every link (nothing
// is ever visited here).
QString withLinkRulesForAnchors(const QString &html) {
  static const QRegularExpression link(QStringLiteral(R"(\ba:link\b)"), QRegularExpression::CaseInsensitiveOption);
  QString out = html;
  return out.replace(link, QStringLiteral("a"));
}

// How the page's CSS draws a link: what a detected link takes on.
QTextCharFormat pageLinkFormat(const QString &html) {
  static const QRegularExpression style(QStringLiteral(R"(<style[^>]*>(.*?)</style>)"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
  QString css;
  for (auto it = style.globalMatch(html); it.hasNext();)
    css += it.next().captured(1);
  QTextDocument probe;
  probe.setHtml(QStringLiteral("<html><head><style>%1</style></head><body><a href=\"#\">x</a></body></html>").arg(css));
  QTextCursor c(&probe);
  c.setPosition(1);
  const QTextCharFormat link = c.charFormat();
  QTextCharFormat format;
  format.setUnderlineStyle(link.underlineStyle());
  for (const int property : {int(QTextFormat::ForegroundBrush), int(QTextFormat::BackgroundBrush),
                             int(QTextFormat::FontWeight), int(QTextFormat::FontItalic)})
    if (link.hasProperty(property)) format.setProperty(property, link.property(property));
  return format;
}

// The text of a run as the reader says it: pictures left out, breaks and runs of space as one.
QString spokenText(QString text) {
  text.remove(QChar::ObjectReplacementCharacter);
  for (QChar &ch : text)
    if (ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator || ch == QChar::Nbsp) ch = u' ';
  return text.simplified();
}

class TextDocumentEngine final : public UIWebViewEngine {
public:
  void setHTML(const QString &html, const NSURL &baseURL, unsigned long long types) override {
    m_html = html;
    m_base = baseURL;
    m_types = types;
    rebuild();
  }
  void setFileRoot(const QString &root) override {
    m_fileRoot = root;
    m_doc->fileRoot = root;
  }
  void setPicture(const NSURL &url, const QImage &image) override {
    m_pictures[url.absoluteString()] = image;
    pictureChanged();
  }
  void removeAllPictures() override {
    if (m_pictures.empty()) return;
    m_pictures.clear();
    pictureChanged();
  }
  double layOut(double width) override {
    m_width = width;
    m_doc->setTextWidth(width);
    return m_doc->size().height();
  }
  void draw(QPainter &painter) const override {
    QAbstractTextDocumentLayout::PaintContext context;
    m_doc->documentLayout()->draw(&painter, context);
  }
  NSURL linkAt(double x, double y) const override {
    const QString href = m_doc->documentLayout()->anchorAt({x, y});
    if (href.isEmpty()) return {};
    return NSURL::URLWithString(href, m_base);
  }
  QString title() const override { return m_doc->metaInformation(QTextDocument::DocumentTitle); }
  std::vector<UIWebViewReadablePart> readableParts() const override {
    std::vector<UIWebViewReadablePart> parts;
    QAbstractTextDocumentLayout *layout = m_doc->documentLayout();
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
      const QRectF box = layout->blockBoundingRect(block);
      const QTextLayout *lines = block.layout();
      QString href, text;
      int start = 0, end = 0;
      const auto flush = [&] {
        const QString spoken = spokenText(text);
        if (spoken.isEmpty()) return;
        QRectF frame;
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
          const QTextLine line = lines->lineAt(i);
          const int from = std::max(start, line.textStart());
          const int to = std::min(end, line.textStart() + line.textLength());
          if (from >= to) continue;
          const qreal x1 = line.cursorToX(from), x2 = line.cursorToX(to);
          frame |= QRectF(box.x() + std::min(x1, x2), box.y() + line.y(), std::abs(x2 - x1), line.height());
        }
        UIWebViewReadablePart part;
        part.text = spoken;
        if (!href.isEmpty()) part.link = NSURL::URLWithString(href, m_base);
        part.frame = CGRectMake(frame.x(), frame.y(), frame.width(), frame.height());
        parts.push_back(std::move(part));
      };
      bool first = true;
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const QString fragmentHref = format.isAnchor() ? format.anchorHref() : QString();
        const int at = fragment.position() - block.position();
        if (first || fragmentHref != href) {
          if (!first) flush();
          first = false;
          href = fragmentHref;
          text.clear();
          start = at;
        }
        text += fragment.text();
        end = at + fragment.length();
      }
      if (!first) flush();
    }
    return parts;
  }
  double anchorTop(const QString &name) const override {
    if (name.isEmpty()) return -1;
    QAbstractTextDocumentLayout *layout = m_doc->documentLayout();
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.charFormat().anchorNames().contains(name)) continue;
        const QTextLine line = block.layout()->lineForTextPosition(fragment.position() - block.position());
        return layout->blockBoundingRect(block).top() + (line.isValid() ? line.y() : 0);
      }
    return -1;
  }
  void highlightAll(const QString &text) override {
    if (m_highlighted) rebuild();
    if (text.isEmpty()) return;
    QTextCharFormat mark;
    mark.setBackground(QColor(255, 255, 143)); // pale yellow, as the labels mark hits
    QTextCursor c(m_doc.get());
    while (!(c = m_doc->find(text, c)).isNull())
      c.mergeCharFormat(mark);
    m_highlighted = true;
  }
  void removeAllHighlights() override {
    if (m_highlighted) rebuild();
  }

private:
  // The text document does not cache what loadResource answers, so marking the whole text dirty
  // makes the next layout ask again and size the pictures.
  void pictureChanged() {
    if (m_doc->characterCount() > 0) m_doc->markContentsDirty(0, m_doc->characterCount());
  }
  void rebuild() {
    m_doc = std::make_unique<TextDocument>();
    m_doc->base = m_base;
    m_doc->fileRoot = m_fileRoot;
    m_doc->pictures = &m_pictures;
    m_doc->setDocumentMargin(0);
    const QString html = UIWebViewBoundedMarkup(withLinkRulesForAnchors(m_html));
    m_doc->setHtml(html);
    applyRootMargins(*m_doc, html);
    mapPlatformFonts(*m_doc);
    linkDetected(*m_doc, m_types, html);
    if (m_width > 0) m_doc->setTextWidth(m_width);
    m_highlighted = false;
  }

  std::map<QString, QImage> m_pictures;
  std::unique_ptr<TextDocument> m_doc = std::make_unique<TextDocument>();
  QString m_html;
  NSURL m_base;
  QString m_fileRoot;
  unsigned long long m_types = 0;
  double m_width = 0;
  bool m_highlighted = false;
};

} // namespace

NSURL UIWebViewPictureURL(const QString &source, const NSURL &baseURL) {
  // As the text document names it: the source read as a URL, then resolved.
  return NSURL::URLWithString(QUrl(source).toString(QUrl::FullyEncoded), baseURL);
}

bool UIWebViewIsInsideDataFolder(const QString &path) {
  return platform::isInsideFolder(path, platform::dataDirectory());
}

bool UIWebViewIsInsideFileRoot(const QString &path, const QString &root) {
  return UIWebViewIsInsideDataFolder(path) && (root.isEmpty() || platform::isInsideFolder(path, root));
}

std::unique_ptr<UIWebViewEngine> UIWebViewEngine::makeDefault() { return std::make_unique<TextDocumentEngine>(); }
