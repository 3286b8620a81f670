#pragma once
// One upload as an operation: obtains a signed upload URL from the teacher web API, sends the
// job's multipart body there (streamed through a connection of its own, or in memory through the
// teacher transport) and turns the answer into a material. Its queue place is held until the
// delegate has been told the outcome, once, on the main queue. Nothing is retried.

#include "LMRUploadMaterialRequest.h"
#include "LMRUploadTaskDelegate.h"

#include "Foundation/NSOperation.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLConnectionUploadDelegate.h"
#include "Store/KSURLConnectionResponse.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class LMRRESTRequest;
class LMRUploadTask;
using LMRUploadTaskPtr = std::shared_ptr<LMRUploadTask>;
using LMRMaterialPtr = std::shared_ptr<LMRMaterial>;

class LMRUploadTask : public NSOperation, public NSURLConnectionDelegate, public NSURLConnectionUploadDelegate {
public:
  explicit LMRUploadTask(LMRUploadMaterialRequestPtr uploadRequest);
  ~LMRUploadTask() override;

  // The provisioning error of a signed upload address that is not https.
  static inline const QString kSignedUploadURLNotSecure = QStringLiteral("The upload address is not secure.");

  void main() override;
  // A task whose upload is under way stops it and tells the delegate once, with a cancelled
  // error; one not yet under way on the main queue ends without a word or a request.
  void cancel() override;

  void uploadProvisionedTaskToSignedURL();
  void handleProvisioningError(const NSErrorPtr &error);
  // The material of an upload answer, or the error that says why there is none.
  LMRMaterialPtr handleUploadResponse(const KSURLConnectionResponsePtr &response, NSErrorPtr *error);

  // Sent bytes over the body's length, in percent; 0 before anything is known.
  float percentComplete() const;
  bool isUploadComplete() const { return percentComplete() == 100.0f; }

  const LMRUploadMaterialRequestPtr &uploadRequest() const { return m_uploadRequest; }
  std::shared_ptr<LMRUploadTaskDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(std::weak_ptr<LMRUploadTaskDelegate> delegate) { m_delegate = std::move(delegate); }
  long long totalBytesSent() const { return m_totalBytesSent; }
  long long totalBytesExpectedToSend() const { return m_totalBytesExpectedToSend; }
  bool isOpenInTask() const { return m_isOpenInTask; }
  void setIsOpenInTask(bool value) { m_isOpenInTask = value; }
  bool hasCalledBack() const { return m_hasCalledBack; }

  // The streamed upload's connection.
  void didReceiveResponse(const NSURLConnectionPtr &connection, const NSURLResponsePtr &response) override;
  void didReceiveData(const NSURLConnectionPtr &connection, const QByteArray &data) override;
  void connectionDidFinishLoading(const NSURLConnectionPtr &connection) override;
  void didFailWithError(const NSURLConnectionPtr &connection, const NSErrorPtr &error) override;
  void didSendBodyData(const NSURLConnectionPtr &connection, long long bytesWritten, long long totalBytesWritten,
                       long long totalBytesExpectedToWrite) override;

private:
  LMRUploadTaskPtr self();
  void startUpload();
  void provisioned(const QString &text, const NSErrorPtr &error);
  void uploadInMemory();
  void uploadStreamed();
  // Tells the delegate (through `tell`) unless the task has already called back, then frees the
  // queue place. Main queue only.
  void callBack(const std::function<void(const std::shared_ptr<LMRUploadTaskDelegate> &)> &tell);
  void finishWithMaterial(const LMRMaterialPtr &material, const NSErrorPtr &error);
  // A task cancelled while it runs: its load stops and the delegate hears a cancelled error.
  void reportCancelled();

  LMRUploadMaterialRequestPtr m_uploadRequest;
  std::weak_ptr<LMRUploadTaskDelegate> m_delegate;
  std::atomic<long long> m_totalBytesSent{0};
  std::atomic<long long> m_totalBytesExpectedToSend{0};
  bool m_isOpenInTask = false;
  QByteArray m_responseData;
  NSURLResponsePtr m_urlResponse;
  NSURLConnectionPtr m_connection;
  // The in-memory upload's request, kept so that a cancel stops it too.
  std::shared_ptr<LMRRESTRequest> m_inMemoryRequest;
  bool m_underWay = false; // main queue only: provisioning or the upload has been sent
  bool m_reported = false; // main queue only
  std::atomic<bool> m_hasCalledBack{false};
  std::mutex m_waitMutex;
  std::condition_variable m_waitCondition;
};
