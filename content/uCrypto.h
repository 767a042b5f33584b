// Disguised file names and the reversible text encoding of stored passwords
// and the remembered log-in.
#pragma once

#include "platform/Text.h"

// Everything after the first "." of the name; the whole name without a dot.
AnsiString GetExtension(const AnsiString& fileName);
// The plain name of a disguised extension or folder name; s itself otherwise.
AnsiString UnmaskName(const AnsiString& s);

// Each byte XOR a key character, written as upper-case hexadecimal.
AnsiString EncodeText(const AnsiString& text, const AnsiString& key);
// The inverse of EncodeText for every text, also where a character equals
// its key character (a pair "00"); decoding stops only at an odd last
// character or a pair holding a character outside "0".."f".
AnsiString DecodeText(const AnsiString& hex, const AnsiString& key);

// The program's key text (the setting TextEncodingKey).
const AnsiString& TextEncodingKey();
