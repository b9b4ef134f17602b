/*
 * Quillvane thumbnail library: the COM-style binary interface of libquillvane_thumbs.so.
 *
 * The library is an in-process object server with the shape of a Windows COM server: a host
 * loads it, asks DllGetClassObject for the class factory of THUMBNAIL_PROVIDER_CLSID, creates a
 * provider, hands it the file as an IStream (IInitializeWithStream) and asks for a bitmap
 * (IThumbnailProvider). Every interface is a C struct whose first member points to its table of
 * functions; the tables list the methods in the Windows order, so the layouts match COM's.
 * Each method takes the interface pointer it was called through as its first argument.
 *
 * The bitmap is a device-independent bitmap in memory (QV_DIB_SECTION) that the caller frees
 * with DeleteDibSection.
 */
#ifndef QUILLVANE_THUMBS_H
#define QUILLVANE_THUMBS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QV_THUMBS_BUILDING_LIBRARY)
#define QV_THUMBS_API __attribute__((visibility("default")))
#else
#define QV_THUMBS_API
#endif

/* ---- Basic types ---------------------------------------------------------------------- */

typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint16_t WORD;
typedef int32_t LONG;
typedef int32_t BOOL;
typedef uint16_t OLECHAR; /* one UTF-16 unit */
typedef void* HINSTANCE;
typedef struct HSTRING__* HSTRING; /* null is the empty string */

typedef union LARGE_INTEGER {
  int64_t QuadPart;
} LARGE_INTEGER;

typedef union ULARGE_INTEGER {
  uint64_t QuadPart;
} ULARGE_INTEGER;

typedef struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const IID* REFIID;
typedef const CLSID* REFCLSID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* ---- Result codes (the Windows values) ------------------------------------------------ */

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001u)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005u)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057u)
#define STG_E_READFAULT ((HRESULT)0x8003001Eu)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

/* ---- Constants of the calls below ----------------------------------------------------- */

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

typedef enum TrustLevel { BaseTrust = 0, PartialTrust = 1, FullTrust = 2 } TrustLevel;

typedef enum WTS_ALPHATYPE { WTSAT_UNKNOWN = 0, WTSAT_RGB = 1, WTSAT_ARGB = 2 } WTS_ALPHATYPE;

/* IStream::Seek origins, Stat flags and types */
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGTY_STREAM 2

/* IMarshal destination contexts and marshal flags */
#define MSHCTX_LOCAL 0
#define MSHCTX_NOSHAREDMEM 1
#define MSHCTX_DIFFERENTMACHINE 2
#define MSHCTX_INPROC 3
#define MSHCTX_CROSSCTX 4
#define MSHLFLAGS_NORMAL 0
#define MSHLFLAGS_TABLESTRONG 1
#define MSHLFLAGS_TABLEWEAK 2

/* ---- Identifiers ---------------------------------------------------------------------- */

/* The one class the library serves. */
static const CLSID THUMBNAIL_PROVIDER_CLSID = {
    0x5B3F1E2Au, 0x8C4D, 0x4F6A, {0x9B, 0x21, 0x7D, 0x0C, 0x6E, 0x4A, 0x9F, 0x13}};

