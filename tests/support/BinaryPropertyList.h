#pragma once
// Binary property lists written byte by byte, for lists no writer of ours would produce.

#include <QByteArray>
#include <QList>

namespace lumora::test {

// A binary list of the given objects (one-byte offsets and references), the first the top.
inline QByteArray binaryPropertyList(const QList<QByteArray> &objects) {
  QByteArray out("bplist00");
  QByteArray offsets;
  for (const QByteArray &o : objects) {
    offsets.append(char(out.size()));
    out.append(o);
  }
  const char tableOffset = char(out.size());
  out.append(offsets);
  out.append(QByteArray(6, '\0') + "\x01\x01");
  out.append(QByteArray(7, '\0') + char(objects.size()) + QByteArray(8, '\0') + QByteArray(7, '\0') + tableOffset);
  return out;
}

// Objects `first` .. `first` + `levels` - 1, each an array holding `width` references to the next,
// then the integer 1: a few bytes that stand for `width` ^ `levels` integers.
inline QList<QByteArray> sharedArrays(int first, int levels, int width) {
  QList<QByteArray> objects;
  for (int level = 0; level < levels; ++level)
    objects.append(QByteArray(1, char(0xA0 | width)) + QByteArray(width, char(first + level + 1)));
  objects.append("\x10\x01");
  return objects;
}

} // namespace lumora::test
