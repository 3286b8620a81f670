#include "LMRUploadTask.h"

#include "LMRMaterial.h"
#include "LMRMaterialDAO.h"

#include "Foundation/NSInputStreamBodyDevice.h"
#include "Foundation/NSURLError.h"
#include "Foundation/dispatch.h"
#include "Foundation/dispatch_main.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRRESTRequest.h"
#include "Teacher/LMRObjectMapper.h"

namespace {

NSErrorPtr LMRUploadTask_cancelledError() {
  return NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCancelled,
                                  {{NSLocalizedDescriptionKey, QStringLiteral("The upload was cancelled")}});
}

} // namespace

LMRUploadTask::LMRUploadTask(LMRUploadMaterialRequestPtr uploadRequest) : m_uploadRequest(std::move(uploadRequest)) {}

LMRUploadTask::~LMRUploadTask() = default;

LMRUploadTaskPtr LMRUploadTask::self() { return std::static_pointer_cast<LMRUploadTask>(shared_from_this()); }

float LMRUploadTask::percentComplete() const {
  const long long sent = m_totalBytesSent, expected = m_totalBytesExpectedToSend;
  return sent && expected ? float(double(sent) / double(expected) * 100.0) : 0.0f;
}

void LMRUploadTask::main() {
  if (isCancelled()) return;
  // The answers come where the transport and the connection deliver them, the main queue.
  platform::runOnMain([task = self()] { task->startUpload(); });
  platform::PoolWait poolWait;
  std::unique_lock lock(m_waitMutex);
  m_waitCondition.wait(lock, [this] { return m_hasCalledBack.load(); });
}

void LMRUploadTask::startUpload() {
  // Cancelled before it got under way: it ends without telling anyone.
  if (isCancelled()) {
    callBack(nullptr);
    return;
  }
  m_underWay = true;
  const auto &job = m_uploadRequest;
  auto answer = [task = self()](const QString &text, const NSErrorPtr &error) { task->provisioned(text, error); };
  if (job->isOpenInRequest() && job->containsCourseServiceURL())
    LMRMaterialDAO::provisionSignedUploadURLForCourseServiceURL(job->serviceUrl(), answer);
  else if (!job->signedUploadURL().isNil())
    uploadProvisionedTaskToSignedURL();
  else if (job->isCourseMaterial() && job->containsCourseServiceURL())
    LMRMaterialDAO::provisionSignedUploadURLForCourseServiceURL(job->serviceUrl(), answer);
  else if (job->isCourseMaterial())
    LMRMaterialDAO::provisionSignedUploadURLForCurrentCourse(answer);
  else
    LMRMaterialDAO::provisionSignedUploadURLForTeacher(answer);
}

void LMRUploadTask::provisioned(const QString &text, const NSErrorPtr &error) {
  if (error) {
    handleProvisioningError(error);
    return;
  }
  m_uploadRequest->setSignedUploadURL(NSURL::URLWithString(text.trimmed()));
  uploadProvisionedTaskToSignedURL();
}

void LMRUploadTask::handleProvisioningError(const NSErrorPtr &error) {
  callBack([&](const auto &delegate) { delegate->didErrorOnProvisioning(error, self()); });
}

void LMRUploadTask::uploadProvisionedTaskToSignedURL() {
  // Cancelled before it got under way: it ends without telling anyone.
  if (isCancelled()) {
    callBack(nullptr);
    return;
  }
  // The address carries its own authorisation and the body is the teacher's file: never in clear.
  const NSURL signedURL = m_uploadRequest->signedUploadURL();
  if (signedURL.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || signedURL.host().isEmpty()) {
    handleProvisioningError(NSError::errorWithDomain(kLMRErrorDomain, NSURLErrorBadURL,
                                                     {{NSLocalizedDescriptionKey, kSignedUploadURLNotSecure}}));
    return;
  }
  m_uploadRequest->setMaterialUploadResponse(nullptr);
  if (m_uploadRequest->uploadStream())
    uploadStreamed();
  else
    uploadInMemory();
}

void LMRUploadTask::uploadStreamed() {
  const auto &stream = m_uploadRequest->uploadStream();
  NSMutableURLRequest request(m_uploadRequest->signedUploadURL());
  request.setHTTPMethod(QStringLiteral("POST"));
  request.setValueForHTTPHeaderField(stream->contentTypeValueForHeader(), QStringLiteral("Content-Type"));
  request.setValueForHTTPHeaderField(stream->contentLengthValueForHeader(), QStringLiteral("Content-Length"));
  // The signed URL is a host outside the teacher service: the session's cookies stay home.
  request.setHTTPBodyStream(std::make_shared<NSInputStreamBodyDevice>(stream, (long long)stream->contentLength(),
                                                                      m_uploadRequest->signedUploadURL()));
  m_totalBytesExpectedToSend = (long long)stream->contentLength();
  m_responseData = QByteArray();
  m_urlResponse = nullptr;
  m_connection = NSURLConnection::connectionWithRequest(request, std::weak_ptr<NSURLConnectionDelegate>(self()));
}

