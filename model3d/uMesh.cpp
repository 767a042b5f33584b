#include "model3d/uMesh.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

const std::string_view kObjectMarker = "New object";
const std::string_view kHeaderMarker = "numverts numfaces";
// A number longer than this is no number of a model file.
constexpr std::size_t kMaxNumberLength = 512;

// Text reading over a file or a text in memory, in chunks, so that neither a
// long line nor a large file is held whole.
class TModelText {
public:
  explicit TModelText(std::string_view text) : cur_(text.data()), end_(text.data() + text.size()) {}
  explicit TModelText(std::FILE* file) : file_(file), buffer_(64 * 1024, '\0') {}

  bool Eof() { return cur_ == end_ && !Refill(); }

  // Reads one line (up to LF; a CR right before the LF is not part of it)
  // and tells whether it equals marker exactly. Only as much of the line is
  // kept as the comparison needs.
  bool ReadLineEquals(std::string_view marker) {
    line_.clear();
    bool tooLong = false;
    bool endedByLf = false;
    while (!Eof()) {
      const char c = *cur_++;
      if (c == '\n') {
        endedByLf = true;
        break;
      }
      if (line_.size() <= marker.size())
        line_.push_back(c);
      else
        tooLong = true;
    }
    if (tooLong) return false;
    if (endedByLf && !line_.empty() && line_.back() == '\r') line_.pop_back();
    return line_ == marker;
  }

  // Passes over the rest of the current line, its LF included.
  void SkipLine() {
    while (!Eof()) {
      const void* lf = std::memchr(cur_, '\n', static_cast<std::size_t>(end_ - cur_));
      if (lf != nullptr) {
        cur_ = static_cast<const char*>(lf) + 1;
        return;
      }
      cur_ = end_;
    }
  }

  // The next number's text: control characters and blanks (codes 0 to 32)
  // are passed over, then the run of characters above 32 is taken; the
  // character after it is left in place. Empty at the end of the text.
  // The text is looked at where it lies; only a number that runs on into the
  // file's next chunk is put together in a copy.
  std::string_view NextToken() {
    do {
      while (cur_ != end_ && static_cast<unsigned char>(*cur_) <= 32) ++cur_;
    } while (cur_ == end_ && Refill());
    const char* start = cur_;
    const char* limit = start + std::min<std::size_t>(static_cast<std::size_t>(end_ - start), kMaxNumberLength + 1);
    while (cur_ != limit && static_cast<unsigned char>(*cur_) > 32) ++cur_;
    if (static_cast<std::size_t>(cur_ - start) > kMaxNumberLength) throw EConvertError("Invalid numeric input");
    if (cur_ != end_ || file_ == nullptr) return {start, static_cast<std::size_t>(cur_ - start)};
    token_.assign(start, cur_);
    while (!Eof() && static_cast<unsigned char>(*cur_) > 32) {
      if (token_.size() >= kMaxNumberLength) throw EConvertError("Invalid numeric input");
      token_.push_back(*cur_++);
    }
    return token_;
  }

private:
  bool Refill() {
    if (file_ == nullptr) return false;
    const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (n == 0) {
      if (std::ferror(file_)) throw EInOutError("I/O error reading the model file", errno);
      return false;
    }
    cur_ = buffer_.data();
    end_ = cur_ + n;
    return true;
  }

  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  std::string token_;
  std::string line_;
};

[[noreturn]] void BadNumber(std::string_view token) {
  throw EConvertError("Invalid numeric input: '" + std::string(token.substr(0, 40)) + "'");
}

// Decimal integer with an optional sign, within the signed 32-bit range; 0
// at the end of the text.
std::int32_t ReadInteger(TModelText& in) {
  std::string_view t = in.NextToken();
  if (t.empty()) return 0;
  std::string_view digits = t;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) BadNumber(t);
  for (char c : digits)
    if (c < '0' || c > '9') BadNumber(t);
  std::int32_t value = 0;
  const char* first = t.front() == '+' ? t.data() + 1 : t.data();
  const auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), value);
  if (ec != std::errc() || ptr != t.data() + t.size()) BadNumber(t);
  return value;
}

// A decimal real: optional sign, digits with an optional "." (at least one
// digit in all), an optional exponent "E"/"e" with an optional sign and
// digits. Whatever the locale, "." is the decimal point. The value is
// rounded to single precision; one that a single cannot hold fails, one too
// small for it becomes 0.
float ParseReal(std::string_view t) {
  // The common case in one pass: a text that from_chars reads to its end,
  // beginning (after its sign) with a digit or ".", has exactly the form
  // above. Anything else takes the checks below.
  {
    const std::string_view text = t.substr(t[0] == '+' || t[0] == '-' ? 1 : 0);
    if (!text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) {
      double value = 0;
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec == std::errc() && ptr == text.data() + text.size() && std::fabs(value) <= static_cast<double>(FLT_MAX))
        return static_cast<float>(t[0] == '-' ? -value : value);
    }
  }
  std::size_t i = 0;
  const bool negative = t[0] == '-';
  if (t[0] == '+' || t[0] == '-') ++i;
  const std::size_t mantissaStart = i;
  std::size_t intDigits = 0, fracDigits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++intDigits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) BadNumber(t);
  const std::size_t mantissaEnd = i;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) BadNumber(t);
  }
  if (i != t.size()) BadNumber(t);

  // from_chars reads the validated text in the C locale; it takes no "+".
  const std::string_view text = t.substr(t[0] == '+' ? 1 : 0);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: a tiny value is 0, a huge one fails. The
    // decimal exponent of the leading non-zero digit tells which.
    long long exponent = 0;
    if (mantissaEnd < t.size()) {
      std::string_view e = t.substr(mantissaEnd + 1);
      const bool eNegative = e[0] == '-';
      if (e[0] == '+' || e[0] == '-') e.remove_prefix(1);
      for (char c : e) exponent = std::min(exponent * 10 + (c - '0'), 1000000LL);
      if (eNegative) exponent = -exponent;
    }
    long long position = static_cast<long long>(intDigits) - 1;  // of the digit looked at
    for (std::size_t k = mantissaStart; k < mantissaEnd; ++k) {
      if (t[k] == '.') continue;
      if (t[k] != '0') break;
      --position;
    }
    if (position + exponent < 0) return negative ? -0.0f : 0.0f;
    BadNumber(t);
  }
  if (ec != std::errc() || ptr != text.data() + text.size()) BadNumber(t);
  if (!(std::fabs(value) <= static_cast<double>(FLT_MAX))) BadNumber(t);
  return static_cast<float>(value);
}

