# SPDX-License-Identifier: MIT
# Sourced by the other scripts: installs the Debian packages a step needs.

# apt waits up to five minutes for a dpkg that another program holds (unattended upgrades on a
# fresh desktop), and says so, rather than give up at once.
apt_wait=(-o DPkg::Lock::Timeout=300)

# apt-get update: it waits for no lock of its own (apt 2.6 leaves DPkg::Lock::Timeout to dpkg's),
# so while another program updates the package lists, try again, for as long as apt_wait says.
update_lists() {
    local - log status waited=0
    set -o pipefail
    log=$(mktemp)
    while :; do
        status=0
        apt-get update -q "${apt_wait[@]}" 2>&1 | tee "$log" >&2 || status=$?
        [ "$status" -ne 0 ] && grep -q 'Could not get lock' "$log" && [ "$waited" -lt 300 ] || break
        echo "Another program updates the package lists: trying again in 5 s" >&2
        sleep 5
        waited=$((waited + 5))
    done
    rm -f "$log"
    return "$status"
}

# need PACKAGE...: install those not yet installed (as root), or say how.
need() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Nuvrel needs these Debian packages: sudo apt-get install ${apt_wait[*]} --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    # apt's own lines (one per package fetched, unpacked, set up) show that it is working.
    echo "Installing ${#missing[@]} Debian packages, a minute or a few on a fresh machine: ${missing[*]}" >&2
    update_lists \
        && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${apt_wait[@]}" --no-install-recommends "${missing[@]}" >&2 \
        || { echo "apt-get could not install: ${missing[*]}" >&2; exit 1; }
}

# The window's Japanese face: Noto Sans CJK JP has a real bold and proportional Greek and Cyrillic.
# libdbus: the start asks the desktop portal for the colour scheme; Qt's private headers: it sets
# the locale as Qt does, before any thread, and hands the launcher's startup id to Qt's X11
# connection.
build_packages=(cmake make g++ qt6-base-dev qt6-base-private-dev libfontconfig-dev pkg-config libdbus-1-dev fonts-noto-cjk)
# The Debian package from debian/; dpkg-buildpackage checks the Build-Depends of debian/control itself.
# The build runs the Qt Test suites: the Build-Depends marked <!nocheck>.
package_packages=(dpkg-dev debhelper xz-utils libfaketime tzdata locales-all fonts-noto-cjk fonts-noto-core fonts-lohit-deva)
# The fonts every test sees, whatever else the machine has (tests/fontworld.py names the same):
# DejaVu, Noto Sans CJK JP, a Devanagari face and Noto's other scripts, so that the month names of
# every locale are drawn without boxes.
font_world_packages=(fonts-dejavu-core fonts-noto-cjk fonts-noto-core fonts-lohit-deva)
# The benchmark's X extensions and Wayland client; locales-all: the month names of every locale.
test_packages=("${package_packages[@]}" "${font_world_packages[@]}" libxcb-damage0-dev libxcb-xtest0-dev libwayland-dev locales-all lintian devscripts python3 python3-xlib xvfb desktop-file-utils appstream
    binutils-mingw-w64-x86-64 faketime xdotool xauth dbus-daemon at-spi2-core python3-pyatspi tzdata weston xwayland qt6-wayland
    orca openbox util-linux mount fontconfig gdb
    # The Japanese faces whose faults two tests show in worlds of their own: VL Gothic, monospace,
    # and IPAPGothic, whose Greek and Cyrillic are full-width.
    fonts-vlgothic fonts-ipafont-gothic
    # The GTK platform theme, which asks the session bus while the application object is made.
    qt6-gtk-platformtheme
    # The desktop's colour preference: the portal and its GTK backend, GNOME's settings schemas and
    # gsettings, gdbus; the drawn window read back by import.
    xdg-desktop-portal xdg-desktop-portal-gtk gsettings-desktop-schemas libglib2.0-bin imagemagick
    # The source package's build in a fresh chroot, and its autopkgtest.
    debootstrap autopkgtest)
