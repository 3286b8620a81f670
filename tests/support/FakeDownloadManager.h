#pragma once
// A download manager for tests of its callers: no store and no transfers. Tests drive each job's
// phase, bytes, totals and errors, say what can be cancelled, and fire the observer callbacks
// when they choose (synchronously, on the calling thread). Every add, cancel and finish is
// recorded.

#include "Store/KSDownloadManager.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace lumora::test {

class FakeDownloadManager final : public KSDownloadManager {
public:
  explicit FakeDownloadManager(const KSDownloadManagerOptions &options = {});

  // The manager's interface. addDownloads lists the jobs at once (phase Downloading) and runs the
  // completion with addError() on the calling thread; cancelDownloads of a job that can be
  // cancelled sets it Canceled (or, with cancelError() set, leaves it and reports that error);
  // finishDownloads drops the jobs from downloads().
  std::vector<KSDownloadPtr> downloads() const override;
  void addDownloads(const std::vector<KSDownloadPtr> &downloads, Completion completion = {}) override;
  void cancelDownloads(const std::vector<KSDownloadPtr> &downloads, Completion completion = {}) override;
  bool canCancelDownload(const KSDownloadPtr &download) const override;
  void finishDownloads(const std::vector<KSDownloadPtr> &downloads) override;

  // Driving. A job the manager knows without an add (an earlier launch, a purchase).
  void insertDownload(const KSDownloadPtr &download);
  KSDownloadPtr downloadWithIdentifier(qint64 persistentIdentifier) const;
  void setPhase(const KSDownloadPtr &download, const QString &phase, const NSErrorPtr &error = nullptr);
  // percentComplete < 0: bytesDownloaded / bytesTotal (0 when the total is not positive).
  void setProgress(const KSDownloadPtr &download, qint64 bytesDownloaded, qint64 bytesTotal,
                   double percentComplete = -1.0, double estimatedSecondsRemaining = -1.0);
  // By default a job can be cancelled while Downloading or Failed.
  void setCanCancel(const KSDownloadPtr &download, bool canCancel);
  void setAddError(const NSErrorPtr &error);
  void setCancelError(const NSErrorPtr &error);

  // Calls the observers (a snapshot of them) with these jobs, or with every job when none given.
  void fireDownloadStatesDidChange(std::vector<KSDownloadPtr> downloads = {});
  void fireDownloadsDidChange();

  // Records: "add <id>", "cancel <id>", "finish <id>" in call order.
  QStringList callLog() const;
  std::vector<KSDownloadPtr> addedDownloads() const;
  QList<qint64> canceledIdentifiers() const;
  QList<qint64> finishedIdentifiers() const;

private:
  mutable std::mutex m_mutex;
  std::vector<KSDownloadPtr> m_downloads;
  std::vector<KSDownloadPtr> m_added;
  QMap<qint64, bool> m_canCancel;
  NSErrorPtr m_addError;
  NSErrorPtr m_cancelError;
  QStringList m_log;
  QList<qint64> m_canceled;
  QList<qint64> m_finished;
};

} // namespace lumora::test
