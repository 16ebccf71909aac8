#pragma once

// What Scoutlet makes of one search: duplicate addresses blanked, the rows' texts, and the web
// page of a device. Pure functions, called on the GUI thread.

#include <QString>
#include <QUrl>
#include <vector>

#include "discovery/OvDeviceList.h"

namespace scoutlet {

// For each record, the first later record with a byte-for-byte equal address is cleared to
// zeros (only that one: a third equal address further on stays).
void BlankDuplicateDevices(std::vector<OvDeviceList>& records);

struct DeviceRow {
    QString index;    // row number from 1
    QString address;  // at most 63 characters
    QString port;
    QString mac;        // at most 63 characters
    QString model;      // model (31 characters) or else the device name (127)
    size_t record = 0;  // position in the search's record array
};

// Rows for the records in order; cleared records (empty address) are left out and the numbers
// stay consecutive.
std::vector<DeviceRow> BuildDeviceRows(const std::vector<OvDeviceList>& records);

// "http://<address>" for a dotted IPv4 address of four decimal parts 0-255; an invalid QUrl for
// anything else, so nothing a device reports can choose another scheme, host or path.
QUrl DeviceWebUrl(const char* address);

}  // namespace scoutlet
