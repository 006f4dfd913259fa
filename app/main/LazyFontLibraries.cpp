// The converter's font, font-matching and PNG calls, loaded on first use. The caption renderer and the image
// export call FreeType, fontconfig and libpng; linked, the three (and theirs: zlib, expat, brotli) would load
// with every start of the converter, though only the IMSC text and EBU-TT exports reach them. Each function
// here has the library's name and signature, so the renderer's calls land here in this program alone (the
// full program and the tests link the libraries); on its first call it finds the library's own function and
// hands every call on to it. The program exports none of these names, so the libraries keep calling one
// another directly.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H
#include <png.h>

#include "platform/CAtomicFile.h"

namespace {

constexpr const char* kFreeType = "libfreetype.so.6";
constexpr const char* kFontConfig = "libfontconfig.so.1";
constexpr const char* kPng = "libpng16.so.16";

// The library's function, loading the library first. A library or function that cannot be found ends the
// run as a missing library ends the start of a program linked with it (exit code 127).
void* Resolve(const char* library, const char* name) {
  void* lib = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  void* fn = lib ? ::dlsym(lib, name) : nullptr;
  if (!fn) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "quillo: %s could not be loaded: %s\n", library, why ? why : name);
    // The run ends here without unwinding: the save's temporary file beside the output goes first.
    RemoveSignalCleanedTemporaries();
    std::_Exit(127);
  }
  return fn;
}

}  // namespace

