// Build step: writes the Windows executable's resource script from the configuration record, so
// that the file's version information names what the record does: its icon group (from the ICO the
// build rendered), version information and application manifest, all in US English.
// Usage: pictavo-resources OUT.rc ICON.ico
#include <cstdio>
#include <fstream>
#include <string>

#include "desktop/config.hpp"
#include "packaging/windows/version_info.hpp"

namespace {

// Version 6 of the common controls (themed controls and task dialogs), and per-monitor DPI
// awareness before any window exists, as Microsoft recommends: PerMonitorV2 where Windows has it
// (10, 1703 on), else PerMonitor (dpiAwareness from 1607; dpiAware true/pm before it).
constexpr const char* manifest = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>
    </windowsSettings>
  </application>
</assembly>
)";

// A resource-script string: quotes doubled, backslashes escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += "\"\"";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pictavo-resources OUT.rc ICON.ico\n");
    return 2;
  }
  const norva::Context context = pictavo::build_context();
  const std::string numbers = pictavo::four_part_version(context.package.version, ',');
  const std::string version = context.config.identity.version;
  const std::string name = context.config.identity.product_name;
  const std::string company = pictavo::build_packaging().authors;  // the installer's publisher too
  const std::string out = argv[1];
  const std::string manifest_path = out + ".manifest";
  std::ofstream(manifest_path, std::ios::binary) << manifest;
  std::ofstream rc(out, std::ios::binary);
  rc << "#include <windows.h>\n"
        "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
        "32512 ICON "
     << quoted(argv[2])
     << "\n"
        "1 VERSIONINFO\n"
        "FILEVERSION "
     << numbers
     << "\n"
        "PRODUCTVERSION "
     << numbers
     << "\n"
        "FILEFLAGSMASK 0x3F\nFILEFLAGS 0\nFILEOS 0x40004\nFILETYPE 1\nFILESUBTYPE 0\n"
        "BEGIN\n"
        "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"000004b0\"\n    BEGIN\n"
        "      VALUE \"CompanyName\", "
     << quoted(company)
     << "\n"
        "      VALUE \"FileDescription\", "
     << quoted(name)
     << "\n"
        "      VALUE \"FileVersion\", "
     << quoted(version)
     << "\n"
        "      VALUE \"LegalCopyright\", "
     << quoted(pictavo::copyright)
     << "\n"
        "      VALUE \"ProductName\", "
     << quoted(name)
     << "\n"
        "      VALUE \"ProductVersion\", "
     << quoted(version)
     << "\n"
        "    END\n  END\n"
        "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x0000, 0x04B0\n  END\n"
        "END\n"
        "1 24 "
     << quoted(manifest_path) << "\n";
  return rc ? 0 : 1;
}
