// The media deciphering: reads a media file into memory and delivers the
// bytes that a viewer can use. For the kinds "swf" and "jpg" the stored bytes
// are checked as a movie or a picture; when they fail, they are deciphered
// with the media cipher and checked again. Any other kind is delivered as it
// is stored.
#pragma once

#include "platform/Streams.h"
#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The media cipher: byte number i of the data (counting from 1) is combined
// by exclusive-or with key character number (i mod L) + 1, L being the key's
// length; it is its own inverse. An empty key leaves the bytes as they are.
// src and dst may be the same buffer.
void XorBytes(const std::uint8_t* src, std::uint8_t* dst, std::size_t size, const AnsiString& key);

// The one-byte key of the content files (the setting DefaultMediaKey).
AnsiString DefaultMediaKey();

class TDecryptor {
public:
  TDecryptor();
  ~TDecryptor();
  TDecryptor(const TDecryptor&) = delete;
  TDecryptor& operator=(const TDecryptor&) = delete;

  // Reads the whole file and delivers it as kind asks (an empty key means
  // DefaultMediaKey). The stream, positioned at 0, belongs to the caller;
  // nullptr when the file cannot be read or, for "swf" and "jpg", passes its
  // test neither stored nor deciphered. "avi" is never delivered.
  // Raises EOutOfMemory when the deciphered copy cannot be held.
  std::unique_ptr<TMemoryStream> Decrypt(const AnsiString& fileName, const AnsiString& key, const AnsiString& kind);
  // Decrypt of the file name below folder, read without following a link on
  // the way (fs1251::ReadFileBelow): what a link in the folder names is not
  // read.
  std::unique_ptr<TMemoryStream> DecryptBelow(const AnsiString& folder, const AnsiString& name, const AnsiString& key,
                                              const AnsiString& kind);
  // Decrypt, then writes the stream to dest (created, or replaced as a whole:
  // a failed write leaves an older file as it was). false
  // when there is no stream (dest is not touched) or dest cannot be written.
  // Raises EOutOfMemory as Decrypt does.
  bool DecryptToFile(const AnsiString& src, const AnsiString& dest, const AnsiString& key, const AnsiString& kind);

  // Stream is acceptable as Kind ("swf", "jpg", "avi" are tested; any other
  // kind always is).
  bool IsValid();
  // Replaces Stream by its deciphered bytes (a new stream; the old one is
  // freed). Raises EOutOfMemory when the new stream cannot be held.
  void XorStream();
  // The movie test: a throw-away player loads the stream and counts frames.
  bool IsValidSwf();
  // The picture test: the header reads as a JPEG picture up to its first
  // scan; an empty stream passes (nothing is read).
  bool IsValidJpeg();
  // The video test accepts no stream: videos are played from their files.
  bool IsValidAvi();

  AnsiString Key;   // of the current request
  AnsiString Kind;  // that the caller expects
  std::unique_ptr<TMemoryStream> Stream;  // owned by the decryptor, never null

private:
  std::unique_ptr<TMemoryStream> Deliver(const std::function<std::optional<std::vector<std::uint8_t>>()>& read,
                                         const AnsiString& key, const AnsiString& kind);
};
