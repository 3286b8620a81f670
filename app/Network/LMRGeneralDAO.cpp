#include "Network/LMRGeneralDAO.h"

#include "Network/EDStoreBagController.h"
#include "Network/LMRBootstrapURLs.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRRESTRequest.h"
#include "Network/LMRTeacherMapping.h"
#include "Teacher/LMRServerConstants.h"
#include "Teacher/NSString+LMR.h"

namespace {

// The environment the document names, trimmed and upper-cased; "PRODUCTION" when it names none.
QString environmentName(const QVariantMap &document) {
  QVariant name = document.value(QStringLiteral("QXWeb.envName"));
  if (LMR::isEmptyString(name)) name = document.value(QStringLiteral("QXWeb_envName"));
  const QString text = LMR::isEmptyString(name) ? QStringLiteral("Production") : name.toString();
  return text.trimmed().toUpper();
}

} // namespace

void LMRGeneralDAO::fetchPropertiesWithCompletionHandler(PropertiesCompletion completion) {
  const NSURL url = EDStoreBagController::sharedInstance()->cachedURLForKey(QStringLiteral("ostrane-properties-url"));
  LMRRESTRequest::requestForVerb(QStringLiteral("GET"), url)
      ->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (error) {
          if (completion) completion(std::nullopt, error);
          return;
        }
        const QVariantMap document = parsed.toMap();
        const auto session = LMRQXSession::sharedInstance();
        const QVariant operations = document.value(QStringLiteral("QXWeb_operations"));
        session->bootstrapUrls()->addPropertiesResponse(LMRTeacherMapping::object<LMRPropertiesOperations>(operations));
        session->setCurrentEnvironment(environmentName(document));
        if (completion) completion(document, nullptr);
      });
}

void LMRGeneralDAO::fetchConstantsWithCompletionHandler(ConstantsCompletion completion) {
  const LMRResourceOperationPtr operation = LMRQXSession::sharedInstance()->bootstrapUrls()->constants();
  if (!operation) {
    if (completion)
      completion(nullptr,
                 NSError::errorWithDomain(kLMRErrorDomain, 10,
                                          {{NSLocalizedDescriptionKey,
                                            QStringLiteral("Constants operation is missing from bootstrap URLs")}}));
    return;
  }
  LMRRESTRequest::requestForVerb(operation->verb(), operation->URL())
      ->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (!completion) return;
        if (error)
          completion(nullptr, error);
        else
          completion(LMRTeacherMapping::object<LMRServerConstants>(parsed), nullptr);
      });
}

void LMRGeneralDAO::fetchLocalizationStringsWithCompletionHandler(std::function<void(const NSErrorPtr &)> completion) {
  const LMRResourceOperationPtr operation = LMRQXSession::sharedInstance()->bootstrapUrls()->localizations();
  LMRRESTRequest::requestForVerb(operation ? operation->verb() : QString(), operation ? operation->URL() : NSURL())
      ->startWithConnectionResponseBlock([completion](const KSURLConnectionResponsePtr &response, NSErrorPtr error) {
        const QVariant parsed = LMRTeacherMapping::parse(response, &error);
        if (!error) LMRQXSession::sharedInstance()->setLocalizationStrings(parsed.toMap());
        if (completion) completion(error);
      });
}
