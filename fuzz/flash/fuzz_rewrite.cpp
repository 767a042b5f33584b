// The fscommand rewriter over arbitrary bytes. Whatever it answers must be
// a movie the reader accepts, and rewriting that answer again (without a
// prologue) must change nothing. Bytes that do not start like a SWF file
// are also rewritten as the script of a generated movie, inside a function
// and in a button, so the action decoding gets most of the work.
#include "platform/flash/SwfReader.h"
#include "platform/flash/SwfRewrite.h"
#include "tools/swfgen/swfgen.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(const std::uint8_t* data, std::size_t size) {
  flash::swf::RewriteOptions options;
  const auto first = flash::swf::RewriteFSCommands(data, size, options);
  if (!first) return;
  const auto& bytes = first->bytes;
  if (!flash::swf::ParseMovie(bytes.data(), bytes.size())) std::abort();
  const auto second = flash::swf::RewriteFSCommands(bytes.data(), bytes.size(), options);
  if (!second || second->bytes != bytes || second->rewrittenCalls != 0) std::abort();
  // With a prologue and compressed output it must still be a movie.
  options.prologue = {0x07, 0x00};
  options.compress = true;
  const auto packed = flash::swf::RewriteFSCommands(data, size, options);
  if (!packed || !flash::swf::ParseMovie(packed->bytes.data(), packed->bytes.size())) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(data, size);
  if (size > 0 && data[0] != 'F' && data[0] != 'C' && data[0] != 'Z') {
    const swfgen::Bytes script(data, data + size);
    swfgen::Movie m;
    m.frame().raw(script);
    // The bytes as a function body of their own length.
    swfgen::Bytes function{'f', 0, 0, 0};
    function.push_back(static_cast<std::uint8_t>(size));
    function.push_back(static_cast<std::uint8_t>(size >> 8));
    m.frame().action(0x9B, function).raw(script);
    swfgen::Bytes button{1, 0, 0x01, 1, 0, 1, 0, 0, 0};
    button.insert(button.end(), script.begin(), script.end());
    m.tag(7, button);
    const swfgen::Bytes movie = m.build(swfgen::Compression::None);
    Check(movie.data(), movie.size());
  }
  return 0;
}
