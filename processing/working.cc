// The field list of the working block turned into lookups by field id.
#include "processing/working.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>

#include "host/text/number.h"

namespace srfsn {

namespace {

struct FieldNames {
  std::string_view member;
  std::string_view name;
};

#define SRFSN_WORKING_NAMES(type, member, name, init) FieldNames{#member, name},
// Built from the same list as the Field enum, so a field's id is its index here; both must keep
// the list's order.
constexpr std::array<FieldNames, kFieldCount> kNames = {
    {SRFSN_WORKING_FIELDS(SRFSN_WORKING_NAMES)}};
#undef SRFSN_WORKING_NAMES

// Overall type dispatch at compile time: only a double yields its address, so the figure checks
// skip texts, whole numbers and ErrMark.
template <class T>
const double* AsReal(const T& v) {
  if constexpr (std::is_same_v<T, double>)
    return &v;
  else
    return nullptr;
}

// REALs compare by their bits, so that a value that is not a number still
// equals itself.
template <class T>
bool Same(const T& a, const T& b) {
  // Comparing bits also makes 0.0 and -0.0 count as different.
  if constexpr (std::is_same_v<T, double>)
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  else
    return a == b;
}

// Texts are quoted so that padding spaces show; an enum such as ErrMark prints as its number.
template <class T>
std::string AsText(const T& v) {
  if constexpr (std::is_same_v<T, double>)
    return host::RealText(v);
  else if constexpr (std::is_same_v<T, std::string>)
    return "\"" + v + "\"";
  else if constexpr (std::is_enum_v<T>)
    return std::to_string(static_cast<std::underlying_type_t<T>>(v));
  else
    return std::to_string(v);
}

}  // namespace

// The id is not range-checked: it must be one of the list's fields.
std::string_view FieldMember(Field f) {
  return kNames[static_cast<std::size_t>(f)].member;
}

std::string_view FieldName(Field f) {
  return kNames[static_cast<std::size_t>(f)].name;
}

// SRFSN_FIELD_ACTION is expanded where the switch is, so each function below defines its own
// action first and removes it afterwards.
#define SRFSN_WORKING_CASE(type, member, name, init) \
  case Field::member:                                \
    return SRFSN_FIELD_ACTION(member);

// The pointer aims into w itself, so it is valid only while that block lives and shows later
// changes.
const double* RealField(const Working& w, Field f) {
#define SRFSN_FIELD_ACTION(member) AsReal(w.member)
  switch (f) { SRFSN_WORKING_FIELDS(SRFSN_WORKING_CASE) }
#undef SRFSN_FIELD_ACTION
  return nullptr;
}

bool SameField(const Working& a, const Working& b, Field f) {
#define SRFSN_FIELD_ACTION(member) Same(a.member, b.member)
  switch (f) { SRFSN_WORKING_FIELDS(SRFSN_WORKING_CASE) }
#undef SRFSN_FIELD_ACTION
  // Reached only by an id outside the list, which counts as unchanged.
  return true;
}

std::string FieldText(const Working& w, Field f) {
#define SRFSN_FIELD_ACTION(member) AsText(w.member)
  switch (f) { SRFSN_WORKING_FIELDS(SRFSN_WORKING_CASE) }
#undef SRFSN_FIELD_ACTION
  return {};
}

#undef SRFSN_WORKING_CASE

void StartEmployee(Working& w) {
  // Assigns just the EmployeeValues base, leaving the run's and carried values alone; RPT_DED_SAL,
  // for one, goes back to eleven spaces and "0".
  static_cast<EmployeeValues&>(w) = EmployeeValues{};
}

}  // namespace srfsn
