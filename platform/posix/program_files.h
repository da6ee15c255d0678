#pragma once
// Where the command line finds the files it reads beside its input: the user manual that the
// help menu opens, and the message catalogs. In a build tree they lie beside the program
// (使用说明书.pdf, locale/); once installed, in the folders the install put them in, found
// relative to the program's own folder (for PREFIX/bin/lumbrel: PREFIX/share/doc/lumbrel and
// PREFIX/share/locale), so that an installed tree works wherever its prefix is.

#include <string>

namespace lumbrel::platform {

struct ProgramFiles {
  std::string manual_folder;   // holds 使用说明书.pdf; the add-in's library folder on this system
  std::string catalog_folder;  // holds LANGUAGE/LC_MESSAGES/lumbrel.mo
};

/// The relative folders of an installed layout, from the program's folder to the manual's and
/// to the catalogs' ("../share/doc/lumbrel", "../share/locale"), as the build was configured.
struct InstalledLayout {
  std::string manual_from_program;
  std::string catalogs_from_program;
};
InstalledLayout BuiltInstalledLayout();

/// For a program in `program_folder`: each file beside the program when it is there, else in
/// the installed folder when it is there, else beside the program (where the manual then does
/// not open, as on Windows when it is missing). Folders without a trailing "/"; no failure.
ProgramFiles FindProgramFiles(const std::string& program_folder, const InstalledLayout& layout);

/// The same for the running program (LibraryFolder) and the build's layout; throws
/// std::runtime_error when the program's folder cannot be read.
ProgramFiles FindProgramFiles();

}  // namespace lumbrel::platform
