// The error classes that the program's routines raise. They carry 8-bit
// (code page 1251) messages like every other text of the program.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A failed file-system operation, with the system's error number.
class EInOutError : public Exception {
public:
  EInOutError(const std::string& message, int code) : Exception(message), ErrorCode(code) {}
  int ErrorCode;
};

// A text that does not convert to a number.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A checked integer operation that overflowed, or an index outside a table.
class EIntOverflow : public Exception {
public:
  using Exception::Exception;
};

class ERangeError : public Exception {
public:
  using Exception::Exception;
};

// Exhausted memory while loading or deciphering a file.
class EOutOfMemory : public Exception {
public:
  using Exception::Exception;
};

// A failed write of the ini file: "Unable to write to <file>".
class EIniFileException : public Exception {
public:
  using Exception::Exception;
};

// StrToInt: a signed 32-bit decimal (or $hex) integer; raises EConvertError.
int StrToInt(const std::string& s);
