#pragma once
// Owning pointers for fontconfig objects, as CairoPtr is for cairo and pango: one deleter per C
// type, so no path frees one by hand or forgets to. `FontconfigPtr<FcPattern> p(FcPatternCreate());`

#include <fontconfig/fontconfig.h>

#include <memory>

#include "platform/gdi/CairoPtr.h"

namespace platform {

template <typename T>
struct FontconfigDeleter;

template <> struct FontconfigDeleter<FcPattern> : FreeWith<FcPattern, FcPatternDestroy> {};
template <> struct FontconfigDeleter<FcFontSet> : FreeWith<FcFontSet, FcFontSetDestroy> {};
template <> struct FontconfigDeleter<FcObjectSet> : FreeWith<FcObjectSet, FcObjectSetDestroy> {};

template <typename T>
using FontconfigPtr = std::unique_ptr<T, FontconfigDeleter<T>>;

}  // namespace platform
