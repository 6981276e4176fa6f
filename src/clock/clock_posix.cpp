// SPDX-License-Identifier: MIT
#include "clock.h"

#include <QByteArray>

#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <time.h>

namespace {

// What tells one content of a file from another, as a package upgrade, a settings tool or a
// mount replaces it.
struct FileVersion {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;

    bool operator==(const FileVersion &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileVersion> versionOf(const QByteArray &path)
{
    struct stat status;
    if (stat(path.constData(), &status) != 0)
        return std::nullopt;
    return FileVersion{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

// The file the C library reads for a TZ value: a path, with or without a colon, or a zone name
// under TZDIR. A POSIX zone string ("UTC0") names a file that does not exist.
QByteArray zoneFile(QByteArray tz)
{
    if (tz.startsWith(':'))
        tz.remove(0, 1);
    if (tz.startsWith('/'))
        return tz;
    QByteArray directory = qgetenv("TZDIR");
    if (directory.isEmpty())
        directory = "/usr/share/zoneinfo";
    return directory + '/' + tz;
}

} // namespace

QDate SystemClock::today() const
{
    // Without TZ the C library checks /etc/localtime at every reading and rereads it when it
    // changed. With TZ it rereads nothing until TZ itself changes: a file TZ names (":/etc/localtime")
    // would be read once for the process's life. So that file is watched here, and only when it
    // really changed is the C library shown another TZ for a moment, which makes it read the
    // file again. That writes the environment, which other threads may be reading: never on an
    // ordinary refresh, only on the one after the zone changed.
    static std::mutex mutex;
    static QByteArray lastZone;
    static std::optional<FileVersion> lastVersion;

    if (const QByteArray zone = qgetenv("TZ"); !zone.isEmpty()) {
        const std::lock_guard lock(mutex);
        const std::optional<FileVersion> version = versionOf(zoneFile(zone));
        if (zone == lastZone && version != lastVersion) {
            qputenv("TZ", "UTC0");
            tzset();
            qputenv("TZ", zone);
            tzset();
        }
        lastZone = zone;
        lastVersion = version;
    }
    return QDate::currentDate();
}
