#include "platform/win32/class_table.h"

#include <new>

#include "platform/win32/cls_function_object.h"
#include "platform/win32/com_object.h"
#include "platform/win32/connect_object.h"
#include "platform/win32/guid.h"
#include "platform/win32/module.h"

namespace lumbrel::win32 {

namespace {

constexpr ClassEntry kClasses[] = {
    {&resources::kConnectClass, &CreateConnect},
    {&resources::kClsFunctionClass, &CreateClsFunction},
};
static_assert(std::size(kClasses) == std::size(resources::kComClasses),
              "every class of the library needs its entry here");

// The factory of one class. It counts in the module while it lives, and LockServer adds a lock
// of its own, so the library stays loaded for as long as a client holds either.
class ClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(const ClassEntry& entry) : entry_(entry) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return entry_.create(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      AddModuleReference();
    } else {
      ReleaseModuleReference();
    }
    return S_OK;
  }

 private:
  void* FindInterface(REFIID iid) override {
    return IsEqualIID(iid, IID_IClassFactory) ? static_cast<IClassFactory*>(this) : nullptr;
  }

  const ClassEntry& entry_;
  ModuleReference module_reference_;
};

}  // namespace

std::span<const ClassEntry> ClassTable() { return kClasses; }

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    for (const ClassEntry& entry : kClasses) {
      if (!IsEqualCLSID(clsid, GuidOf(entry.identity->clsid))) continue;
      ClassFactory* factory = new ClassFactory(entry);
      const HRESULT hr = factory->QueryInterface(iid, out);
      factory->Release();
      return hr;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace lumbrel::win32
