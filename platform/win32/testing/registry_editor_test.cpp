#include "platform/win32/registry_editor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/win32/automation_values.h"
#include "platform/win32/module.h"
#include "resources/com_identity.h"

namespace lumbrel::win32 {
namespace {

// Two scratch keys under HKEY_CURRENT_USER standing in for the roots, removed afterwards.
class ScratchRoots : public testing::Test {
 protected:
  void SetUp() override {
    base_ = L"Software\\LumbrelTest\\" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + L"\\classes").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &classes_, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + L"\\user").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &user_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(classes_);
    RegCloseKey(user_);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\LumbrelTest");
  }

  HKEY Root(addin::RegistryRoot root) const { return root == addin::RegistryRoot::ClassesRoot ? classes_ : user_; }

  // The value as the registry holds it, in the registration data's form; nullopt when absent.
  std::optional<addin::RegistryData> Read(const addin::RegistryKey& key, const std::string& name) const {
    DWORD type = 0, size = 0;
    const std::wstring path = Widen(key.path), value = Widen(name);
    if (RegGetValueW(Root(key.root), path.c_str(), value.c_str(), RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(Root(key.root), path.c_str(), value.c_str(), RRF_RT_ANY, &type, buffer.data(), &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    if (type == REG_DWORD) return static_cast<uint32_t>(*reinterpret_cast<const DWORD*>(buffer.data()));
    if (type == REG_SZ) return Narrow(std::wstring(buffer.c_str()));
    return std::nullopt;
  }

  bool Exists(const addin::RegistryKey& key) const {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(Root(key.root), Widen(key.path).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
  }

  std::wstring base_;
  HKEY classes_ = nullptr;
  HKEY user_ = nullptr;
};

// A folder with a space and Chinese characters: the path must reach the registry intact.
constexpr std::string_view kModulePath = "C:\\测量 工具\\Lumbrel.dll";
constexpr addin::Bitness kBitness = kLibraryBitness;

// Every key of this bitness's registration, its own and the shared ones.
std::vector<addin::RegistryKey> AllKeys() {
  std::vector<addin::RegistryKey> keys = addin::OwnKeys(kBitness);
  for (const addin::RegistryKey& k : addin::SharedKeys()) keys.push_back(k);
  return keys;
}

TEST_F(ScratchRoots, RegistrationWritesEveryValueOfTheDataWithUnicodeTextsIntact) {
  Win32RegistryEditor registry(classes_, user_);
  addin::ApplyRegistration(addin::RegistrationAction::Register, kModulePath, kBitness, registry);
  for (const addin::RegistryValue& v : addin::RegistrationValues(kModulePath, kBitness)) {
    SCOPED_TRACE(KeyText(v.key) + " " + v.name);
    if (std::holds_alternative<addin::KeyOnly>(v.data)) {
      EXPECT_TRUE(Exists(v.key));
      EXPECT_TRUE(registry.KeyExists(v.key));
    } else {
      EXPECT_EQ(Read(v.key, v.name), v.data);
    }
  }
  const addin::RegistryKey server{addin::RegistryRoot::ClassesRoot,
                                  "CLSID\\" + std::string(resources::kClsFunctionClass.clsid) + "\\InprocServer32"};
  EXPECT_EQ(Read(server, ""), addin::RegistryData(std::string(kModulePath)));
}

TEST_F(ScratchRoots, UnregistrationDeletesTheKeysAndLeavesTheirSharedParentsAndNeighbours) {
  Win32RegistryEditor registry(classes_, user_);
  addin::ApplyRegistration(addin::RegistrationAction::Register, kModulePath, kBitness, registry);
  const addin::RegistryKey neighbour_key{addin::RegistryRoot::ClassesRoot,
                                         "CLSID\\{00000000-0000-0000-0000-000000000001}"};
  const addin::RegistryValue neighbour{neighbour_key, "", addin::RegistryData(std::string("someone else's class"))};
  registry.SetValue(neighbour);

  addin::ApplyRegistration(addin::RegistrationAction::Unregister, kModulePath, kBitness, registry);
  for (const addin::RegistryKey& k : AllKeys()) {
    SCOPED_TRACE(KeyText(k));
    EXPECT_FALSE(Exists(k));
  }
  EXPECT_EQ(Read(neighbour.key, ""), neighbour.data);
  EXPECT_TRUE(Exists({addin::RegistryRoot::CurrentUser, std::string(addin::kAddinsKey)}));
  EXPECT_FALSE(registry.KeyExists(addin::RegisteredMark(kBitness)));

  // Unregistering what is not registered is no failure.
  EXPECT_NO_THROW(addin::ApplyRegistration(addin::RegistrationAction::Unregister, kModulePath, kBitness, registry));
}

TEST_F(ScratchRoots, ARegistrationThatFailsHalfWayTakesBackWhatItWroteAndSaysWhere) {
  // The per-user root is a volatile key, under which no lasting key can be made: the add-in
  // entry, written last, fails after every class key has been written.
  HKEY volatile_user = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + L"\\volatile").c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &volatile_user, nullptr),
            ERROR_SUCCESS);
  Win32RegistryEditor registry(classes_, volatile_user);
  try {
    addin::ApplyRegistration(addin::RegistrationAction::Register, kModulePath, kBitness, registry);
    ADD_FAILURE() << "the registration went through";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.code(), ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_NE(std::string(e.what()).find("HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Excel\\Addins\\Verolan.Connect: "
                                         "cannot create the key"),
              std::string::npos)
        << e.what();
  }
  RegCloseKey(volatile_user);
  for (const addin::RegistryKey& k : AllKeys()) {
    SCOPED_TRACE(KeyText(k));
    EXPECT_FALSE(Exists(k));
  }
}

TEST_F(ScratchRoots, DeletingAMissingKeyIsNoFailureButTheRootItselfIsNeverDeleted) {
  Win32RegistryEditor registry(classes_, user_);
  EXPECT_NO_THROW(registry.DeleteTree({addin::RegistryRoot::ClassesRoot, "CLSID\\{not there}"}));
  EXPECT_THROW(registry.DeleteTree({addin::RegistryRoot::ClassesRoot, ""}), RegistryError);
}

}  // namespace
}  // namespace lumbrel::win32
