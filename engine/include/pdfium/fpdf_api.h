/* The PDFium C interface as one header: types, constants and the prototypes of every export
 * listed in fpdf_exports.inc and fpdf_optional_exports.inc. */
#ifndef QUIVA_PDFIUM_FPDF_API_H
#define QUIVA_PDFIUM_FPDF_API_H

#include "pdfium/fpdf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QUIVA_FPDF_EXPORT(ret, name, params, args) ret name params;
#define QUIVA_FPDF_OPTIONAL_EXPORT QUIVA_FPDF_EXPORT
#include "pdfium/fpdf_exports.inc"
#include "pdfium/fpdf_optional_exports.inc"
#undef QUIVA_FPDF_OPTIONAL_EXPORT
#undef QUIVA_FPDF_EXPORT

#ifdef __cplusplus
}
#endif

#endif
