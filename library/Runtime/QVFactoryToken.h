#pragma once
// The tag of a constructor that only its class can call. The class's factories pass one; nobody
// else can make one (its constructor is private, so not even from "{}"), so every instance lives in
// a shared pointer and weak_from_this always holds. Copies are free to pass through make_shared.

template <typename Owner> class QVFactoryToken {
  friend Owner;
  QVFactoryToken() = default;
};
