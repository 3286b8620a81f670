#pragma once
// What renders a web view's page, behind an interface so another engine can take its place. The
// one built is a rich-text document: the HTML subset Qt's text document reads, with its CSS. The
// platform's font names in the page's CSS give the faces UIFont gives for them.

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSURL.h"

#include <QString>

#include <memory>
#include <vector>

class QImage;
class QPainter;

// A piece of the laid-out page the screen reader visits: a run of a text block, or a link's text.
struct UIWebViewReadablePart {
  QString text;
  NSURL link;                // nil for text that links nowhere
  CGRect frame = CGRectZero; // in page coordinates
};

class UIWebViewEngine {
public:
  virtual ~UIWebViewEngine() = default;
  // Replaces the page. Images resolve against `baseURL`.
  virtual void setHTML(const QString &html, const NSURL &baseURL, unsigned long long dataDetectorTypes) = 0;
  // Lays the page out for `width` points; the height it needs.
  virtual double layOut(double width) = 0;
  virtual void draw(QPainter &painter) const = 0;
  // The link under a point of the laid-out page, resolved against the base; nil outside links.
  virtual NSURL linkAt(double x, double y) const = 0;
  virtual QString title() const = 0;
  // The page's text blocks and links in page order, the links apart from the text around them.
  virtual std::vector<UIWebViewReadablePart> readableParts() const = 0;
  // The top of the anchor `name` (an element's name or id) on the laid-out page; negative: none.
  virtual double anchorTop(const QString &name) const = 0;
  // Case-insensitive matches get a highlight background; an empty text marks nothing.
  virtual void highlightAll(const QString &text) = 0;
  virtual void removeAllHighlights() = 0;
  // Pictures from files come only from inside this folder (empty: the data folder); the web view
  // checks the folder before it hands it on.
  virtual void setFileRoot(const QString &root) { (void)root; }
  // An http(s) picture of the page that its host fetched (keyed by the absolute URL an `<img>`
  // resolves to); kept across page loads until removed. The page is laid out again by the caller.
  virtual void setPicture(const NSURL &url, const QImage &image) = 0;
  virtual void removeAllPictures() = 0;

  static std::unique_ptr<UIWebViewEngine> makeDefault();
};

// The absolute URL an `<img>` with this `src` stands for on a page at `baseURL`: the key of the
// pictures handed to the engine.
NSURL UIWebViewPictureURL(const QString &source, const NSURL &baseURL);

// Whether a file lies inside the data folder once links and ".." are resolved: the only files a
// page or its pictures may come from.
bool UIWebViewIsInsideDataFolder(const QString &path);
// Inside the data folder and, for a non-empty root, inside the root too.
bool UIWebViewIsInsideFileRoot(const QString &path, const QString &root);
