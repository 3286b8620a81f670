#pragma once
// Fetches the file of a teacher material (behind the teacher session's cookies, which go only to
// the teacher service's own https hosts, checked at every redirect) into
// Caches/Downloads, reusing the copy there on later requests, or finds the address an audio or
// video material streams from. One downloader per request; its owner keeps it alive while it works.
// Only successful (2xx) answers become copies, and names from the server must stay one path
// component inside the downloads folder.

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLConnection.h"
#include "Foundation/NSURLSession.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LMRMaterial;
using LMRMaterialPtr = std::shared_ptr<LMRMaterial>;

class EDTeacherMaterialDownloader;
using EDTeacherMaterialDownloaderPtr = std::shared_ptr<EDTeacherMaterialDownloader>;

class EDTeacherMaterialDownloader : public NSURLConnectionDelegate,
                                    public std::enable_shared_from_this<EDTeacherMaterialDownloader> {
public:
  // A file URL and no error, or a nil URL and the error. On the session's queue.
  using DownloadCompletion = std::function<void(const NSURL &fileURL, const NSErrorPtr &error)>;
  // The copy's file URL, or nil. Called synchronously.
  using CacheCompletion = std::function<void(const NSURL &fileURL)>;
  // Called once per lookup: the stream address and no error, or a nil URL and the error. On the
  // run loop of the thread that started the lookup.
  using StreamBlock = std::function<void(const NSURL &url, const NSErrorPtr &error)>;

  EDTeacherMaterialDownloader();
  ~EDTeacherMaterialDownloader() override;

  // (sic) The spelling callers use.
  void downoloadMaterial(const LMRMaterialPtr &material, DownloadCompletion completion);
  void checkIfMaterialIsInCache(const LMRMaterialPtr &material, const CacheCompletion &completion);
  void streamAudioVideoMaterial(const LMRMaterialPtr &material, StreamBlock completion);

  void pauseDownload();
  void resumeDownload();
  void cancelDownload();
  // Removes the file at tmpFilePath, if any, and forgets both names.
  void cleanUp();

  QString tmpFileName() const;
  QString tmpFilePath() const;
  NSURLSessionDownloadTaskPtr downloadTask() const;

  // The text after the first "." ("tar.gz" for "a.tar.gz"); null without a "." or when it ends
  // the text.
  static QString pathMultiExtensionWithString(const QString &string);
  // Caches/Downloads.
  static QString downloadsDirectory();

  // The stream lookup's connection.
  std::optional<NSURLRequest> willSendRequest(const NSURLConnectionPtr &connection, const NSURLRequest &request,
                                              const NSURLResponsePtr &redirectResponse) override;
  void didReceiveResponse(const NSURLConnectionPtr &connection, const NSURLResponsePtr &response) override;
  void connectionDidFinishLoading(const NSURLConnectionPtr &connection) override;
  void didFailWithError(const NSURLConnectionPtr &connection, const NSErrorPtr &error) override;

private:
  // Hands the lookup's one answer to the stream block and forgets both.
  void reportStream(const NSURL &url, const NSErrorPtr &error);

  mutable std::mutex m_lock;
  struct ScopedRedirects;
  std::shared_ptr<ScopedRedirects> m_redirects; // the session's delegate
  NSURLSessionPtr m_session;
  NSURLSessionDownloadTaskPtr m_downloadTask;
  NSURLConnectionPtr m_streamConnection;
  StreamBlock m_streamBlock;
  QString m_tmpFileName;
  QString m_tmpFilePath;
};
