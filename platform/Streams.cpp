/*
 * Both calls move the one shared Position: Write overwrites in place and grows Data when needed,
 * while Read copies at most the bytes left.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cstring>

void TMemoryStream::Write(const void* p, std::size_t n) {
  if (Position + n > Data.size()) Data.resize(Position + n);
  if (n) std::memcpy(Data.data() + Position, p, n);
  Position += n;
}

std::size_t TMemoryStream::Read(void* p, std::size_t n) {
  const std::size_t avail = Position < Data.size() ? Data.size() - Position : 0;
  const std::size_t k = std::min(n, avail);
  if (k) std::memcpy(p, Data.data() + Position, k);
  Position += k;
  return k;
}
