#include "host/company/company_data.h"

#include <cmath>
#include <memory>
#include <string_view>

#include "host/db/schema.h"
#include "host/text/number.h"
#include "host/text/text.h"

namespace srfsn::host {

namespace {

// UVT by year (Art. 868 E.T.).  2006 is the value the law itself fixed
// (Art. 868 as amended by Ley 1111 de 2006); every later year is set by a
// DIAN resolution issued before the year begins:
//   2007 Resolución 15652 de 2006      2019 Resolución 000056 de 2018
//   2010 Resolución 012115 de 2009     2020 Resolución 000084 de 2019
//   2012 Resolución 011963 de 2011     2021 Resolución 000111 de 2020
//   2015 Resolución 000245 de 2014     2022 Resolución 000140 de 2021
//   2016 Resolución 000115 de 2015     2023 Resolución 001264 de 2022
//   2017 Resolución 000071 de 2016     2024 Resolución 000187 de 2023
//   2018 Resolución 000063 de 2017     2025 Resolución 000193 de 2024
//                                      2026 Resolución 000238 de 2025
// 2008, 2009, 2011, 2013 and 2014: the values DIAN published for those
// years (each the year before raised by the middle-income CPI); the
// numbers of their resolutions are not quoted here.
// A year DIAN publishes later is added with `srfsn uvt --year --value`.
const std::vector<PublishedUvt> kUvt = {
    {2006, 20000}, {2007, 20974}, {2008, 22054}, {2009, 23763}, {2010, 24555}, {2011, 25132},
    {2012, 26049}, {2013, 26841}, {2014, 27485}, {2015, 28279}, {2016, 29753}, {2017, 31859},
    {2018, 33156}, {2019, 34270}, {2020, 35607}, {2021, 36308}, {2022, 38004}, {2023, 42412},
    {2024, 47065}, {2025, 49799}, {2026, 52374},
};

// Art. 383 E.T. as the law in force since 2023 (Ley 2277 de 2022) gives
// it: the monthly taxable base in UVT, the marginal rate on the part over
// the lower bound, plus the UVT of the brackets below.
const std::vector<TaxBracket> kArticle383 = {
    {0, 95, 0, 0},       {95, 150, 19, 0},     {150, 360, 28, 10}, {360, 640, 33, 69},
    {640, 945, 35, 162}, {945, 2300, 37, 268}, {2300, 0, 39, 770},
};

// The policy of the law in force: the window's totals made monthly at the
// end (mode "F") over 13 months (the twelve of the window and the service
// bonus), the groupings that the import fills, the worker variable of
// dependents, the employee variable of the monthly mandatory health, and the
// law's caps at their legal figures.  The housing base grouping is blank:
// the worker's declared interest is used.
const std::vector<PolicyValue> kLawPolicy = {
    {"RetLeyVigente", "2277"},
    {"RteBaseMes", "F"},
    {"RetSemDenB", "13"},
    {"RetSemBas", kIncomeGrouping},
    {"RetSemPen", kPensionGrouping},
    {"PrfAgrup_Cpt_Sl", kHealthGrouping},
    {"PrfAgr_Ded_Sl", kHealthGrouping},
    {"RetAgrupAFC", kAfcGrouping},
    {"RetAgrupAVC", kAvcGrouping},
    {"RetAgrupBaseViv", ""},
    {"Prf:VaribSldObl", "SALUDOBL"},
    {"PRF:Vrb_Dep", "7"},
    {"RetTopeAFCPct", "30"},
    {"RetTopeAFCUVT", "3800"},
    {"RetTopeAVCPct", "25"},
    {"RetTopeAVCUVT", "2500"},
    {"RetTopeExnUVT", "790"},
    {"RetTopeGlobalPct", "40"},
    {"RetTopeGlobalUVT", "1340"},
};

// Minimum wage of 2026 (Decreto 1469 de 2025, confirmed by Decreto 0159 de
// 2026) and the benefit share of an integral salary (30 %, Art. 132 C.S.T.).
constexpr double kMinimumWage = 1750905;
constexpr double kIntegralBenefitShare = 30;

class Writer {
 public:
  explicit Writer(SqlBackend& db) : db_(db) {}

