/*
 * Reads processor and memory load from the Linux /proc files and builds the program's version
 * text. The processor figure needs two samples. CCpuUsage keeps the idle and total tick counts of
 * its last read, so GetCpuUsage gives 0 on its first call. After that it gives the busy share of
 * the ticks that passed since the previous call, as worked out by LoadBetween. Memory load comes
 * from a single read of MemTotal and MemAvailable.
 */
#include "core/common/SystemGauges.h"

#include <QFile>
#include <QStringList>

#ifndef ZTX_VERSION
#define ZTX_VERSION "0.0.0"
#endif

namespace {

// Sums at most the first eight counters of the aggregate "cpu " line and counts idle plus iowait
// as idle time. Returns false when the file or the line is missing, or when every counter is zero.
bool ReadCpuLine(unsigned long long* idle, unsigned long long* total) {
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = f.readLine();
    if (!line.startsWith("cpu "))
        return false;
    const QList<QByteArray> parts = line.simplified().split(' ');
    unsigned long long sum = 0;
    unsigned long long idleSum = 0;
    for (int i = 1; i < parts.size() && i <= 8; ++i) {  // user nice system idle iowait irq softirq steal
        const unsigned long long v = parts.at(i).toULongLong();
        sum += v;
        if (i == 4 || i == 5)
            idleSum += v;
    }
    *idle = idleSum;
    *total = sum;
    return sum > 0;
}

}  // namespace

int CCpuUsage::LoadBetween(unsigned long long idle0, unsigned long long total0, unsigned long long idle1,
                           unsigned long long total1) {
    // A total that did not grow, or an idle count that went back, gives 0 instead of a negative
    // share or a division by zero.
    if (total1 <= total0 || idle1 < idle0)
        return 0;
    // Example: idle 100 to 130 and total 400 to 500 give 1 - 30/100 = 0.70, which rounds to 70.
    const double busy = 1.0 - static_cast<double>(idle1 - idle0) / static_cast<double>(total1 - total0);
    const int load = static_cast<int>(busy * 100.0 + 0.5);
    return load < 0 ? 0 : (load > 100 ? 100 : load);
}

int CCpuUsage::GetCpuUsage() {
    unsigned long long idle = 0;
    unsigned long long total = 0;
    if (!ReadCpuLine(&idle, &total))
        return -1;
    int load = 0;
    if (!m_bFirst)
        load = LoadBetween(m_nLastIdle, m_nLastTotal, idle, total);
    m_bFirst = false;
    m_nLastIdle = idle;
    m_nLastTotal = total;
    return load;
}

int GetMemoryLoad(const QString& meminfoPath) {
    QFile f(meminfoPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long long total = -1;
    long long available = -1;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QByteArray line = raw.simplified();
        if (line.startsWith("MemTotal:"))
            total = line.split(' ').value(1).toLongLong();
        if (line.startsWith("MemAvailable:"))
            available = line.split(' ').value(1).toLongLong();
    }
    if (total <= 0 || available < 0 || available > total)
        return -1;
    // Rounded to the nearest percent: total 1000 and available 333 give (667*100 + 500)/1000 = 67.
    return static_cast<int>(((total - available) * 100 + total / 2) / total);
}

QString FormatFileVersion(const QString& version) {
    QStringList parts = version.split('.');
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    QStringList nums;
    for (int i = 0; i < 4; ++i)
        nums.append(QString::number(parts.at(i).toUShort()));
    return nums.join('.') + QStringLiteral("-r1");
}

int GetFileVersionText(QString& out) {
    out = FormatFileVersion(QStringLiteral(ZTX_VERSION));
    return 1;
}
