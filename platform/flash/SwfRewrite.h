// The rewriter of a movie's fscommands for players that answer them only
// after the movie has moved on. Every fscommand of an AS1/AS2 movie becomes
// a plain, synchronous method call of a function the host places on
// _level0 (through a prologue that runs before the movie's own scripts), so
// the answer is in the movie's variables before its next action runs.
//
// What the movie's actions become (the stack from the bottom up, and the
// arguments the called function receives):
//
//   GetURL "FSCommand:<command>", "<args>"   (any case of "FSCommand:")
//     -> _level0.<fsFunction>(command, args)
//        Push args, command, 2, hostPath; GetVariable; Push fsFunction;
//        CallMethod; Pop
//   GetURL2 with all flags clear (url and target computed on the stack,
//   url below target: fscommand with computed arguments, or getURL of a
//   computed URL without variables)
//     -> _level0.<getUrl2Function>(url, target)
//        StackSwap; Push 2, hostPath; GetVariable; Push getUrl2Function;
//        CallMethod; Pop
//
// Each call's result is dropped. The GetURL2 function sees every such URL,
// not only fscommands: for other URLs it must do what the original action
// did, getURL(url, target) (inside the prologue, which is never
// rewritten). A GetURL2 that sends variables (GET, POST) or loads a movie
// or variables stays as it is: it is no fscommand, and the function would
// run in _level0's timeline instead of the movie clip's.
//
// Every offset and size that the longer records move is fixed: branch
// offsets of Jump and If, the code sizes of DefineFunction and
// DefineFunction2, the block sizes of With and Try, the skip counts of
// WaitForFrame and WaitForFrame2, the chains of button condition actions
// and of clip actions, tag lengths and the file length. Actions live in
// DoAction, DoInitAction, DefineButton, DefineButton2, PlaceObject2 and
// PlaceObject3, and in the tags of DefineSprite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace flash::swf {

struct RewriteOptions {
  // Action records (ending with the End action) that run first, in a
  // DoAction tag placed before every other tag of frame 1 (after the
  // header tags: FileAttributes, Metadata, SetBackgroundColor and the
  // like). Empty: no such tag. A movie whose frame 1 already starts with
  // exactly this prologue (a movie rewritten before) gets no second one,
  // and that one is left as it is.
  std::vector<std::uint8_t> prologue;
  // The prologue in a DoInitAction tag (for sprite kPrologueSprite)
  // instead. Players run init actions as soon as they read the tag, before
  // the frame's DoAction tags, so the functions are there for the init
  // actions of frame 1 as well (AS2 classes and components live there).
  // Ruffle does not look at the sprite; Flash Player would wait for a
  // sprite of that id, which is why this is not the default.
  bool prologueAsInitAction = false;
  std::string fsFunction = "__velmiraFS";            // _level0.__velmiraFS(command, args)
  std::string getUrl2Function = "__velmiraGetURL2";  // _level0.__velmiraGetURL2(url, target)
  std::string hostPath = "_level0";                  // where the functions live
  bool compress = false;  // write FWS (plain) by default; CWS when true
  // Movies older than this are given back as they are. Functions and
  // method calls came with version 5; older movies are not rewritten.
  int minVersion = 5;
};

struct RewriteResult {
  std::vector<std::uint8_t> bytes;  // the whole new file
  int version = 0;
  // FileAttributes says AS3: nothing is rewritten (bytes = the original, as given).
  bool actionScript3 = false;
  int rewrittenCalls = 0;
};

inline constexpr std::uint16_t kPrologueSprite = 0xFFFF;

// Limits against hostile files; a movie past any of them is not rewritten.
inline constexpr std::size_t kMaxRewriteActions = std::size_t{1} << 22;  // action records in the whole movie
inline constexpr int kMaxSpriteNesting = 4;

// nullopt when the bytes are no movie or a record cannot be rewritten
// safely (a branch into the middle of a record, a record cut short, a size
// that would no longer fit its field); the caller then plays the original.
std::optional<RewriteResult> RewriteFSCommands(const std::uint8_t* data, std::size_t size,
                                               const RewriteOptions& options);

} // namespace flash::swf
