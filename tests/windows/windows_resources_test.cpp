// The Windows resources as the running program sees them: the version block, the application
// icon group, the manifest; and, in the same GUI-subsystem executable, the host's permission list
// and the start page of the embedded web interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
#include <winver.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/core/asset_serving.hpp"
#include "framework/core/embedded_assets.hpp"
#include "host/app_context.hpp"
#include "host/windows/app_user_model_id.hpp"

// After windows.h:
#include <shobjidl.h>

namespace {

// Turns a wide string into ASCII for comparisons and messages, copying each code unit below 0x80
// and putting '?' in place of every other one, so L"é1" becomes "?1".
std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

// The resource's bytes in this executable, or empty when it is missing.
std::string resource_bytes(const wchar_t* type, const wchar_t* name) {
  // A null module handle searches this executable's own image; a missing resource gives an empty
  // string, which the tests treat as absent.
  HRSRC found = ::FindResourceW(nullptr, name, type);
  if (!found) return {};
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) return {};
  // The locked pointer refers into the loaded image, so the bytes are copied out with the length
  // SizeofResource reports.
  return std::string(static_cast<const char*>(data), ::SizeofResource(nullptr, found));
}

// Reads the version resource from the executable file on disk, found through its own path, and
// gives an empty block when the size query or the read fails.
std::vector<unsigned char> own_version_block() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
  std::vector<unsigned char> block(size);
  if (size == 0 || !::GetFileVersionInfoW(path, 0, size, block.data())) block.clear();
  return block;
}

std::string version_string(std::vector<unsigned char>& block, const std::string& name) {
  std::wstring query = L"\\StringFileInfo\\000004b0\\";
  query.append(name.begin(), name.end());
  void* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value) return "<none>";
  return narrow(static_cast<const wchar_t*>(value));
}

TEST(WindowsResources, VersionBlockSays1010AndNamesTheProduct) {
  auto block = own_version_block();
  ASSERT_FALSE(block.empty()) << "no version block in the executable";
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\\" gives the fixed-size VS_FIXEDFILEINFO part of the block.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The MS word holds major and minor and the LS word holds build and revision, 16 bits each:
  // 0x00010000 and 0x00010000 read as 1.0.1.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);  // .1.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));

  for (const char* name : {"CompanyName", "FileDescription", "ProductName"})
    EXPECT_EQ(version_string(block, name), "Morvenline") << name;
  for (const char* name : {"FileVersion", "ProductVersion"})
    EXPECT_EQ(version_string(block, name), "1.0.1") << name;

  struct Translation {
    WORD language, code_page;
  }* translation = nullptr;
  // Translation is an array of language and code-page word pairs; a length of exactly one pair
  // means the block declares a single language.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, sizeof(Translation));
  EXPECT_EQ(translation->language, 0);
  EXPECT_EQ(translation->code_page, 1200);
}

#pragma pack(push, 2)
// Packing to 2 keeps the layout of the icon-group resource: without it GroupIconEntry would pad
// from 14 to 16 bytes and every entry after the first would be read at the wrong offset.
struct GroupIconHeader {
  WORD reserved, type, count;
};
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(WindowsResources, IconGroup32512HoldsSixPngImages) {
  const std::string group =
      resource_bytes(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(32512));  // RT_GROUP_ICON
  ASSERT_GE(group.size(), sizeof(GroupIconHeader)) << "no icon group 32512";
  GroupIconHeader header;
  std::memcpy(&header, group.data(), sizeof header);
  EXPECT_EQ(header.type, 1);  // icons, not cursors
  ASSERT_EQ(header.count, 6);
  // With six entries the group is 6 + 6 × 14 = 90 bytes, and any trailing or missing bytes fail
  // here.
  ASSERT_EQ(group.size(), sizeof header + 6 * sizeof(GroupIconEntry));

  std::set<int> sizes;
  for (int i = 0; i < header.count; ++i) {
    GroupIconEntry entry;
    std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
    // A BYTE cannot hold 256, so the largest icon is stored with width and height 0.
    const int side = entry.width == 0 ? 256 : entry.width;  // 0 stands for 256
    EXPECT_EQ(entry.height == 0 ? 256 : entry.height, side);
    sizes.insert(side);
    const std::string image =
        resource_bytes(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(entry.id));  // RT_ICON
    // Each entry's byte count must match the size of the RT_ICON resource it names by id.
    ASSERT_EQ(image.size(), entry.bytes) << "icon image " << entry.id;
    // Every image must start with the PNG signature, so each entry is stored PNG-compressed.
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "icon image " << entry.id;
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 256}));

  // What the window class and the shell load: the system takes the group by its number.
  HICON icon = static_cast<HICON>(
      ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, 32, 32, 0));
  EXPECT_NE(icon, nullptr);
  if (icon) ::DestroyIcon(icon);
}

TEST(WindowsResources, ManifestAsksForCommonControlsSix) {
  // Type 24 is RT_MANIFEST and id 1 is the manifest the loader applies when the executable starts
  // a process.
  const std::string manifest = resource_bytes(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty()) << "no manifest (RT_MANIFEST 1)";
  // Only substrings are checked; the XML is not parsed.
  EXPECT_THAT(manifest, testing::HasSubstr("name=\"Microsoft.Windows.Common-Controls\""));
  EXPECT_THAT(manifest, testing::HasSubstr("version=\"6.0.0.0\""));
  EXPECT_THAT(manifest, testing::HasSubstr("<assembly"));
}

TEST(WindowsResources, TheExecutableIsAGuiProgram) {
  // The module handle is the base of the mapped image, so the DOS header sits there and e_lfanew
  // gives the offset of the NT headers, read as the 64-bit layout.
  const auto* image = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
}

TEST(WindowsResources, TheProcessTakesTheIdentifierAsItsAppUserModelId) {
  const auto set = morvenline::host::set_app_user_model_id();
  ASSERT_TRUE(set.ok()) << set.error();
  PWSTR id = nullptr;
  const HRESULT read = ::GetCurrentProcessExplicitAppUserModelID(&id);
  // When reading the ID back is not implemented the test is skipped rather than failed, since
  // setting it already succeeded.
  if (read == E_NOTIMPL) {
    // Wine takes the ID but keeps nothing to read back.
    GTEST_SKIP() << "this system cannot read a process's Application User Model ID back";
  }
  ASSERT_TRUE(SUCCEEDED(read)) << std::hex << read;
  EXPECT_EQ(narrow(id), "com.morvenline.pc");
  ::CoTaskMemFree(id);
}

TEST(WindowsResources, ContextAndStartPageOfTheSameExecutable) {
  const auto built = morvenline::host::build_app_context();
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(built.value().allow_list.entries.size(), 145u);

  const auto table = morvenline::framework::embedded_asset_table();
  ASSERT_NE(table.find("/index.html"), nullptr) << "the asset table has no start page";
  // The root path must resolve to the start page: "/" and "/index.html" have to give identical
  // bytes, served as text/html.
  const auto start = morvenline::framework::serve_asset(table, "/");
  ASSERT_TRUE(start.ok());
  EXPECT_EQ(start.value().content_type, "text/html");
  const auto index = morvenline::framework::serve_asset(table, "/index.html");
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(start.value().bytes, index.value().bytes);
  EXPECT_THAT(start.value().bytes, testing::HasSubstr("<html"));
}

}  // namespace
