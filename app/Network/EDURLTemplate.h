#pragma once
// Filling the store bag's URL templates with values from the server: identifiers are
// percent-encoded and refused when they could leave their path segment, and a host is taken only
// when it is a trusted store host.

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace ED {

// An identifier ready for a URL path: nullopt when empty or holding "/", "?", "#" or "..".
std::optional<QString> pathIdentifier(const QString &id);
// A course host: only a plain name among the trusted store hosts, in lower case.
std::optional<QString> trustedHostname(const QString &host);
// The bag template of `key` with every occurrence of each placeholder replaced, in the order
// given; nullopt when the template is missing or a value was refused.
std::optional<QString> filledBagTemplate(const QString &key,
                                         const std::vector<std::pair<QString, std::optional<QString>>> &values);

} // namespace ED
