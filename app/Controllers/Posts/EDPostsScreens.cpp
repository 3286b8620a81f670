#include "Controllers/Posts/EDPostsScreens.h"

#include "Controllers/Notepad/EDNotepadPane.h"

void EDPostsScreens::install() { EDNotepadView::setMaker(&EDNotepadPane::viewWithFrame); }
