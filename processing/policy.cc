// The policy values of the run, read through VARCPTGEN and converted here.
//
// One table lists every read: key, default (the same text is passed as the
// second default), conversion, which context is passed (the policy context,
// or "T": the four characters at positions 6 to 9 of GLO:TAB_C), whether the
// fifth argument 0 is passed, the fixed default that replaces a value of 0
// or less (or a blank text), and the working variable that receives it.
#include "processing/policy.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

#include "host/text/number.h"
#include "host/text/text.h"

namespace srfsn {

namespace {

enum class Kind {
  Text,        // fixed-width text of `width` characters
  ZText,       // zero-terminated text of at most `width` characters
  Whole,       // LONG, truncated toward zero
  WholeByte,   // the low byte of the whole number
  WholeShort,  // the whole number as a 16-bit integer
  Number,      // REAL
  Div100,      // decimal number divided by 100
  Mul100,      // decimal number multiplied by 100
};

enum class Fix {
  None,
  NonPositiveTo,   // a value of 0 or less becomes `fixed`
  KeepIfNotAbove,  // a value of 0 or less leaves the variable as it was
  BlankTo,         // a blank text becomes `fixed_text`
};

using Target = std::variant<std::string Working::*, double Working::*, std::int32_t Working::*,
                            std::int16_t Working::*, std::uint8_t Working::*>;

struct Entry {
  Policy id;
  const char* key;
  const char* dflt;
  Kind kind;
  int width;
  bool context_t;
  bool fifth;
  Fix fix;
  double fixed;
  const char* fixed_text;
  Target target;
};

constexpr bool T = true;  // context T / fifth argument 0
constexpr bool _ = false;

// clang-format off
const std::array<Entry, static_cast<std::size_t>(Policy::kCount)> kTable = {{
  // Once per run.
  {Policy::RetDebug,        "RetDebug",        "No", Kind::WholeByte, 0, _, _, Fix::None, 0, "", &Working::trace},
  {Policy::RetDebugEmp,     "RetDebugEmp",     "No", Kind::ZText,    20, _, _, Fix::None, 0, "", &Working::RetDebugEmp},
  {Policy::RetSemBas,       "RetSemBas",       "AG", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetSemBas},
  {Policy::RetSemPen,       "RetSemPen",       "AG", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetSemPen},
  {Policy::RetSemPm1Ps1,    "RetSemPm1Ps1",    "No", Kind::Text,      1, _, _, Fix::None, 0, "", &Working::RetSemPm1Ps1},
  {Policy::RetSemPm1Ps2,    "RetSemPm1Ps2",    "No", Kind::Text,      1, _, _, Fix::None, 0, "", &Working::RetSemPm1Ps2},
  {Policy::RetSemPm1Ps3,    "RetSemPm1Ps3",    "No", Kind::Text,      1, _, _, Fix::None, 0, "", &Working::RetSemPm1Ps3},
  {Policy::RetSemDenB,      "RetSemDenB",      "No", Kind::Whole,     0, _, _, Fix::None, 0, "", &Working::PrfDenomina_1},
  {Policy::RetDen1Prop,     "RetDen1Prop",     "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::PrfDen1Prop},
  {Policy::RetSemDenP,      "RetSemDenP",      "No", Kind::Whole,     0, _, _, Fix::None, 0, "", &Working::PrfDenomina_2},
  {Policy::RetSemDenS,      "RetSemDenS",      "No", Kind::Whole,     0, _, _, Fix::None, 0, "", &Working::PrfDenomina_3},
  {Policy::RetNoVerExc,     "RetNoVerExc",     "No", Kind::Text,      1, _, _, Fix::None, 0, "", &Working::RetNoVerExc},
  {Policy::RetAgTik,        "RetAgTik",        "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetAgTik},
  {Policy::RetAgrupa_2,     "RetAgrupa_2",     "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetAgrupa_2},
  {Policy::RetAgrupa_Int,   "RetAgrupa_Int",   "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetAgrupa_Int},
  {Policy::RetSemDenD,      "RetSemDenD",      "No", Kind::Whole,     0, _, _, Fix::None, 0, "", &Working::PrfDenomina_4},
  // For each employee.
  {Policy::RetSinActEMP,    "RetSinActEMP",    "No", Kind::Text,      1, _, _, Fix::None, 0, "", &Working::RetSinActEMP},
  {Policy::RetSemPm1Ps4,    "RetSemPm1Ps4",    "No", Kind::Text,      1, _, _, Fix::None, 0, "", &Working::RetSemPm1Ps4},
  {Policy::RettopProc1,     "RettopProc1",     "No", Kind::Whole,     0, _, _, Fix::NonPositiveTo, 360, "", &Working::RettopProc1},
  {Policy::RetSemNPorc,     "RetSemNPorc",     "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetSemNPorc},
  {Policy::RetTipAu,        "RetTipAu",        "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetTipAu},
  {Policy::RteAgrup_Cpt_Au, "RteAgrup_Cpt_Au", "AG", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RteAgrup_Cpt_Au},
  {Policy::RetFechaCorte,   "RetFechaCorte",   "No", Kind::Whole,     0, _, _, Fix::None, 0, "", &Working::PrfFechaCorte},
  {Policy::RetSinDivDen,    "RetSinDivDen",    "No", Kind::Text,      1, _, _, Fix::None, 0, "", &Working::RetSinDivDen},
  {Policy::RteBaseMes,      "RteBaseMes",      "No", Kind::ZText,     4, _, _, Fix::None, 0, "", &Working::RteBaseMes},
  // A UVT value of 0 or less (not configured) leaves the value of the
  // yearly table found by the run validation in force.
  {Policy::RetVlrUVT,       "RetVlrUVT",       "No", Kind::Number,    0, _, _, Fix::KeepIfNotAbove, 0, "", &Working::RetVlrUVT},
  {Policy::RteTopDias,      "RteTopDias",      "No", Kind::Whole,     0, _, _, Fix::None, 0, "", &Working::RteTopDias},
  {Policy::Prf_TipCld,      "Prf:TipCld",      "No", Kind::Text,      1, _, _, Fix::None, 0, "", &Working::Prf_TipCld},
  {Policy::TopDed,          "TopDed",          "No", Kind::Number,    0, _, _, Fix::None, 0, "", &Working::TopDed},
  {Policy::PRF_Vrb_Dep,     "PRF:Vrb_Dep",     "No", Kind::WholeShort, 0, T, T, Fix::None, 0, "", &Working::PRF_Vrb_Dep},
  // By the steps of the employee's computation.
  {Policy::RetTipDivTik,    "RetTipDivTik",    "No", Kind::Text,      5, _, _, Fix::None, 0, "", &Working::RetTipDivTik},
  {Policy::RetDivTik,       "RetDivTik",       "No", Kind::Number,    0, _, _, Fix::None, 0, "", &Working::RetDivTik},
  {Policy::RetAgBaseTik,    "RetAgBaseTik",    "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetAgBaseTik},
  {Policy::RetFactPres,     "RetFactPres",     "No", Kind::Text,      5, _, _, Fix::BlankTo, 0, "S", &Working::RetFactPres},
  {Policy::RetSalTopeBas,   "RetSalTopeBas",   "No", Kind::Text,     20, _, T, Fix::BlankTo, 0, "UVT", &Working::RetSalTopeBas},
  {Policy::RetNSalTopeBas,  "RetNSalTopeBas",  "No", Kind::Number,    0, T, T, Fix::NonPositiveTo, 310, "", &Working::RetNSalTopeBas},
  {Policy::RetTopTik,       "RetTopTik",       "No", Kind::Div100,    0, _, _, Fix::None, 0, "", &Working::RetTopTik},
  {Policy::RetSalTopeTik,   "RetSalTopeTik",   "No", Kind::Text,     20, _, T, Fix::BlankTo, 0, "UVT", &Working::RetSalTopeTik},
  {Policy::RetNSalTopeTik,  "RetNSalTopeTik",  "No", Kind::Number,    0, T, T, Fix::NonPositiveTo, 41, "", &Working::RetNSalTopeTik},
  {Policy::RetTopeDedObl,   "RetTopeDedObl",   "No", Kind::Text,      1, _, _, Fix::BlankTo, 0, "S", &Working::RetTopeDedObl},
  {Policy::PrfAgr_Ded_Sl,   "PrfAgr_Ded_Sl",   "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::PrfAgr_Ded_Sl},
  {Policy::Prf_TipExe,      "Prf:TipExe",      "No", Kind::Text,     15, _, _, Fix::None, 0, "", &Working::Prf_TipExe},
  {Policy::RetExcAnt,       "RetExcAnt",       "No", Kind::Div100,    0, _, _, Fix::None, 0, "", &Working::PrfRetExcAnt},
  {Policy::PrfAgrup_Cpt_Sl, "PrfAgrup_Cpt_Sl", "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::PrfAgrup_Cpt_Sl},
  {Policy::Prf_VaribSldObl, "Prf:VaribSldObl", "No", Kind::Text,     35, _, _, Fix::None, 0, "", &Working::Prf_VaribSldObl},
  {Policy::Prf_Fechaini,    "Prf:Fechaini",    "No", Kind::Whole,     0, _, _, Fix::None, 0, "", &Working::Prf_Fechaini},
  {Policy::Prf_Fechafin,    "Prf:Fechafin",    "No", Kind::Whole,     0, _, _, Fix::None, 0, "", &Working::Prf_Fechafin},
  {Policy::Prf_NoVerAnt,    "Prf:NoVerAnt",    "No", Kind::Text,      5, _, _, Fix::None, 0, "", &Working::Prf_NoVerAnt},
  {Policy::Prf_SldVlrCero,  "Prf:SldVlrCero",  "No", Kind::Text,      5, _, _, Fix::None, 0, "", &Working::Prf_SldVlrCero},
  {Policy::Prf_VerPerAct,   "Prf:VerPerAct",   "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::Prf_VerPerAct},
  {Policy::Prf_FechafinN,   "Prf:FechafinN",   "No", Kind::Whole,     0, _, _, Fix::None, 0, "", &Working::Prf_Fechafin},
  {Policy::TopSalud,        "TopSalud",        "No", Kind::Number,    0, T, T, Fix::None, 0, "", &Working::TopSalud},
  {Policy::RetAgrupBaseViv, "RetAgrupBaseViv", "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetAgrupBaseViv},
  {Policy::RetTopViv,       "RetTopViv",       "No", Kind::Number,    0, _, _, Fix::NonPositiveTo, 100, "", &Working::PrfTopViv},
  {Policy::TopDepend,       "TopDepend",       "No", Kind::Number,    0, T, T, Fix::None, 0, "", &Working::TopDepend},
  {Policy::PorcDep,         "PorcDep",         "No", Kind::Div100,    0, T, T, Fix::NonPositiveTo, 0.1, "", &Working::PorcDep},
  {Policy::Ret_DenDep,      "Ret:DenDep",      "No", Kind::Text,      4, T, T, Fix::None, 0, "", &Working::Ret_DenDep},
  // 0 or less becomes 240 in the exempt-income step, after its trace line.
  {Policy::RetTopeExn,      "RetTopeExn",      "No", Kind::Mul100,    0, _, _, Fix::None, 0, "", &Working::RetTopeExn},
  // The law in force since 2023 ("2277"), once per run; "No" or anything
  // else: the rules of the procedure's own time.
  {Policy::RetLeyVigente,   "RetLeyVigente",   "No", Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetLeyVigente},
  // Under that law, by its steps.  An unconfigured grouping is none; the caps
  // in UVT are amounts of a year.
  {Policy::RetAgrupAFC,     "RetAgrupAFC",     "",   Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetAgrupAFC},
  {Policy::RetTopeAFCPct,   "RetTopeAFCPct",   "No", Kind::Number,    0, _, _, Fix::NonPositiveTo, 30, "", &Working::RetTopeAFCPct},
  {Policy::RetTopeAFCUVT,   "RetTopeAFCUVT",   "No", Kind::Number,    0, _, _, Fix::NonPositiveTo, 3800, "", &Working::RetTopeAFCUVT},
  {Policy::RetTopeExnUVT,   "RetTopeExnUVT",   "No", Kind::Number,    0, _, _, Fix::NonPositiveTo, 790, "", &Working::RetTopeExnUVT},
  {Policy::RetTopeGlobalPct, "RetTopeGlobalPct", "No", Kind::Number,  0, _, _, Fix::NonPositiveTo, 40, "", &Working::RetTopeGlobalPct},
  {Policy::RetTopeGlobalUVT, "RetTopeGlobalUVT", "No", Kind::Number,  0, _, _, Fix::NonPositiveTo, 1340, "", &Working::RetTopeGlobalUVT},
  {Policy::RetAgrupAVC,     "RetAgrupAVC",     "",   Kind::Text,      4, _, _, Fix::None, 0, "", &Working::RetAgrupAVC},
  {Policy::RetTopeAVCPct,   "RetTopeAVCPct",   "No", Kind::Number,    0, _, _, Fix::NonPositiveTo, 25, "", &Working::RetTopeAVCPct},
  {Policy::RetTopeAVCUVT,   "RetTopeAVCUVT",   "No", Kind::Number,    0, _, _, Fix::NonPositiveTo, 2500, "", &Working::RetTopeAVCUVT},
}};
// clang-format on

// The table is in enum order, so an entry is found by its index.
const Entry& EntryOf(Policy key) {
  const Entry& e = kTable[static_cast<std::size_t>(key)];
  assert(e.id == key);
  return e;
}

// Positions 6 to 9 of GLO:TAB_C (one-based), counted in characters.
std::string ContextT(const Run& r) {
  const std::string& tab = r.h.glo.TAB_C;
  const std::size_t first_five = host::Cut(tab, 5).size();
  return host::Fixed(host::Cut(std::string_view(tab).substr(first_five), 4), 4);
}

std::int32_t ToWhole(double v) {
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// What a policy text becomes in its working variable, which depends on the
// text and the entry alone: a text fitted to its width, or a number with its
// fixed default applied (or none, when the variable keeps its value).
struct Converted {
  bool known = false;
  std::string from;   // the policy text converted
  std::string value;  // text entries
  double number = 0;  // number entries
  bool keep = false;  // the variable keeps the value it had
};

Converted Convert(const Entry& e, const std::string& text) {
  Converted c;
  c.known = true;
  c.from = text;
  if (std::holds_alternative<std::string Working::*>(e.target)) {
    c.value = e.kind == Kind::ZText ? host::Cut(text, static_cast<std::size_t>(e.width))
                                    : host::Fixed(text, static_cast<std::size_t>(e.width));
    if (e.fix == Fix::BlankTo && host::IsBlank(c.value))
      c.value = host::Fixed(e.fixed_text, static_cast<std::size_t>(e.width));
    return c;
  }
  double v = 0;
  switch (e.kind) {
    case Kind::Number:
      v = host::ReadReal(text);
      break;
    case Kind::Div100:
      v = host::ReadDividedBy100(text);
      break;
    case Kind::Mul100:
      v = host::ReadTimes100(text);
      break;
    default:
      v = host::ReadWhole(text);
      break;
  }
  if (e.fix == Fix::KeepIfNotAbove && !(v > 0)) c.keep = true;
  if (e.fix == Fix::NonPositiveTo && !(v > 0)) v = e.fixed;
  c.number = v;
  return c;
}

// The same keys are read for every employee and nearly always give the
// same text: the conversion of the last text of each key is kept (for each
// thread, since runs may go on side by side) and used again while the text
// read is the same.  The value is still read each time.
const Converted& ConvertedOf(const Entry& e, const std::string& text) {
  thread_local std::array<Converted, static_cast<std::size_t>(Policy::kCount)> last;
  Converted& c = last[static_cast<std::size_t>(e.id)];
  if (!c.known || c.from != text) c = Convert(e, text);
  return c;
}

void Store(Working& w, const Entry& e, const std::string& text) {
  const Converted& c = ConvertedOf(e, text);
  std::visit(
      [&](auto member) {
        using M = std::remove_reference_t<decltype(w.*member)>;
        if constexpr (std::is_same_v<M, std::string>) {
          w.*member = c.value;
        } else {
          if (c.keep) return;
          const double v = c.number;
          if constexpr (std::is_same_v<M, double>) {
            w.*member = v;
          } else if constexpr (std::is_same_v<M, std::uint8_t>) {
            // The switch keeps the low byte of the whole number.
            w.*member = static_cast<std::uint8_t>(static_cast<std::uint32_t>(ToWhole(v)) & 0xFFu);
          } else if constexpr (std::is_same_v<M, std::int16_t>) {
            const std::int32_t whole = ToWhole(v);
            w.*member = static_cast<std::int16_t>(whole > std::numeric_limits<std::int16_t>::max()
                                                      ? std::numeric_limits<std::int16_t>::max()
                                                  : whole < std::numeric_limits<std::int16_t>::min()
                                                      ? std::numeric_limits<std::int16_t>::min()
                                                      : whole);
          } else {
            w.*member = ToWhole(v);
          }
        }
      },
      e.target);
}

}  // namespace

void ReadPolicy(Run& r, Policy key) {
  const Entry& e = EntryOf(key);
  const std::optional<std::uint8_t> fifth = e.fifth ? std::optional<std::uint8_t>(0) : std::nullopt;
  const std::string text = e.context_t
                               ? r.h.payroll->VARCPTGEN(e.key, e.dflt, e.dflt, ContextT(r), fifth)
                               : r.h.payroll->VARCPTGEN(e.key, e.dflt, e.dflt, r.context, fifth);
  Store(r.w, e, text);
}

void ReadPolicies(Run& r, Policy first, Policy last) {
  for (int k = static_cast<int>(first); k <= static_cast<int>(last); ++k)
    ReadPolicy(r, static_cast<Policy>(k));
}

bool Law2277InForce(const Run& r) {
  return host::Clip(r.w.RetLeyVigente) == "2277";
}

std::string_view PolicyKey(Policy key) {
  return EntryOf(key).key;
}

void WriteContextIntoTabC(Run& r) {
  std::string& tab = r.h.glo.TAB_C;
  const std::size_t total = std::max<std::size_t>(host::CharCount(tab), 9);
  const std::string padded = host::Fixed(tab, total);
  // The text after position 9, character-wise.
  const std::string tail = padded.substr(host::Cut(padded, 9).size());
  tab = host::Cut(padded, 5) + host::Fixed(r.context, 4) + tail;
}

}  // namespace srfsn
