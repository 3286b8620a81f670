#include "EDTeacherMaterialDownloader.h"

#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Teacher/LMRMaterial.h"

#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLError.h"
#include "Services/ServicePaths.h"
#include "Store/KSCredentialScope.h"

#include <QFile>
#include <QSaveFile>

namespace {

NSErrorPtr lookupError(const QString &description, NSInteger code = -1) {
  return NSError::errorWithDomain(kLMRErrorDomain, code, {{NSLocalizedDescriptionKey, description}});
}

// A status outside 2xx as an error of the teacher side, the status as its code (so a 500 reads as
// the server's error to the callers); null for a success or a non-HTTP answer.
NSErrorPtr statusError(const NSURLResponsePtr &response) {
  const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
  if (!http || (http->statusCode() >= 200 && http->statusCode() < 300)) return nullptr;
  return lookupError(NSHTTPURLResponse::localizedStringForStatusCode(http->statusCode()), http->statusCode());
}

// The copy's file name: the material's id and the extension part, when there is one and the name
// stays short enough with it. Null when the id could leave the downloads folder or is missing.
QString copyName(const QString &externalId, const QString &extension) {
  if (!platform::isSafePathComponent(externalId)) return {};
  const QString name = extension.isEmpty() ? externalId : externalId + QLatin1Char('.') + extension;
  return platform::isSafePathComponent(name) ? name : externalId;
}

// An extension part that can stand in a file name; null otherwise.
QString usableExtension(const QString &text) {
  const QString extension = EDTeacherMaterialDownloader::pathMultiExtensionWithString(text);
  return platform::isSafePathComponent(extension) ? extension : QString();
}

// The request for a hop: the teacher session's login (`headers`) goes only to the teacher
// service's own hosts over https (the store's credential scope), whatever the hop before carried.
NSMutableURLRequest withSessionCredentials(const NSURLRequest &hop, const QVariantMap &headers) {
  NSMutableURLRequest request = KSCredentialScope::withoutCredentials(hop);
  if (!KSCredentialScope().mayCarryCredentials(hop.URL())) return request;
  for (auto it = headers.begin(); it != headers.end(); ++it)
    request.setValueForHTTPHeaderField(it.value().toString(), it.key());
  return request;
}

NSMutableURLRequest sessionRequest(const QString &address) {
  return withSessionCredentials(NSURLRequest(NSURL::URLWithString(address)), LMRQXSession::authHeaders());
}

} // namespace

// Every redirect of a download is checked against the scope again, with the login the download
// started with.
struct EDTeacherMaterialDownloader::ScopedRedirects final : NSURLSessionTaskDelegate {
  std::optional<NSURLRequest> willPerformHTTPRedirection(const NSURLSessionTaskPtr &, const NSURLResponsePtr &,
                                                         const NSURLRequest &request) override {
    std::lock_guard lock(mutex);
    return withSessionCredentials(request, headers);
  }
  void setHeaders(QVariantMap login) {
    std::lock_guard lock(mutex);
    headers = std::move(login);
  }

  std::mutex mutex;
  QVariantMap headers;
};

namespace {

// Copies the downloaded body into place, replacing an older copy only once the new one is whole.
[[nodiscard]] bool storeCopy(const QString &source, const QString &destination, QString *failure) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    *failure = in.errorString();
    return false;
  }
  QSaveFile out(destination);
  if (!out.open(QIODevice::WriteOnly)) {
    *failure = out.errorString();
    return false;
  }
  QByteArray chunk;
  while (!(chunk = in.read(1 << 20)).isEmpty())
    if (out.write(chunk) != chunk.size()) break;
  if (in.error() != QFileDevice::NoError) {
    *failure = in.errorString();
    out.cancelWriting();
    return false;
  }
  if (!out.commit()) {
    *failure = out.errorString();
    return false;
  }
  return true;
}

} // namespace

EDTeacherMaterialDownloader::EDTeacherMaterialDownloader()
    : m_redirects(std::make_shared<ScopedRedirects>()),
      m_session(NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration(),
                                                       m_redirects, nullptr)) {}