#define QUILLO_LAZY(library, ret, name, params, args)                                      \
  extern "C" ret name params {                                                             \
    static const auto fn = reinterpret_cast<decltype(&::name)>(Resolve(library, #name));  \
    return fn args;                                                                        \
  }

QUILLO_LAZY(kFreeType, FT_Error, FT_Init_FreeType, (FT_Library* alibrary), (alibrary))
QUILLO_LAZY(kFreeType, FT_Error, FT_Done_FreeType, (FT_Library library), (library))
QUILLO_LAZY(kFreeType, FT_Error, FT_New_Memory_Face,
            (FT_Library library, const FT_Byte* base, FT_Long size, FT_Long index, FT_Face* aface),
            (library, base, size, index, aface))
QUILLO_LAZY(kFreeType, FT_Error, FT_Done_Face, (FT_Face face), (face))
QUILLO_LAZY(kFreeType, FT_Error, FT_Set_Char_Size,
            (FT_Face face, FT_F26Dot6 width, FT_F26Dot6 height, FT_UInt horz, FT_UInt vert),
            (face, width, height, horz, vert))
QUILLO_LAZY(kFreeType, FT_Error, FT_Load_Char, (FT_Face face, FT_ULong code, FT_Int32 flags), (face, code, flags))
QUILLO_LAZY(kFreeType, FT_Error, FT_Render_Glyph, (FT_GlyphSlot slot, FT_Render_Mode mode), (slot, mode))
QUILLO_LAZY(kFreeType, FT_Long, FT_MulFix, (FT_Long a, FT_Long b), (a, b))
// The faces that draw the characters a caption face lacks.
QUILLO_LAZY(kFreeType, FT_UInt, FT_Get_Char_Index, (FT_Face face, FT_ULong charcode), (face, charcode))
QUILLO_LAZY(kFreeType, FT_Error, FT_New_Face,
            (FT_Library library, const char* filepathname, FT_Long face_index, FT_Face* aface),
            (library, filepathname, face_index, aface))
QUILLO_LAZY(kFreeType, const char*, FT_Get_Font_Format, (FT_Face face), (face))
QUILLO_LAZY(kFreeType, FT_Error, FT_Load_Sfnt_Table,
            (FT_Face face, FT_ULong tag, FT_Long offset, FT_Byte* buffer, FT_ULong* length),
            (face, tag, offset, buffer, length))
QUILLO_LAZY(kFreeType, FT_Error, FT_Get_Glyph, (FT_GlyphSlot slot, FT_Glyph* aglyph), (slot, aglyph))
QUILLO_LAZY(kFreeType, FT_Error, FT_Glyph_Copy, (FT_Glyph source, FT_Glyph* target), (source, target))
QUILLO_LAZY(kFreeType, void, FT_Done_Glyph, (FT_Glyph glyph), (glyph))
QUILLO_LAZY(kFreeType, FT_Error, FT_Glyph_To_Bitmap,
            (FT_Glyph* glyph, FT_Render_Mode mode, const FT_Vector* origin, FT_Bool destroy),
            (glyph, mode, origin, destroy))
QUILLO_LAZY(kFreeType, FT_Error, FT_Glyph_StrokeBorder,
            (FT_Glyph* glyph, FT_Stroker stroker, FT_Bool inside, FT_Bool destroy), (glyph, stroker, inside, destroy))
QUILLO_LAZY(kFreeType, FT_Error, FT_Stroker_New, (FT_Library library, FT_Stroker* astroker), (library, astroker))
QUILLO_LAZY(kFreeType, void, FT_Stroker_Set,
            (FT_Stroker stroker, FT_Fixed radius, FT_Stroker_LineCap cap, FT_Stroker_LineJoin join, FT_Fixed miter),
            (stroker, radius, cap, join, miter))
QUILLO_LAZY(kFreeType, void, FT_Stroker_Done, (FT_Stroker stroker), (stroker))

QUILLO_LAZY(kFontConfig, FcConfig*, FcInitLoadConfigAndFonts, (), ())
QUILLO_LAZY(kFontConfig, void, FcConfigDestroy, (FcConfig* config), (config))
QUILLO_LAZY(kFontConfig, FcPattern*, FcPatternCreate, (), ())
QUILLO_LAZY(kFontConfig, void, FcPatternDestroy, (FcPattern* p), (p))
QUILLO_LAZY(kFontConfig, FcBool, FcPatternAddString, (FcPattern* p, const char* object, const FcChar8* s),
            (p, object, s))
QUILLO_LAZY(kFontConfig, FcBool, FcPatternAddInteger, (FcPattern* p, const char* object, int i), (p, object, i))
QUILLO_LAZY(kFontConfig, FcBool, FcPatternAddBool, (FcPattern* p, const char* object, FcBool b), (p, object, b))
QUILLO_LAZY(kFontConfig, FcBool, FcConfigSubstitute, (FcConfig* config, FcPattern* p, FcMatchKind kind),
            (config, p, kind))
QUILLO_LAZY(kFontConfig, void, FcDefaultSubstitute, (FcPattern* p), (p))
QUILLO_LAZY(kFontConfig, FcPattern*, FcFontMatch, (FcConfig* config, FcPattern* p, FcResult* result),
            (config, p, result))
QUILLO_LAZY(kFontConfig, FcResult, FcPatternGetString, (const FcPattern* p, const char* object, int n, FcChar8** s),
            (p, object, n, s))
QUILLO_LAZY(kFontConfig, FcResult, FcPatternGetInteger, (const FcPattern* p, const char* object, int n, int* i),
            (p, object, n, i))
QUILLO_LAZY(kFontConfig, FcResult, FcPatternGetBool, (const FcPattern* p, const char* object, int n, FcBool* b),
            (p, object, n, b))
QUILLO_LAZY(kFontConfig, FcResult, FcPatternGetCharSet,
            (const FcPattern* p, const char* object, int n, FcCharSet** c), (p, object, n, c))
QUILLO_LAZY(kFontConfig, FcBool, FcPatternAddCharSet, (FcPattern* p, const char* object, const FcCharSet* c),
            (p, object, c))
QUILLO_LAZY(kFontConfig, FcCharSet*, FcCharSetCreate, (), ())
QUILLO_LAZY(kFontConfig, void, FcCharSetDestroy, (FcCharSet* fcs), (fcs))
QUILLO_LAZY(kFontConfig, FcBool, FcCharSetAddChar, (FcCharSet* fcs, FcChar32 ucs4), (fcs, ucs4))
QUILLO_LAZY(kFontConfig, FcBool, FcCharSetHasChar, (const FcCharSet* fcs, FcChar32 ucs4), (fcs, ucs4))
QUILLO_LAZY(kFontConfig, FcFontSet*, FcFontSort,
            (FcConfig* config, FcPattern* p, FcBool trim, FcCharSet** csp, FcResult* result),
            (config, p, trim, csp, result))
QUILLO_LAZY(kFontConfig, void, FcFontSetDestroy, (FcFontSet* s), (s))

QUILLO_LAZY(kPng, png_structp, png_create_write_struct,
            (png_const_charp version, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn),
            (version, error_ptr, error_fn, warn_fn))
QUILLO_LAZY(kPng, png_infop, png_create_info_struct, (png_const_structrp png), (png))
QUILLO_LAZY(kPng, void, png_destroy_write_struct, (png_structpp png, png_infopp info), (png, info))
QUILLO_LAZY(kPng, png_voidp, png_get_io_ptr, (png_const_structrp png), (png))
QUILLO_LAZY(kPng, void, png_set_IHDR,
            (png_const_structrp png, png_inforp info, png_uint_32 width, png_uint_32 height, int depth, int colour,
             int interlace, int compression, int filter),
            (png, info, width, height, depth, colour, interlace, compression, filter))
QUILLO_LAZY(kPng, void, png_set_PLTE, (png_structrp png, png_inforp info, png_const_colorp palette, int count),
            (png, info, palette, count))
QUILLO_LAZY(kPng, void, png_set_tRNS,
            (png_structrp png, png_inforp info, png_const_bytep alpha, int count, png_const_color_16p colour),
            (png, info, alpha, count, colour))
QUILLO_LAZY(kPng, jmp_buf*, png_set_longjmp_fn, (png_structrp png, png_longjmp_ptr longjmp_fn, size_t size),
            (png, longjmp_fn, size))
QUILLO_LAZY(kPng, void, png_set_write_fn,
            (png_structrp png, png_voidp io, png_rw_ptr write_fn, png_flush_ptr flush_fn), (png, io, write_fn, flush_fn))
QUILLO_LAZY(kPng, void, png_write_info, (png_structrp png, png_const_inforp info), (png, info))
QUILLO_LAZY(kPng, void, png_write_row, (png_structrp png, png_const_bytep row), (png, row))
QUILLO_LAZY(kPng, void, png_write_end, (png_structrp png, png_inforp info), (png, info))

// png_longjmp does not return: the library's own leaves through the jump buffer.
extern "C" void png_longjmp(png_const_structrp png, int value) {
  static const auto fn = reinterpret_cast<decltype(&::png_longjmp)>(Resolve(kPng, "png_longjmp"));
  fn(png, value);
  std::abort();
}
