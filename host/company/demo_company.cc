// The synthetic company: 2012 payroll of a mid-sized Colombian employer.
//
// Amounts are whole pesos.  The minimum wage of 2012 is 566,700 a month and
// the transport aid 67,800; salaries run from the minimum to 30 million.
// Every fortnight pays 15 days on the 360-day calendar; absences take their
// days out of the basic salary, sick days being paid at two thirds.
#include "host/company/demo_company.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "host/db/schema.h"
#include "host/db/tables.h"
#include "host/text/date.h"
#include "host/text/number.h"

namespace srfsn::host {

namespace {

constexpr double kMinimumWage = 566700;
constexpr double kTransportAid = 67800;
constexpr std::string_view kPayrollType = "QU";  // fortnightly payroll
constexpr std::string_view kAccumulation = "01";
constexpr std::string_view kIntegral = "INT";

// splitmix64: the same numbers on every platform and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Between(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  int Int(int lo, int hi) {  // lo..hi, both included
    return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool Chance(double p) { return Unit() < p; }
  template <std::size_t N>
  std::string_view Pick(const std::array<std::string_view, N>& items) {
    return items[Next() % N];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 40> kSurnames = {
    "Rodriguez", "Gomez",     "Gonzalez", "Martinez", "Garcia", "Lopez",   "Hernandez", "Sanchez",
    "Ramirez",   "Perez",     "Diaz",     "Munoz",    "Rojas",  "Moreno",  "Jimenez",   "Vargas",
    "Castro",    "Gutierrez", "Alvarez",  "Romero",   "Suarez", "Torres",  "Ruiz",      "Ortiz",
    "Castillo",  "Restrepo",  "Cardenas", "Mejia",    "Ospina", "Zapata",  "Giraldo",   "Valencia",
    "Quintero",  "Arango",    "Salazar",  "Marin",    "Osorio", "Cardona", "Londono",   "Betancur"};
constexpr std::array<std::string_view, 30> kNames = {
    "Juan Carlos",   "Maria Fernanda", "Luis Alberto",    "Ana Maria",     "Carlos Andres",
    "Diana Marcela", "Jorge Ivan",     "Sandra Patricia", "Andres Felipe", "Luz Marina",
    "Jose Luis",     "Claudia Milena", "Oscar Javier",    "Paola Andrea",  "Diego Alejandro",
    "Natalia",       "Camilo",         "Valentina",       "Santiago",      "Catalina",
    "Alejandro",     "Daniela",        "Julian David",    "Laura Sofia",   "Mauricio",
    "Adriana",       "Fabio Nelson",   "Gloria Ines",     "Hernan Dario",  "Martha Lucia"};

// Payroll concepts.  Income ("devengados"), deductions and the informative
// rows a payroll keeps (contribution base, days, net pay, provisions).
struct Concept {
  std::string_view code;
  std::string_view groupings;  // grouping codes, separated by spaces
};
constexpr std::array<Concept, 35> kConcepts = {{
    {"SB", "AG"},       // sueldo basico
    {"HED", "AG"},      // horas extra diurnas
    {"HEN", "AG"},      // horas extra nocturnas
    {"RN", "AG"},       // recargo nocturno
    {"HDF", "AG"},      // horas dominicales y festivas
    {"COM", "AG"},      // comisiones
    {"AUX", "AG"},      // auxilio de transporte
    {"BAL", "AG TIK"},  // bono de alimentacion
    {"BON", "AG"},      // bonificacion de fin de ano
    {"PRI", "AG"},      // prima de servicios
    {"ICE", "AG"},      // intereses sobre cesantias
    {"VAC", "AG"},      // vacaciones disfrutadas
    {"INC", "AG AUS"},  // incapacidad por enfermedad general
    {"LNR", "AUS"},     // licencia no remunerada (no pay, only days)
    {"DSA", "SAL"},     // aporte salud empleado, 4 %
    {"DPE", "PEN"},     // aporte pension empleado, 4 %
    {"FSP", "PEN"},     // fondo de solidaridad pensional, 1 %
    {"APV", "PEN"},     // aporte voluntario a pension
    {"AFC", "PEN"},     // ahorro en cuenta AFC
    {"RTE", ""},        // retencion en la fuente
    {"PRE", ""},        // prestamo de la empresa
    {"COO", ""},        // cooperativa
    {"IBC", ""},        // ingreso base de cotizacion
    {"DIA", ""},        // dias liquidados
    {"NET", ""},        // neto pagado
    {"PCE", ""},        // provision cesantias
    {"PIC", ""},        // provision intereses de cesantias
    {"PPR", ""},        // provision prima
    {"PVA", ""},        // provision vacaciones
    {"EPE", ""},        // aporte pension empleador, 12 %
    {"ESA", ""},        // aporte salud empleador, 8.5 %
    {"ARL", ""},        // riesgos laborales, clase I
    {"CCF", ""},        // caja de compensacion familiar, 4 %
    {"ICB", ""},        // ICBF, 3 %
    {"SEN", ""},        // SENA, 2 %
}};

struct Absence {
  std::string_view concept_code;
  std::string_view type;  // 'M': days that reduce the time worked; 'V': vacation
  std::int32_t from;
  std::int32_t to;
};

struct Employee {
  std::string code;
  std::string surnames;
  std::string name;
  std::int32_t hired = 0;
  std::string procedure;
  double rate = 0;
  double factor = 0;
  std::string relation;
  std::string estado = " ";
  std::string liquidates = "1";
  double salary = 0;
  bool integral = false;
  bool overtime = false;
  bool commissions = false;
  double food_bonus = 0;
  bool year_end_bonus = false;
  double voluntary_pension = 0;  // share of the salary
  double afc = 0;                // share of the salary
  double loan = 0;
  bool cooperative = false;
  int vacation_payroll = -1;  // the payroll whose basic salary is vacation pay
  std::vector<Absence> absences;
};

double Pesos(double v) {
  return std::round(v);
}

// A rough withholding percentage of the previous semester, on the 2013 table.
double RoughRate(double salary, bool integral) {
  const double uvt = 26049;
  const double income = integral ? salary * 0.7 : salary;
  const double base = income * (1 - 0.08) * 0.75 / uvt;
  double tax = 0;
  if (base > 360) {
    tax = (base - 360) * 0.33 + 69;
  } else if (base > 150) {
    tax = (base - 150) * 0.28 + 10;
  } else if (base > 95) {
    tax = (base - 95) * 0.19;
  }
  return std::round(tax * uvt / salary * 10000) / 100;
}

double DrawSalary(Random& random) {
  const double u = random.Unit();
  double salary = 0;
  if (u < 0.50) {
    salary = random.Between(kMinimumWage, 2500000);
  } else if (u < 0.78) {
    salary = random.Between(2500000, 6000000);
  } else if (u < 0.93) {
    salary = random.Between(6000000, 12000000);
  } else {
    salary = random.Between(12000000, 30000000);
  }
  return std::max(kMinimumWage, std::round(salary / 1000) * 1000);
}

Employee MakeEmployee(Random& random, int index) {
  Employee e;
  char code[16];
  std::snprintf(code, sizeof code, "E%05d", index + 1);
  e.code = code;
  e.surnames = std::string(random.Pick(kSurnames)) + " " + std::string(random.Pick(kSurnames));
  e.name = random.Pick(kNames);
  e.salary = DrawSalary(random);
  e.hired = DayNumber(random.Int(1990, 2010), random.Int(1, 12), random.Int(1, 28));
  if (random.Chance(0.06)) e.hired = DayNumber(2012, random.Int(2, 11), random.Int(1, 28));
  e.relation = random.Chance(0.8) ? "IND" : "FIJ";
  if (e.salary >= 14000000 && random.Chance(0.3)) e.integral = true;
  if (random.Chance(0.03)) e.estado = "R";
  if (random.Chance(0.02)) e.liquidates = "0";
  // The fixed cases every company of the demonstration has.
  switch (index) {
    case 1:
    case 2:
      e.integral = true;
      e.salary = index == 1 ? 18500000 : 26000000;
      break;
    case 3:
      e.hired = DayNumber(2012, 4, 1);
      break;
    case 4:
      e.hired = DayNumber(2012, 12, 31);
      break;
    case 5:
      e.estado = "R";
      break;
    case 6:
      e.liquidates = "0";
      break;
    default:
      break;
  }
  if (e.integral) {
    e.relation = std::string(kIntegral);
    e.factor = index == 2 ? 30 : 0;
  }
  e.procedure = random.Chance(0.15) && !e.integral ? "1" : "2";
  e.rate = e.procedure == "2" ? RoughRate(e.salary, e.integral) : 0;
  e.overtime = !e.integral && e.salary < 4000000 && random.Chance(0.35);
  e.commissions = !e.integral && random.Chance(0.12);
  if (!e.integral && random.Chance(0.25)) e.food_bonus = random.Int(10, 40) * 10000.0;
  e.year_end_bonus = random.Chance(0.15);
  if (e.salary > 3000000 && random.Chance(0.06)) e.voluntary_pension = random.Between(0.03, 0.1);
  if (e.salary > 3000000 && random.Chance(0.10)) e.afc = random.Between(0.05, 0.2);
  if (random.Chance(0.08)) e.loan = random.Int(5, 50) * 10000.0;
  e.cooperative = random.Chance(0.1);
  if (random.Chance(0.6)) e.vacation_payroll = 2 * random.Int(1, 10) + 1;  // a month's end
  if (random.Chance(0.08)) {
    const std::int32_t from = DayNumber(2012, random.Int(1, 5), random.Int(1, 20));
    e.absences.push_back({"INC", "M", from, from + random.Int(1, 11)});
  }
  if (random.Chance(0.04)) {
    const std::int32_t from = DayNumber(2012, random.Int(7, 9), random.Int(1, 20));
    e.absences.push_back({"LNR", "M", from, from + random.Int(0, 4)});
  }
  if (index == 0 || random.Chance(0.01)) {
    // A sick leave that began in the previous year.
    e.absences.push_back({"INC", "M", DayNumber(2011, 12, 28), DayNumber(2012, 1, 5)});
  }
  if (e.vacation_payroll >= 0) {
    const int month = e.vacation_payroll / 2 + 1;
    e.absences.push_back({"VAC", "V", DayNumber(2012, month, 16), DayNumber(2012, month, 30)});
  }
  return e;
}

// "INSERT INTO T (A, B, C)": every column of the table, in table order.
template <class R>
std::string InsertInto(const HostTable<R>& table) {
  return "INSERT INTO " + std::string(table.name) + " (" + ColumnList(table) + ")";
}

class Inserter {
 public:
  explicit Inserter(SqlBackend& db) : db_(db) {}

  // Prepares an insert of a row of every column of the table, in table
  // order.
  template <class R>
  std::unique_ptr<SqlStatement> Prepare(const HostTable<R>& table) {
    std::string sql = InsertInto(table) + " VALUES (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ')';
    std::unique_ptr<SqlStatement> st = db_.Prepare(sql);
    if (st == nullptr) Fail(table.name);
    return st;
  }

  bool Run(SqlStatement& st, std::string_view table) {
    const bool ok = st.Next() != SqlStatement::Step::Error;
    st.Reset();
    if (!ok) Fail(table);
    return ok;
  }

  bool Fail(std::string_view table) {
    if (ok_) {
      why_ = "No se pudo crear la empresa de demostración en ";
      why_ += table;
      why_ += ": ";
      why_ += db_.LastError().message;
    }
    ok_ = false;
    return false;
  }
  bool ok() const { return ok_; }
  // Why the first insert that failed did.
  const std::string& why() const { return why_; }

 private:
  SqlBackend& db_;
  std::string why_;
  bool ok_ = true;
};

// The payroll history, written many rows to a statement: a database server
// then costs one round trip per batch instead of one per row.  The rows keep
// the order in which they were added.
class HistoryWriter {
 public:
  HistoryWriter(SqlBackend& db, Inserter& in) : db_(db), in_(in) {}

  void Add(const std::string& employee, std::string_view concept_code, const std::string& date,
           double value) {
    rows_.push_back({employee, std::string(concept_code), date, value});
    if (rows_.size() == kRows) Flush();
  }

  // Writes the rows still held.
  void Flush() {
    if (rows_.empty() || !in_.ok()) return;
    std::unique_ptr<SqlStatement> partial;
    SqlStatement* st = nullptr;
    if (rows_.size() == kRows) {
      if (full_ == nullptr) full_ = Prepare(kRows);
      st = full_.get();
    } else {
      partial = Prepare(rows_.size());
      st = partial.get();
    }
    if (st == nullptr) return;
    int n = 0;
    for (const Row& row : rows_) {
      st->BindText(++n, kAccumulation);
      st->BindText(++n, kPayrollType);
      st->BindText(++n, row.employee);
      st->BindText(++n, row.concept_code);
      st->BindText(++n, row.date);
      st->BindReal(++n, row.value);
    }
    in_.Run(*st, "ACUMULADO");
    rows_.clear();
  }

 private:
  static constexpr std::size_t kRows = 200;

  struct Row {
    std::string employee;
    std::string concept_code;
    std::string date;
    double value;
  };

  std::unique_ptr<SqlStatement> Prepare(std::size_t rows) {
    std::string sql = InsertInto(PlainTable("ACUMULADO")) + " VALUES ";
    for (std::size_t i = 0; i < rows; ++i)
      sql += i == 0 ? "(?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?)";
    std::unique_ptr<SqlStatement> st = db_.Prepare(sql);
    if (st == nullptr) in_.Fail("ACUMULADO");
    return st;
  }

  SqlBackend& db_;
  Inserter& in_;
  std::vector<Row> rows_;
  std::unique_ptr<SqlStatement> full_;
};

// One row of each fixed table, and the policy of context RET.
bool InsertParameters(SqlBackend& db, Inserter& in) {
  const std::string fixed[] = {
      InsertInto(RecordTable<PrfRecord>()) + " VALUES ('A', 2, 1, 30, 25)",
      InsertInto(RecordTable<VsyRecord>()) + " VALUES (566700, 566700, 566700, 30, 'INT')",
      InsertInto(RecordTable<CprRecord>()) + " VALUES ('12')",
      InsertInto(RecordTable<CptRecord>()) + " VALUES ('RET', 'Retencion en la fuente')",
      InsertInto(RecordTable<TnmRecord>()) + " VALUES ('QU', 'Nomina quincenal')",
      InsertInto(PlainTable("ESSO")) + " VALUES ('UVT', '2012', '26049')",
      InsertInto(PlainTable("ESSO")) + " VALUES ('UVT', '2013', '26841')",
      // Art. 383 of the tax code, in UVT.
      InsertInto(PlainTable("TIM")) +
          " VALUES ('A', 0, 95, 0, 0, 0), ('A', 95, 150, 19, 95, 0), ('A', 150, 360, 28, 150, 10), "
          "('A', 360, NULL, 33, 360, 69)",
  };
  for (const std::string& sql : fixed) {
    if (!db.Exec(sql)) return in.Fail("los parámetros");
  }
  static constexpr std::array<std::array<std::string_view, 2>, 20> kPolicy = {{
      {"RetDebug", "0"},          {"RetSemBas", "AG"},
      {"RetSemPen", "PEN"},       {"RetSemDenB", "12"},
      {"RetDen1Prop", "P"},       {"RetSemPm1Ps1", "I"},
      {"RetSemPm1Ps3", "A"},      {"RetSemPm1Ps4", "A"},
      {"RettopProc1", "360"},     {"RetTipAu", "M"},
      {"RteAgrup_Cpt_Au", "AUS"}, {"PrfAgrup_Cpt_Sl", "SAL"},
      {"PrfAgr_Ded_Sl", "SAL"},   {"Prf:VaribSldObl", "SALUDOBL"},
      {"Prf:SldVlrCero", "S"},    {"RetAgTik", "TIK"},
      {"RetAgBaseTik", "AG"},     {"RetTopeDedObl", "S"},
      {"TopDed", "317"},          {"PRF:Vrb_Dep", "3"},
  }};
  std::unique_ptr<SqlStatement> st = in.Prepare(PlainTable("VARCPT"));
  if (st == nullptr) return false;
  for (const auto& [key, value] : kPolicy) {
    st->BindText(1, "RET");
    st->BindText(2, key);
    st->BindText(3, value);
    if (!in.Run(*st, "VARCPT")) return false;
  }
  std::unique_ptr<SqlStatement> grouping = in.Prepare(PlainTable("AGRUPACION"));
  if (grouping == nullptr) return false;
  for (const Concept& c : kConcepts) {
    std::string_view list = c.groupings;
    while (!list.empty()) {
      const std::size_t space = list.find(' ');
      const std::string_view code = list.substr(0, space);
      list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
      grouping->BindText(1, code);
      grouping->BindText(2, c.code);
      if (!in.Run(*grouping, "AGRUPACION")) return false;
    }
  }
  return true;
}

// Calendar days that [from, to] shares with [a, b].
std::int32_t Shared(std::int32_t from, std::int32_t to, std::int32_t a, std::int32_t b) {
  return std::max<std::int32_t>(0, std::min(to, b) - std::max(from, a) + 1);
}

}  // namespace

Status BuildDemoCompany(SqlBackend& db, int employees, unsigned seed) {
  if (!db.InTransaction() && !db.Begin())
    return Failure{"No se pudo iniciar la transacción: " + db.LastError().message};
  Inserter in(db);
  // Everything is rolled back, with the reason of the first failure.
  std::string why;
  auto fail = [&] {
    db.Rollback();
    return Status(Failure{why.empty() ? in.why() : why});
  };
  if (Status tables = CreateTables(db); !tables) {
    why = tables.why();
    return fail();
  }
  {
    std::unique_ptr<SqlStatement> count = db.Prepare("SELECT COUNT(*) FROM EMP");
    if (count == nullptr || count->Next() != SqlStatement::Step::Row || count->Int(0) != 0) {
      why = "La base de datos ya tiene empleados";
      return fail();
    }
  }
  if (!InsertParameters(db, in)) return fail();

  std::unique_ptr<SqlStatement> emp = in.Prepare(RecordTable<EmpRecord>());
  HistoryWriter history(db, in);
  std::unique_ptr<SqlStatement> aus = in.Prepare(PlainTable("AUSENCIA"));
  std::unique_ptr<SqlStatement> vtr = in.Prepare(PlainTable("VTR"));
  std::unique_ptr<SqlStatement> emv = in.Prepare(RecordTable<EmvRecord>());
  if (!in.ok()) return fail();

  // The 24 payrolls of 2012: the first and second fortnight of each month.
  struct Payroll {
    std::int32_t first;
    std::int32_t last;
    std::string date;
    int month;
    bool second;
  };
  std::vector<Payroll> payrolls;
  for (int month = 1; month <= 12; ++month) {
    const std::int32_t first = DayNumber(2012, month, 1);
    const std::int32_t end =
        month == 12 ? DayNumber(2013, 1, 1) - 1 : DayNumber(2012, month + 1, 1) - 1;
    payrolls.push_back({first, first + 14, IsoDate(first + 14), month, false});
    payrolls.push_back({first + 15, end, IsoDate(end), month, true});
  }

  Random random(0x5EED0000ULL ^ (static_cast<std::uint64_t>(seed) << 20));
  for (int i = 0; i < employees && in.ok(); ++i) {
    const Employee e = MakeEmployee(random, i);
    const std::string cost_center = "CC" + std::to_string(1 + i % 5);
    emp->BindText(1, e.code);
    emp->BindText(2, e.surnames);
    emp->BindText(3, e.name);
    emp->BindText(4, IsoDate(e.hired));
    emp->BindText(5, kPayrollType);
    emp->BindText(6, kAccumulation);
    emp->BindText(7, e.relation);
    emp->BindText(8, e.procedure);
    emp->BindReal(9, e.rate);
    emp->BindReal(10, e.factor);
    emp->BindText(11, cost_center);
    emp->BindText(12, e.estado);
    emp->BindText(13, e.liquidates);
    if (!in.Run(*emp, "EMP")) break;

    for (const Absence& a : e.absences) {
      aus->BindText(1, e.code);
      aus->BindText(2, a.concept_code);
      aus->BindText(3, a.type);
      aus->BindText(4, IsoDate(a.from));
      aus->BindText(5, IsoDate(a.to));
      in.Run(*aus, "AUSENCIA");
    }

    // Worker variables: prepaid health (1), housing interest (2), dependents (3).
    auto variable = [&](int number, double value) {
      vtr->BindText(1, e.code);
      vtr->BindInt(2, number);
      vtr->BindReal(3, value);
      in.Run(*vtr, "VTR");
    };
    if (e.salary > 3000000 && random.Chance(0.2)) variable(1, random.Int(12, 65) * 10000.0);
    if (e.salary > 4000000 && random.Chance(0.08)) variable(2, random.Int(40, 250) * 10000.0);
    if (random.Chance(0.35)) variable(3, 1);
    // The health value the previous semester's run left.
    if (random.Chance(0.4)) {
      emv->BindText(1, e.code);
      emv->BindText(2, "SALUDOBL");
      emv->BindText(3, RealText(Pesos(e.salary * (e.integral ? 0.7 : 1) * 0.04)));
      emv->BindText(4, cost_center);
      in.Run(*emv, "EMV");
    }

    const double daily = e.salary / 30;
    const double hourly = daily / 8;
    for (std::size_t p = 0; p < payrolls.size() && in.ok(); ++p) {
      const Payroll& pay = payrolls[p];
      if (e.hired > pay.last) continue;
      auto put = [&](std::string_view concept_code, double value) {
        if (value == 0) return;
        history.Add(e.code, concept_code, pay.date, value);
      };
      // Days paid on the 360-day calendar: 15 a fortnight, fewer when hired
      // inside it.
      int days = 15;
      if (e.hired > pay.first) days = std::max(0, 15 - (e.hired - pay.first));
      int sick = 0;
      int unpaid = 0;
      for (const Absence& a : e.absences) {
        const int shared = Shared(a.from, a.to, std::max(pay.first, e.hired), pay.last);
        if (a.concept_code == "INC") sick += shared;
        if (a.concept_code == "LNR") unpaid += shared;
      }
      sick = std::min(sick, days);
      unpaid = std::min(unpaid, days - sick);
      const int worked = days - sick - unpaid;
      const bool vacation = static_cast<int>(p) == e.vacation_payroll;

      double earned = 0;  // salary items, the contribution base of a non-integral salary
      const double basic = Pesos(daily * worked);
      put(vacation ? "VAC" : "SB", basic);
      earned += basic;
      const double sick_pay = Pesos(daily * sick * 2 / 3);
      put("INC", sick_pay);
      earned += sick_pay;
      if (e.overtime && !vacation) {
        const double hed = random.Chance(0.6) ? Pesos(hourly * 1.25 * random.Int(2, 16)) : 0;
        const double hen = random.Chance(0.3) ? Pesos(hourly * 1.75 * random.Int(2, 10)) : 0;
        const double rn = random.Chance(0.3) ? Pesos(hourly * 0.35 * random.Int(8, 40)) : 0;
        const double hdf = random.Chance(0.2) ? Pesos(hourly * 1.75 * 8) : 0;
        put("HED", hed);
        put("HEN", hen);
        put("RN", rn);
        put("HDF", hdf);
        earned += hed + hen + rn + hdf;
      }
      if (e.commissions && !vacation) {
        const double com = Pesos(e.salary * random.Between(0.05, 0.5) / 2);
        put("COM", com);
        earned += com;
      }
      double other = 0;  // income that is no salary for contributions
      if (!e.integral && e.salary <= 2 * kMinimumWage) {
        other += Pesos(kTransportAid / 30 * worked);
        put("AUX", Pesos(kTransportAid / 30 * worked));
      }
      if (pay.second && e.food_bonus > 0) {
        put("BAL", e.food_bonus);
        other += e.food_bonus;
      }
      if (e.year_end_bonus && p == 22) {
        const double bon = Pesos(e.salary * random.Between(0.3, 1.0));
        put("BON", bon);
        other += bon;
      }
      if (!e.integral && (p == 11 || p == 22)) {
        // Service bonus of the semester, in proportion to the days served.
        const std::int32_t semester = p == 11 ? DayNumber(2012, 1, 1) : DayNumber(2012, 7, 1);
        const double served = std::min(180.0, pay.last - std::max(semester, e.hired) + 1.0);
        const double pri = Pesos(e.salary / 2 * served / 180);
        put("PRI", pri);
        other += pri;
      }
      if (!e.integral && p == 1 && e.hired < DayNumber(2011, 1, 1)) {
        const double ice = Pesos(e.salary * 0.12);
        put("ICE", ice);
        other += ice;
      }

      const double ibc = e.integral ? Pesos(e.salary / 2 * 0.7 * days / 15) : earned;
      const double health = Pesos(ibc * 0.04);
      const double pension = Pesos(ibc * 0.04);
      const double solidarity = ibc * 2 >= 4 * kMinimumWage ? Pesos(ibc * 0.01) : 0;
      const double voluntary = Pesos(basic * e.voluntary_pension);
      const double afc = Pesos(basic * e.afc);
      const double withheld = Pesos((earned + other) * e.rate / 100 * 0.8);
      const double loan = e.loan > 0 && pay.second ? e.loan : 0;
      const double cooperative = e.cooperative ? Pesos(basic * 0.02) : 0;
      put("DSA", health);
      put("DPE", pension);
      put("FSP", solidarity);
      put("APV", voluntary);
      put("AFC", afc);
      put("RTE", withheld);
      put("PRE", loan);
      put("COO", cooperative);
      put("IBC", ibc);
      put("DIA", days);
      put("NET", earned + other - health - pension - solidarity - voluntary - afc - withheld -
                     loan - cooperative);
      if (!e.integral) {
        put("PCE", Pesos(earned * 0.0833));
        put("PIC", Pesos(earned * 0.01));
        put("PPR", Pesos(earned * 0.0833));
      }
      put("PVA", Pesos((e.integral ? ibc : earned) * 0.0417));
      put("EPE", Pesos(ibc * 0.12));
      put("ESA", Pesos(ibc * 0.085));
      put("ARL", Pesos(ibc * 0.00522));
      put("CCF", Pesos(ibc * 0.04));
      put("ICB", Pesos(ibc * 0.03));
      put("SEN", Pesos(ibc * 0.02));
    }
  }
  history.Flush();
  // The indexes are built once over the whole history: faster than keeping
  // them up to date row by row.
  if (!in.ok()) return fail();
  if (Status indexes = CreateIndexes(db); !indexes) {
    why = indexes.why();
    return fail();
  }
  if (!db.Commit()) {
    why = "No se pudo confirmar la empresa: " + db.LastError().message;
    return fail();
  }
  return {};
}

}  // namespace srfsn::host
