#pragma once
// The product lookup: item dictionaries by identifier, in a key profile. Its block runs once, on
// the store thread, with the response or an error; after cancel() it does not run. Without
// setAuthenticatesIfNeeded(true) the lookup sends no store identity.

#include "Foundation/NSError.h"
#include "Store/KSStoreCatalogue.h"

#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class KSLookupRequest;
using KSLookupRequestPtr = std::shared_ptr<KSLookupRequest>;
class KSLookupResponse;
using KSLookupResponsePtr = std::shared_ptr<const KSLookupResponse>;

inline const QString KSLookupParameterItemIdentifiers = QStringLiteral("id");
inline const QString KSLookupKeyProfileProduct = QStringLiteral("product");
inline const QString KSLookupKeyProfileLockup = QStringLiteral("lockup");
inline const QString KSLookupKeyProfileURL = QStringLiteral("url");

// The response's properties, and the members of an item dictionary (the catalogue's record keys).
inline const QString KSLookupPropertyResults = QStringLiteral("results");
inline const QString KSLookupPropertyItemIdentifier = QStringLiteral("id");
inline const QString KSLookupPropertyName = QStringLiteral("name");
inline const QString KSLookupPropertyArtistName = QStringLiteral("artistName");
inline const QString KSLookupPropertyProductURL = QStringLiteral("productUrl");
inline const QString KSLookupPropertyDescription = QStringLiteral("description");
inline const QString KSLookupPropertyOffers = QStringLiteral("offers");
inline const QString KSLookupPropertyArtwork = QStringLiteral("artwork");
inline const QString KSLookupPropertyUserRatingInfo = QStringLiteral("userRating");
inline const QString KSLookupPropertyUserRatingValue = QStringLiteral("value");
inline const QString KSLookupPropertyUserRatingCount = QStringLiteral("ratingCount");
inline const QString KSLookupPropertyUserRatingValueCurrentVersion = QStringLiteral("valueCurrentVersion");
inline const QString KSLookupPropertyUserRatingCountCurrentVersion = QStringLiteral("ratingCountCurrentVersion");

class KSLookupResponse {
public:
  KSLookupResponse(quint64 status, QVariantMap results) : m_status(status), m_results(std::move(results)) {}
  // The catalogue's answer status (200 when it answered).
  quint64 status() const { return m_status; }
  // KSLookupPropertyResults: id text → item dictionary (untrusted URLs dropped).
  QVariant valueForProperty(const QString &property) const;

private:
  quint64 m_status;
  QVariantMap m_results;
};

class KSLookupRequest : public std::enable_shared_from_this<KSLookupRequest> {
public:
  using LookupBlock = std::function<void(const KSLookupResponsePtr &response, const NSErrorPtr &error)>;

  KSLookupRequest() = default;
  KSLookupRequest(const KSLookupRequest &) = delete;
  KSLookupRequest &operator=(const KSLookupRequest &) = delete;

  // KSLookupParameterItemIdentifiers takes a list of numbers or decimal texts, or one of them;
  // other parameters ("caller") are kept and not sent.
  void setValueForRequestParameter(const QVariant &value, const QString &parameter);
  void setKeyProfile(const QString &profile);
  // The catalogue answers in its store front's language; style 1 (the only one used) asks for that.
  void setLocalizationStyle(int style);
  void setAuthenticatesIfNeeded(bool authenticates);
  bool authenticatesIfNeeded() const;

  // False, with the block never called, when it ran before or has no identifier.
  bool startWithLookupBlock(LookupBlock block);
  void cancel();

private:
  friend class KSLookupBatch;
  struct Waiting {
    KSLookupRequestPtr request;
    QList<quint64> ids;
    LookupBlock block;
  };
  // Asks the catalogue for every identifier of `waiting` and answers each with its own items.
  static void lookUp(const QString &profile, bool identified, std::vector<Waiting> waiting);

  mutable std::mutex m_mutex;
  QList<quint64> m_ids;
  QVariantMap m_parameters;
  QString m_profile = KSLookupKeyProfileProduct;
  int m_localizationStyle = 0;
  bool m_authenticates = false;
  KSCatalogueRun m_run;
};

// Lookups started on this thread while a batch is open go to the catalogue when it closes, one
// call for all those of a key profile and identity, and each is answered with only its own items
// (or the call's error): a screen that looks up several groups at once waits for one answer.
class KSLookupBatch {
public:
  KSLookupBatch();
  ~KSLookupBatch();
  KSLookupBatch(const KSLookupBatch &) = delete;
  KSLookupBatch &operator=(const KSLookupBatch &) = delete;

private:
  friend class KSLookupRequest;
  struct Held {
    KSLookupRequest::Waiting waiting;
    QString profile;
    bool identified = false;
  };
  static KSLookupBatch *&current();
  std::vector<Held> m_held;
  KSLookupBatch *m_outer = nullptr;
};
