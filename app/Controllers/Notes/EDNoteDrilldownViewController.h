#pragma once
// One note on its own. Built with the notes screens.

#include "Shell/Controllers/EDViewController.h"

#include <memory>

class AEAnnotationProtocol;

class EDNoteDrilldownViewController : public EDViewController {
public:
  // Nil before a note is drilled into.
  virtual std::shared_ptr<AEAnnotationProtocol> note() const = 0;
};
