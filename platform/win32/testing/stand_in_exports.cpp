// The entry point and the four exports of every test stand-in library, from the class it serves
// (stand_in::Served and stand_in::ServedFactory, which each library defines).

#include <windows.h>

#include "platform/win32/testing/stand_in_server.h"

namespace {
HINSTANCE g_instance = nullptr;
}  // namespace

using namespace lumbrel::win32;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return stand_in::GetClassObject(stand_in::Served(), stand_in::ServedFactory(), clsid, iid, out);
}

// A stand-in stays loaded: its objects' counts must outlive every client's release.
STDAPI DllCanUnloadNow() { return S_FALSE; }

STDAPI DllRegisterServer() { return stand_in::RegisterServer(stand_in::Served(), g_instance); }

STDAPI DllUnregisterServer() { return stand_in::UnregisterServer(stand_in::Served()); }
