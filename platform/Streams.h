// A growable in-memory byte stream with a position, as the media code hands
// movies and pictures around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TMemoryStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : Data(std::move(bytes)) {}

  std::size_t Size() const { return Data.size(); }
  void SetSize(std::size_t n) { Data.resize(n); if (Position > n) Position = n; }
  const std::uint8_t* Memory() const { return Data.data(); }
  std::uint8_t* Memory() { return Data.data(); }
  void Write(const void* p, std::size_t n);
  std::size_t Read(void* p, std::size_t n);

  std::vector<std::uint8_t> Data;
  std::size_t Position = 0;
};
