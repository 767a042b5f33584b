// The movie test of the media deciphering over arbitrary bytes, with the
// player engine started as the program starts it.
#include "content/uDecryptor.h"
#include "platform/flash/FlashPlayer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::ifstream in(VELMIRA_FLASHOCX, std::ios::binary);
  std::vector<std::uint8_t> descriptor((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    flash::SetFlashCodeStream(TMemoryStream(std::move(descriptor)));
  } catch (...) {
    std::fprintf(stderr, "fuzz_movie_test: cannot start the player engine from %s\n", VELMIRA_FLASHOCX);
    std::exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TDecryptor decryptor;
  decryptor.Stream->Data.assign(data, data + size);
  decryptor.Kind = "swf";
  (void)decryptor.IsValid();
  return 0;
}
