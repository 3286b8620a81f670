#pragma once
// What renders a web view's page, behind an interface so another engine can take its place. The
// one built is a rich-text document: the HTML subset Qt's text document reads, with its CSS.

#include "Foundation/NSURL.h"

#include <QString>

#include <memory>

class QPainter;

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
  // Case-insensitive matches get a highlight background; an empty text marks nothing.
  virtual void highlightAll(const QString &text) = 0;
  virtual void removeAllHighlights() = 0;

  static std::unique_ptr<UIWebViewEngine> makeDefault();
};

// Whether a file lies inside the data folder once links and ".." are resolved: the only files a
// page or its pictures may come from.
bool UIWebViewIsInsideDataFolder(const QString &path);
