#pragma once
// Verolan.Connect as a COM object. This build offers the class and its dispatch interface
// _Connect; every member fails with E_NOTIMPL and a description saying so, until the add-in's
// connection, ribbon and commands are put behind it.

#include <windows.h>

namespace lumbrel::win32 {

/// A new Connect object, asked for `iid`. Never throws.
HRESULT CreateConnect(REFIID iid, void** out) noexcept;

}  // namespace lumbrel::win32
