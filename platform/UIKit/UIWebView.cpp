#include "UIWebView.h"

#include "UIAccessibilityElement.h"
#include "UIGraphics.h"
#include "UITouch.h"
#include "UIWebViewEngine.h"
#include "UIWebViewScript.h"

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathContainment.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLError.h"
#include "Foundation/dispatch.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

constexpr NSInteger kNoPermissionsToReadFile = -1102;

NSErrorPtr urlError(NSInteger code, const NSURL &url) {
  return NSError::errorWithDomain(NSURLErrorDomain, code, {{NSURLErrorFailingURLStringErrorKey, url.absoluteString()}});
}

QString decodePage(const QByteArray &bytes) {
  auto decoder = QStringDecoder::decoderForHtml(bytes);
  if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
  return decoder.decode(bytes);
}

} // namespace

// Draws the laid-out page and turns taps into link questions.
class UIWebView::DocumentView final : public UIView {
public:
  explicit DocumentView(UIWebView *owner) : m_owner(owner) {}
  void drawRect(const CGRect &) override {
    if (!m_owner) return;
    UIGraphicsGetCurrentContext()->draw([this](QPainter &painter) { m_owner->m_engine->draw(painter); });
  }
  void touchesEndedWithEvent(const UITouchSet &touches, const std::shared_ptr<UIEvent> &event) override {
    UIView::touchesEndedWithEvent(touches, event);
    if (!m_owner || touches.empty()) return;
    const CGPoint p = touches.front()->locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
    m_owner->tapDocumentAtPoint(p);
  }
  // The page's text blocks and links are what the reader visits, in page order.
  void forgetReadableParts() { m_parts.reset(); }
  UIWebView *m_owner; // the web view owns this view and clears the pointer as it goes

protected:
  std::vector<UIAccessibilityPtr> ownAccessibilityElements() const override {
    if (const auto &set = accessibilitySettings().elements) return *set;
    if (!m_parts) {
      m_parts.emplace();
      if (m_owner) {
        const auto self = std::static_pointer_cast<const UIView>(shared_from_this());
        for (UIWebViewReadablePart &part : m_owner->m_engine->readableParts())
          m_parts->push_back(std::make_shared<PartElement>(std::const_pointer_cast<UIView>(self), std::move(part)));
      }
    }
    return *m_parts;
  }

private:
  // One part of the page; its frame follows the page as it scrolls.
  class PartElement final : public UIAccessibilityElement {
  public:
    PartElement(const UIViewPtr &page, UIWebViewReadablePart part)
        : UIAccessibilityElement(page), m_page(page), m_part(std::move(part)) {}

  protected:
    QString ownAccessibilityLabel() const override { return accessibilitySettings().label.value_or(m_part.text); }
    UIAccessibilityTraits ownAccessibilityTraits() const override {
      return accessibilitySettings().traits.value_or(m_part.link.isNil() ? UIAccessibilityTraitStaticText
                                                                         : UIAccessibilityTraitLink);
    }
    CGRect ownAccessibilityFrame() const override {
      if (const auto &frame = accessibilitySettings().frame) return *frame;
      const UIViewPtr page = m_page.lock();
      return page ? UIAccessibilityConvertFrameToScreenCoordinates(m_part.frame, *page) : CGRectZero;
    }

  private:
    std::weak_ptr<UIView> m_page;
    UIWebViewReadablePart m_part;
  };
  mutable std::optional<std::vector<UIAccessibilityPtr>> m_parts;
};

// Hears the URL loading of a requested document; stale once a newer load began.
class UIWebView::Loader final : public NSURLConnectionDelegate {
public:
  Loader(std::weak_ptr<UIResponder> owner, unsigned generation) : m_owner(std::move(owner)), m_generation(generation) {}
  void didReceiveData(const std::shared_ptr<NSURLConnection> &, const QByteArray &data) override { m_data += data; }
  void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection> &connection) override {
    if (auto web = std::static_pointer_cast<UIWebView>(m_owner.lock()))
      web->finishLoad(m_generation, decodePage(m_data), connection->currentRequest().URL());
  }
  void didFailWithError(const std::shared_ptr<NSURLConnection> &, const NSErrorPtr &error) override {
    if (auto web = std::static_pointer_cast<UIWebView>(m_owner.lock())) web->failLoad(m_generation, error);
  }

private:
  std::weak_ptr<UIResponder> m_owner;
  unsigned m_generation;
  QByteArray m_data;
};

UIWebView::UIWebView(const CGRect &frame) : UIView(frame), m_engine(UIWebViewEngine::makeDefault()) {}

