#include "EDTeacherMaterialDownloader.h"

#include "Foundation/NSLog.h"

EDTeacherMaterialDownloader::EDTeacherMaterialDownloader() = default;
EDTeacherMaterialDownloader::~EDTeacherMaterialDownloader() = default;

void EDTeacherMaterialDownloader::downoloadMaterial(const LMRMaterialPtr &, DownloadCompletion completion) {
  NSLogString("EDTeacherMaterialDownloader: downloads are not built yet");
  if (completion) completion(NSURL(), nullptr);
}
void EDTeacherMaterialDownloader::checkIfMaterialIsInCache(const LMRMaterialPtr &, const CacheCompletion &completion) {
  if (completion) completion(NSURL());
}
void EDTeacherMaterialDownloader::streamAudioVideoMaterial(const LMRMaterialPtr &, StreamBlock) {
  NSLogString("EDTeacherMaterialDownloader: stream lookups are not built yet");
}
void EDTeacherMaterialDownloader::pauseDownload() {}
void EDTeacherMaterialDownloader::resumeDownload() {}
void EDTeacherMaterialDownloader::cancelDownload() {}
void EDTeacherMaterialDownloader::cleanUp() {}
QString EDTeacherMaterialDownloader::tmpFileName() const { return {}; }
QString EDTeacherMaterialDownloader::tmpFilePath() const { return {}; }
NSURLSessionDownloadTaskPtr EDTeacherMaterialDownloader::downloadTask() const { return nullptr; }
QString EDTeacherMaterialDownloader::pathMultiExtensionWithString(const QString &) { return {}; }
QString EDTeacherMaterialDownloader::downloadsDirectory() { return {}; }
std::optional<NSURLRequest> EDTeacherMaterialDownloader::willSendRequest(const NSURLConnectionPtr &,
                                                                         const NSURLRequest &request,
                                                                         const NSURLResponsePtr &) {
  return request;
}
void EDTeacherMaterialDownloader::didReceiveResponse(const NSURLConnectionPtr &, const NSURLResponsePtr &) {}
void EDTeacherMaterialDownloader::connectionDidFinishLoading(const NSURLConnectionPtr &) {}
void EDTeacherMaterialDownloader::didFailWithError(const NSURLConnectionPtr &, const NSErrorPtr &) {}
