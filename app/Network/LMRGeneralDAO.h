#pragma once
// Calls of the teacher web API that come before any teacher: the bootstrap properties document,
// the server constants and the localized strings. Completions run where the teacher request
// delivers (the main queue), early failures on the caller's thread.

#include "Foundation/NSError.h"
#include "Network/LMRNetworkHelper.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class LMRServerConstants;
using LMRServerConstantsPtr = std::shared_ptr<LMRServerConstants>;

class LMRGeneralDAO {
public:
  LMRGeneralDAO() = delete;

  using PropertiesCompletion =
      std::function<void(const std::optional<QVariantMap> &properties, const NSErrorPtr &error)>;
  using ConstantsCompletion = std::function<void(const LMRServerConstantsPtr &constants, const NSErrorPtr &error)>;

  // GET of the bag's "ostrane-properties-url"; hands the operations to the session's bootstrap
  // operations and sets the session's environment name.
  static void fetchPropertiesWithCompletionHandler(PropertiesCompletion completion);
  // The bootstrap "constants" operation; error code 10 at once when it is missing.
  static void fetchConstantsWithCompletionHandler(ConstantsCompletion completion);
  // The bootstrap "localizations" operation; the answer becomes the session's localized strings.
  static void fetchLocalizationStringsWithCompletionHandler(std::function<void(const NSErrorPtr &error)> completion);
};
