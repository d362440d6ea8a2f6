/* Types and constants of the PDFium C interface, as the application and the engine adapter
 * use them. The layouts match PDFium's public headers for Linux x86-64, so any genuine
 * libpdfium.so with the same exports can be bound in place of ours. */
#ifndef QUIVA_PDFIUM_FPDF_TYPES_H
#define QUIVA_PDFIUM_FPDF_TYPES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles. */
typedef struct fpdf_action_t__* FPDF_ACTION;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef struct fpdf_bookmark_t__* FPDF_BOOKMARK;
typedef struct fpdf_dest_t__* FPDF_DEST;
typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_font_t__* FPDF_FONT;
typedef struct fpdf_form_handle_t__* FPDF_FORMHANDLE;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_pageobject_t__* FPDF_PAGEOBJECT;
typedef struct fpdf_schhandle_t__* FPDF_SCHHANDLE;
typedef struct fpdf_textpage_t__* FPDF_TEXTPAGE;

typedef int FPDF_BOOL;
typedef int FPDF_RESULT;
typedef unsigned long FPDF_DWORD;
typedef float FS_FLOAT;
typedef unsigned short FPDF_WCHAR;
typedef const char* FPDF_BYTESTRING;
/* UTF-16LE, NUL-terminated. */
typedef const unsigned short* FPDF_WIDESTRING;
typedef const char* FPDF_STRING;

typedef struct _FS_MATRIX_ {
  float a, b, c, d, e, f;
} FS_MATRIX;

typedef struct _FS_RECTF_ {
  float left;
  float top;
  float right;
  float bottom;
} FS_RECTF;

typedef struct FS_SIZEF_ {
  float width;
  float height;
} FS_SIZEF;

typedef struct FS_POINTF_ {
  float x;
  float y;
} FS_POINTF;

/* One character of a text page as FPDFText_GetCharInfoBatch describes it: the answers of the
 * per-character getters named beside each field, for one character. A field whose getter
 * failed is zero and its FPDF_CHARINFO_HAS_* bit is clear. */
typedef struct {
  unsigned int unicode;                        /* FPDFText_GetUnicode */
  int flags;                                   /* FPDF_CHARINFO_* */
  double left, right, bottom, top;             /* FPDFText_GetCharBox */
  double origin_x, origin_y;                   /* FPDFText_GetCharOrigin */
  double font_size;                            /* FPDFText_GetFontSize */
  FS_MATRIX matrix;                            /* FPDFText_GetMatrix */
  unsigned int fill_r, fill_g, fill_b, fill_a; /* FPDFText_GetFillColor */
  int font_flags;                              /* FPDFText_GetFontInfo's flags */
  /* FPDFText_GetFontInfo's name: font_name_length bytes (its answer: the name and its NUL)
   * at font_name_offset of the call's name buffer; 0 bytes when it answered 0. Characters of
   * one call with the same name share its bytes. */
  unsigned int font_name_offset;
  unsigned int font_name_length;
} FPDF_CHARINFO;

#define FPDF_CHARINFO_HAS_BOX 0x01
#define FPDF_CHARINFO_HAS_ORIGIN 0x02
#define FPDF_CHARINFO_HAS_MATRIX 0x04
#define FPDF_CHARINFO_HAS_FILL 0x08
#define FPDF_CHARINFO_GENERATED 0x10 /* FPDFText_IsGenerated answered 1 */

/* A reader over a file: PDFium asks for blocks through m_GetBlock. */
typedef struct {
  unsigned long m_FileLen;
  int (*m_GetBlock)(void* param, unsigned long position, unsigned char* pBuf, unsigned long size);
  void* m_Param;
} FPDF_FILEACCESS;

/* A sink for saved documents: WriteBlock returns non-zero on success. */
typedef struct FPDF_FILEWRITE_ {
  int version;
  int (*WriteBlock)(struct FPDF_FILEWRITE_* pThis, const void* pData, unsigned long size);
} FPDF_FILEWRITE;

/* Form-fill environment information. The application passes a zeroed block with only
 * `version` set (no callbacks), which is what PDFium accepts for drawing forms; the padding
 * covers the full size of PDFium's structure. */
typedef struct _FPDF_FORMFILLINFO {
  int version;
  void* reserved[64];
} FPDF_FORMFILLINFO;

/* Error codes of FPDF_GetLastError. */
#define FPDF_ERR_SUCCESS 0
#define FPDF_ERR_UNKNOWN 1
#define FPDF_ERR_FILE 2
#define FPDF_ERR_FORMAT 3
#define FPDF_ERR_PASSWORD 4
#define FPDF_ERR_SECURITY 5
#define FPDF_ERR_PAGE 6
/* This engine's own codes (a genuine PDFium never reports them): the call ran past the
 * engine's time budget (QUIVA_ENGINE_CALL_BUDGET_MS), or the engine could not reserve the
 * address space of its memory (ulimit -v). */
#define QUIVA_ENGINE_ERR_TIMEOUT 1001
#define QUIVA_ENGINE_ERR_NO_ADDRESS_SPACE 1002

/* Rendering flags. */
#define FPDF_ANNOT 0x01
#define FPDF_LCD_TEXT 0x02
#define FPDF_NO_NATIVETEXT 0x04
#define FPDF_GRAYSCALE 0x08
#define FPDF_REVERSE_BYTE_ORDER 0x10
#define FPDF_NO_CATCH 0x100
#define FPDF_RENDER_LIMITEDIMAGECACHE 0x200
#define FPDF_RENDER_FORCEHALFTONE 0x400
#define FPDF_PRINTING 0x800

/* Bitmap formats. */
#define FPDFBitmap_Unknown 0
#define FPDFBitmap_Gray 1
#define FPDFBitmap_BGR 2
#define FPDFBitmap_BGRx 3
#define FPDFBitmap_BGRA 4

/* Page object types. */
#define FPDF_PAGEOBJ_UNKNOWN 0
#define FPDF_PAGEOBJ_TEXT 1
#define FPDF_PAGEOBJ_PATH 2
#define FPDF_PAGEOBJ_IMAGE 3
#define FPDF_PAGEOBJ_SHADING 4
#define FPDF_PAGEOBJ_FORM 5

/* Save flags. */
#define FPDF_INCREMENTAL 1
#define FPDF_NO_INCREMENTAL 2
#define FPDF_REMOVE_SECURITY 3

/* Search flags. */
#define FPDF_MATCHCASE 0x00000001
#define FPDF_MATCHWHOLEWORD 0x00000002
#define FPDF_CONSECUTIVE 0x00000004

/* Form types. */
#define FORMTYPE_NONE 0
#define FORMTYPE_ACRO_FORM 1
#define FORMTYPE_XFA_FULL 2
#define FORMTYPE_XFA_FOREGROUND 3

#ifdef __cplusplus
}
#endif

#endif
