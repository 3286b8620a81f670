#pragma once
// A look at a PDF's page tree before the engine reads it: a node reached twice (a cycle, or kids
// that name one child many times over) makes a tree that stands for far more pages than the file
// holds, which the engine walks for as long as it takes. Objects are found by scanning the file
// (stream data skipped) and inside compressed object streams, the later definition winning as in
// an updated file; whatever cannot be read is left for the engine to judge.

#include <QByteArrayView>

enum class PageTreeVerdict {
  Sound,     // every node reached once
  Malformed, // a node reached twice
  Unknown,   // the tree could not be followed; the engine decides
};

PageTreeVerdict checkPageTree(QByteArrayView file);
