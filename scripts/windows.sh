#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows program, build-windows/Nuvrel.exe, from the same sources with MinGW-w64
# against a static Qt made from Debian's own qtbase source, its installer
# build-windows/Nuvrel-<version>-x64.msi and the winget manifest of that installer in
# build-windows/winget/; then runs the tests, the program and the installer under Wine on a
# private X server. Prints "N passed, M failed"; any failure makes it fail.
# The same sources give the same Nuvrel.exe, wherever they are: every time in it is that of the
# latest debian/changelog entry (SOURCE_DATE_EPOCH).
# A release signs: with NUVREL_SIGN_PKCS12 (a .p12 file) and NUVREL_SIGN_PASSWORD set, Nuvrel.exe
# is signed before the installer packs it, then the installer (scripts/sign-windows.sh; with
# NUVREL_SIGN_TIMESTAMP, an RFC 3161 server's time stamp too). NUVREL_INSTALLER_URL is where the
# release puts the .msi, for the manifest (by default the home page's download/ folder).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

windows_packages=(cmake ninja-build qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix
    gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 xz-utils patch
    wine wine64 xvfb openbox faketime xdotool python3 python3-xlib fonts-noto-cjk locales-all
    # The installer: wixl builds it, msitools (msibuild, msiinfo) sets and reads its tables.
    wixl msitools
    # The tests read the exe's resources (its manifest and icons) with pefile.
    python3-pefile
    # The release's signature and the tests' throwaway one; the winget manifest's YAML.
    osslsigncode openssl python3-yaml dpkg-dev
    # Wine's X11 driver loads these when it starts; libwine only recommends them.
    libxrender1 libxi6 libxrandr2 libxcursor1 libxfixes3 libxinerama1 libxcomposite1 libxxf86vm1)
need "${windows_packages[@]}" "${font_world_packages[@]}"

toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
# The host tools (moc, rcc, uic) are the installed ones: the Windows Qt is made from their very source.
qt_source=$(dpkg-query -W -f='${source:Package}=${source:Version}' qt6-base-dev)
qt_options=(-xplatform win32-g++ -qt-host-path /usr -static -release -nomake examples -nomake tests
    # Small over fast: the window draws two lines of text. Each function in a section of its own,
    # so that the program's link keeps only what it calls.
    -optimize-size -gc-binaries
    -qt-zlib -qt-pcre -qt-harfbuzz
    -no-opengl -no-dbus -no-icu -no-feature-sql -no-feature-network -no-feature-printsupport
    -no-feature-concurrent -no-feature-xml
    # The window decodes no image (its icon is raw pixels) and Qt draws text on Windows with the
    # system's own font engines: no image formats, no FreeType. No MIME types are asked for, and
    # no label shows Markdown or writes a document.
    -no-libpng -no-libjpeg -no-gif -no-ico -no-freetype -no-feature-mimetype-database
    -no-feature-textmarkdownreader -no-feature-textmarkdownwriter -no-feature-textodfwriter
    -no-feature-mimetype -no-feature-filesystemmodel
    # Dates are Gregorian.
    -no-feature-jalalicalendar -no-feature-islamiccivilcalendar
    # Widgets the window never shows but that QDialog, the styles and the accessibility factory
    # name, so that a static link takes them and all they use (the linker map's chains).
    -no-feature-filedialog -no-feature-colordialog -no-feature-fontdialog -no-feature-errormessage
    -no-feature-graphicsview -no-feature-calendarwidget
    -no-feature-fontcombobox -no-feature-textbrowser -no-feature-gestures -no-feature-mdiarea
    -no-feature-dockwidget -no-feature-completer -no-feature-tableview -no-feature-treeview
    -no-feature-tabbar
    # Nothing moves, and no text is styled by CSS.
    -no-feature-animation -no-feature-cssparser
    -no-feature-style-stylesheet
    # The +dfsg source has no src/3rdparty/wintab.
    -no-feature-tabletevent
    # The program finds Qt's files beside itself, not in this machine's cache folder: a prefix
    # of no machine's, and the Qt libraries' own prefix taken from the program's folder.
    -prefix /Qt -feature-relocatable)
