#pragma once
// Updates of installed applications: the catalogue's newer versions, looked up as items and kept
// for the applications the apps registry (platform::ApplicationRegistry) has installed at an older
// version. Each update item carries one offer, the software update (KSItemOfferIdentifierSoftwareUpdate),
// whose "action-params" buy that version. The block runs once, on the store thread; after
// cancel() it does not run.

#include "Foundation/NSError.h"
#include "Store/KSItem.h"
#include "Store/KSStoreCatalogue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class KSSoftwareUpdatesRequest;
using KSSoftwareUpdatesRequestPtr = std::shared_ptr<KSSoftwareUpdatesRequest>;

class KSSoftwareUpdatesContext {
public:
  virtual ~KSSoftwareUpdatesContext() = default;
  // YES: ask the store now rather than answer from an earlier check (there is none kept).
  bool isForced() const { return m_forced; }

protected:
  bool m_forced = false;
};

class KSMutableSoftwareUpdatesContext : public KSSoftwareUpdatesContext {
public:
  void setForced(bool forced) { m_forced = forced; }
};

class KSSoftwareUpdatesResponse {
public:
  KSSoftwareUpdatesResponse(std::vector<KSItemPtr> items, NSErrorPtr error)
      : m_items(std::move(items)), m_error(std::move(error)) {}
  bool isFailed() const { return m_error != nullptr; }
  const NSErrorPtr &error() const { return m_error; }
  const std::vector<KSItemPtr> &updateItems() const { return m_items; }

private:
  std::vector<KSItemPtr> m_items;
  NSErrorPtr m_error;
};
using KSSoftwareUpdatesResponsePtr = std::shared_ptr<const KSSoftwareUpdatesResponse>;

class KSSoftwareUpdatesRequest : public std::enable_shared_from_this<KSSoftwareUpdatesRequest> {
public:
  using ResponseBlock = std::function<void(const KSSoftwareUpdatesResponsePtr &response)>;

  explicit KSSoftwareUpdatesRequest(const KSSoftwareUpdatesContext &context);
  KSSoftwareUpdatesRequest(const KSSoftwareUpdatesRequest &) = delete;
  KSSoftwareUpdatesRequest &operator=(const KSSoftwareUpdatesRequest &) = delete;

  // False, with the block never called, when it ran before.
  bool startWithResponseBlock(ResponseBlock block);
  void cancel();

private:
  void lookUp(const QVariantList &updates);
  void answer(std::vector<KSItemPtr> items, const NSErrorPtr &error);

  const bool m_forced;
  std::mutex m_mutex;
  ResponseBlock m_block;
  KSCatalogueRun m_run;
};
