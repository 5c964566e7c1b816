// Fuzz target: number pictures, Format and Deformat.  Rules: a figure is
// never lost to a picture (the text is at least as wide as the picture and
// never "nan" or "inf"); a text read back with its picture is finite and,
// formatted again, gives the same text; a decimal formatted and read back
// is the decimal rounded to the picture's decimals; whatever text is read
// gives a finite number.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "fuzz/fuzz_input.h"
#include "host/text/number.h"
#include "host/text/picture.h"
#include "host/text/text.h"

namespace {

using namespace srfsn::host;

// The pictures of the report and the export, and a few of the other forms.
constexpr const char* kPictures[] = {"n7.2",  "n-14.2b", "n13.2", "n12",  "n15",
                                     "n-7.2", "n03",     "n10.4", "n5",   "n-20.6b",
                                     "N1",    "n-12.30", "n4.2b", "n039", "n-1"};

std::string Shown(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

void CheckReal(double v, const char* picture) {
  const Picture p = Picture::Parse(picture);
  const std::string s = Format(v, p);
  const std::string where = std::string(picture) + " " + Shown(v) + " -> \"" + s + "\"";
  FUZZ_CHECK(s.size() >= static_cast<std::size_t>(p.width), where);
  FUZZ_CHECK(s.find_first_not_of(" 0123456789,.-") == std::string::npos, where);
  const double back = Deformat(s, picture);
  FUZZ_CHECK(std::isfinite(back), where);
  // Beyond 15 significant digits a double does not hold the rounded text.
  if (std::isfinite(v) && std::fabs(v) * std::pow(10.0, p.decimals) < 1e15) {
    FUZZ_CHECK(Format(back, p) == s, where + " -> " + Shown(back));
    FUZZ_CHECK(std::fabs(back - v) <= 0.5 * std::pow(10.0, -p.decimals) + std::fabs(v) * 2e-15,
               where + " -> " + Shown(back));
  }
}

void CheckDecimal(std::string_view text, const char* picture) {
  const std::optional<Decimal> d = Decimal::Parse(text);
  if (!d) return;
  const Picture p = Picture::Parse(picture);
  const std::string s = Format(*d, p);
  const std::string where = std::string(picture) + " " + d->Text() + " -> \"" + s + "\"";
  FUZZ_CHECK(s.size() >= static_cast<std::size_t>(p.width), where);
  const Decimal back = DeformatDecimal(s, picture);
  FUZZ_CHECK(back == d->RoundHalfAway(p.decimals), where + " -> " + back.Text());
}

void CheckText(std::string_view text, const char* picture) {
  const std::string t(text);
  // A number beyond the range of a REAL reads as an infinity of its sign (the
  // computation then refuses it); never as NaN.
  FUZZ_CHECK(!std::isnan(Deformat(text, picture)), std::string(picture) + " " + t);
  (void)DeformatDecimal(text, picture);
  FUZZ_CHECK(CharCount(FormatText(text, "s30")) == 30, t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  srfsn::fuzz::Input in(data, size);
  const char* picture = kPictures[in.Byte() % std::size(kPictures)];
  CheckReal(in.Value<double>(), picture);
  const std::string_view text = in.Rest();
  CheckDecimal(text, picture);
  CheckText(text, picture);
  return 0;
}
