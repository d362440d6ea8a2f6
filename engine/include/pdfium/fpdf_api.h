/* The PDFium C interface as one header: types, constants and the prototypes of every export
 * listed in fpdf_exports.inc. */
#ifndef QUIVA_PDFIUM_FPDF_API_H
#define QUIVA_PDFIUM_FPDF_API_H

#include "pdfium/fpdf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QUIVA_FPDF_EXPORT(ret, name, params, args) ret name params;
#include "pdfium/fpdf_exports.inc"
#undef QUIVA_FPDF_EXPORT

#ifdef __cplusplus
}
#endif

#endif
