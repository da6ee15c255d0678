#pragma once
// Verolan.ClsFunction as a COM object: the dual interface _ClsFunction, whose members hand their
// typed arguments to the worksheet functions of functions/ and give back their results.

#include <windows.h>

namespace lumbrel::win32 {

/// A new ClsFunction object, asked for `iid`. Never throws.
HRESULT CreateClsFunction(REFIID iid, void** out) noexcept;

/// Releases the spreadsheet program's global object that RangeAddress created and keeps; the
/// library calls it when DllCanUnloadNow allows the unloading. A library unloaded without being
/// asked leaves the reference: releasing it at process end would call into COM after it is gone.
void ReleaseHostGlobal() noexcept;

}  // namespace lumbrel::win32
