// SPDX-License-Identifier: MIT
// The system clock in every time zone tzdata ships, and when the zone file
// changes under it. Run under libfaketime (FAKETIME_NO_CACHE), so that
// setting FAKETIME moves this process's clock.
#include "clock.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

class TestClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsZoneFileChange_data();
    void followsZoneFileChange();
    void localDateInEveryZone();

private:
    QDate todayAt(qint64 instant);
    qint64 m_offset = 0; // seconds the fake clock is ahead of the real one
    QTemporaryDir m_zoneFiles;
};

namespace {

int environmentWrites = 0; // calls of setenv() since the start

} // namespace

// Every setenv() of this process, qputenv()'s in Qt too, comes here first and is counted.
extern "C" int setenv(const char *name, const char *value, int overwrite)
{
    static const auto next = reinterpret_cast<int (*)(const char *, const char *, int)>(dlsym(RTLD_NEXT, "setenv"));
    ++environmentWrites;
    return next(name, value, overwrite);
}

namespace {

// A date as GNU date's +%F writes it, years past 9999 included.
QString shown(QDate date)
{
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// Instants in UTC, each some seconds from any local midnight: plain days,
// the 32-bit time_t limit, and zones whose midnight a DST change skips or
// repeats (for those, the zone's local time is noted).
const char *const instants[] = {
    "1970-01-01T00:00:17Z",
    "2000-09-10T12:00:17Z",
    "2026-12-18T00:00:17Z",
    "2026-12-18T11:59:47Z",
    "2026-12-18T23:59:47Z",
    "2038-01-19T03:14:07Z",
    "2038-01-19T03:14:08Z",
    "2100-03-01T00:00:17Z",
    "2018-11-04T02:59:47Z", // America/Sao_Paulo 23:59:47 on the 3rd; midnight skipped to 01:00
    "2018-11-04T03:00:17Z", //                    01:00:17 on the 4th
    "2019-02-17T01:59:47Z", // America/Sao_Paulo 23:59:47 on the 16th; 23:00-00:00 repeated
    "2019-02-17T02:00:17Z", //                    23:00:17 on the 16th, again
    "2019-02-17T03:00:17Z", //                    00:00:17 on the 17th
    "2022-03-26T21:59:47Z", // Asia/Beirut 23:59:47 on the 26th; midnight skipped
    "2022-03-26T22:00:17Z", //              01:00:17 on the 27th
    "2022-09-11T03:59:47Z", // America/Santiago 23:59:47 on the 10th; midnight skipped
    "2022-09-11T04:00:17Z", //                   01:00:17 on the 11th
    "2023-03-12T04:59:47Z", // America/Havana 23:59:47 on the 11th; midnight skipped
    "2023-03-12T05:00:17Z", //                 01:00:17 on the 12th
    "2011-12-30T09:59:47Z", // Pacific/Apia 23:59:47 on the 29th; the 30th skipped
    "2011-12-30T10:00:17Z", //               00:00:17 on the 31st
    "9999-12-31T11:59:47Z",
};

QStringList zonesTzdataShips()
{
    QFile file(u"/usr/share/zoneinfo/tzdata.zi"_s);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList zones;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.value(0) == "Z")
            zones.append(QString::fromLatin1(fields.value(1)));
        else if (fields.value(0) == "L") // a link: the second name is the alias
            zones.append(QString::fromLatin1(fields.value(2)));
    }
    return zones;
}

bool libfaketimeLoaded()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libfaketime");
}

// GNU date's calendar dates in `zone`, with the real clock, for date strings one a line ("now", "@seconds").
QList<QDate> dateSays(const QString &zone, const QByteArray &dates)
{
    QProcess date;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TZ"_s, zone);
    env.remove(u"LD_PRELOAD"_s);
    date.setProcessEnvironment(env);
    date.start(u"date"_s, {u"-f"_s, u"-"_s, u"+%F"_s});
    date.write(dates);
    date.closeWriteChannel();
    if (!date.waitForFinished() || date.exitCode() != 0)
        return {};
    QList<QDate> days;
    // Past 9999 in zones east of UTC the local year is 10000, which date writes "+10000-01-01".
    for (const QByteArray &line : date.readAllStandardOutput().trimmed().split('\n')) {
        const QList<QByteArray> fields = line.mid(line.startsWith('+') ? 1 : 0).split('-');
        days.append(fields.size() == 3 ? QDate(fields[0].toInt(), fields[1].toInt(), fields[2].toInt()) : QDate());
    }
    return days;
}

