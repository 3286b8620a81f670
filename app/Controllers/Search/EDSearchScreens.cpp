#include "Controllers/Search/EDSearchScreens.h"

#include "Controllers/Search/EDSearchViewController.h"

void EDSearchScreens::install() {
  EDSearchViewController::setMaker([] { return std::make_shared<EDSearchViewController>(); });
}
