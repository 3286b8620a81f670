#pragma once
// What every discussion, enrolment and profile request wrapper does alike: check its inputs, pick
// the teacher service when the user teaches the course and the store-authenticated request
// otherwise, send once, and report once on the main queue. The generic error has the wrapper's
// class name as domain and code -1.

#include "Network/EDCUPRequest.h"
#include "Network/LMRRESTRequest.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EDDiscussionRequestBase : public EDCUPRequestDelegate,
                                public std::enable_shared_from_this<EDDiscussionRequestBase> {
public:
  ~EDDiscussionRequestBase() override;

  // Starts the operation; called once. The report always comes later, on the main queue.
  void send();

  // The store-authenticated request's answer.
  void didFinishWithData(const EDCUPRequestPtr &request, const std::optional<QByteArray> &data,
                         const NSErrorPtr &error) override;

  virtual bool hasMinimumRequestInfo() const = 0;
  virtual void processServerResponseWithData(const std::optional<QByteArray> &data, const NSErrorPtr &error) = 0;
  virtual void callDelegateWithError(const NSErrorPtr &error) = 0;
  void callDelegateWithGenericError();

protected:
  explicit EDDiscussionRequestBase(QString className) : m_className(std::move(className)) {}

  // Called by send before anything else.
  virtual void willSend() {}
  // The course that decides the path; empty: always the student path.
  virtual QString courseIDForPath() const = 0;
  // The teacher service's request (nil: the generic error); only asked when the user teaches.
  virtual LMRRESTRequestPtr createTeacherRequest() = 0;
  // The store-authenticated request, ready to send; nil: the generic error.
  virtual EDCUPRequestPtr createCUPRequest() = 0;
  virtual bool shouldProcessAuthForCUPRequest() const = 0;
  virtual QString genericErrorDescription() const = 0;

  // An error of the wrapper's domain, code -1, with this description.
  NSErrorPtr errorWithDescription(const QString &description) const;
  // Runs `call` on the main queue, keeping this wrapper alive until then.
  void reportOnMainQueue(std::function<void()> call);
  // Queues `method` of the delegate held in `field` of the wrapper, read again when the block runs;
  // nothing when there is no delegate now.
  template <class Self, class Delegate, class... Params, class... Args>
  void reportTo(std::weak_ptr<Delegate> Self::*field,
                void (Delegate::*method)(const std::shared_ptr<Self> &, Params...), Args... args) {
    auto self = selfAs<Self>();
    if (((*self).*field).expired()) return;
    reportOnMainQueue([self, field, method, args...] {
      if (const auto delegate = ((*self).*field).lock()) ((*delegate).*method)(self, args...);
    });
  }
  template <class T> std::shared_ptr<T> selfAs() { return std::static_pointer_cast<T>(shared_from_this()); }
  const EDCUPRequestPtr &keptRequest() const { return m_request; }

  // The JSON of the answer; invalid with the parser's error when it does not parse.
  static QVariant parsedJSON(const std::optional<QByteArray> &data, NSErrorPtr *error);
  // Each element of a JSON array filled into a record, valid ones only; nullopt when the answer
  // is not an array (with the parser's error, nil for valid JSON of another kind).
  template <class Record>
  static std::optional<std::vector<std::shared_ptr<Record>>> recordList(const std::optional<QByteArray> &data,
                                                                        NSErrorPtr *error) {
    const QVariant json = parsedJSON(data, error);
    if (json.typeId() != QMetaType::QVariantList) return std::nullopt;
    std::vector<std::shared_ptr<Record>> list;
    for (const QVariant &element : json.toList()) {
      auto record = std::make_shared<Record>();
      record->populateWithJSON(element.toMap());
      if (element.typeId() == QMetaType::QVariantMap && record->validate()) list.push_back(std::move(record));
    }
    return list;
  }
  // The hide/redact body of the teacher service: "isRedacted" only to redact, "isVisible" when
  // given; empty when there is nothing to change.
  static QVariantMap updateBody(const std::optional<bool> &isVisible, const std::optional<bool> &isRedacted);
  // "1", "0" or "(null)", as a boolean number prints.
  static QString flagText(const std::optional<bool> &flag);
  // A single record answer: nullopt after reporting the transport's or the parser's error; else
  // the filled record with an error made of `describe` when it is invalid.
  template <class Record>
  std::optional<std::pair<std::shared_ptr<Record>, NSErrorPtr>>
  singleRecord(const std::optional<QByteArray> &data, const NSErrorPtr &error,
               const std::function<QString(const Record &, const QString &json)> &describe) {
    if (error || !data) {
      callDelegateWithError(error);
      return std::nullopt;
    }
    NSErrorPtr parseError;
    const QVariant json = parsedJSON(data, &parseError);
    if (!json.isValid()) {
      callDelegateWithError(parseError);
      return std::nullopt;
    }
    auto record = std::make_shared<Record>();
    record->populateWithJSON(json.toMap());
    if (record->validate()) return std::make_pair(record, NSErrorPtr());
    return std::make_pair(record, errorWithDescription(describe(*record, QString::fromUtf8(*data))));
  }
  // Teacher JSON body, written as standard JSON.
  static QByteArray JSONBody(const QVariant &object);

private:
  QString m_className;
  EDCUPRequestPtr m_request;
};

// A description's "%@" for a text: the text, or "(null)".
QString EDDescriptionText(const QString &text);
