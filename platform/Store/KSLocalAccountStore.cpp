#include "Store/KSLocalAccountStore.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Services/Credentials/CredentialStorage.h"
#include "Services/ServiceRegistry.h"
#include "Store/KSAuthenticationPrompt.h"
#include "Store/KSCredentialScope.h"
#include "Store/KSStoreSettings.h"
#include "Store/KSStoreThread.h"
#include "Store/KSURLConnectionRequest.h"

#include <QDir>
#include <QUrl>

namespace {
const QString kAccountsFile = QStringLiteral("accounts.plist");
const QString kSignInErrorDomain = QStringLiteral("KSAuthenticationErrorDomain");
constexpr qint64 kMaximumAccountsFileBytes = 1 << 20;

NSErrorPtr signInError(NSInteger code, const QString &why) {
  return NSError::errorWithDomain(kSignInErrorDomain, code, {{NSLocalizedDescriptionKey, why}});
}

bool sameAccount(const KSAccountPtr &a, const KSAccountPtr &b) {
  if (!a || !b) return !a && !b;
  return a->uniqueIdentifier() == b->uniqueIdentifier() && a->accountName() == b->accountName();
}

// What the user sees when the store refused the name or password: the store's own "error" text
// (one line, bounded), else ours.
QString refusalMessage(const QByteArray &body) {
  constexpr int kMaximumMessageLength = 200;
  QString message = NSJSONSerialization::JSONObjectWithData(body).toMap().value(QStringLiteral("error")).toString();
  message = message.simplified().left(kMaximumMessageLength);
  return message.isEmpty() ? QStringLiteral("The account name or password is not correct.") : message;
}

// The store's answers to a name and password it does not take.
bool refusesCredentials(qint64 statusCode) { return statusCode == 401 || statusCode == 403; }

// The sign-in reads the store's refusal (status and reason) rather than a bare HTTP failure.
class SignInRequest final : public KSURLConnectionRequest {
public:
  using KSURLConnectionRequest::KSURLConnectionRequest;
  bool sendsResponseForHTTPFailures() const override { return true; }
};
} // namespace

const QString KSLocalAccountStore::kCredentialService = QStringLiteral("store-session");

std::shared_ptr<KSAccountStore> KSAccountStore::makeSubstitute() { return std::make_shared<KSLocalAccountStore>(); }

std::shared_ptr<KSAccountStore> KSAccountStore::defaultStore() {
  return platform::ServiceRegistry::service<KSAccountStore>();
}

KSLocalAccountStore::KSLocalAccountStore() {
  std::lock_guard lock(m_mutex);
  load();
}

void KSLocalAccountStore::load() {
  m_accounts.clear();
  m_active.reset();
  const QString path = QDir(platform::dataDirectory()).filePath(QStringLiteral("Library/Store/") + kAccountsFile);
  NSErrorPtr error;
  auto plist = platform::readPropertyListDictionary(path, kMaximumAccountsFileBytes, &error);
  if (!plist) {
    NSLog(QStringLiteral("Store accounts: %@ unreadable (%@); signed out"), path, error->localizedDescription());
    return;
  }
  const QString active = plist->value(QStringLiteral("activeAccount")).toString();
  for (const QVariant &entry : plist->value(QStringLiteral("accounts")).toList()) {
    const QVariantMap map = entry.toMap();
    bool ok = false;
    const std::uint64_t id = map.value(QStringLiteral("id")).toString().toULongLong(&ok);
    if (!ok || id == 0) continue;
    auto account = std::make_shared<KSAccount>(id, map.value(QStringLiteral("name")).toString());
    m_accounts.push_back(account);
    if (map.value(QStringLiteral("id")).toString() == active) m_active = account;
  }
}

bool KSLocalAccountStore::save(NSErrorPtr *error) {
  QVariantList list;
  for (const auto &a : m_accounts)
    list.append(QVariantMap{{QStringLiteral("id"), QString::number(a->uniqueIdentifier())},
                            {QStringLiteral("name"), a->accountName()}});
  QVariantMap plist{{QStringLiteral("accounts"), list}};
  if (m_active) plist.insert(QStringLiteral("activeAccount"), QString::number(m_active->uniqueIdentifier()));
  const QByteArray bytes =
      NSPropertyListSerialization::dataWithPropertyList(plist, NSPropertyListXMLFormat_v1_0, 0, error);
  return !bytes.isEmpty() && platform::writeStoreFile(kAccountsFile, bytes, error);
}

KSAccountPtr KSLocalAccountStore::activeAccount() const {
  std::lock_guard lock(m_mutex);
  return m_active;
}

std::vector<KSAccountPtr> KSLocalAccountStore::accounts() const {
  std::lock_guard lock(m_mutex);
  return m_accounts;
}

void KSLocalAccountStore::reloadAccounts() {
  bool changed;
  {
    std::lock_guard lock(m_mutex);
    const auto before = m_active;
    load();
    changed = !sameAccount(before, m_active);
  }
  if (changed)
    NSNotificationCenter::defaultCenter()->postNotificationName(KSAccountStoreChangedNotification, shared_from_this());
}

QByteArray KSLocalAccountStore::sessionTokenForAccount(const KSAccount &account) const {
  NSErrorPtr error;
  auto secret = platform::ServiceRegistry::service<platform::CredentialStorage>()->secretForItem(
      kCredentialService, QString::number(account.uniqueIdentifier()), &error);
  return secret.value_or(QByteArray());
}

