/*
 * Supplies the ABI side of the PDFium binding: "pdf/pdfium.hpp" expands the function list into the
 * pointer members of Functions and the locked wrappers, and "pdf/pdfium.cpp" expands it again into
 * the dlsym lookups, so one line keeps the three in step. The looked-up addresses are cast to the
 * types written here, so the compiler cannot compare them with the library. A wrong parameter
 * type, field order or constant still builds and binds, and shows up only as bad data or a crash
 * at run time. The types carry no code: callers fill or read the structures and pass them through
 * the wrappers.
 */
#pragma once
// Our own declarations of PDFium's C interface: handle types, structures, constants and the
// list of functions the program binds (QV_PDFIUM_FUNCTIONS). Written from PDFium's documented
// interface; no PDFium header is used. Calls go through "pdf/pdfium.hpp".
//
// Adding a function: add one line to QV_PDFIUM_FUNCTIONS, X(return type, name, (parameters)).
// The loader refuses a library that lacks any listed function, so list only functions that
// the shipped PDFium has (`nm -D --defined-only libpdfium.so`).

#include <cstddef>
#include <cstdint>

namespace qv::pdfium {

// ---- Handles (opaque to us) ----
struct DocumentObject;
// The handle structs are declared but not defined here, and each is a type of its own, so passing
// a page where a document is expected does not compile, which plain void* would allow. This one
// stands for a whole page: FPDF_LoadPage or FPDFPage_New gives it, FPDF_ClosePage gives it back.
struct PageObject;
// One item of a page's content, easily confused with the struct above: FPDF_PAGE points to
// PageObject, FPDF_PAGEOBJECT to this. A newly created object belongs to the caller until
// FPDFPage_InsertObject hands it to a page; one taken out with FPDFPage_RemoveObject is the
// caller's again and ends with FPDFPageObj_Destroy.
struct PageContentObject;
// The extracted text of one page, made by FPDFText_LoadPage and released with FPDFText_ClosePage,
// before its page is closed. The index parameters of the page text functions count characters of
// this object, from 0 up to FPDFText_CountChars - 1.
struct TextPageObject;
// Pixels, either created here or handed out by FPDFImageObj_GetBitmap and
// FPDFImageObj_GetRenderedBitmap; in each case the caller ends it with FPDFBitmap_Destroy. A
// buffer passed to FPDFBitmap_CreateEx stays the caller's and has to outlive the bitmap.
struct BitmapObject;
// Ownership depends on the source: a font from FPDFText_LoadFont or FPDFText_LoadStandardFont is
// closed with FPDFFont_Close, while one from FPDFTextObj_GetFont still belongs to its text object
// and must not be closed.
struct FontObject;
// The form-fill environment of a document, unrelated to page objects of type FPDF_PAGEOBJ_FORM. It
// is ended with FPDFDOC_ExitFormFillEnvironment while its document is still open.
struct FormObject;

using FPDF_DOCUMENT = DocumentObject*;
using FPDF_PAGE = PageObject*;
using FPDF_PAGEOBJECT = PageContentObject*;  // one text, path, image, shading or form object
using FPDF_TEXTPAGE = TextPageObject*;
using FPDF_BITMAP = BitmapObject*;
using FPDF_FONT = FontObject*;
using FPDF_FORMHANDLE = FormObject*;

using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FPDF_BYTESTRING = const char*;
using FPDF_WCHAR = char16_t;  // UTF-16 code unit
using FPDF_WIDESTRING = const char16_t*;

// ---- Structures passed to PDFium ----
struct FS_MATRIX {
  // Maps a point by x' = a*x + c*y + e and y' = b*x + d*y + f. With a = d = 2, b = c = 0, e = 10,
  // f = 20 the point (3, 4) lands on (16, 28). FPDFPageObj_Transform and FPDFImageObj_SetMatrix
  // take the same six values in the same order, but as separate doubles.
  float a, b, c, d, e, f;
};
// The order of the edges differs between calls: this struct has left, top, right, bottom,
// FPDFText_GetCharBox fills left, right, bottom, top, and the page box functions fill left,
// bottom, right, top.
struct FS_RECTF {
  // In page coordinates y grows upwards, so a character box with top 720 and bottom 708 is 12 high
  // (top - bottom). As the clip of FPDF_RenderPageBitmapWithMatrix the rectangle is in device
  // coordinates, where y grows downwards and top is the smaller number.
  float left, top, right, bottom;
};
// Filled by FPDF_GetPageSizeByIndexF, which takes a document and an index, so a page's size can be
// had without holding a page handle.
struct FS_SIZEF {
  // In points of 1/72 inch: 612 by 792 is a page of 8.5 by 11 inches.
  float width, height;
};

// Receives the bytes of a saved document. PDFium calls WriteBlock with this struct's address;
// embed it as the first member of a larger struct to carry state. Returns non-zero on success.
struct FPDF_FILEWRITE {
  // Set by the caller before saving; it tells PDFium which layout it has been given.
  int version;  // 1
  // Called repeatedly during one save with consecutive pieces, so an implementation appends;
  // `data` is valid only for that call, and returning 0 makes the save fail. It runs while the
  // save's wrapper holds the PDFium lock, a std::mutex that is not recursive: calling a qv::pdfium
  // function from inside it would lock that mutex a second time on the same thread.
  int (*WriteBlock)(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

// Gives PDFium random access to a file in memory (image loading).
struct FPDF_FILEACCESS {
  // Total size in bytes; the blocks PDFium asks for lie within it.
  unsigned long m_FileLen;
  // Copies exactly `size` bytes starting at `position` into `buffer` and returns non-zero, or 0 on
  // failure: position 100 with size 50 means bytes 100 to 149. Requests may come in arbitrary
  // order. As with WriteBlock, it runs under the PDFium lock and must not call a qv::pdfium
  // function.
  int (*m_GetBlock)(void* param, unsigned long position, unsigned char* buffer, unsigned long size);
  // Handed back as the first argument of m_GetBlock, so state needs no enclosing struct here,
  // unlike FPDF_FILEWRITE. FPDFImageObj_LoadJpegFileInline copies the image data, so what this
  // points to is needed only until that call returns.
  void* m_Param;
};

// The form-fill environment's callbacks. Version 1 is a version number followed by callback
// slots; we give PDFium none, so the slots stay zero (more slots than version 1 reads).
// It must outlive the environment made from it.
struct FPDF_FORMFILLINFO {
  // Has to be set to 1 by the caller; zero-initialising the struct, which the slots need, leaves
  // it 0.
  int version;
  // Value-initialise the struct (`{}`): a slot left with a stray value would be taken for a
  // function and called. On a 64-bit system the struct takes 512 bytes: 4 for the version, 4 of
  // padding and 63 * 8 for the slots.
  void* callbacks[63];
};

// Filled by FPDFImageObj_GetImageMetadata, which writes straight into this layout, so the order
// and types of the fields are fixed. The call needs the page the image is on to give bits per
// pixel and colour space.
struct FPDF_IMAGEOBJ_METADATA {
  // Pixels of the stored image, not its size on the page, which follows from the object's matrix.
  unsigned int width;
  unsigned int height;
  // Pixels relative to the placed size: 600 pixels across 144 points (2 inches) give 300.
  float horizontal_dpi;
  // Separate from the horizontal value because a matrix can stretch an image unevenly: the same
  // 600 pixels over 72 points of height give 600.
  float vertical_dpi;
  // Counts the components together: RGB with 8 bits each gives 24.
  unsigned int bits_per_pixel;
  // PDFium's own number for the colour space; no constants are declared for it here.
  int colorspace;
  // -1 when the image has no marked-content ID.
  int marked_content_id;
};

// ---- Constants ----
inline constexpr unsigned long FPDF_ERR_SUCCESS = 0;
// These codes explain a failure only: FPDF_GetLastError has no defined value after a successful
// call, which is why load_mem_document reads it just when no document came back.
inline constexpr unsigned long FPDF_ERR_UNKNOWN = 1;
inline constexpr unsigned long FPDF_ERR_FILE = 2;
// The bytes are not a PDF or are too damaged to be read as one.
inline constexpr unsigned long FPDF_ERR_FORMAT = 3;
// Covers both a missing and a wrong password, so a caller that wants to tell them apart has to
// remember whether it passed one.
inline constexpr unsigned long FPDF_ERR_PASSWORD = 4;
// The file uses a security scheme PDFium does not support; unlike FPDF_ERR_PASSWORD, asking for
// another password does not help.
inline constexpr unsigned long FPDF_ERR_SECURITY = 5;
inline constexpr unsigned long FPDF_ERR_PAGE = 6;

// render flags
inline constexpr int FPDF_ANNOT = 0x01;
// Writes red, green, blue instead of blue, green, red. The flags are single bits joined with |:
// all three together make 0x811.
inline constexpr int FPDF_REVERSE_BYTE_ORDER = 0x10;
// Renders as for paper rather than for the screen, which can change which annotations appear.
inline constexpr int FPDF_PRINTING = 0x800;

// bitmap formats
inline constexpr int FPDFBitmap_Unknown = 0;
// One byte per pixel.
inline constexpr int FPDFBitmap_Gray = 1;
// Three bytes per pixel, named in memory order. Rows may be padded, so step by
// FPDFBitmap_GetStride: at width 5 a row uses 15 bytes, but its stride can be 16.
inline constexpr int FPDFBitmap_BGR = 2;
// Four bytes per pixel, the last of them unused: it must not be read as alpha.
inline constexpr int FPDFBitmap_BGRx = 3;
// Like BGRx, but the fourth byte is alpha. FPDFBitmap_FillRect takes its colour as 0xAARRGGBB, so
// 0xFF112233 ends up in memory as 33 22 11 FF.
inline constexpr int FPDFBitmap_BGRA = 4;

// page object types
inline constexpr int FPDF_PAGEOBJ_UNKNOWN = 0;
// The type decides which calls fit an object: the FPDFTextObj_ functions expect this one, and
// FPDFPath_ and FPDFImageObj_ functions expect a path or an image.
inline constexpr int FPDF_PAGEOBJ_TEXT = 1;
inline constexpr int FPDF_PAGEOBJ_PATH = 2;
inline constexpr int FPDF_PAGEOBJ_IMAGE = 3;
inline constexpr int FPDF_PAGEOBJ_SHADING = 4;
// A container (form XObject), not an interactive form. Its contents are reached with
// FPDFFormObj_CountObjects and FPDFFormObj_GetObject and can hold further containers, so a walk
// over the page's top-level objects alone misses them.
inline constexpr int FPDF_PAGEOBJ_FORM = 5;

// path fill modes
inline constexpr int FPDF_FILLMODE_NONE = 0;
// Even-odd rule: a point is inside when a ray from it crosses the outline an odd number of times.
// Of two nested squares the inner one becomes a hole, whichever way they are drawn.
inline constexpr int FPDF_FILLMODE_ALTERNATE = 1;
// Non-zero rule: the drawing direction counts. Nested squares drawn the same way give the inner
// area 2, so it is filled; drawn in opposite ways they give 0, a hole.
inline constexpr int FPDF_FILLMODE_WINDING = 2;

// line caps and joins
inline constexpr int FPDF_LINECAP_BUTT = 0;
inline constexpr int FPDF_LINECAP_ROUND = 1;
// Caps and joins are separate number ranges that share the values 0 and 1, both plain int, so the
// compiler does not notice a cap passed to FPDFPageObj_SetLineJoin.
inline constexpr int FPDF_LINEJOIN_MITER = 0;
inline constexpr int FPDF_LINEJOIN_ROUND = 1;

// text render modes (FPDFTextObj_GetTextRenderMode gives -1 for an unknown mode)
inline constexpr int FPDF_TEXTRENDERMODE_UNKNOWN = -1;
inline constexpr int FPDF_TEXTRENDERMODE_FILL = 0;
// Upper end of the valid range: modes 0 to 7 are the ones PDF defines, so -1 and 8 both fall
// outside.
inline constexpr int FPDF_TEXTRENDERMODE_LAST = 7;

// font types for FPDFText_LoadFont
inline constexpr int FPDF_FONT_TYPE1 = 1;
// The type has to match the font data given to FPDFText_LoadFont; it is passed beside the bytes as
// a separate argument.
inline constexpr int FPDF_FONT_TRUETYPE = 2;

// font descriptor flags (FPDFFont_GetFlags, FPDFText_GetFontInfo)
inline constexpr int FPDF_FONTFLAG_FIXEDPITCH = 0x01;
// Test these with &, not ==, since a font can carry several: 0x42 is serif and italic, but not
// fixed pitch.
inline constexpr int FPDF_FONTFLAG_SERIF = 0x02;
// FPDFFont_GetFlags returns -1 on failure, which has all bits set and would pass this test and the
// two above, so check for -1 first.
inline constexpr int FPDF_FONTFLAG_ITALIC = 0x40;

// save flags. This PDFium writes a damaged file when saving incrementally, so every save is a
// full rewrite; the document's security handler is kept.
inline constexpr FPDF_DWORD FPDF_NO_INCREMENTAL = 2;

// form types
inline constexpr int FORMTYPE_NONE = 0;

// ---- The binding set: X(return type, name, (parameters)) ----
#define QV_PDFIUM_FUNCTIONS(X)                                                                     \
  /* library */                                                                                    \
  X(void, FPDF_InitLibrary, ())                                                                    \
  X(unsigned long, FPDF_GetLastError, ())                                                          \
  /* documents */                                                                                  \
  X(FPDF_DOCUMENT, FPDF_LoadMemDocument64, (const void* data, size_t size, FPDF_BYTESTRING password)) \
  X(FPDF_DOCUMENT, FPDF_CreateNewDocument, ())                                                     \
  X(void, FPDF_CloseDocument, (FPDF_DOCUMENT document))                                            \
  X(int, FPDF_GetPageCount, (FPDF_DOCUMENT document))                                              \
  X(int, FPDF_GetSecurityHandlerRevision, (FPDF_DOCUMENT document))                                \
  X(unsigned long, FPDF_GetDocPermissions, (FPDF_DOCUMENT document))                               \
  X(FPDF_BOOL, FPDF_GetFileVersion, (FPDF_DOCUMENT document, int* version))                        \
  X(FPDF_BOOL, FPDF_GetPageSizeByIndexF, (FPDF_DOCUMENT document, int index, FS_SIZEF* size))      \
  X(FPDF_BOOL, FPDF_SaveAsCopy, (FPDF_DOCUMENT document, FPDF_FILEWRITE* writer, FPDF_DWORD flags)) \
  X(FPDF_BOOL, FPDF_SaveWithVersion,                                                               \
    (FPDF_DOCUMENT document, FPDF_FILEWRITE* writer, FPDF_DWORD flags, int version))               \
  /* forms */                                                                                      \
  X(int, FPDF_GetFormType, (FPDF_DOCUMENT document))                                               \
  X(FPDF_FORMHANDLE, FPDFDOC_InitFormFillEnvironment, (FPDF_DOCUMENT document, FPDF_FORMFILLINFO* info)) \
  X(void, FPDFDOC_ExitFormFillEnvironment, (FPDF_FORMHANDLE form))                                 \
  X(void, FPDF_FFLDraw,                                                                            \
    (FPDF_FORMHANDLE form, FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,           \
     int size_x, int size_y, int rotate, int flags))                                               \
  /* pages */                                                                                      \
  X(FPDF_PAGE, FPDF_LoadPage, (FPDF_DOCUMENT document, int index))                                 \
  X(void, FPDF_ClosePage, (FPDF_PAGE page))                                                        \
  X(float, FPDF_GetPageWidthF, (FPDF_PAGE page))                                                   \
  X(float, FPDF_GetPageHeightF, (FPDF_PAGE page))                                                  \
  X(FPDF_BOOL, FPDF_PageToDevice,                                                                  \
    (FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate,                 \
     double page_x, double page_y, int* device_x, int* device_y))                                  \
  X(FPDF_BOOL, FPDF_DeviceToPage,                                                                  \
    (FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate,                 \
     int device_x, int device_y, double* page_x, double* page_y))                                  \
  X(FPDF_PAGE, FPDFPage_New, (FPDF_DOCUMENT document, int index, double width, double height))     \
  X(void, FPDFPage_Delete, (FPDF_DOCUMENT document, int index))                                    \
  X(int, FPDFPage_GetRotation, (FPDF_PAGE page))                                                   \
  X(void, FPDFPage_SetRotation, (FPDF_PAGE page, int quarter_turns))                               \
  X(FPDF_BOOL, FPDFPage_GetMediaBox, (FPDF_PAGE page, float* left, float* bottom, float* right, float* top)) \
  X(FPDF_BOOL, FPDFPage_GetCropBox, (FPDF_PAGE page, float* left, float* bottom, float* right, float* top)) \
  X(FPDF_BOOL, FPDFPage_GenerateContent, (FPDF_PAGE page))                                         \
  X(int, FPDFPage_GetAnnotCount, (FPDF_PAGE page))                                                 \
  /* rendering and bitmaps */                                                                      \
  X(void, FPDF_RenderPageBitmap,                                                                   \
    (FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y,         \
     int rotate, int flags))                                                                       \
  X(void, FPDF_RenderPageBitmapWithMatrix,                                                         \
    (FPDF_BITMAP bitmap, FPDF_PAGE page, const FS_MATRIX* matrix, const FS_RECTF* clip, int flags)) \
  X(FPDF_BITMAP, FPDFBitmap_Create, (int width, int height, int alpha))                            \
  X(FPDF_BITMAP, FPDFBitmap_CreateEx, (int width, int height, int format, void* buffer, int stride)) \
  X(void, FPDFBitmap_Destroy, (FPDF_BITMAP bitmap))                                                \
  X(void, FPDFBitmap_FillRect,                                                                     \
    (FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD argb))               \
  X(void*, FPDFBitmap_GetBuffer, (FPDF_BITMAP bitmap))                                             \
  X(int, FPDFBitmap_GetWidth, (FPDF_BITMAP bitmap))                                                \
  X(int, FPDFBitmap_GetHeight, (FPDF_BITMAP bitmap))                                               \
  X(int, FPDFBitmap_GetStride, (FPDF_BITMAP bitmap))                                               \
  X(int, FPDFBitmap_GetFormat, (FPDF_BITMAP bitmap))                                               \
  /* page text */                                                                                  \
  X(FPDF_TEXTPAGE, FPDFText_LoadPage, (FPDF_PAGE page))                                            \
  X(void, FPDFText_ClosePage, (FPDF_TEXTPAGE text_page))                                           \
  X(int, FPDFText_CountChars, (FPDF_TEXTPAGE text_page))                                           \
  X(unsigned int, FPDFText_GetUnicode, (FPDF_TEXTPAGE text_page, int index))                       \
  X(FPDF_BOOL, FPDFText_GetLooseCharBox, (FPDF_TEXTPAGE text_page, int index, FS_RECTF* box))      \
  X(FPDF_BOOL, FPDFText_GetCharBox,                                                                \
    (FPDF_TEXTPAGE text_page, int index, double* left, double* right, double* bottom, double* top)) \
  X(FPDF_BOOL, FPDFText_GetCharOrigin, (FPDF_TEXTPAGE text_page, int index, double* x, double* y)) \
  X(FPDF_BOOL, FPDFText_GetMatrix, (FPDF_TEXTPAGE text_page, int index, FS_MATRIX* matrix))        \
  X(double, FPDFText_GetFontSize, (FPDF_TEXTPAGE text_page, int index))                            \
  X(int, FPDFText_GetFontWeight, (FPDF_TEXTPAGE text_page, int index))                             \
  X(unsigned long, FPDFText_GetFontInfo,                                                           \
    (FPDF_TEXTPAGE text_page, int index, void* buffer, unsigned long length, int* flags))          \
  X(int, FPDFText_GetCharIndexAtPos,                                                               \
    (FPDF_TEXTPAGE text_page, double x, double y, double x_tolerance, double y_tolerance))         \
  X(int, FPDFText_GetText, (FPDF_TEXTPAGE text_page, int start, int count, FPDF_WCHAR* result))    \
  /* page objects */                                                                               \
  X(int, FPDFPage_CountObjects, (FPDF_PAGE page))                                                  \
  X(FPDF_PAGEOBJECT, FPDFPage_GetObject, (FPDF_PAGE page, int index))                              \
  X(void, FPDFPage_InsertObject, (FPDF_PAGE page, FPDF_PAGEOBJECT object))                         \
  X(FPDF_BOOL, FPDFPage_RemoveObject, (FPDF_PAGE page, FPDF_PAGEOBJECT object))                    \
  X(int, FPDFPageObj_GetType, (FPDF_PAGEOBJECT object))                                            \
  X(void, FPDFPageObj_Destroy, (FPDF_PAGEOBJECT object))                                           \
  X(FPDF_BOOL, FPDFPageObj_GetBounds,                                                              \
    (FPDF_PAGEOBJECT object, float* left, float* bottom, float* right, float* top))                \
  X(FPDF_BOOL, FPDFPageObj_GetMatrix, (FPDF_PAGEOBJECT object, FS_MATRIX* matrix))                 \
  X(FPDF_BOOL, FPDFPageObj_SetMatrix, (FPDF_PAGEOBJECT object, const FS_MATRIX* matrix))           \
  X(void, FPDFPageObj_Transform,                                                                   \
    (FPDF_PAGEOBJECT object, double a, double b, double c, double d, double e, double f))          \
  X(FPDF_BOOL, FPDFPageObj_GetFillColor,                                                           \
    (FPDF_PAGEOBJECT object, unsigned int* r, unsigned int* g, unsigned int* b, unsigned int* a))  \
  X(FPDF_BOOL, FPDFPageObj_SetFillColor,                                                           \
    (FPDF_PAGEOBJECT object, unsigned int r, unsigned int g, unsigned int b, unsigned int a))      \
  X(FPDF_BOOL, FPDFPageObj_GetStrokeColor,                                                         \
    (FPDF_PAGEOBJECT object, unsigned int* r, unsigned int* g, unsigned int* b, unsigned int* a))  \
  X(FPDF_BOOL, FPDFPageObj_SetStrokeColor,                                                         \
    (FPDF_PAGEOBJECT object, unsigned int r, unsigned int g, unsigned int b, unsigned int a))      \
  X(FPDF_BOOL, FPDFPageObj_SetStrokeWidth, (FPDF_PAGEOBJECT object, float width))                  \
  X(FPDF_BOOL, FPDFPageObj_SetLineJoin, (FPDF_PAGEOBJECT object, int line_join))                   \
  X(FPDF_BOOL, FPDFPageObj_SetLineCap, (FPDF_PAGEOBJECT object, int line_cap))                     \
  X(void, FPDFPageObj_SetBlendMode, (FPDF_PAGEOBJECT object, FPDF_BYTESTRING blend_mode))          \
  X(FPDF_BOOL, FPDFPageObj_HasTransparency, (FPDF_PAGEOBJECT object))                              \
  X(int, FPDFFormObj_CountObjects, (FPDF_PAGEOBJECT form_object))                                  \
  X(FPDF_PAGEOBJECT, FPDFFormObj_GetObject, (FPDF_PAGEOBJECT form_object, unsigned long index))    \
  /* paths */                                                                                      \
  X(FPDF_PAGEOBJECT, FPDFPageObj_CreateNewPath, (float x, float y))                                \
  X(FPDF_PAGEOBJECT, FPDFPageObj_CreateNewRect, (float x, float y, float width, float height))     \
  X(FPDF_BOOL, FPDFPath_MoveTo, (FPDF_PAGEOBJECT path, float x, float y))                          \
  X(FPDF_BOOL, FPDFPath_LineTo, (FPDF_PAGEOBJECT path, float x, float y))                          \
  X(FPDF_BOOL, FPDFPath_BezierTo,                                                                  \
    (FPDF_PAGEOBJECT path, float x1, float y1, float x2, float y2, float x3, float y3))            \
  X(FPDF_BOOL, FPDFPath_Close, (FPDF_PAGEOBJECT path))                                             \
  X(FPDF_BOOL, FPDFPath_SetDrawMode, (FPDF_PAGEOBJECT path, int fill_mode, FPDF_BOOL stroke))      \
  /* text objects and fonts */                                                                     \
  X(FPDF_PAGEOBJECT, FPDFPageObj_NewTextObj,                                                       \
    (FPDF_DOCUMENT document, FPDF_BYTESTRING font, float font_size))                               \
  X(FPDF_PAGEOBJECT, FPDFPageObj_CreateTextObj,                                                    \
    (FPDF_DOCUMENT document, FPDF_FONT font, float font_size))                                     \
  X(FPDF_BOOL, FPDFText_SetText, (FPDF_PAGEOBJECT text_object, FPDF_WIDESTRING text))              \
  X(unsigned long, FPDFTextObj_GetText,                                                            \
    (FPDF_PAGEOBJECT text_object, FPDF_TEXTPAGE text_page, FPDF_WCHAR* buffer, unsigned long length)) \
  X(FPDF_BOOL, FPDFTextObj_GetFontSize, (FPDF_PAGEOBJECT text_object, float* size))                \
  X(int, FPDFTextObj_GetTextRenderMode, (FPDF_PAGEOBJECT text_object))                             \
  X(FPDF_BOOL, FPDFTextObj_SetTextRenderMode, (FPDF_PAGEOBJECT text_object, int render_mode))      \
  X(FPDF_FONT, FPDFTextObj_GetFont, (FPDF_PAGEOBJECT text_object))                                 \
  X(FPDF_FONT, FPDFText_LoadFont,                                                                  \
    (FPDF_DOCUMENT document, const uint8_t* data, uint32_t size, int font_type, FPDF_BOOL cid))    \
  X(FPDF_FONT, FPDFText_LoadStandardFont, (FPDF_DOCUMENT document, FPDF_BYTESTRING font))          \
  X(void, FPDFFont_Close, (FPDF_FONT font))                                                        \
  X(unsigned long, FPDFFont_GetFontName, (FPDF_FONT font, char* buffer, unsigned long length))     \
  X(int, FPDFFont_GetFlags, (FPDF_FONT font))                                                      \
  X(int, FPDFFont_GetWeight, (FPDF_FONT font))                                                     \
  /* image objects */                                                                              \
  X(FPDF_PAGEOBJECT, FPDFPageObj_NewImageObj, (FPDF_DOCUMENT document))                            \
  X(FPDF_BOOL, FPDFImageObj_LoadJpegFileInline,                                                    \
    (FPDF_PAGE* pages, int count, FPDF_PAGEOBJECT image_object, FPDF_FILEACCESS* file))            \
  X(FPDF_BOOL, FPDFImageObj_SetBitmap,                                                             \
    (FPDF_PAGE* pages, int count, FPDF_PAGEOBJECT image_object, FPDF_BITMAP bitmap))               \
  X(FPDF_BOOL, FPDFImageObj_SetMatrix,                                                             \
    (FPDF_PAGEOBJECT image_object, double a, double b, double c, double d, double e, double f))    \
  X(FPDF_BITMAP, FPDFImageObj_GetBitmap, (FPDF_PAGEOBJECT image_object))                           \
  X(FPDF_BITMAP, FPDFImageObj_GetRenderedBitmap,                                                   \
    (FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT image_object))                        \
  X(FPDF_BOOL, FPDFImageObj_GetImageMetadata,                                                      \
    (FPDF_PAGEOBJECT image_object, FPDF_PAGE page, FPDF_IMAGEOBJ_METADATA* metadata))

}  // namespace qv::pdfium
