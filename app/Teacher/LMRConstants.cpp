#include "LMRConstants.h"

#include <QHash>

NSUInteger LMRConstants::teacherRoleTypeForRoleString(const QString &role) {
  static const QHash<QString, NSUInteger> types = {{QStringLiteral("OWNER"), 4},
                                                   {QStringLiteral("EDITOR"), 1},
                                                   {QStringLiteral("EDITOR_REQUESTED"), 2},
                                                   {QStringLiteral("REQUESTED"), 2},
                                                   {QStringLiteral("EDITOR_DECLINED"), 3},
                                                   {QStringLiteral("DECLINED"), 3},
                                                   {QStringLiteral("INCOMING_TRANSFER"), 5},
                                                   {QStringLiteral("OUTGOING_TRANSFER"), 6}};
  return types.value(role.toUpper(), 0);
}
