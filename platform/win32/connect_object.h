#pragma once
// Verolan.Connect as a COM object: the dual interface _Connect, whose members the ribbon calls by
// name, and Office's IDTExtensibility2 and IRibbonExtensibility. Every member hands over to the
// core's Connect of the library's one state; the connection keeps the host's application
// object behind host::Application until the disconnection.

#include <windows.h>

namespace lumbrel::win32 {

/// A new Connect object, asked for `iid`. Never throws.
HRESULT CreateConnect(REFIID iid, void** out) noexcept;

}  // namespace lumbrel::win32
