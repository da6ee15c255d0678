# Sourced by the scripts (after `cd` to the top of the tree): how many build jobs, and the one
# normal build that they share. The tests, the example, the manual that the installers and the
# Calc extension carry, the command line that the Windows and the Calc steps compare with, and
# the Debian package all come from this build, configured here only, so that CI compiles it once.
#
# It is the package's configuration (RelWithDebInfo, -O2 as Debian builds; installed below /usr):
# the prefix is written into what the build makes (the man page's paths, the folder the program
# loads its modules from, lib/<multiarch> below /usr), so a build for another prefix would have to
# compile everything again. `cmake --install build --prefix DIR` still installs it anywhere, and
# what it installs finds its files relative to the program.
#
#   jobs            build jobs: LUMBREL_JOBS, or the cores this process may run on (nproc reads
#                   the affinity, so `taskset -c 0,1` gives 2), eight at most on a shared machine
#   normal_build    the folder: build, or LUMBREL_BUILD_DIR; normal_build_path, the same absolute
#   configure_normal_build   configures it (quickly when it is configured already)
jobs=${LUMBREL_JOBS:-$(nproc)}
((jobs > 8)) && jobs=8
normal_build=${LUMBREL_BUILD_DIR:-build}
normal_build_path=$(realpath -m "$normal_build")
configure_normal_build() {
  cmake -S . -B "$normal_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
}