void LMRUploadTask::uploadInMemory() {
  const auto request = LMRMaterialDAO::RESTRequestFromUploadMaterialRequest(m_uploadRequest);
  m_totalBytesExpectedToSend = m_uploadRequest->data().size();
  m_inMemoryRequest = request;
  request->startWithConnectionResponseBlock(
      [task = self()](const KSURLConnectionResponsePtr &response, const NSErrorPtr &error) {
        if (error) {
          task->callBack([&](const auto &delegate) { delegate->didErrorOnUpload(error, task); });
          return;
        }
        task->m_totalBytesSent = task->m_totalBytesExpectedToSend.load();
        NSErrorPtr failure;
        const auto material = task->handleUploadResponse(response, &failure);
        task->finishWithMaterial(material, failure);
      });
}

LMRMaterialPtr LMRUploadTask::handleUploadResponse(const KSURLConnectionResponsePtr &response, NSErrorPtr *error) {
  LMRQXSession::storeLastModifyDateHeader(response);
  const QVariant parsed =
      LMRNetworkHelper::handleResponseData(response ? response->bodyData() : QByteArray(), response, error);
  if (*error) return nullptr;
  const qint64 status = response ? response->statusCode() : 0;
  if (parsed.typeId() == QMetaType::QVariantList) {
    *error = NSError::errorWithDomain(kLMRErrorDomain, status,
                                      {{NSLocalizedDescriptionKey, QStringLiteral("Unable to add new material.")}});
    return nullptr;
  }
  // A status the mapping leaves errorless but outside 2xx is no material either.
  if (status < 200 || status >= 300) {
    *error = NSError::errorWithDomain(
        kLMRErrorDomain, status,
        {{NSLocalizedDescriptionKey, QStringLiteral("The server answered with status %1").arg(status)}});
    return nullptr;
  }
  auto material = LMRQXSession::sharedInstance()->objectMapper()->newObjectFromJSONObject<LMRMaterial>(parsed);
  if (!material)
    *error = NSError::errorWithDomain(kLMRErrorDomain, status,
                                      {{NSLocalizedDescriptionKey, QStringLiteral("Unable to add new material.")}});
  return material;
}

void LMRUploadTask::finishWithMaterial(const LMRMaterialPtr &material, const NSErrorPtr &error) {
  callBack([&](const auto &delegate) {
    if (material)
      delegate->didUploadMaterial(material, self());
    else
      delegate->didErrorOnUpload(error, self());
  });
}

void LMRUploadTask::callBack(const std::function<void(const std::shared_ptr<LMRUploadTaskDelegate> &)> &tell) {
  if (m_reported) return;
  m_reported = true;
  const LMRUploadTaskPtr keep = self();
  m_connection = nullptr;
  m_inMemoryRequest = nullptr;
  if (tell)
    if (const auto delegate = m_delegate.lock()) tell(delegate);
  {
    std::lock_guard lock(m_waitMutex);
    m_hasCalledBack = true;
  }
  m_waitCondition.notify_all();
}

void LMRUploadTask::cancel() {
  NSOperation::cancel();
  // Whether the upload is under way is decided on the main queue, where it starts: the operation's
  // own executing state is set on its queue's thread and would race with the cancel.
  platform::runOnMain([task = self()] { task->reportCancelled(); });
}

void LMRUploadTask::reportCancelled() {
  // Not under way yet: the queue lets it go, or its start sees the cancel and ends it silently.
  if (!m_underWay || m_reported) return;
  if (m_connection) m_connection->cancel();
  // Left running, a cancelled in-memory upload would still become a material on the server. Its
  // own cancelled answer comes after the report and finds the task called back.
  const auto request = m_inMemoryRequest;
  callBack([&](const auto &delegate) { delegate->didErrorOnUpload(LMRUploadTask_cancelledError(), self()); });
  if (request) request->cancel();
}

void LMRUploadTask::didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &response) {
  m_urlResponse = response;
}

void LMRUploadTask::didReceiveData(const NSURLConnectionPtr &, const QByteArray &data) {
  if (!data.isEmpty()) m_responseData += data;
}

void LMRUploadTask::connectionDidFinishLoading(const NSURLConnectionPtr &) {
  const auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(m_urlResponse);
  const auto response =
      http ? std::make_shared<const KSURLConnectionResponse>(http->URL(), http->statusCode(), http->rawHeaderFields(),
                                                             m_responseData)
           : nullptr;
  NSErrorPtr error;
  const auto material = handleUploadResponse(response, &error);
  finishWithMaterial(material, error);
}

void LMRUploadTask::didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &error) {
  callBack([&](const auto &delegate) { delegate->didErrorOnUpload(error, self()); });
}

void LMRUploadTask::didSendBodyData(const NSURLConnectionPtr &, long long, long long totalBytesWritten,
                                    long long totalBytesExpectedToWrite) {
  m_totalBytesSent = totalBytesWritten;
  if (totalBytesExpectedToWrite > 0) m_totalBytesExpectedToSend = totalBytesExpectedToWrite;
}
