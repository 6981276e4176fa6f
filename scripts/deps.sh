# SPDX-License-Identifier: MIT
# Sourced by the other scripts: installs the Debian packages a step needs.

# need PACKAGE...: install those not yet installed (as root), or say how.
need() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Nuvrel needs these Debian packages: sudo apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}" >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
        || { echo "apt-get could not install: ${missing[*]}" >&2; exit 1; }
}

# The window's Japanese face: Noto Sans CJK JP has a real bold and proportional Greek and Cyrillic.
# libwayland: the start asks a Wayland compositor whether it draws title bars; libEGL: on Wayland
# it loads the driver Qt loads at the first show; libdbus: it checks that the session bus answers
# before Qt waits on it.
build_packages=(cmake make g++ qt6-base-dev libfontconfig-dev pkg-config libwayland-dev libegl-dev libdbus-1-dev fonts-noto-cjk)
# The Debian package from debian/; dpkg-buildpackage checks the Build-Depends of debian/control itself.
package_packages=(dpkg-dev debhelper)
# The benchmark's X extensions; locales-all, a Devanagari face and Noto's other scripts: the month names of every locale, drawn without boxes.
test_packages=("${package_packages[@]}" libxcb-damage0-dev libxcb-xtest0-dev locales-all fonts-lohit-deva fonts-noto-core lintian devscripts python3 python3-xlib xvfb desktop-file-utils appstream
    binutils-mingw-w64-x86-64 faketime xdotool xauth dbus-daemon at-spi2-core python3-pyatspi tzdata weston xwayland qt6-wayland
    orca openbox util-linux mount fontconfig
    # The GTK platform theme, which asks the session bus while the application object is made.
    qt6-gtk-platformtheme
    # The desktop's colour preference: the portal and its GTK backend, GNOME's settings schemas and
    # gsettings, gdbus; the drawn window read back by import.
    xdg-desktop-portal xdg-desktop-portal-gtk gsettings-desktop-schemas libglib2.0-bin imagemagick
    # The source package's build in a fresh chroot, and its autopkgtest.
    debootstrap autopkgtest)
