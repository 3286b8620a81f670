#include "StoreUI/KUStorePage.h"

#include "StoreUI/KUWebPageViewController.h"

#include "Services/Applications/URLOpenPolicy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

QString KUStorePage_text(const QJsonObject &object, const char *key) {
  return object.value(QLatin1String(key)).toString().trimmed().left(KUStorePage::kMaximumTextLength);
}

NSURL KUStorePage_link(const QJsonObject &object, const NSURL &base) {
  const QString text = KUStorePage_text(object, "url");
  if (text.isEmpty()) return NSURL();
  const NSURL url = NSURL::URLWithString(text, base);
  if (url.isNil()) return NSURL();
  const QString scheme = url.scheme().toLower();
  if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty()) return NSURL();
  return NSURL::URLWithString(url.absoluteString());
}

template <typename T, typename Read> std::vector<T> KUStorePage_list(const QJsonValue &value, Read read) {
  std::vector<T> list;
  for (const QJsonValue &entry : value.toArray()) {
    if (int(list.size()) == KUStorePage::kMaximumEntries) break;
    if (entry.isObject()) list.push_back(read(entry.toObject()));
  }
  return list;
}

} // namespace

KUStorePagePtr KUStorePage::webPage(QByteArray html, NSURL url) {
  auto page = std::make_shared<KUStorePage>();
  page->m_pageType = KUPageTypeWeb;
  page->m_html = std::move(html);
  page->m_url = std::move(url);
  return page;
}

KUStorePagePtr KUStorePage::structuredPageFromDocument(const QByteArray &document, const NSURL &url, QString *error) {
  QJsonParseError parseError{};
  const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
  const QJsonValue type = json.isObject() ? json.object().value(QStringLiteral("type")) : QJsonValue();
  // The type is a whole number; anything else is not one of the store's documents.
  if (!type.isDouble() || type.toDouble() != std::floor(type.toDouble()) || std::abs(type.toDouble()) > 1e9) {
    if (error) *error = json.isNull() ? parseError.errorString() : QStringLiteral("not a store page document");
    return nullptr;
  }
  const QJsonObject object = json.object();
  auto page = std::make_shared<KUStorePage>();
  page->m_pageType = KUPageTypeStructured;
  page->m_type = NSInteger(type.toDouble());
  page->m_url = url;
  page->m_title = KUStorePage_text(object, "title");
  page->m_groups = KUStorePage_list<KUStorePageGroup>(object.value(QStringLiteral("groups")), [&](const QJsonObject &g) {
    KUStorePageGroup group{KUStorePage_text(g, "title"), {}};
    group.items = KUStorePage_list<KUStorePageItem>(g.value(QStringLiteral("items")), [&](const QJsonObject &i) {
      return KUStorePageItem{KUStorePage_text(i, "title"), KUStorePage_text(i, "subtitle"), KUStorePage_link(i, url)};
    });
    return group;
  });
  page->m_reviews = KUStorePage_list<KUStoreReview>(object.value(QStringLiteral("reviews")), [](const QJsonObject &r) {
    const double rating = r.value(QStringLiteral("rating")).toDouble();
    return KUStoreReview{KUStorePage_text(r, "title"), KUStorePage_text(r, "author"), KUStorePage_text(r, "text"),
                         KUStorePage_text(r, "date"),
                         std::isfinite(rating) ? int(std::clamp(std::round(rating), 0.0, 5.0)) : 0};
  });
  return page;
}

void KUStorePageContent::followLink(const NSURL &url, const StoreLinkHandler &handler) {
  if (url.isNil()) return;
  if (KUWebPageViewController::isStoreURL(url)) {
    if (handler) handler(url);
    return;
  }
  (void)platform::openURLUnderPolicy(url);
}
