#pragma once
// Scalar types and constants shared by every layer.

#include <cstdint>

// long long rather than std::int64_t (long on Linux): QVariant(NSInteger) then holds a qlonglong,
// the kind that bindings and serializers treat as the platform's 64-bit integer.
using NSInteger = long long;
using NSUInteger = unsigned long long;
using NSTimeInterval = double;

// A search that finds nothing answers this.
inline constexpr NSInteger NSNotFound = 2147483647;

enum NSComparisonResult : NSInteger {
  NSOrderedAscending = -1,
  NSOrderedSame = 0,
  NSOrderedDescending = 1,
};

template <typename T> constexpr NSComparisonResult NSCompareScalars(const T &a, const T &b) {
  return a < b ? NSOrderedAscending : (b < a ? NSOrderedDescending : NSOrderedSame);
}

// Bit-set enums (the platform's NS_OPTIONS): `a | b` stays of the enum's type.
#define NS_OPTIONS_OPERATORS(E)                                                                                        \
  constexpr E operator|(E a, E b) {                                                                                    \
    return static_cast<E>(static_cast<unsigned long long>(a) | static_cast<unsigned long long>(b));                    \
  }                                                                                                                    \
  constexpr E operator&(E a, E b) {                                                                                    \
    return static_cast<E>(static_cast<unsigned long long>(a) & static_cast<unsigned long long>(b));                    \
  }

// Classes by name. Every class declared in the platform, library and application headers is
// known (a table generated at build time); a class declared elsewhere (a test's) is known once
// registered. A class whose declared bases name no known class has NSObject as its superclass.
#include <QString>

#include <typeinfo>

struct objc_class;
using Class = const objc_class *;

// Null when no class has that name.
Class NSClassFromString(const QString &name);
QString NSStringFromClass(Class cls);
// Null for NSObject (the root) and for null.
Class class_getSuperclass(Class cls);
// Whether `cls` is `ancestor` or one of its subclasses.
bool class_isSubclassOfClass(Class cls, Class ancestor);
bool NSClassIsSubclassOfClassNamed(const QString &name, const QString &ancestorName);

class NSObject;
// The object's class: the dynamic C++ class's name looked up (registered on first sight when
// undeclared, under NSObject).
Class object_getClass(const NSObject &object);
// The runtime name of a C++ class: demangled, namespaces dropped.
QString NSClassNameFromTypeInfo(const std::type_info &type);

// Declares classes the generated table does not cover: pairs of a class name and its
// superclass's name (empty for NSObject). An already known class keeps its first declaration.
struct NSClassDeclaration {
  const char *name;
  const char *superclassName;
};
void NSRegisterClassDeclarations(const NSClassDeclaration *declarations, int count);