void UIWebView::setFileRoot(const QString &folder) {
  const QString canonical = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
  const bool isDataFolder = canonical == QFileInfo(platform::dataDirectory()).canonicalFilePath();
  if (!folder.isEmpty() && !isDataFolder && !platform::isInsideFolder(folder, platform::dataDirectory())) {
    NSLog(QStringLiteral("web view: a file root outside the data folder is refused"));
    return;
  }
  m_fileRoot = isDataFolder ? QString() : canonical;
  m_engine->setFileRoot(m_fileRoot);
}

void UIWebView::setPagePicture(const NSURL &url, const QImage &image) {
  m_engine->setPicture(url, image);
  m_laidOutWidth = -1;
  relayout();
}

void UIWebView::removeAllPagePictures() {
  m_engine->removeAllPictures();
  m_laidOutWidth = -1;
  relayout();
}

UIWebView::~UIWebView() {
  if (m_documentView) m_documentView->m_owner = nullptr;
  if (m_connection) m_connection->cancel();
}

const UIScrollViewPtr &UIWebView::scrollView() const {
  if (!m_scrollView) {
    auto *self = const_cast<UIWebView *>(this);
    m_scrollView = std::make_shared<UIScrollView>(CGRect{CGPointZero, bounds().size});
    self->m_documentView = std::make_shared<DocumentView>(self);
    self->m_documentView->setBackgroundColor(UIColor::clearColor());
    m_scrollView->addSubview(m_documentView);
    self->addSubview(m_scrollView);
  }
  return m_scrollView;
}

UIWebViewPtr UIWebView::selfPtr() { return std::static_pointer_cast<UIWebView>(shared_from_this()); }

void UIWebView::loadHTMLStringBaseURL(const QString &string, const NSURL &baseURL) {
  Entry entry;
  entry.request = NSURLRequest(baseURL.isNil() ? NSURL::URLWithString(QStringLiteral("about:blank")) : baseURL);
  entry.html = string;
  entry.baseURL = baseURL;
  entry.isString = true;
  (void)startLoad(entry, UIWebViewNavigationTypeOther, Step::Push);
}

void UIWebView::loadRequest(const NSURLRequest &request) {
  Entry entry;
  entry.request = request;
  (void)startLoad(entry, UIWebViewNavigationTypeOther, Step::Push);
}

void UIWebView::reload() {
  if (m_index >= 0) (void)startLoad(m_history[size_t(m_index)], UIWebViewNavigationTypeReload, Step::None);
}

void UIWebView::goBack() {
  if (canGoBack()) (void)startLoad(m_history[size_t(m_index - 1)], UIWebViewNavigationTypeBackForward, Step::MoveBack);
}

void UIWebView::goForward() {
  if (canGoForward())
    (void)startLoad(m_history[size_t(m_index + 1)], UIWebViewNavigationTypeBackForward, Step::MoveForward);
}

void UIWebView::stopLoading() { cancelInFlight(false); }

void UIWebView::tapDocumentAtPoint(CGPoint point) {
  const NSURL url = m_engine->linkAt(point.x, point.y);
  if (url.isNil()) return;
  if (followInPageLink(url)) return;
  Entry entry;
  entry.request = NSURLRequest(url);
  (void)startLoad(entry, UIWebViewNavigationTypeLinkClicked, Step::Push);
}

bool UIWebView::followInPageLink(const NSURL &url) {
  const QString fragment = url.fragment();
  if (fragment.isNull() || m_index < 0) return false;
  const auto withoutFragment = [](QString text) {
    const qsizetype hash = text.indexOf(u'#');
    return hash < 0 ? text : text.left(hash);
  };
  const Entry &shown = m_history[size_t(m_index)];
  const NSURL page = shown.isString ? shown.baseURL : shown.request.URL();
  // A bare "#name" of a page loaded without a base resolves against nothing.
  const QString target = withoutFragment(url.absoluteString());
  if (!target.isEmpty() && (page.isNil() || withoutFragment(page.absoluteString()) != target)) return false;
  if (auto d = delegate();
      d && !d->shouldStartLoadWithRequest(selfPtr(), NSURLRequest(url), UIWebViewNavigationTypeLinkClicked))
    return true;
  const double top = m_engine->anchorTop(QUrl::fromPercentEncoding(fragment.toUtf8()));
  if (top < 0) return true;
  const auto &scroll = scrollView();
  const CGFloat most = std::max(CGFloat(0), scroll->contentSize().height - scroll->bounds().size.height);
  scroll->setContentOffset({scroll->contentOffset().x, std::clamp(CGFloat(top), CGFloat(0), most)});
  return true;
}