QDate dateSays(const QString &zone)
{
    return dateSays(zone, "now\n"_ba).value(0);
}

} // namespace

void TestClock::followsZoneFileChange_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("inPlace");

    // The C library takes TZ as a file name with a colon or, failing a POSIX zone string, without.
    // A package upgrade or a settings tool renames a new file over the old; an editor may rewrite it.
    QTest::newRow("TZ=:file renamed over") << u":"_s << false;
    QTest::newRow("TZ=file renamed over") << QString() << false;
    QTest::newRow("TZ=:file rewritten in place") << u":"_s << true;
}

void TestClock::followsZoneFileChange()
{
    QFETCH(QString, prefix);
    QFETCH(bool, inPlace);

    // UTC+14 and UTC-11: a day apart at every instant.
    const QString first = u"Pacific/Kiritimati"_s;
    const QString second = u"Pacific/Pago_Pago"_s;
    const QString zoneinfo = u"/usr/share/zoneinfo/"_s;
    if (!QFile::exists(zoneinfo + first) || !QFile::exists(zoneinfo + second))
        QSKIP("needs tzdata's zone files");
    // A file of its own for each row, kept to the end: the C library takes a file of another name
    // for the one it read last when inode and mtime are the same, as a deleted row's file could be.
    QVERIFY(m_zoneFiles.isValid());
    const QString file = m_zoneFiles.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(QFile::copy(zoneinfo + first, file));
    qputenv("TZ", (prefix + file).toLocal8Bit());
    tzset();
    // The first reading, and refreshes while the zone stays, leave the environment alone: other
    // threads may read it.
    const int writesBefore = environmentWrites;
    const SystemClock clock;
    QCOMPARE(clock.today(), dateSays(first));
    QCOMPARE(clock.today(), dateSays(first));
    QCOMPARE(clock.today(), dateSays(first));
    QCOMPARE(environmentWrites, writesBefore);

    if (inPlace) {
        QFile zone(file);
        QFile replacement(zoneinfo + second);
        QVERIFY(zone.open(QIODevice::WriteOnly | QIODevice::Truncate) && replacement.open(QIODevice::ReadOnly));
        QVERIFY(zone.write(replacement.readAll()) > 0);
    } else {
        QVERIFY(QFile::copy(zoneinfo + second, file + u".new"_s));
        QVERIFY(std::rename(QFile::encodeName(file + u".new"_s).constData(), QFile::encodeName(file).constData()) == 0);
    }
    QCOMPARE(clock.today(), dateSays(second));
}

QDate TestClock::todayAt(qint64 instant)
{
    const qint64 realNow = QDateTime::currentSecsSinceEpoch() - m_offset;
    m_offset = instant - realNow;
    qputenv("FAKETIME", (m_offset < 0 ? "" : "+") + QByteArray::number(m_offset));
    return SystemClock().today();
}

void TestClock::localDateInEveryZone()
{
    if (!libfaketimeLoaded())
        QSKIP("libfaketime is not loaded (LD_PRELOAD): this process's clock cannot be set");
    const QStringList zones = zonesTzdataShips();
    QVERIFY(zones.size() > 400);

    QList<qint64> epochs;
    QByteArray input; // for date -f: one "@seconds" a line
    for (const char *instant : instants) {
        epochs.append(QDateTime::fromString(QString::fromLatin1(instant), Qt::ISODate).toSecsSinceEpoch());
        input += '@' + QByteArray::number(epochs.last()) + '\n';
    }

    for (const QString &zone : zones) {
        // The reference: GNU date in that zone.
        const QList<QDate> expected = dateSays(zone, input);
        QCOMPARE(expected.size(), epochs.size());

        qputenv("TZ", zone.toLatin1());
        tzset();
        for (qsizetype i = 0; i < epochs.size(); ++i) {
            const QDate today = todayAt(epochs.at(i));
            if (today != expected.at(i))
                QFAIL(qPrintable(u"%1 at %2: %3, date says %4"_s.arg(zone, QString::fromLatin1(instants[i]),
                                                                     shown(today), shown(expected.at(i)))));
        }
    }
}

QTEST_APPLESS_MAIN(TestClock)
#include "tst_clock.moc"
