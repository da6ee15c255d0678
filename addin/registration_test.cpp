#include "addin/registration.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "resources/com_identity.h"

namespace lumbrel::addin {
namespace {

constexpr std::string_view kModule = "C:\\Program Files\\Verolan\\Lumbrel.dll";

// A registry in memory: keys with their values; deleting a tree removes the key and every key
// below it.
class MemoryRegistry : public RegistryEditor {
 public:
  void SetValue(const RegistryValue& v) override {
    if (fail_after >= 0 && writes++ >= fail_after) throw std::runtime_error("access denied");
    // Creating a key creates its parents, as RegCreateKeyEx does.
    std::string path = v.key.path;
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
      keys[{v.key.root, path.substr(0, at)}];
    }
    keys[v.key][v.name] = v.data;
  }
  void DeleteTree(const RegistryKey& key) override {
    for (auto it = keys.begin(); it != keys.end();) {
      bool below = it->first.root == key.root &&
                   (it->first.path == key.path || it->first.path.starts_with(key.path + "\\"));
      it = below ? keys.erase(it) : std::next(it);
    }
  }
  const RegistryData* Find(RegistryRoot root, const std::string& path, const std::string& name) const {
    auto k = keys.find({root, path});
    if (k == keys.end()) return nullptr;
    auto v = k->second.find(name);
    return v == k->second.end() ? nullptr : &v->second;
  }

  std::map<RegistryKey, std::map<std::string, RegistryData>> keys;
  int fail_after = -1;
  int writes = 0;
};

// What another program keeps in the same places.
MemoryRegistry Populated() {
  MemoryRegistry r;
  r.SetValue({{RegistryRoot::CurrentUser, "Software\\Microsoft\\Office\\Excel\\Addins\\Other.Connect"}, "LoadBehavior",
              uint32_t{3}});
  r.SetValue({{RegistryRoot::ClassesRoot, "CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32"}, "",
              std::string("other.dll")});
  r.SetValue({{RegistryRoot::ClassesRoot, "Verolan.Other"}, "", std::string("another Verolan product")});
  r.SetValue({{RegistryRoot::ClassesRoot, "TypeLib\\{00000000-1111-2222-3333-555555555555}"}, "", std::string("Other")});
  r.SetValue({{RegistryRoot::ClassesRoot, "Interface\\{00000000-1111-2222-3333-666666666666}"}, "", std::string("_Other")});
  return r;
}

TEST(Registration, WritesTheAddinEntryForTheSpreadsheetProgramPerUser) {
  MemoryRegistry r;
  ApplyRegistration(RegistrationAction::Register, kModule, r);
  const std::string key = "Software\\Microsoft\\Office\\Excel\\Addins\\Verolan.Connect";
  ASSERT_NE(r.Find(RegistryRoot::CurrentUser, key, "FriendlyName"), nullptr);
  EXPECT_EQ(*r.Find(RegistryRoot::CurrentUser, key, "FriendlyName"), RegistryData(std::string("Tavelo")));
  EXPECT_EQ(*r.Find(RegistryRoot::CurrentUser, key, "LoadBehavior"), RegistryData(uint32_t{3}));
  const RegistryData* description = r.Find(RegistryRoot::CurrentUser, key, "Description");
  ASSERT_NE(description, nullptr);
  const std::string& text = std::get<std::string>(*description);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), std::string::npos);  // one line
  EXPECT_EQ(r.keys.at({RegistryRoot::CurrentUser, key}).size(), 3u);
}

TEST(Registration, WritesBothClassesAsInProcessServersWithProgIdsInterfacesAndTheTypeLibrary) {
  MemoryRegistry r;
  ApplyRegistration(RegistrationAction::Register, kModule, r);
  const std::string module(kModule);
  const std::string lib(resources::kTypeLibraryGuid);
  auto sz = [&](const std::string& path, const std::string& name = "") -> std::string {
    const RegistryData* d = r.Find(RegistryRoot::ClassesRoot, path, name);
    return d ? std::get<std::string>(*d) : "(missing " + path + ")";
  };
  for (const resources::ComClass& c : resources::kComClasses) {
    SCOPED_TRACE(c.prog_id);
    const std::string cls = "CLSID\\" + std::string(c.clsid);
    EXPECT_EQ(sz(cls + "\\InprocServer32"), module);
    EXPECT_EQ(sz(cls + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(sz(cls + "\\ProgID"), c.prog_id);
    EXPECT_EQ(sz(cls + "\\TypeLib"), lib);
    EXPECT_EQ(sz(std::string(c.prog_id) + "\\CLSID"), c.clsid);
    const std::string itf = "Interface\\" + std::string(c.iid);
    EXPECT_EQ(sz(itf), c.interface_name);
    EXPECT_EQ(sz(itf + "\\TypeLib"), lib);
    EXPECT_EQ(sz(itf + "\\TypeLib", "Version"), "1.0");
    EXPECT_EQ(sz(itf + "\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}");
  }
  EXPECT_EQ(sz("TypeLib\\" + lib + "\\1.0"), "Verolan");
  EXPECT_EQ(sz("TypeLib\\" + lib + "\\1.0\\0\\win32"), module);
  EXPECT_EQ(sz("TypeLib\\" + lib + "\\1.0\\HELPDIR"), "C:\\Program Files\\Verolan\\");
  EXPECT_EQ(sz("Verolan.Connect"), "Verolan.Connect");
  EXPECT_EQ(sz("Verolan.ClsFunction"), "Verolan.ClsFunction");
}

TEST(Registration, EveryValueLiesBelowAKeyThatUnregistrationRemoves) {
  // Otherwise unregistering would leave something of ours behind.
  const std::vector<RegistryKey> owned = RegistrationKeys();
  for (const RegistryValue& v : RegistrationValues(kModule)) {
    SCOPED_TRACE(v.key.path + " " + v.name);
    bool covered = false;
    for (const RegistryKey& k : owned) {
      covered = covered || (k.root == v.key.root && (v.key.path == k.path || v.key.path.starts_with(k.path + "\\")));
    }
    EXPECT_TRUE(covered);
  }
}

TEST(Unregistration, RemovesWhatRegistrationWroteAndLeavesOtherProgramsEntries) {
  MemoryRegistry r = Populated();
  const auto before = r.keys;
  ApplyRegistration(RegistrationAction::Register, kModule, r);
  EXPECT_GT(r.keys.size(), before.size());
  ApplyRegistration(RegistrationAction::Unregister, kModule, r);
  EXPECT_EQ(r.keys, before);

  // Unregistering twice, or without a registration, is no failure.
  EXPECT_NO_THROW(ApplyRegistration(RegistrationAction::Unregister, kModule, r));
  EXPECT_EQ(r.keys, before);
}

TEST(Registration, ThatFailsHalfWayTakesBackWhatItWroteAndReportsTheFailure) {
  MemoryRegistry r = Populated();
  const auto before = r.keys;
  r.fail_after = 10;
  EXPECT_THROW(ApplyRegistration(RegistrationAction::Register, kModule, r), std::runtime_error);
  EXPECT_EQ(r.keys, before);
}

}  // namespace
}  // namespace lumbrel::addin