  std::unique_ptr<SqlStatement> Prepare(std::string_view sql, std::string_view table) {
    std::unique_ptr<SqlStatement> st = db_.Prepare(sql);
    if (st == nullptr) Fail(table);
    return st;
  }
  bool Run(SqlStatement& st, std::string_view table) {
    const bool ok = st.Next() != SqlStatement::Step::Error;
    st.Reset();
    if (!ok) Fail(table);
    return ok;
  }
  bool Fail(std::string_view table) {
    why_ = "no se pudo escribir " + std::string(table) + ": " + db_.LastError().message;
    return false;
  }
  // Why the last write failed.
  const std::string& why() const { return why_; }

 private:
  SqlBackend& db_;
  std::string why_;
};

// The rows of the ready company; false when one cannot be written (the
// writer says why).
bool FillRows(Writer& w) {
  {
    auto st = w.Prepare("INSERT INTO CPT (CODIGO, DESCRIPCION) VALUES (?, ?)", "CPT");
    if (!st) return false;
    st->BindText(1, kLawContext);
    st->BindText(2, "Ley 2277 de 2022");
    if (!w.Run(*st, "CPT")) return false;
  }
  {
    auto st = w.Prepare("INSERT INTO TNM (TIPO_NOM, DESCRIPCION) VALUES (?, ?)", "TNM");
    if (!st) return false;
    st->BindText(1, kPayrollType);
    st->BindText(2, "Nomina");
    if (!w.Run(*st, "TNM")) return false;
  }
  {
    auto st = w.Prepare(
        "INSERT INTO VSY (SAL_MIN_LEGA, SAL_MIN_EMPR, SAL_MIN_CONV, PORC_SAL_INT, REL_SALIN) "
        "VALUES (?, ?, ?, ?, ?)",
        "VSY");
    if (!st) return false;
    st->BindReal(1, kMinimumWage);
    st->BindReal(2, kMinimumWage);
    st->BindReal(3, kMinimumWage);
    st->BindReal(4, kIntegralBenefitShare);
    st->BindText(5, kIntegralRelation);
    if (!w.Run(*st, "VSY")) return false;
  }
  {
    auto st = w.Prepare("INSERT INTO CPR (MES) VALUES (?)", "CPR");
    if (!st) return false;
    st->BindText(1, "01");
    if (!w.Run(*st, "CPR")) return false;
  }
  {
    // The tax-table class, the housing and prepaid-health worker variables,
    // no percentage cap of the contributions, a 25 % exempt share.
    auto st = w.Prepare(
        "INSERT INTO PRF (CLASE_TIMP, N_VAR_TRAB, VRB_SLD, PORC_DEDOBL, EXN_SEM) "
        "VALUES (?, ?, ?, ?, ?)",
        "PRF");
    if (!st) return false;
    st->BindText(1, kLawTaxClass);
    st->BindInt(2, kHousingVariable);
    st->BindInt(3, kPrepaidHealthVariable);
    st->BindReal(4, 0);
    st->BindReal(5, 25);
    if (!w.Run(*st, "PRF")) return false;
  }
  {
    auto st = w.Prepare("INSERT INTO ESSO (CLAVE, ANO, VALOR) VALUES ('UVT', ?, ?)", "ESSO");
    if (!st) return false;
    for (const PublishedUvt& u : kUvt) {
      st->BindText(1, std::to_string(u.year));
      st->BindText(2, RealText(u.value));
      if (!w.Run(*st, "ESSO")) return false;
    }
  }
  {
    auto st = w.Prepare(
        "INSERT INTO TIM (CLASE, DESDE_UVT, HASTA_UVT, TASA_MARGINAL, DESCUENTO_UVT, ADICION_UVT) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        "TIM");
    if (!st) return false;
    for (const TaxBracket& b : kArticle383) {
      st->BindText(1, kLawTaxClass);
      st->BindReal(2, b.from_uvt);
      if (b.to_uvt > 0)
        st->BindReal(3, b.to_uvt);
      else
        st->BindNull(3);
      st->BindReal(4, b.rate);
      st->BindReal(5, b.from_uvt);
      st->BindReal(6, b.added_uvt);
      if (!w.Run(*st, "TIM")) return false;
    }
  }
  {
    auto st = w.Prepare("INSERT INTO VARCPT (CONTEXTO, CLAVE, VALOR) VALUES (?, ?, ?)", "VARCPT");
    if (!st) return false;
    for (const PolicyValue& p : kLawPolicy) {
      st->BindText(1, kLawContext);
      st->BindText(2, p.key);
      st->BindText(3, p.value);
      if (!w.Run(*st, "VARCPT")) return false;
    }
  }
  return true;
}

bool IsYearFrom2006(std::string_view year) {
  if (year.size() != 4) return false;
  int n = 0;
  for (char c : year) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n >= 2006;
}

}  // namespace

const std::vector<PublishedUvt>& PublishedUvtValues() {
  return kUvt;
}
const std::vector<TaxBracket>& Article383Table() {
  return kArticle383;
}
const std::vector<PolicyValue>& LawPolicyValues() {
  return kLawPolicy;
}

Status FillReadyCompany(SqlBackend& db) {
  if (!db.Begin()) return Failure{"no se pudo iniciar la transacción: " + db.LastError().message};
  Writer w(db);
  if (!FillRows(w)) {
    db.Rollback();
    return Failure{w.why()};
  }
  if (!db.Commit()) {
    std::string why = "no se pudo confirmar la empresa: " + db.LastError().message;
    db.Rollback();
    return Failure{std::move(why)};
  }
  return {};
}

Result<std::vector<UvtRow>> ReadUvtValues(SqlBackend& db) {
  std::vector<UvtRow> rows;
  auto st = db.Prepare("SELECT ANO, VALOR FROM ESSO WHERE rtrim(CLAVE) = 'UVT' ORDER BY ANO");
  if (st == nullptr) return Failure{"no se pudo leer ESSO: " + db.LastError().message};
  for (;;) {
    const SqlStatement::Step step = st->Next();
    if (step == SqlStatement::Step::Done) return rows;
    if (step == SqlStatement::Step::Error)
      return Failure{"no se pudo leer ESSO: " + db.LastError().message};
    rows.push_back({std::string(Clip(st->Text(0))), std::string(Clip(st->Text(1)))});
  }
}

Status UvtValueProblem(std::string_view year, std::string_view value) {
  if (!IsYearFrom2006(year))
    return Failure{"--year debe ser un año de cuatro cifras, de 2006 en adelante: " +
                   std::string(year)};
  const double v = ReadReal(value);
  if (!IsNumberText(value) || !std::isfinite(v) || !(v > 0))
    return Failure{
        "--value debe ser un valor positivo en pesos, con punto decimal y sin separador de "
        "miles (52374): " +
        std::string(value)};
  return {};
}

Status SetUvtValue(SqlBackend& db, std::string_view year, std::string_view value, bool* replaced) {
  const std::string text = RealText(ReadReal(value));
  auto fail = [&](std::string_view what) {
    std::string why = std::string(what) + ": " + db.LastError().message;
    if (db.InTransaction()) db.Rollback();
    return Status(Failure{std::move(why)});
  };
  if (!db.Begin()) return fail("no se pudo iniciar la transacción");
  auto del = db.Prepare("DELETE FROM ESSO WHERE rtrim(CLAVE) = 'UVT' AND rtrim(ANO) = ?");
  if (del == nullptr) return fail("no se pudo escribir ESSO");
  del->BindText(1, year);
  if (del->Next() == SqlStatement::Step::Error) return fail("no se pudo escribir ESSO");
  *replaced = db.Changes() > 0;
  del.reset();
  auto ins = db.Prepare("INSERT INTO ESSO (CLAVE, ANO, VALOR) VALUES ('UVT', ?, ?)");
  if (ins == nullptr) return fail("no se pudo escribir ESSO");
  ins->BindText(1, year);
  ins->BindText(2, text);
  if (ins->Next() == SqlStatement::Step::Error) return fail("no se pudo escribir ESSO");
  ins.reset();
  if (!db.Commit()) return fail("no se pudo confirmar el valor de la UVT");
  return {};
}

}  // namespace srfsn::host
