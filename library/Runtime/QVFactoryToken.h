#pragma once
// The tag of a constructor that only its class can call. The class's factories pass one; nobody
// else can make one (its constructor is private, so not even from "{}"), so every instance lives in
// a shared pointer and weak_from_this always holds. Copies are free to pass through make_shared.
// A base whose objects need a second step after the constructor (QVViewController and its make,
// the application's screen bases not built on it) takes one in every constructor, its subclasses'
// included, so its make() is the only way in and always runs that step.

template <typename Owner> class QVFactoryToken {
  friend Owner;
  QVFactoryToken() = default;
};