float ReadReal(TModelText& in) {
  std::string_view t = in.NextToken();
  if (t.empty()) return 0.0f;
  return ParseReal(t);
}

// Three reals of one row; the rest of the line of the last one is passed over.
TGLVector ReadVectorRow(TModelText& in) {
  TGLVector v{};
  for (float& c : v) c = ReadReal(in);
  in.SkipLine();
  return v;
}

// A count of element rows: none for 0 or below; more than an object may
// hold fails before anything is allocated.
std::size_t RowCount(std::int32_t count) {
  if (count <= 0) return 0;
  if (count > MaxMeshElements) throw ERangeError("Range check error: more than 65536 elements in an object");
  return static_cast<std::size_t>(count);
}

std::unique_ptr<TGLMesh> LoadObject(TModelText& in) {
  auto mesh = std::make_unique<TGLMesh>();
  // the header search; "New object" lines met here are passed over
  while (true) {
    const bool header = in.ReadLineEquals(kHeaderMarker);
    if (header || in.Eof()) break;
  }
  mesh->NumVerts = ReadInteger(in);
  mesh->NumFaces = ReadInteger(in);
  in.SkipLine();
  const std::size_t numVerts = RowCount(mesh->NumVerts);
  const std::size_t numFaces = RowCount(mesh->NumFaces);
  mesh->Vertices.resize(numVerts);
  mesh->VertexNormals.resize(numVerts);
  mesh->Faces.resize(numFaces);
  mesh->FaceNormals.resize(numFaces);

  in.SkipLine();
  for (TGLVector& v : mesh->Vertices) v = ReadVectorRow(in);
  in.SkipLine();
  in.SkipLine();
  for (TGLFace& f : mesh->Faces) {
    TGLFace numbers{};
    for (std::int32_t& n : numbers) n = ReadInteger(in);
    in.SkipLine();
    // vertex numbers count from 1; the wrap of INT_MIN - 1 is kept defined
    for (std::size_t k = 0; k < 3; ++k)
      f[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(numbers[k]) - 1u);
  }
  in.SkipLine();
  in.SkipLine();
  for (TGLVector& n : mesh->FaceNormals) n = ReadVectorRow(in);
  in.SkipLine();
  in.SkipLine();
  for (TGLVector& n : mesh->VertexNormals) n = ReadVectorRow(in);
  mesh->NormScale = NormalisingScale(mesh->Vertices);
  return mesh;
}

void LoadObjects(TModelText& in, std::vector<std::unique_ptr<TGLMesh>>& meshes) {
  while (!in.Eof()) {
    if (in.ReadLineEquals(kObjectMarker)) meshes.push_back(LoadObject(in));
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

float NormalisingScale(const std::vector<TGLVector>& vertices) {
  float m = 0.0f;
  for (const TGLVector& v : vertices)
    for (float c : v)
      if (c > m) m = c;
  return m > 0.0f ? 1.0f / m : 1.0f;
}

void TGLMesh::Draw() const {
  const std::size_t n = std::min(Vertices.size(), VertexNormals.size());
  for (const TGLFace& f : Faces) {
    if (static_cast<std::uint32_t>(f[0]) >= n || static_cast<std::uint32_t>(f[1]) >= n ||
        static_cast<std::uint32_t>(f[2]) >= n)
      continue;
    glBegin(GL_TRIANGLES);
    for (std::int32_t k : f) {
      glNormal3fv(VertexNormals[static_cast<std::size_t>(k)].data());
      glVertex3fv(Vertices[static_cast<std::size_t>(k)].data());
    }
    glEnd();
  }
}

void TGLMultyMesh::LoadFromFile(const AnsiString& fileName) {
  Meshes.clear();
  const std::string path = fs1251::ToPosix(fileName);
  if (path.empty() || !fs1251::FileExists(fileName)) throw EInOutError("Cannot open the model file", ENOENT);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw EInOutError("Cannot open the model file", errno);
  TModelText in(file.get());
  LoadObjects(in, Meshes);
}

void TGLMultyMesh::LoadFromText(std::string_view text) {
  Meshes.clear();
  TModelText in(text);
  LoadObjects(in, Meshes);
}

void TGLMultyMesh::Draw() const {
  if (Meshes.empty()) return;
  const TGLMesh& first = *Meshes.front();
  glScalef(first.NormScale, first.NormScale, first.NormScale);
  first.Draw();
}