void KSLocalAccountStore::activate(const KSAccountPtr &account) {
  bool changed;
  {
    std::lock_guard lock(m_mutex);
    changed = !sameAccount(m_active, account);
    m_active = account;
    if (account) {
      std::erase_if(m_accounts,
                    [&](const KSAccountPtr &a) { return a->uniqueIdentifier() == account->uniqueIdentifier(); });
      m_accounts.push_back(account);
    }
    NSErrorPtr error;
    if (!save(&error))
      NSLog(QStringLiteral("Store accounts: not saved (%@)"),
            error ? error->localizedDescription() : QStringLiteral("unknown cause"));
  }
  if (changed)
    NSNotificationCenter::defaultCenter()->postNotificationName(KSAccountStoreChangedNotification, shared_from_this());
}

void KSLocalAccountStore::signOut() {
  if (auto account = activeAccount()) {
    NSErrorPtr error;
    if (!platform::ServiceRegistry::service<platform::CredentialStorage>()->removeItem(
            kCredentialService, QString::number(account->uniqueIdentifier()), &error))
      NSLog(QStringLiteral("Store accounts: session token not removed (%@)"), error->localizedDescription());
  }
  activate(nullptr);
}

void KSLocalAccountStore::authenticate(const KSAuthenticationContextPtr &context, AuthenticationCompletion completion) {
  const QString name = context && context->account() ? context->account()->accountName() : QString();
  ask(name, QString(), std::move(completion));
}

void KSLocalAccountStore::ask(const QString &name, const QString &message, AuthenticationCompletion completion) {
  std::weak_ptr<KSAccountStore> weak = weak_from_this();
  auto prompt = platform::ServiceRegistry::service<KSAuthenticationPrompt>();
  platform::performOnStoreThread([weak, prompt, name, message, completion] {
    prompt->promptForCredentials(name, message,
                                 [weak, completion](const std::optional<KSAuthenticationCredentials> &c) {
                                   platform::performOnStoreThread([weak, completion, c] {
                                     auto self = std::static_pointer_cast<KSLocalAccountStore>(weak.lock());
                                     if (!self) return;
                                     if (!c) {
                                       completion(KSAuthenticateResponseTypeCancelled, nullptr, nullptr);
                                       return;
                                     }
                                     self->signIn(c->accountName, c->password, completion);
                                   });
                                 });
  });
}

void KSLocalAccountStore::signIn(const QString &name, const QString &password, AuthenticationCompletion completion) {
  const NSURL url = KSStoreSettings::current().signInURL;
  // The password only goes to the store itself, encrypted.
  if (!KSCredentialScope().mayCarryCredentials(url)) {
    NSLog(QStringLiteral("Store sign-in: the sign-in URL is outside the store's credential scope; not sent"));
    completion(KSAuthenticateResponseTypeFailed, nullptr, signInError(2, QStringLiteral("untrusted sign-in URL")));
    return;
  }
  KSMutableURLRequestProperties properties(url);
  properties.setHTTPMethod(QStringLiteral("POST"));
  properties.setValueForHTTPHeaderField(QStringLiteral("application/x-www-form-urlencoded"),
                                        QStringLiteral("Content-Type"));
  properties.setHTTPBody("accountName=" + QUrl::toPercentEncoding(name) +
                         "&password=" + QUrl::toPercentEncoding(password));
  properties.setTimeoutInterval(30);
  auto request = std::make_shared<SignInRequest>(properties);
  std::weak_ptr<KSAccountStore> weak = weak_from_this();
  const bool started = request->startWithConnectionResponseBlock(
      [weak, completion, name](const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
        auto self = std::static_pointer_cast<KSLocalAccountStore>(weak.lock());
        if (!self) return;
        // A wrong name or password: the user sees why and tries again (or cancels).
        if (response && refusesCredentials(response->statusCode())) {
          self->ask(name, refusalMessage(response->bodyData()), completion);
          return;
        }
        if (error || !response || response->statusCode() != 200) {
          completion(KSAuthenticateResponseTypeFailed, nullptr,
                     error ? error : signInError(1, QStringLiteral("sign-in refused")));
          return;
        }
        self->signedIn(response->bodyData(), completion);
      });
  if (!started) completion(KSAuthenticateResponseTypeFailed, nullptr, signInError(2, QStringLiteral("not started")));
}

void KSLocalAccountStore::signedIn(const QByteArray &answer, AuthenticationCompletion completion) {
  const QVariantMap map = NSJSONSerialization::JSONObjectWithData(answer).toMap();
  bool ok = false;
  const QVariant rawID = map.value(QStringLiteral("dsid"));
  const std::uint64_t dsid =
      rawID.typeId() == QMetaType::QString ? rawID.toString().toULongLong(&ok) : rawID.toULongLong(&ok);
  const QByteArray token = map.value(QStringLiteral("token")).toString().toUtf8();
  const QString name = map.value(QStringLiteral("name")).toString();
  if (!ok || dsid == 0 || token.isEmpty()) {
    completion(KSAuthenticateResponseTypeFailed, nullptr, signInError(3, QStringLiteral("malformed sign-in answer")));
    return;
  }
  NSErrorPtr error;
  if (!platform::ServiceRegistry::service<platform::CredentialStorage>()->setSecretForItem(
          token, kCredentialService, QString::number(dsid), &error)) {
    completion(KSAuthenticateResponseTypeFailed, nullptr, error);
    return;
  }
  auto account = std::make_shared<KSAccount>(dsid, name);
  activate(account);
  completion(KSAuthenticateResponseTypeSignedIn, account, nullptr);
}
