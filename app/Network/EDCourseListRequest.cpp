#include "Network/EDCourseListRequest.h"

EDCourseListRequest::EDCourseListRequest() : EDDiscussionRequestBase(QStringLiteral("EDCourseListRequest")) {}

void EDCourseListRequest::processServerResponseWithData(const std::optional<QByteArray> &data,
                                                        const NSErrorPtr &error) {
  if (error || !data) return callDelegateWithError(error);
  NSErrorPtr parseError;
  const QVariant json = parsedJSON(data, &parseError);
  if (json.typeId() != QMetaType::QVariantList) return callDelegateWithGenericError();
  std::vector<EDCourseListResultItemPtr> list;
  for (const QVariant &element : json.toList()) {
    auto item = std::make_shared<EDCourseListResultItem>();
    item->populateWithJSON(element.toMap());
    if (item->validateHasMinimumData()) list.push_back(std::move(item));
  }
  callDelegateWithResult(list, nullptr);
}

void EDCourseListRequest::callDelegateWithResult(const std::optional<std::vector<EDCourseListResultItemPtr>> &result,
                                                 const NSErrorPtr &error) {
  reportTo(&EDCourseListRequest::m_delegate, &EDCourseListRequestDelegate::courseListRequestDidFinish, result, error);
}