EDTeacherMaterialDownloader::~EDTeacherMaterialDownloader() {
  m_session->invalidateAndCancel();
  if (m_streamConnection) m_streamConnection->cancel();
}

QString EDTeacherMaterialDownloader::downloadsDirectory() {
  return QStringLiteral("%1/%2").arg(
      NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true).value(0),
      QStringLiteral("Downloads"));
}

QString EDTeacherMaterialDownloader::pathMultiExtensionWithString(const QString &string) {
  const qsizetype dot = string.indexOf(QLatin1Char('.'));
  if (dot < 0 || dot == string.size() - 1) return {};
  return string.mid(dot + 1);
}

void EDTeacherMaterialDownloader::checkIfMaterialIsInCache(const LMRMaterialPtr &material,
                                                           const CacheCompletion &completion) {
  const QString directory = downloadsDirectory();
  const auto files = NSFileManager::defaultManager();
  bool isDirectory = false;
  if (!files->fileExistsAtPath(directory, &isDirectory) || !isDirectory) {
    if (!files->createDirectoryAtPath(directory, true)) NSLogString("EDTeacherMaterialDownloader: no downloads folder");
    if (completion) completion(NSURL());
    return;
  }
  const QString name =
      material ? copyName(material->externalId(), usableExtension(material->contentReference())) : QString();
  const QString path = directory + QLatin1Char('/') + name;
  const bool found = !name.isEmpty() && files->fileExistsAtPath(path, &isDirectory) && !isDirectory;
  if (completion) completion(found ? NSURL::fileURLWithPath(path) : NSURL());
}

void EDTeacherMaterialDownloader::downoloadMaterial(const LMRMaterialPtr &material, DownloadCompletion completion) {
  if (!material || copyName(material->externalId(), {}).isEmpty()) {
    if (completion) completion(NSURL(), lookupError(QStringLiteral("The material's identifier cannot name a file")));
    return;
  }
  NSURL cached;
  checkIfMaterialIsInCache(material, [&cached](const NSURL &url) { cached = url; });
  if (!cached.isNil()) {
    if (completion) completion(cached, nullptr);
    return;
  }

  const QVariantMap login = LMRQXSession::authHeaders();
  m_redirects->setHeaders(login);
  const NSURLRequest request =
      withSessionCredentials(NSURLRequest(NSURL::URLWithString(material->downloadUrl())), login);
  const QString externalId = material->externalId();
  const QString referenceExtension = usableExtension(material->contentReference());
  const QString tmpName = material->name() + QStringLiteral(".tmp");
  std::weak_ptr<EDTeacherMaterialDownloader> weakSelf = weak_from_this();
  auto task = m_session->downloadTaskWithRequest(request, [weakSelf, externalId, referenceExtension, tmpName,
                                                           completion = std::move(completion)](
                                                              const QString &location, const NSURLResponsePtr &response,
                                                              const NSErrorPtr &error) {
    const auto self = weakSelf.lock();
    if (!self) return;
    const auto fail = [&completion](const NSErrorPtr &e) {
      if (completion) completion(NSURL(), e);
    };
    if (location.isEmpty() || error)
      return fail(error ? error : lookupError(QStringLiteral("The material could not be downloaded")));
    // An error page is never kept as the material.
    if (const auto refused = statusError(response)) return fail(refused);

    QString extension = response ? usableExtension(response->URL().lastPathComponent()) : QString();
    if (extension.isEmpty()) extension = referenceExtension;
    const QString name = copyName(externalId, extension);
    const QString directory = downloadsDirectory();
    const QString path = directory + QLatin1Char('/') + name;
    {
      std::lock_guard lock(self->m_lock);
      const bool safe = platform::isSafePathComponent(tmpName);
      self->m_tmpFileName = safe ? tmpName : QString();
      self->m_tmpFilePath = safe ? directory + QLatin1Char('/') + tmpName : QString();
    }
    QString failure = QStringLiteral("the downloads folder cannot be made");
    const bool stored =
        NSFileManager::defaultManager()->createDirectoryAtPath(directory, true) && storeCopy(location, path, &failure);
    self->cleanUp();
    if (!stored) {
      NSLogString(
          QStringLiteral("EDTeacherMaterialDownloader: the copy of %1 was not stored: %2").arg(externalId, failure));
      return fail(NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCannotWriteToFile,
                                           {{NSLocalizedDescriptionKey, failure}}));
    }
    if (completion) completion(NSURL::fileURLWithPath(path), nullptr);
  });
  {
    std::lock_guard lock(m_lock);
    m_downloadTask = task;
  }
  task->resume();
}

