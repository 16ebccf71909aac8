#pragma once

// Processor and memory load for the dialog bar's gauges, from /proc.
//
//   CCpuUsage cpu;  cpu.GetCpuUsage();   // 0 on the first call, then percent since the last call
//   int mem = GetMemoryLoad();           // percent of memory in use, -1 when unknown

#include <QString>

class CCpuUsage {
public:
    virtual ~CCpuUsage() = default;
    // Processor load in percent since the previous call; 0 on the first call; -1 when /proc/stat
    // cannot be read.
    int GetCpuUsage();
    // Load between two samples of the "cpu" line's counters; exposed for tests.
    static int LoadBetween(unsigned long long idle0, unsigned long long total0, unsigned long long idle1,
                           unsigned long long total1);

private:
    bool m_bFirst = true;
    unsigned long long m_nLastIdle = 0;
    unsigned long long m_nLastTotal = 0;
};

// Percent of the system's memory in use: (MemTotal - MemAvailable) / MemTotal from /proc/meminfo
// (meminfoPath for tests). -1 when it cannot be read.
int GetMemoryLoad(const QString& meminfoPath = QStringLiteral("/proc/meminfo"));

// Version text of the program for the About box: "%d.%d.%d.%d-r1".
// Returns 1 (always: the version comes from the build).
int GetFileVersionText(QString& out);
// "1.0.3.7" or "1.0.3" -> "1.0.3.7-r1" / "1.0.3.0-r1"; exposed for tests.
QString FormatFileVersion(const QString& version);