static const IID IID_IUnknown = {
    0x00000000u, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID IID_IClassFactory = {
    0x00000001u, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID IID_IMarshal = {
    0x00000003u, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID IID_IStream = {
    0x0000000Cu, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID IID_IWeakReference = {
    0x00000037u, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID IID_IWeakReferenceSource = {
    0x00000038u, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const IID IID_ISequentialStream = {
    0x0C733A30u, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
static const IID IID_IInspectable = {
    0xAF86E2E0u, 0xB12D, 0x4C6A, {0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90}};
static const IID IID_IAgileObject = {
    0x94EA2B94u, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
static const IID IID_IInitializeWithStream = {
    0xB824B49Du, 0x22AC, 0x4161, {0xAC, 0x8A, 0x99, 0x16, 0xE8, 0xFA, 0x3F, 0x7F}};
static const IID IID_IThumbnailProvider = {
    0xE357FCCDu, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};
/* The class that unmarshals what the free-threaded marshaler wrote. */
static const CLSID CLSID_InProcFreeMarshaler = {
    0x0000033Au, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/* All 16 bytes compared. */
static inline int IsEqualGUID(const GUID* a, const GUID* b) {
  const uint8_t* x = (const uint8_t*)a;
  const uint8_t* y = (const uint8_t*)b;
  int i;
  for (i = 0; i < 16; ++i) {
    if (x[i] != y[i]) return 0;
  }
  return 1;
}

/* ---- Interfaces ----------------------------------------------------------------------- */

typedef struct IUnknown IUnknown;
typedef struct IInspectable IInspectable;
typedef struct IAgileObject IAgileObject;
typedef struct IClassFactory IClassFactory;
typedef struct ISequentialStream ISequentialStream;
typedef struct IStream IStream;
typedef struct IMarshal IMarshal;
typedef struct IWeakReference IWeakReference;
typedef struct IWeakReferenceSource IWeakReferenceSource;
typedef struct IInitializeWithStream IInitializeWithStream;
typedef struct IThumbnailProvider IThumbnailProvider;

typedef struct IUnknownVtbl {
  HRESULT (*QueryInterface)(IUnknown* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(IUnknown* self);
  ULONG (*Release)(IUnknown* self);
} IUnknownVtbl;
struct IUnknown {
  const IUnknownVtbl* lpVtbl;
};

typedef struct IInspectableVtbl {
  HRESULT (*QueryInterface)(IInspectable* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(IInspectable* self);
  ULONG (*Release)(IInspectable* self);
  HRESULT (*GetIids)(IInspectable* self, ULONG* iid_count, IID** iids);
  HRESULT (*GetRuntimeClassName)(IInspectable* self, HSTRING* class_name);
  HRESULT (*GetTrustLevel)(IInspectable* self, TrustLevel* trust_level);
} IInspectableVtbl;
struct IInspectable {
  const IInspectableVtbl* lpVtbl;
};

/* A marker interface: its presence says the object may be used from any thread. */
typedef struct IAgileObjectVtbl {
  HRESULT (*QueryInterface)(IAgileObject* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(IAgileObject* self);
  ULONG (*Release)(IAgileObject* self);
} IAgileObjectVtbl;
struct IAgileObject {
  const IAgileObjectVtbl* lpVtbl;
};

typedef struct IClassFactoryVtbl {
  HRESULT (*QueryInterface)(IClassFactory* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(IClassFactory* self);
  ULONG (*Release)(IClassFactory* self);
  HRESULT (*CreateInstance)(IClassFactory* self, IUnknown* outer, REFIID riid, void** ppv);
  HRESULT (*LockServer)(IClassFactory* self, BOOL lock);
} IClassFactoryVtbl;
struct IClassFactory {
  const IClassFactoryVtbl* lpVtbl;
};

typedef struct ISequentialStreamVtbl {
  HRESULT (*QueryInterface)(ISequentialStream* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(ISequentialStream* self);
  ULONG (*Release)(ISequentialStream* self);
  HRESULT (*Read)(ISequentialStream* self, void* buffer, ULONG size, ULONG* read);
  HRESULT (*Write)(ISequentialStream* self, const void* buffer, ULONG size, ULONG* written);
} ISequentialStreamVtbl;
struct ISequentialStream {
  const ISequentialStreamVtbl* lpVtbl;
};

typedef struct STATSTG {
  OLECHAR* pwcsName; /* null when asked with STATFLAG_NONAME */
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

/* Read returns S_OK when it filled the buffer, S_FALSE when it read less (end of the stream),
   and a failure code when reading failed. */
typedef struct IStreamVtbl {
  HRESULT (*QueryInterface)(IStream* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(IStream* self);
  ULONG (*Release)(IStream* self);
  HRESULT (*Read)(IStream* self, void* buffer, ULONG size, ULONG* read);
  HRESULT (*Write)(IStream* self, const void* buffer, ULONG size, ULONG* written);
  HRESULT (*Seek)(IStream* self, LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position);
  HRESULT (*SetSize)(IStream* self, ULARGE_INTEGER new_size);
  HRESULT (*CopyTo)(IStream* self, IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                    ULARGE_INTEGER* written);
  HRESULT (*Commit)(IStream* self, DWORD flags);
  HRESULT (*Revert)(IStream* self);
  HRESULT (*LockRegion)(IStream* self, ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type);
  HRESULT (*UnlockRegion)(IStream* self, ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type);
  HRESULT (*Stat)(IStream* self, STATSTG* stat, DWORD flags);
  HRESULT (*Clone)(IStream* self, IStream** clone);
} IStreamVtbl;
struct IStream {
  const IStreamVtbl* lpVtbl;
};

typedef struct IMarshalVtbl {
  HRESULT (*QueryInterface)(IMarshal* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(IMarshal* self);
  ULONG (*Release)(IMarshal* self);
  HRESULT (*GetUnmarshalClass)(IMarshal* self, REFIID riid, void* object, DWORD dest_context,
                               void* dest_context_data, DWORD flags, CLSID* unmarshal_class);
  HRESULT (*GetMarshalSizeMax)(IMarshal* self, REFIID riid, void* object, DWORD dest_context,
                               void* dest_context_data, DWORD flags, DWORD* size);
  HRESULT (*MarshalInterface)(IMarshal* self, IStream* stream, REFIID riid, void* object,
                              DWORD dest_context, void* dest_context_data, DWORD flags);
  HRESULT (*UnmarshalInterface)(IMarshal* self, IStream* stream, REFIID riid, void** ppv);
  HRESULT (*ReleaseMarshalData)(IMarshal* self, IStream* stream);
  HRESULT (*DisconnectObject)(IMarshal* self, DWORD reserved);
} IMarshalVtbl;
struct IMarshal {
  const IMarshalVtbl* lpVtbl;
};

/* Resolve gives the object back (S_OK, object in *object_reference) while a strong reference
   to it exists, and S_OK with null once it is gone. */
typedef struct IWeakReferenceVtbl {
  HRESULT (*QueryInterface)(IWeakReference* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(IWeakReference* self);
  ULONG (*Release)(IWeakReference* self);
  HRESULT (*Resolve)(IWeakReference* self, REFIID riid, IInspectable** object_reference);
} IWeakReferenceVtbl;
struct IWeakReference {
  const IWeakReferenceVtbl* lpVtbl;
};

typedef struct IWeakReferenceSourceVtbl {
  HRESULT (*QueryInterface)(IWeakReferenceSource* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(IWeakReferenceSource* self);
  ULONG (*Release)(IWeakReferenceSource* self);
  HRESULT (*GetWeakReference)(IWeakReferenceSource* self, IWeakReference** weak_reference);
} IWeakReferenceSourceVtbl;
struct IWeakReferenceSource {
  const IWeakReferenceSourceVtbl* lpVtbl;
};

typedef struct IInitializeWithStreamVtbl {
  HRESULT (*QueryInterface)(IInitializeWithStream* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(IInitializeWithStream* self);
  ULONG (*Release)(IInitializeWithStream* self);
  HRESULT (*Initialize)(IInitializeWithStream* self, IStream* stream, DWORD access_mode);
} IInitializeWithStreamVtbl;
struct IInitializeWithStream {
  const IInitializeWithStreamVtbl* lpVtbl;
};

/* ---- The bitmap ----------------------------------------------------------------------- */

#define BI_RGB 0
#define DIB_RGB_COLORS 0

typedef struct BITMAPINFOHEADER {
  DWORD biSize; /* 40 */
  LONG biWidth;
  LONG biHeight; /* negative: rows run top-down */
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

/* A 32-bit bitmap in memory: |biHeight| rows of |biWidth| pixels, 4 bytes each (B, G, R, X),
   rows following each other without gaps, in the order biHeight's sign gives. */
typedef struct QV_DIB_SECTION {
  BITMAPINFOHEADER header;
  uint8_t* bits;
} QV_DIB_SECTION;
typedef QV_DIB_SECTION* HBITMAP;

typedef struct IThumbnailProviderVtbl {
  HRESULT (*QueryInterface)(IThumbnailProvider* self, REFIID riid, void** ppv);
  ULONG (*AddRef)(IThumbnailProvider* self);
  ULONG (*Release)(IThumbnailProvider* self);
  /* cx: the longer edge wanted, in pixels. On success the caller owns *bitmap. */
  HRESULT (*GetThumbnail)(IThumbnailProvider* self, UINT cx, HBITMAP* bitmap,
                          WTS_ALPHATYPE* alpha_type);
} IThumbnailProviderVtbl;
struct IThumbnailProvider {
  const IThumbnailProviderVtbl* lpVtbl;
};

/* ---- Exports -------------------------------------------------------------------------- */

QV_THUMBS_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
QV_THUMBS_API HRESULT DllCanUnloadNow(void);
/* Called by the library itself when it is loaded (reason DLL_PROCESS_ATTACH). */
QV_THUMBS_API BOOL DllMain(HINSTANCE module, DWORD reason, void* reserved);
/* Frees a bitmap returned by GetThumbnail. FALSE for null. */
QV_THUMBS_API BOOL DeleteDibSection(HBITMAP bitmap);

typedef HRESULT (*PFN_DllGetClassObject)(REFCLSID rclsid, REFIID riid, void** ppv);
typedef HRESULT (*PFN_DllCanUnloadNow)(void);
typedef BOOL (*PFN_DeleteDibSection)(HBITMAP bitmap);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUILLVANE_THUMBS_H */
