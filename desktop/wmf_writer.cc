// Placeable Windows Metafiles made from a page's drawing commands.
#include "desktop/wmf_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/report_engine.h"

namespace srfsn::desktop {
namespace {

// Record functions of the 16-bit metafile format.
constexpr std::uint16_t kMetaEof = 0x0000;
constexpr std::uint16_t kMetaSetBkMode = 0x0102;
constexpr std::uint16_t kMetaSetMapMode = 0x0103;
constexpr std::uint16_t kMetaSetTextColor = 0x0209;
constexpr std::uint16_t kMetaSetWindowOrg = 0x020B;
constexpr std::uint16_t kMetaSetWindowExt = 0x020C;
constexpr std::uint16_t kMetaSelectObject = 0x012D;
constexpr std::uint16_t kMetaSetTextAlign = 0x012E;
constexpr std::uint16_t kMetaDeleteObject = 0x01F0;
constexpr std::uint16_t kMetaCreateFontIndirect = 0x02FB;
constexpr std::uint16_t kMetaTextOut = 0x0521;

constexpr std::uint16_t kMapAnisotropic = 8;
constexpr std::uint16_t kBkTransparent = 1;
constexpr std::uint16_t kAlignLeftTop = 0;    // TA_LEFT | TA_TOP
constexpr std::uint16_t kAlignRightTop = 2;   // TA_RIGHT | TA_TOP
constexpr std::uint16_t kAlignCenterTop = 6;  // TA_CENTER | TA_TOP
constexpr std::uint16_t kWeightRegular = 400;
constexpr std::uint16_t kWeightBold = 700;
constexpr std::uint8_t kVariablePitchSwiss = 0x22;  // VARIABLE_PITCH | FF_SWISS

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::uint16_t kTwipsPerInch = 1440;
constexpr std::size_t kFaceNameBytes = 32;
// A text longer than this is cut: a record length must fit in 16 bits and
// no report control comes near it.
constexpr std::size_t kMaxTextBytes = 4096;

// Windows-1252 bytes 0x80 to 0x9F and the characters they stand for; 0
// marks the five unused bytes.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ByteOf(char32_t c) {
  if (c < 0x20 || c == 0x7F) return ' ';
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0xA0 && c <= 0xFF) return static_cast<char>(static_cast<unsigned char>(c));
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == c) {
      return static_cast<char>(static_cast<unsigned char>(0x80 + i));
    }
  }
  return '?';
}

// The next code point of a UTF-8 text; an invalid sequence gives one
// replacement for its first byte.
char32_t NextCodePoint(std::string_view s, std::size_t* i) {
  const auto lead = static_cast<unsigned char>(s[*i]);
  std::size_t extra = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++*i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1Fu;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0Fu;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07u;
    least = 0x10000;
  } else {
    ++*i;
    return 0xFFFD;
  }
  if (s.size() - *i <= extra) {
    ++*i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[*i + k]);
    if ((b & 0xC0) != 0x80) {
      ++*i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3Fu);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++*i;
    return 0xFFFD;
  }
  *i += extra + 1;
  return c;
}

