// The column tables of the host's tables.
#include "host/db/tables.h"

namespace srfsn::host {

namespace {

constexpr ColumnType kText = ColumnType::Text;
constexpr ColumnType kInteger = ColumnType::Integer;
constexpr ColumnType kReal = ColumnType::Real;
constexpr ColumnType kDate = ColumnType::Date;
constexpr bool kKey = true;

}  // namespace

std::string_view TypeName(ColumnType type) {
  switch (type) {
    case ColumnType::Text:
      return "TEXT";
    case ColumnType::Integer:
      return "INTEGER";
    case ColumnType::Real:
      return "REAL";
    case ColumnType::Date:
      return "DATE";
  }
  return "TEXT";
}

// EMP: the run reads the employee and writes back only the procedure and
// the percentage; ESTADO and IND_P_LIQ belong to the payroll's own screens.
template <>
const HostTable<EmpRecord>& RecordTable<EmpRecord>() {
  static const HostTable<EmpRecord> table{
      "EMP",
      {{"EMPLEADO", kText, &EmpRecord::EMPLEADO, kKey},
       {"APELLIDOS", kText, &EmpRecord::Apellidos},
       {"NOMBRE", kText, &EmpRecord::Nombre},
       {"F_ANTIGUEDAD", kDate, &EmpRecord::F_ANTIGUEDAD},
       {"TIPO_NOM", kText, &EmpRecord::Tipo_Nom},
       {"COD_ACUM", kText, &EmpRecord::Cod_Acum},
       {"REL_LABORAL", kText, &EmpRecord::Rel_Laboral},
       {"PROCEDIMTO", kText, &EmpRecord::Procedimto, false, true},
       {"PORC_RFTE", kReal, &EmpRecord::Porc_Rfte, false, true},
       {"FACT_PREST", kReal, &EmpRecord::Fact_Prest},
       {"DATO_EMV", kText, &EmpRecord::Dato_EMV},
       {"ESTADO", kText, std::nullopt},
       {"IND_P_LIQ", kText, std::nullopt}}};
  return table;
}

template <>
const HostTable<PrfRecord>& RecordTable<PrfRecord>() {
  static const HostTable<PrfRecord> table{"PRF",
                                          {{"CLASE_TIMP", kText, &PrfRecord::Clase_TImp},
                                           {"N_VAR_TRAB", kInteger, &PrfRecord::N_Var_Trab},
                                           {"VRB_SLD", kInteger, &PrfRecord::Vrb_Sld},
                                           {"PORC_DEDOBL", kReal, &PrfRecord::Porc_DedObl},
                                           {"EXN_SEM", kReal, &PrfRecord::Exn_Sem}}};
  return table;
}

template <>
const HostTable<EmvRecord>& RecordTable<EmvRecord>() {
  static const HostTable<EmvRecord> table{"EMV",
                                          {{"EMPLEADO", kText, &EmvRecord::EMPLEADO, kKey},
                                           {"VARIABLE", kText, &EmvRecord::VARIABLE, kKey},
                                           {"VALOR", kText, &EmvRecord::VALOR},
                                           {"DATO_EMP", kText, &EmvRecord::Dato_EMP}}};
  return table;
}

template <>
const HostTable<TnmRecord>& RecordTable<TnmRecord>() {
  static const HostTable<TnmRecord> table{"TNM",
                                          {{"TIPO_NOM", kText, &TnmRecord::TIPO_NOM, kKey},
                                           {"DESCRIPCION", kText, &TnmRecord::DESCRIPCION}}};
  return table;
}

template <>
const HostTable<VsyRecord>& RecordTable<VsyRecord>() {
  static const HostTable<VsyRecord> table{"VSY",
                                          {{"SAL_MIN_LEGA", kReal, &VsyRecord::SAL_MIN_LEGA},
                                           {"SAL_MIN_EMPR", kReal, &VsyRecord::SAL_MIN_EMPR},
                                           {"SAL_MIN_CONV", kReal, &VsyRecord::SAL_MIN_CONV},
                                           {"PORC_SAL_INT", kReal, &VsyRecord::Porc_Sal_Int},
                                           {"REL_SALIN", kText, &VsyRecord::Rel_SalIn}}};
  return table;
}

template <>
const HostTable<CprRecord>& RecordTable<CprRecord>() {
  static const HostTable<CprRecord> table{"CPR", {{"MES", kText, &CprRecord::MES}}};
  return table;
}

// CPT: the run reads only the context code.
template <>
const HostTable<CptRecord>& RecordTable<CptRecord>() {
  static const HostTable<CptRecord> table{
      "CPT", {{"CODIGO", kText, &CptRecord::CODIGO, kKey}, {"DESCRIPCION", kText, std::nullopt}}};
  return table;
}

const std::vector<HostTable<NoRecord>>& PlainTables() {
  static const std::vector<HostTable<NoRecord>> tables = {
      {"VARCPT",
       {{"CONTEXTO", kText, std::nullopt, kKey},
        {"CLAVE", kText, std::nullopt, kKey},
        {"VALOR", kText, std::nullopt}}},
      {"ESSO",
       {{"CLAVE", kText, std::nullopt, kKey},
        {"ANO", kText, std::nullopt, kKey},
        {"VALOR", kText, std::nullopt}}},
      {"TIM",
       {{"CLASE", kText, std::nullopt},
        {"DESDE_UVT", kReal, std::nullopt},
        {"HASTA_UVT", kReal, std::nullopt},
        {"TASA_MARGINAL", kReal, std::nullopt},
        {"DESCUENTO_UVT", kReal, std::nullopt},
        {"ADICION_UVT", kReal, std::nullopt}}},
      {"AGRUPACION",
       {{"AGRUPACION", kText, std::nullopt, kKey}, {"CONCEPTO", kText, std::nullopt, kKey}}},
      {"ACUMULADO",
       {{"COD_ACUM", kText, std::nullopt},
        {"TIPO_NOM", kText, std::nullopt},
        {"EMPLEADO", kText, std::nullopt},
        {"CONCEPTO", kText, std::nullopt},
        {"FECHA", kDate, std::nullopt},
        {"VALOR", kReal, std::nullopt}}},
      {"VTR",
       {{"EMPLEADO", kText, std::nullopt, kKey},
        {"NUMERO", kInteger, std::nullopt, kKey},
        {"VALOR", kReal, std::nullopt}}},
      {"AUSENCIA",
       {{"EMPLEADO", kText, std::nullopt},
        {"CONCEPTO", kText, std::nullopt},
        {"TIPO", kText, std::nullopt},
        {"F_INICIO", kDate, std::nullopt},
        {"F_FIN", kDate, std::nullopt}}},
  };
  return tables;
}

const HostTable<NoRecord>& PlainTable(std::string_view name) {
  static const HostTable<NoRecord> none{};
  for (const HostTable<NoRecord>& table : PlainTables()) {
    if (table.name == name) return table;
  }
  return none;
}

}  // namespace srfsn::host
