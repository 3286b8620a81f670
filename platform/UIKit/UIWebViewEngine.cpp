#include "UIWebViewEngine.h"

#include "UIDataDetectors.h"

#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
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

#include <mutex>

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

protected:
  QVariant loadResource(int type, const QUrl &name) override {
    if (type != QTextDocument::ImageResource) return {};
    const NSURL url = NSURL::URLWithString(name.toString(QUrl::FullyEncoded), base);
    if (url.isNil()) return {};
    const QString scheme = url.scheme().toLower();
    if (url.isFileURL()) {
      if (!UIWebViewIsInsideDataFolder(url.path())) {
        static std::once_flag once;
        std::call_once(once, [] { NSLog(QStringLiteral("web view: file URLs outside the data folder are refused")); });
        return {};
      }
      QFile file(url.path());
      if (!file.open(QIODevice::ReadOnly)) return {};
      return QImage::fromData(file.readAll());
    }
    if (scheme == u"http" || scheme == u"https") return {}; // pages fetch no pictures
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

// Bare URLs and phone numbers outside links become links.
void linkDetected(QTextDocument &doc, unsigned long long types) {
  if (types == UIDataDetectorTypeNone) return;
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
      QTextCharFormat f;
      f.setAnchor(true);
      f.setAnchorHref(m->url.absoluteString());
      f.setFontUnderline(true);
      c.mergeCharFormat(f);
    }
  }
}

class TextDocumentEngine final : public UIWebViewEngine {
public:
  void setHTML(const QString &html, const NSURL &baseURL, unsigned long long types) override {
    m_html = html;
    m_base = baseURL;
    m_types = types;
    rebuild();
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
  void rebuild() {
    m_doc = std::make_unique<TextDocument>();
    m_doc->base = m_base;
    m_doc->setDocumentMargin(0);
    m_doc->setHtml(m_html);
    applyRootMargins(*m_doc, m_html);
    linkDetected(*m_doc, m_types);
    if (m_width > 0) m_doc->setTextWidth(m_width);
    m_highlighted = false;
  }

  std::unique_ptr<TextDocument> m_doc = std::make_unique<TextDocument>();
  QString m_html;
  NSURL m_base;
  unsigned long long m_types = 0;
  double m_width = 0;
  bool m_highlighted = false;
};

} // namespace

bool UIWebViewIsInsideDataFolder(const QString &path) {
  const QString root = QFileInfo(platform::dataDirectory()).canonicalFilePath();
  const QString file = QFileInfo(path).canonicalFilePath();
  return !root.isEmpty() && !file.isEmpty() && file.startsWith(root + u'/');
}

std::unique_ptr<UIWebViewEngine> UIWebViewEngine::makeDefault() { return std::make_unique<TextDocumentEngine>(); }