qt_cmake_options=(-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
# The few source file names Qt's code keeps (its Q_CHECK_PTR messages) name Qt's own tree, not
# the folder it was built in: SOURCE stands for that folder.
qt_file_prefix_map='-ffile-prefix-map=SOURCE=qtbase'

compiler=$(x86_64-w64-mingw32-g++-posix --version | head -n 1)
# Everything that goes into the built Qt names its directory, so a change builds a new one.
qt_key=$({ printf '%s\n' "$qt_source" "${qt_options[*]}" "${qt_cmake_options[*]}" "$qt_file_prefix_map" "$compiler"
           cat "$toolchain"; } | sha256sum | cut -c1-16)
qt_prefix=${XDG_CACHE_HOME:-$HOME/.cache}/nuvrel/qt6-mingw-$qt_key

# Debian's source of the installed qtbase, unpacked in $1 with its security patches applied.
# The package sources are the machine's own, turned into source entries in a private apt
# directory: the machine's apt configuration and lists stay as they are.
fetch_qt_source() {
    local dir=$1 apt_dir=$1/apt entry
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    for entry in /etc/apt/sources.list.d/*.sources; do
        [ -e "$entry" ] || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$entry" >"$apt_dir/sources.list.d/${entry##*/}"
    done
    for entry in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$entry" ] || continue
        sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$entry" >"$apt_dir/sources.list.d/${entry##*/}"
    done
    # The private directories are root's own: apt's download user could not write there.
    local apt=(-qq -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d" -o Dir::Etc::SourceList=/dev/null
        -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
    apt-get "${apt[@]}" update >&2
    (cd "$dir" && apt-get "${apt[@]}" source --download-only "$qt_source") >&2
    tar -xf "$dir"/*.orig.tar.xz -C "$dir"
    local source=("$dir"/qtbase-everywhere-src-*)
    tar -xf "$dir"/*.debian.tar.xz -C "$source"
    local patch
    for patch in $(grep -i '^cve-' "$source/debian/patches/series"); do
        patch -d "$source" -p1 -s <"$source/debian/patches/$patch"
    done
    echo "$source"
}

build_qt() {
    local jobs started=$SECONDS source ticker flags
    jobs=$(nproc)
    jobs=$((jobs < 10 ? jobs : 10))
    # Measured: 3.6 minutes with 10 jobs, its source fetched and configured in half a minute;
    # compiling is some 36 minutes of one core.
    echo "Building a static Qt for Windows ($qt_source) into $qt_prefix, once for this Qt and" \
         "these options: about $((36 / jobs + 1)) minutes with $jobs jobs, a line each minute" >&2
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    source=$(fetch_qt_source "$work/qt")
    rm -rf "$qt_prefix"
    mkdir -p "$work/qt/build"
    flags=${qt_file_prefix_map//SOURCE/$source}
    (cd "$work/qt/build" && "$source/configure" "${qt_options[@]}" \
        -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${qt_cmake_options[@]}" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags") >"$work/qt/configure.log" 2>&1 \
        || { tail -n 40 "$work/qt/configure.log" >&2; exit 1; }
    echo "Qt configured after $((SECONDS - started)) s; compiling" >&2
    # Ninja's last [done/all] line, once a minute, so that a long build is seen to move.
    (while sleep 60; do
        echo "Qt build: $(grep -o '^\[[0-9]*/[0-9]*\]' "$work/qt/build.log" | tail -n 1) after $((SECONDS - started)) s" >&2
    done) &
    ticker=$!
    cmake --build "$work/qt/build" --parallel "$jobs" >"$work/qt/build.log" 2>&1 \
        || { kill "$ticker"; tail -n 60 "$work/qt/build.log" >&2; exit 1; }
    kill "$ticker"
    # Installed where this machine keeps it; the files it installs find each other relatively.
    cmake --install "$work/qt/build" --prefix "$qt_prefix" >/dev/null
    touch "$qt_prefix/.complete"
    echo "Qt built in $((SECONDS - started)) s, $(du -sh "$qt_prefix" | cut -f1) installed" >&2
}

[ -e "$qt_prefix/.complete" ] || build_qt

# A build directory keeps the Qt it was first configured with: one made against another Qt is
# configured anew.
grep -qsF "Qt6_DIR:PATH=$qt_prefix/" build-windows/CMakeCache.txt || rm -rf build-windows/CMakeCache.txt build-windows/CMakeFiles
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" >/dev/null
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -S Timestamp)
# The compilers take the time from the environment, which ninja does not track: objects made with
# another time (or none) are made again.
if [ "$(cat build-windows/source-date-epoch 2>/dev/null)" != "$SOURCE_DATE_EPOCH" ]; then
    cmake --build build-windows --target clean >/dev/null
    echo "$SOURCE_DATE_EPOCH" >build-windows/source-date-epoch
fi
# Made anew each run, so that no signature of an earlier run stays on them, or is packed.
msi=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=\([0-9]*\)\.\([0-9]*\)\.[0-9]*\.\([0-9]*\)$/Nuvrel-\1.\2.\3-x64.msi/p' build-windows/CMakeCache.txt)
homepage=$(sed -n 's/^CMAKE_PROJECT_HOMEPAGE_URL:STATIC=//p' build-windows/CMakeCache.txt)
rm -f build-windows/Nuvrel.exe "build-windows/$msi"
cmake --build build-windows --parallel 6 --target nuvrel
signing=${NUVREL_SIGN_PKCS12:+yes}
[ -z "$signing" ] || bash scripts/sign-windows.sh build-windows/Nuvrel.exe Nuvrel "$homepage"
cmake --build build-windows --parallel 6
[ -z "$signing" ] || bash scripts/sign-windows.sh "build-windows/$msi" "Nuvrel installer" "$homepage"
rm -rf build-windows/winget
/usr/bin/python3 scripts/winget-manifest.py "build-windows/$msi" build-windows/resources/org.nuvrel.Nuvrel.metainfo.xml \
    "${NUVREL_INSTALLER_URL:-${homepage}download/$msi}" build-windows/winget >/dev/null
# The cross build cannot look for this machine's libraries: ask the package where libfaketime is.
NUVREL_FAKETIME=$(dpkg -L libfaketime | grep '/libfaketime\.so\.1$') /usr/bin/python3 tests/windows.py build-windows