void EDTeacherMaterialDownloader::streamAudioVideoMaterial(const LMRMaterialPtr &material, StreamBlock completion) {
  NSURLConnectionPtr previous;
  {
    std::lock_guard lock(m_lock);
    previous = std::exchange(m_streamConnection, nullptr);
    m_streamBlock = std::move(completion);
  }
  if (previous) previous->cancel();
  const NSURLRequest request = sessionRequest(material ? material->downloadUrl() : QString());
  if (request.URL().isNil()) {
    reportStream(NSURL(), lookupError(QStringLiteral("The material has no address")));
    return;
  }
  const std::shared_ptr<NSURLConnectionDelegate> delegate = shared_from_this();
  auto connection = std::make_shared<NSURLConnection>(request, delegate);
  {
    std::lock_guard lock(m_lock);
    m_streamConnection = connection;
  }
  connection->start();
}

std::optional<NSURLRequest> EDTeacherMaterialDownloader::willSendRequest(const NSURLConnectionPtr &connection,
                                                                         const NSURLRequest &request,
                                                                         const NSURLResponsePtr &redirectResponse) {
  if (!redirectResponse) return request;
  // The first hop names the stream; the player follows any further ones, so the body is not loaded.
  connection->cancel();
  reportStream(request.URL(), nullptr);
  return std::nullopt;
}

void EDTeacherMaterialDownloader::didReceiveResponse(const NSURLConnectionPtr &connection,
                                                     const NSURLResponsePtr &response) {
  connection->cancel();
  const auto refused = statusError(response);
  reportStream(NSURL(), refused ? refused : lookupError(QStringLiteral("The material has no stream address")));
}

void EDTeacherMaterialDownloader::connectionDidFinishLoading(const NSURLConnectionPtr &) {
  reportStream(NSURL(), lookupError(QStringLiteral("The material has no stream address")));
}

void EDTeacherMaterialDownloader::didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &error) {
  reportStream(NSURL(), error ? error : lookupError(QStringLiteral("The stream address could not be found")));
}

void EDTeacherMaterialDownloader::reportStream(const NSURL &url, const NSErrorPtr &error) {
  StreamBlock block;
  {
    std::lock_guard lock(m_lock);
    block = std::exchange(m_streamBlock, nullptr);
    m_streamConnection = nullptr;
  }
  if (block) block(url, error);
}

void EDTeacherMaterialDownloader::pauseDownload() {
  if (const auto task = downloadTask()) task->suspend();
}

void EDTeacherMaterialDownloader::resumeDownload() {
  if (const auto task = downloadTask()) task->resume();
}

void EDTeacherMaterialDownloader::cancelDownload() {
  if (const auto task = downloadTask()) task->cancel();
}

void EDTeacherMaterialDownloader::cleanUp() {
  QString path;
  {
    std::lock_guard lock(m_lock);
    path = std::exchange(m_tmpFilePath, QString());
    m_tmpFileName.clear();
  }
  const auto files = NSFileManager::defaultManager();
  if (!path.isEmpty() && files->fileExistsAtPath(path)) (void)files->removeItemAtPath(path);
}

QString EDTeacherMaterialDownloader::tmpFileName() const {
  std::lock_guard lock(m_lock);
  return m_tmpFileName;
}

QString EDTeacherMaterialDownloader::tmpFilePath() const {
  std::lock_guard lock(m_lock);
  return m_tmpFilePath;
}

NSURLSessionDownloadTaskPtr EDTeacherMaterialDownloader::downloadTask() const {
  std::lock_guard lock(m_lock);
  return m_downloadTask;
}
