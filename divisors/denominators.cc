// Averaging divisors of the employee: the number of months by which the
// window totals of income (Denom_1), deductions (Denom_2) and worker
// variables (Denom_4) are divided to give a monthly figure.
//
// They start from the configured months, become proportional to the time of
// service when the employee was hired after the first day of the period, are
// reduced for absences, and, with a cut-off date, are split between the part
// of the window up to the cut-off and the part after it:
//   Denom11 / Denom12  income months up to / after the cut-off (of Denom_1);
//   Denom21            months after the cut-off (of Denom_1);
//   Denom22            the rest of Denom_2, i.e. the months up to the cut-off.
#include <cstdint>
#include <limits>

#include "divisors/divisors.h"
#include "host/text/date.h"
#include "host/text/picture.h"
#include "host/text/text.h"
#include "processing/steps.h"

namespace srfsn {

namespace {

// "J" (either case) selects the 365-day calendar.
bool CalendarOf365(const Working& w) {
  return host::Upper(host::Clip(w.Prf_TipCld)) == "J";
}

// The day after the cut-off, held in the LONG range.
std::int32_t DayAfter(std::int32_t day) {
  return day < std::numeric_limits<std::int32_t>::max() ? day + 1 : day;
}

}  // namespace

ProportionalResult ProportionalDivisor(double months, double first_day, double last_day,
                                       std::string_view calendar, std::string_view mode) {
  ProportionalResult out;
  if (host::Upper(host::Clip(calendar)) == "J") {
    // Calendar days.  Here only an exact upper-case "P" means one month per
    // 30 days; every other mode prorates the year of 365 days.
    out.days = last_day - first_day + 1;
    out.divisor = host::Clip(mode) == "P" ? out.days / 30 : out.days * months / 365;
    return out;
  }
  out.days = Days360(host::WholeDay(first_day), host::WholeDay(last_day), true);
  const std::string m = host::Upper(host::Clip(mode));
  if (m == "P") {
    out.divisor = out.days * months / 360;
  } else if (m == "PM") {
    // A thirteenth-month divisor stays prorated over the year when almost
    // the whole year was worked; otherwise one month per 30 days, never
    // less than one month.
    if (months == 13 && out.days > 330) {
      out.divisor = out.days * months / 360;
    } else {
      if (out.days < 30) out.days = 30;
      out.divisor = out.days / 30;
    }
  } else if (m == "PC") {
    out.divisor = months == 13 && out.days > 359 ? out.days * months / 360 : out.days / 30;
  } else {
    out.divisor = out.days / 30;
  }
  return out;
}

// Proportional divisor: DENOMG, a divisor for a whole year, turned into the
// divisor for the service from F_I to FechaFinal.  Leaves the days of service
// in DIAS.
void PROPDENO_(Run& r) {
  Working& w = r.w;
  if (!CalendarOf365(w)) {
    const double counted = Days360(host::WholeDay(w.F_I), host::WholeDay(w.FechaFinal), true);
    r.Trace(" EPrfDen1Prop DIAS$ ", counted, " DENOMG$ ", w.DENOMG, " PrfDen1Prop ", w.PrfDen1Prop);
  }
  const ProportionalResult p =
      ProportionalDivisor(w.DENOMG, w.F_I, w.FechaFinal, w.Prf_TipCld, w.PrfDen1Prop);
  w.DIAS = p.days;
  w.DENOMG = p.divisor;
  r.Trace(" EN PROPDENO_ FECHA FINAL ", TraceDate{host::WholeDay(w.FechaFinal)}, " FECHA INICIAL ",
          TraceDate{host::WholeDay(w.F_I)}, " DIAS$ ", w.DIAS, " DENOMG$ ", w.DENOMG,
          " PrfDen1Prop ", w.PrfDen1Prop);
}

namespace {

// Cut-off split of the divisors.  Income: Denom11 is the share of Denom_1
// for the months from the start of the window to the cut-off, Denom12 the
// rest.  Deductions: Denom21 is the share of Denom_1 for the months after the
// cut-off to the end of the period, Denom22 what remains of Denom_2 for the
// months up to the cut-off.  The 31st counts as a day here.  With
// RetSinDivDen "S" the shares are the whole divisors.
void SplitAtCutOff(Run& r) {
  Working& w = r.w;
  const bool no_split = host::Upper(host::Clip(w.RetSinDivDen)) == "S";

  w.DIAS = Days360(host::WholeDay(w.F_I), w.PrfFechaCorte, false);
  w.Meses = w.DIAS / 30;
  w.Denombase11 = w.Meses;
  w.Denom11 = w.Meses * w.Denom_1 / 12;
  if (w.Denom11 <= 0) w.Denom11 = 0;
  w.Denom12 = w.Denom_1 - w.Denom11;
  r.Trace(" Meses$ ", w.Meses, " DIAS$ ", w.DIAS, " PrfFechaCorte ", TraceDate{w.PrfFechaCorte},
          " f_I$ ", TraceDate{host::WholeDay(w.F_I)}, " Denom_1$ ", w.Denom_1, " Denom11$ ",
          w.Denom11, " Denom12$ ", w.Denom12);
  if (no_split) {
    w.Denom11 = w.Denom_1;
    w.Denom12 = w.Denom_1;
    r.Trace(" RetSinDivDen ", w.RetSinDivDen, " Denom11$ ", w.Denom11, " Denom12$ ", w.Denom12);
  }

  w.DIAS = Days360(DayAfter(w.PrfFechaCorte), w.LOC_F_FIN, false);
  w.Meses = w.DIAS / 30;
  w.Denombase21 = w.Meses;
  w.Denom21 = w.Meses * w.Denom_1 / 12;
  if (w.Denom21 <= 0) w.Denom21 = 0;
  w.Denom22 = w.Denom_2 - w.Denom21;
  r.Trace(" Meses$ ", w.Meses, " DIAS$ ", w.DIAS, " PrfFechaCorte ", TraceDate{w.PrfFechaCorte},
          " f_I$ ", TraceDate{host::WholeDay(w.F_I)}, " Denom_1$ ", w.Denom_1, " Denom21$ ",
          w.Denom21, " Denom_2$ ", w.Denom_2, " Denom22$ ", w.Denom22);
  if (no_split) {
    w.Denom21 = w.Denom_2;
    w.Denom22 = w.Denom_2;
    r.Trace(" RetSinDivDen ", w.RetSinDivDen, " Denom21$ ", w.Denom21, " Denom22$ ", w.Denom22);
  }
  r.Trace(" RetSinDivDen ", w.RetSinDivDen, " Denom11$ ", w.Denom11, " Denom12$ ", w.Denom12);
}

}  // namespace

// Divisors of the current employee, once per employee before the pipeline.
void calculaDenominadores(Run& r) {
  Working& w = r.w;
  const host::EmpRecord& emp = r.h.emp;
  r.Trace(" ");
  r.Trace(" Inicia calculaDenominadores PrfDenomina_1 ", w.PrfDenomina_1, " PrfDenomina_2 ",
          w.PrfDenomina_2, " PrfDenomina_3 ", w.PrfDenomina_3, " PrfDenomina_4 ", w.PrfDenomina_4);

  // Configured months; divisors 2 and 4 fall back to the base divisor.
  w.Denom_1 = w.PrfDenomina_1;
  w.Denom_2 = w.PrfDenomina_2 > 0 ? w.PrfDenomina_2 : w.PrfDenomina_1;
  w.Denom_4 = w.PrfDenomina_4 > 0 ? w.PrfDenomina_4 : w.PrfDenomina_1;
  r.Trace(" CalculaDenominadores antes de EMP:F_ANTIGUEDAD ", TraceDate{emp.F_ANTIGUEDAD},
          " LOC:F_INI ", TraceDate{w.LOC_F_INI}, " Prf:TipCld ", w.Prf_TipCld, " DENOM_1$ ",
          w.Denom_1, " Denom_2$ ", w.Denom_2, " PrfDen1Prop ", w.PrfDen1Prop, " Denom_4$ ",
          w.Denom_4);

  const std::int32_t year_days = CalendarOf365(w) ? 365 : 360;
  w.DIASDEN1 = w.DIASDEN2 = w.DIASDEN4 = year_days;

  // Hired inside the period: the window starts at the hire date and each
  // divisor covers only the time of service up to the end of the period.
  if (emp.F_ANTIGUEDAD > w.LOC_F_INI) {
    w.LOC_MOVDEN = 1;
    w.F_I = emp.F_ANTIGUEDAD;
    struct Divisor {
      double& months;
      std::int32_t& day_basis;
    };
    for (Divisor d : {Divisor{w.Denom_1, w.DIASDEN1}, Divisor{w.Denom_2, w.DIASDEN2},
                      Divisor{w.Denom_4, w.DIASDEN4}}) {
      w.DENOMG = d.months;
      w.FechaFinal = w.LOC_F_FIN;
      PROPDENO_(r);
      d.months = w.DENOMG;
      d.day_basis = host::WholeDay(w.DIAS);
    }
  }
  r.Trace(" Prf:TipCld ", w.Prf_TipCld, " DIASDEN1 ", w.DIASDEN1, " DIASDEN2 ", w.DIASDEN2);

  if (w.Denom_2 <= 0) w.Denom_2 = w.Denom_1;
  if (w.Denom_4 <= 0) w.Denom_4 = w.Denom_1;

  RevisaAusencias(r);

  r.Trace(" Fin calculaDenominadores DENOM_1$ ", w.Denom_1, " DENOM_2$ ", w.Denom_2, " DENOM_3$ ",
          w.Denom_3, " Denom_4$ ", w.Denom_4, " RetDen1Prop ", w.PrfDen1Prop, " DIAS$ ", w.DIAS,
          " RetSemDenB ", w.PrfDenomina_1);

  w.RPT_DENOM_1 = host::Format(w.Denom_1, pic::kPercent);
  w.RPT_DENOM_2 = host::Format(w.Denom_2, pic::kPercent);

  // Without a cut-off date the split shares keep what they held.
  if (w.PrfFechaCorte > 0) SplitAtCutOff(r);

  r.Trace(" DENOM_1$ ", w.Denom_1, " DENOM_2$ ", w.Denom_2, " Denom11$ ", w.Denom11, " Denom12$ ",
          w.Denom12, " Denom21$ ", w.Denom21, " Denom22$ ", w.Denom22, " RetSinDivDen ",
          w.RetSinDivDen, " Denombase11$ ", w.Denombase11, " Denombase21$ ", w.Denombase21);
}

}  // namespace srfsn
