/*
 * Turns the raw records of one device search into list rows. BlankDuplicateDevices runs first, and
 * BuildDeviceRows then skips the blanked records, so row numbers stay consecutive. Each remaining
 * record is converted to wide text and cut to its field sizes. An address becomes a web URL only
 * after a strict dotted-quad check.
 */
#include "scoutlet/DeviceRows.h"

#include <cstring>

#include "core/text/TextConverter.h"

namespace scoutlet {

namespace {
// Stops at the first NUL or after chars characters, whichever comes first, so a field that fills
// its array with no terminator is read only up to its size.
QString Cut(const wchar_t* text, int chars) {
    return QString::fromWCharArray(text, static_cast<int>(wcsnlen(text, static_cast<size_t>(chars))));
}

bool AddressEqual(const OvDeviceList& a, const OvDeviceList& b) {
    return std::strncmp(a.address, b.address, sizeof a.address) == 0;
}

bool IsDottedIpv4(const char* text, size_t size) {
    const size_t len = strnlen(text, size);
    // A length equal to size means there is no terminator inside the array; that case and an empty
    // string are refused.
    if (len == size || len == 0) {
        return false;
    }
    int parts = 0;
    size_t i = 0;
    while (i < len) {
        size_t digits = 0;
        int value = 0;
        while (i < len && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            ++digits;
            ++i;
            if (digits > 3) {
                return false;
            }
        }
        if (digits == 0 || value > 255 || (digits > 1 && text[i - digits] == '0')) {
            return false;
        }
        ++parts;
        if (i == len) {
            break;
        }
        if (text[i] != '.' || parts == 4) {
            return false;
        }
        ++i;
        if (i == len) {
            return false;
        }
    }
    return parts == 4;
}
}  // namespace

void BlankDuplicateDevices(std::vector<OvDeviceList>& records) {
    for (size_t k = 0; k + 1 < records.size(); ++k) {
        if (records[k].address[0] == '\0') {
            continue;
        }
        for (size_t j = k + 1; j < records.size(); ++j) {
            if (AddressEqual(records[k], records[j])) {
                // Zeroing the whole record empties its address, which this loop and
                // BuildDeviceRows both treat as a blank to skip.
                std::memset(&records[j], 0, sizeof(OvDeviceList));
                break;
            }
        }
    }
}

std::vector<DeviceRow> BuildDeviceRows(const std::vector<OvDeviceList>& records) {
    std::vector<DeviceRow> rows;
    const CTextConverter* conv = CTextConverter::GetInstance();
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].address[0] == '\0') {
            continue;
        }
        DiscoveredDeviceW w{};
        conv->ToWideRecord(kRecordDiscovered, &records[i], &w);
        DeviceRow row;
        row.record = i;
        // The number comes from the rows already built, not from i, so skipped records leave no
        // gap.
        row.index = QString::number(static_cast<int>(rows.size()) + 1);
        row.address = Cut(w.address, 63);
        row.port = QString::number(records[i].port);
        row.mac = Cut(w.mac, 63);
        row.model = w.model[0] != L'\0' ? Cut(w.model, 31) : Cut(w.text3, 127);
        rows.push_back(std::move(row));
    }
    return rows;
}

QUrl DeviceWebUrl(const char* address) {
    if (address == nullptr || !IsDottedIpv4(address, sizeof(OvDeviceList::address))) {
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QString::fromLatin1(address));
    url.setPath(QString());
    return url.isValid() ? url : QUrl();
}

}  // namespace scoutlet