bool UIWebView::startLoad(const Entry &entry, UIWebViewNavigationType type, Step step) {
  const auto self = selfPtr();
  if (auto d = delegate(); d && !d->shouldStartLoadWithRequest(self, entry.request, type)) return false;
  cancelInFlight(true);
  m_request = entry.request;
  m_loading = true;
  const unsigned generation = ++m_generation;
  m_pendingEntry = entry;
  m_pendingStep = step;
  if (auto d = delegate()) d->webViewDidStartLoad(self);
  if (m_generation != generation) return true; // the delegate started another load
  const std::weak_ptr<UIResponder> weak = weak_from_this();
  const auto later = [weak](std::function<void(UIWebView &)> step) {
    dispatch_async(dispatch_get_main_queue(), [weak, step] {
      if (auto owner = weak.lock()) step(static_cast<UIWebView &>(*owner));
    });
  };
  if (entry.isString) {
    later([generation, entry](UIWebView &web) { web.finishLoad(generation, entry.html, entry.baseURL); });
    return true;
  }
  const NSURL url = entry.request.URL();
  if (url.isFileURL()) {
    later([generation, url](UIWebView &web) {
      QFile file(url.path());
      if (!UIWebViewIsInsideFileRoot(url.path(), web.m_fileRoot) || !file.open(QIODevice::ReadOnly)) {
        web.failLoad(generation, urlError(kNoPermissionsToReadFile, url));
        return;
      }
      web.finishLoad(generation, decodePage(file.readAll()), url);
    });
    return true;
  }
  m_loader = std::make_shared<Loader>(weak, generation);
  m_connection = NSURLConnection::connectionWithRequest(entry.request, m_loader);
  return true;
}

void UIWebView::cancelInFlight(bool report) {
  if (!m_loading) return;
  ++m_generation;
  m_loading = false;
  m_pendingStep = Step::None;
  if (m_connection) m_connection->cancel();
  m_connection.reset();
  m_loader.reset();
  if (report) {
    if (auto d = delegate()) d->didFailLoadWithError(selfPtr(), urlError(NSURLErrorCancelled, m_request.URL()));
  }
}

void UIWebView::finishLoad(unsigned generation, const QString &html, const NSURL &baseURL) {
  if (generation != m_generation || !m_loading) return;
  m_connection.reset();
  m_loader.reset();
  m_engine->setHTML(html, baseURL, m_dataDetectorTypes);
  m_laidOutWidth = -1;
  relayout();
  m_loading = false;
  switch (std::exchange(m_pendingStep, Step::None)) {
  case Step::Push:
    m_history.resize(size_t(m_index + 1));
    m_history.push_back(m_pendingEntry);
    m_index = NSInteger(m_history.size()) - 1;
    break;
  case Step::MoveBack: --m_index; break;
  case Step::MoveForward: ++m_index; break;
  case Step::None: break;
  }
  if (m_documentView) m_documentView->forgetReadableParts();
  if (auto d = delegate()) d->webViewDidFinishLoad(selfPtr());
}

void UIWebView::failLoad(unsigned generation, const NSErrorPtr &error) {
  if (generation != m_generation || !m_loading) return;
  m_connection.reset();
  m_loader.reset();
  m_loading = false;
  m_pendingStep = Step::None;
  if (auto d = delegate()) d->didFailLoadWithError(selfPtr(), error);
}

void UIWebView::layoutSubviews() {
  UIView::layoutSubviews();
  relayout();
}

void UIWebView::relayout() {
  const auto &scroll = scrollView();
  const CGSize size = bounds().size;
  scroll->setFrame({CGPointZero, size});
  if (m_laidOutWidth == size.width) return;
  m_laidOutWidth = size.width;
  const double height = m_engine->layOut(size.width);
  m_documentView->setFrame({CGPointZero, {size.width, height}});
  m_documentView->setNeedsDisplay();
  m_documentView->forgetReadableParts();
  scroll->setContentSize({size.width, height});
}

QString UIWebView::stringByEvaluatingJavaScriptFromString(const QString &script) {
  const UIWebViewScriptCall call = UIWebViewParseScript(script);
  switch (call.kind) {
  case UIWebViewScriptCall::DocumentTitle: return m_engine->title();
  case UIWebViewScriptCall::HighlightAll:
    m_engine->highlightAll(call.argument);
    scrollView();
    m_documentView->setNeedsDisplay();
    return {};
  case UIWebViewScriptCall::RemoveAllHighlights:
    m_engine->removeAllHighlights();
    scrollView();
    m_documentView->setNeedsDisplay();
    return {};
  case UIWebViewScriptCall::Unknown: break;
  }
  static std::once_flag once;
  std::call_once(once, [] { NSLog(QStringLiteral("web view: no script engine; other scripts answer nothing")); });
  return {};
}
