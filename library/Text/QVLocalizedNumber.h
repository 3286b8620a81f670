#pragma once
// Numbers as text in the user's locale. Each thread keeps its own decimal formatters, made with
// the locale current when the thread first formats.

#include "Foundation/NSObjCRuntime.h"

#include <QString>
#include <QVariant>

QString QVLocalizedStringFromNumber(const QVariant &number);
QString QVLocalizedStringFromInteger(NSInteger value);
QString QVLocalizedStringFromNumberWithoutGrouping(const QVariant &number);