std::int16_t Clamp16(long v) {
  return static_cast<std::int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

// Thousandths of an inch to twips.
std::int16_t Twips(int thousandths) {
  return Clamp16(std::lround(static_cast<double>(thousandths) * kTwipsPerInch / 1000.0));
}

std::uint16_t Word(std::int16_t v) {
  return static_cast<std::uint16_t>(v);
}

// The font part of a drawing command, as the metafile's logical font.
struct LogFont {
  std::int16_t height = 0;
  std::uint16_t weight = kWeightRegular;
  bool italic = false;
  bool underline = false;
  std::string face;  // Windows-1252

  bool operator==(const LogFont&) const = default;
};

LogFont LogFontOf(const DrawText& t) {
  LogFont f;
  // A negative height asks for the character height (the em) in logical
  // units: points / 72 inch, in twips.
  const double points = std::isfinite(t.points) && t.points > 0 ? t.points : 6.0;
  f.height = Clamp16(-std::lround(points * kTwipsPerInch / 72.0));
  f.weight = t.bold ? kWeightBold : kWeightRegular;
  f.italic = t.italic;
  f.underline = t.underline;
  f.face = ToWindows1252(t.typeface);
  if (f.face.size() > kFaceNameBytes - 1) f.face.resize(kFaceNameBytes - 1);
  return f;
}

// 0xRRGGBB as a COLORREF (0x00BBGGRR), in the two words of the record.
std::uint32_t ColorRef(unsigned rgb) {
  const std::uint32_t r = (rgb >> 16) & 0xFFu;
  const std::uint32_t g = (rgb >> 8) & 0xFFu;
  const std::uint32_t b = rgb & 0xFFu;
  return r | (g << 8) | (b << 16);
}

// Bytes packed two to a word, low byte first, padded to a whole word.
void AppendBytes(std::vector<std::uint16_t>* words, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[i]);
    const auto hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    words->push_back(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
}

class Metafile {
 public:
  void Record(std::uint16_t function, const std::vector<std::uint16_t>& params) {
    const auto size = static_cast<std::uint32_t>(3 + params.size());
    words_.push_back(static_cast<std::uint16_t>(size & 0xFFFFu));
    words_.push_back(static_cast<std::uint16_t>(size >> 16));
    words_.push_back(function);
    words_.insert(words_.end(), params.begin(), params.end());
    max_record_ = std::max(max_record_, size);
  }

  // Selects the font, creating it in a free slot of the object table and
  // deleting the one it replaces.
  void UseFont(const LogFont& f) {
    if (selected_ >= 0 && font_ == f) return;
    const std::uint16_t slot = selected_ == 0 ? 1 : 0;
    std::vector<std::uint16_t> p = {
        Word(f.height),
        0,
        0,
        0,
        f.weight,
        static_cast<std::uint16_t>((f.italic ? 1 : 0) | ((f.underline ? 1 : 0) << 8)),
        0,  // no strike-out, ANSI_CHARSET
        0,  // default output and clipping precision
        static_cast<std::uint16_t>(kVariablePitchSwiss << 8)};
    std::string face = f.face;
    face.resize(kFaceNameBytes, '\0');
    AppendBytes(&p, face);
    Record(kMetaCreateFontIndirect, p);
    Record(kMetaSelectObject, {slot});
    if (selected_ >= 0) Record(kMetaDeleteObject, {static_cast<std::uint16_t>(selected_)});
    objects_ = std::max<std::uint16_t>(objects_, static_cast<std::uint16_t>(slot + 1));
    selected_ = slot;
    font_ = f;
  }

  void UseColor(std::uint32_t colorref) {
    if (has_color_ && color_ == colorref) return;
    Record(kMetaSetTextColor, {static_cast<std::uint16_t>(colorref & 0xFFFFu),
                               static_cast<std::uint16_t>(colorref >> 16)});
    has_color_ = true;
    color_ = colorref;
  }

  void UseAlign(std::uint16_t align) {
    if (align_ == align) return;
    Record(kMetaSetTextAlign, {align, 0});
    align_ = align;
  }

  void TextOut(std::int16_t x, std::int16_t y, std::string_view bytes) {
    std::vector<std::uint16_t> p = {static_cast<std::uint16_t>(bytes.size())};
    AppendBytes(&p, bytes);
    p.push_back(Word(y));
    p.push_back(Word(x));
    Record(kMetaTextOut, p);
  }

  void End() {
    if (selected_ >= 0) Record(kMetaDeleteObject, {static_cast<std::uint16_t>(selected_)});
    selected_ = -1;
    Record(kMetaEof, {});
  }

  // The whole file: placeable header, metafile header and records.
  std::string Bytes(std::int16_t width, std::int16_t height) const {
    std::string out;
    auto put16 = [&](std::uint16_t v) {
      out.push_back(static_cast<char>(v & 0xFFu));
      out.push_back(static_cast<char>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
      put16(static_cast<std::uint16_t>(v & 0xFFFFu));
      put16(static_cast<std::uint16_t>(v >> 16));
    };
    // Placeable header: key, handle, bounding box, units an inch, reserved
    // and the XOR of its first ten words.
    const std::array<std::uint16_t, 10> placeable = {
        static_cast<std::uint16_t>(kPlaceableKey & 0xFFFFu),
        static_cast<std::uint16_t>(kPlaceableKey >> 16),
        0,
        0,
        0,
        Word(width),
        Word(height),
        kTwipsPerInch,
        0,
        0};
    std::uint16_t checksum = 0;
    for (std::uint16_t w : placeable) {
      put16(w);
      checksum = static_cast<std::uint16_t>(checksum ^ w);
    }
    put16(checksum);
    // Metafile header: in memory, 9 words, version 3.0, size in words,
    // objects, largest record, no parameters.
    constexpr std::uint16_t kHeaderWords = 9;
    put16(1);
    put16(kHeaderWords);
    put16(0x0300);
    put32(static_cast<std::uint32_t>(kHeaderWords + words_.size()));
    put16(objects_);
    put32(max_record_);
    put16(0);
    for (std::uint16_t w : words_) put16(w);
    return out;
  }

 private:
  std::vector<std::uint16_t> words_;
  std::uint32_t max_record_ = 0;
  std::uint16_t objects_ = 0;
  int selected_ = -1;
  LogFont font_;
  bool has_color_ = false;
  std::uint32_t color_ = 0;
  int align_ = -1;
};

}  // namespace

std::string ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) out.push_back(ByteOf(NextCodePoint(utf8, &i)));
  return out;
}

bool WriteWmf(const PageDrawing& drawing, const std::string& path) {
  Metafile m;
  const std::int16_t width = Twips(drawing.page_width);
  const std::int16_t height = Twips(drawing.page_height);
  m.Record(kMetaSetMapMode, {kMapAnisotropic});
  m.Record(kMetaSetWindowOrg, {0, 0});  // y, x
  m.Record(kMetaSetWindowExt, {Word(height), Word(width)});
  m.Record(kMetaSetBkMode, {kBkTransparent, 0});
  for (const DrawText& t : drawing.texts) {
    std::string bytes = ToWindows1252(t.text);
    if (bytes.size() > kMaxTextBytes) bytes.resize(kMaxTextBytes);
    if (bytes.find_first_not_of(' ') == std::string::npos) continue;
    m.UseFont(LogFontOf(t));
    m.UseColor(ColorRef(t.color));
    // The reference point is the top of the box at the side the text is
    // aligned to.
    int x = t.x;
    switch (t.align) {
      case DrawText::Align::Left:
        m.UseAlign(kAlignLeftTop);
        break;
      case DrawText::Align::Center:
        m.UseAlign(kAlignCenterTop);
        x = t.x + t.width / 2;
        break;
      case DrawText::Align::Right:
        m.UseAlign(kAlignRightTop);
        x = t.x + t.width;
        break;
    }
    m.TextOut(Twips(x), Twips(t.y), bytes);
  }
  m.End();
  const std::string bytes = m.Bytes(width, height);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace srfsn::desktop
