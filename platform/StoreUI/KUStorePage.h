#pragma once
// One page the store answered, as its factory is given it: a web page (its HTML), or a structured
// page, the store's JSON document, which says by its "type" what it holds:
//   {"type": 1, "title": "…", "groups": [{"title": "…", "items": [{"title", "subtitle", "url"}]}]}
//   {"type": 2, "title": "…", "reviews": [{"title", "author", "rating" (0–5), "text", "date"}]}
// Item addresses are read against the page's own; only http(s) ones are kept.

#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The page types a factory is asked for (newViewControllerForPage:ofType:).
enum KUPageType : NSInteger {
  KUPageTypeStructured = 0,
  KUPageTypeWeb = 1,
};

// The types of a structured page's object.
inline constexpr NSInteger KUStorePageObjectTypeGroups = 1;
inline constexpr NSInteger KUStorePageObjectTypeReviews = 2;

struct KUStorePageItem {
  QString title;
  QString subtitle;
  NSURL URL; // nil: the row leads nowhere
};

struct KUStorePageGroup {
  QString title;
  std::vector<KUStorePageItem> items;
};

struct KUStoreReview {
  QString title;
  QString author;
  QString text;
  QString date;
  int rating = 0;
};

class KUStorePage;
using KUStorePagePtr = std::shared_ptr<const KUStorePage>;

class KUStorePage {
public:
  // Most groups, items of a group, and reviews taken from one document; the rest is left out.
  static constexpr int kMaximumEntries = 500;
  // Longest text kept of any one field.
  static constexpr int kMaximumTextLength = 4000;

  static KUStorePagePtr webPage(QByteArray html, NSURL url);
  // Null, with the reason in `error`, when the document is not a structured page.
  static KUStorePagePtr structuredPageFromDocument(const QByteArray &document, const NSURL &url,
                                                   QString *error = nullptr);

  KUPageType pageType() const { return m_pageType; }
  // The page object's type (0 for a web page).
  NSInteger type() const { return m_type; }
  const NSURL &URL() const { return m_url; }
  const QString &title() const { return m_title; }
  const QByteArray &HTML() const { return m_html; }
  const std::vector<KUStorePageGroup> &groups() const { return m_groups; }
  const std::vector<KUStoreReview> &reviews() const { return m_reviews; }

private:
  KUPageType m_pageType = KUPageTypeStructured;
  NSInteger m_type = 0;
  NSURL m_url;
  QString m_title;
  QByteArray m_html;
  std::vector<KUStorePageGroup> m_groups;
  std::vector<KUStoreReview> m_reviews;
};

#include <functional>

// What a factory makes for a page: it is given the page once made, and sends the store links the
// page leads to to the handler (the page's stack).
class KUStorePageContent {
public:
  using StoreLinkHandler = std::function<void(const NSURL &url)>;
  virtual ~KUStorePageContent() = default;
  virtual void showStorePage(const KUStorePagePtr &page) = 0;
  virtual void setStoreLinkHandler(StoreLinkHandler handler) = 0;
  // Told when the page can no longer be shown as it came (its scripts were ended).
  virtual void setPageFailureHandler(std::function<void()> handler) { (void)handler; }

  // A link of the page: a store link to the handler, any other to the open-URL policy.
  static void followLink(const NSURL &url, const StoreLinkHandler &handler);
};
