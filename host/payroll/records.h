// Record buffers of the host's data files and the run globals.
//
// One instance of each exists per thread (see host_thread.h).  Fixed-width
// texts are held padded to their width where the system prints them at full
// width; zero-terminated texts are held as they are.  Dates are day numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace srfsn::host {

// EMP: employees.
struct EmpRecord {
  std::string EMPLEADO;           // employee code, at most 20 characters
  std::string Apellidos;          // surnames
  std::string Nombre;             // name
  std::int32_t F_ANTIGUEDAD = 0;  // hire date
  std::string Tipo_Nom;           // payroll type
  std::string Cod_Acum;           // accumulation code of the payroll history
  std::string Rel_Laboral;        // labour relation code
  std::string Procedimto;         // withholding procedure, one character
  double Porc_Rfte = 0;           // withholding percentage
  double Fact_Prest = 0;          // the employee's own benefit factor, percent
  std::string Dato_EMV;           // copied into new employee variables
};

// PRF: the withholding parameters row.
struct PrfRecord {
  std::string Clase_TImp;       // class of the income-tax table
  std::int16_t N_Var_Trab = 0;  // housing worker variable
  std::int16_t Vrb_Sld = 0;     // prepaid-health worker variable
  double Porc_DedObl = 0;       // maximum share of income for contributions, percent
  double Exn_Sem = 0;           // exempt percentage
};

// EMV: employee variables, key (EMPLEADO, VARIABLE).
struct EmvRecord {
  std::string EMPLEADO;  // at most 20 characters
  std::string VARIABLE;  // at most 20 characters
  std::string VALOR;     // at most 255 characters
  std::string Dato_EMP;  // at most 20 characters
};

// TNM: payroll types, key TIPO_NOM.
struct TnmRecord {
  std::string TIPO_NOM;
  std::string DESCRIPCION;
};

// TIM: the income-tax table row found by O_TABIMP.
struct TimRecord {
  double Tasa_Marginal = 0;  // percent
  double Descuento_UVT = 0;
  double Adicion_UVT = 0;
  // The bounds of the row in UVT, for the clerk's explanation: it covers
  // the bases above Desde_UVT up to Hasta_UVT (none: no upper bound).
  double Desde_UVT = 0;
  std::optional<double> Hasta_UVT = std::nullopt;
};

// VSY: system values.
struct VsyRecord {
  double SAL_MIN_LEGA = 0;
  double SAL_MIN_EMPR = 0;
  double SAL_MIN_CONV = 0;
  double Porc_Sal_Int = 0;
  std::string Rel_SalIn;
};

// CPR: current payroll period.
struct CprRecord {
  std::string MES;
};

// CPT: the current policy context; its first field is the context code.
struct CptRecord {
  std::string CODIGO;
};

// Run globals set by the host before the call, and by the procedure.
struct Globals {
  std::string EMPRESA;                       // company, shown on the report
  std::string TIPO_NOM;                      // payroll type, shown on the report
  std::string CLASE_NOM;                     // payroll class, shown on the report
  std::int32_t F_I = 0;                      // period start
  std::int32_t F_F = 0;                      // period end
  std::int32_t FECHA = 0;                    // run date, set by the procedure
  std::int32_t HORA = 0;                     // run time, set by the procedure
  std::string USUARIO;                       // user
  std::string FILTRADO;                      // extra SQL condition of the selection, may be blank
  std::string TAB_C = std::string(20, ' ');  // positions 6 to 9 receive the context code

  std::string SYF_ANO;          // year of the run, 4 characters
  std::string SYF_PROCESO;      // text of 25
  std::string SYF_PROCESO_WEB;  // name of the host process
  std::string SYF_CNFOPCION;    // version text, 60 characters

  // Output settings, filled by the device dialog (or by the web mode).
  std::string SYF_DESTINO;     // text of 9
  std::string SYF_TMPFILE;     // output file name, up to 255 characters
  std::string SYF_GENPRINT;    // generic printer device
  std::string SYF_SAVPRINTER;  // printer device saved before "Disco"
  std::int16_t SYF_NCOPIAS = 1;
  std::uint8_t SYF_LANDSCAPE = 0;
  std::uint8_t SYF_SLCFONT = 0;
  std::string SYF_TYPEFACE;  // text of 20
  std::int32_t SYF_FONTSIZE = 0;
  std::int32_t SYF_FONTSTYLE = 0;
  std::int32_t SYF_FONTCOLOR = 0;

  std::string BaseDir;  // the host's base directory, ends with '/'
  // "PROPUESTA - Calculo N" when the run is a proposal kept for review;
  // blank for a run that writes.
  std::string PROPUESTA;
  // "_PROPUESTA_N" for a proposal: the export file's name says that it holds
  // a proposal, so it never takes the place of the export of a run that
  // wrote its percentages; blank otherwise.
  std::string PROPUESTA_ARCHIVO;

  std::uint8_t GLOBALREQUEST = 0;
  std::uint8_t GLOBALRESPONSE = 0;
};

}  // namespace srfsn::host
