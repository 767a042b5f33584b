// What the Ruffle player gets of a movie: the movie's bytes with a short
// script of ours placed at the start of frame 1. The script gives the page
// its ways into the movie (ExternalInterface callbacks that set and read
// root variables), the synchronous command call, and the routing of the
// movie's own external-interface calls through the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flash::ruffle {

using Bytes = std::vector<std::uint8_t>;

// The action records of the script (ending with the End action). The
// carrier's version reaches the variables of _level0 from another level.
Bytes PrologueActions(bool carrier = false);

// Movies of versions 6 and 7: the version 8 movie that frame 1 loads into
// level 9999 from the URL in the root variable kCarrierParameter (a
// parameter of the load); it sets the prologue's functions up on _level0.
Bytes CarrierMovie();
inline constexpr const char* kCarrierParameter = "__velmiraCarrier";

struct PreparedMovie {
  Bytes bytes;              // what Ruffle plays: uncompressed (FWS)
  bool scripted = false;    // the prologue is in it: variables can be set and read
  bool synchronous = false; // its commands are calls of the prologue's functions
};

// Uncompressed movie bytes (a full file, as the SWF reader gives them) with
// the prologue as the first script of frame 1, for movies of script version
// 8 and later that are not ActionScript 3 movies; their fscommands and
// computed getURLs are rewritten into calls of the prologue's functions
// (when the rewriter can do that safely; else they stay and reach the host
// on Ruffle's own way). Movies of versions 6 and 7 get the loader of the
// carrier instead. Other movies unchanged.
PreparedMovie PrepareMovie(const Bytes& plainMovie);

} // namespace flash::ruffle
