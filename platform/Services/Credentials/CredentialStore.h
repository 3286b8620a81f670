#pragma once
// The substitute credential storage: one file per item, <folder>/<service>/<account>.secret,
// holding the secret's bytes. Folders are owner-only (0700, tightened when found wider), files
// 0600 from their creation; a write goes to a new file that is synced and then renamed over the
// old one, so a crash leaves either the old or the new secret, never a mix. Service and account
// must be safe path components and resolve inside the folder.

#include "Services/Credentials/CredentialStorage.h"

#include <atomic>
#include <mutex>

namespace platform {

class CredentialStore final : public CredentialStorage {
public:
  explicit CredentialStore(QString folder);

  [[nodiscard]] std::optional<QByteArray> secretForItem(const QString &service, const QString &account,
                                                        NSErrorPtr *error = nullptr) override;
  [[nodiscard]] bool setSecretForItem(const QByteArray &secret, const QString &service, const QString &account,
                                      NSErrorPtr *error = nullptr) override;
  [[nodiscard]] bool removeItem(const QString &service, const QString &account, NSErrorPtr *error = nullptr) override;

  const QString &folder() const { return m_folder; }
  // The file that holds the item (it need not exist); empty for names that cannot name an item.
  QString pathForItem(const QString &service, const QString &account) const;

  // For tests: writes stop after the new file is synced and before it replaces the old one, as if
  // the process were killed there; the write fails and its temporary file stays behind.
  void setInterruptedBeforeRenameForTesting(bool interrupted) { m_interruptBeforeRename = interrupted; }

private:
  bool checkedItem(const QString &service, const QString &account, QString *path, NSErrorPtr *error) const;
  bool ensureFolder(const QString &path, NSErrorPtr *error) const;

  const QString m_folder;
  std::mutex m_mutex; // one write or removal at a time, so temporary files do not race
  std::atomic<bool> m_interruptBeforeRename = false;
};

} // namespace platform
