/*
 * Builds the RTSP address a camera is opened with from its stored URL and credentials, and removes
 * credentials from an address before it is logged. P2P cameras get an empty address. Otherwise the
 * percent-encoded user:password@ goes after the scheme unless the URL already has an '@', and
 * protocol "1" appends "?tcp".
 */
#include "live/StreamUrl.h"

#include <QUrl>

namespace live {

namespace {

const QString kScheme = QStringLiteral("rtsp://");

QString Credentials(const QString& user, const QString& password) {
    return QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char(':') +
           QString::fromLatin1(QUrl::toPercentEncoding(password));
}

// The URL's text after "rtsp://" up to the first white space.
QString RestAfterScheme(const QString& url) {
    const int at = url.indexOf(kScheme);
    QString rest = url.mid(at + kScheme.size());
    for (int i = 0; i < rest.size(); ++i) {
        if (rest.at(i).isSpace()) {
            rest.truncate(i);
            break;
        }
    }
    return rest;
}

}  // namespace

QString BuildStreamUrlText(const QString& type, const QString& storedUrl, const QString& user,
                           const QString& password, const QString& protocol, int maxChars) {
    if (type == QLatin1String(kCameraTypeP2P)) {
        return QString();
    }
    // The stored URL is capped at 511 characters, and the result is capped again once the
    // credentials are added.
    QString url = storedUrl.left(511);
    const bool hasScheme = url.contains(kScheme);
    const bool hasAt = url.contains(QLatin1Char('@'));
    if (type == QLatin1String(kCameraTypeRtsp)) {
        // For RTSP, credentials are added only when both user and password are set. Other types
        // add them even when empty, giving ":@".
        if (!user.isEmpty() && !password.isEmpty() && !hasAt) {
            const QString rest = hasScheme ? RestAfterScheme(url) : url;
            url = kScheme + Credentials(user, password) + QLatin1Char('@') + rest;
        }
    } else if (hasScheme) {
        if (!hasAt) {
            url = kScheme + Credentials(user, password) + QLatin1Char('@') + RestAfterScheme(url);
        }
    } else {
        // Without a scheme, the whole stored text becomes the part after the credentials.
        url = kScheme + Credentials(user, password) + QLatin1Char('@') + url;
    }
    url = url.left(511);
    if (protocol.compare(QLatin1String("1"), Qt::CaseInsensitive) == 0) {
        url += QStringLiteral("?tcp");
    }
    // The result fits a buffer of maxChars that includes a terminator: 100 keeps at most 99
    // characters, and 0 or less gives empty.
    return maxChars > 0 ? url.left(maxChars - 1) : QString();
}

QString UrlForLog(const QString& url) {
    const int start = url.indexOf(QStringLiteral("://"));
    if (start < 0) {
        return url;
    }
    const int hostStart = start + 3;
    int pathStart = url.indexOf(QLatin1Char('/'), hostStart);
    if (pathStart < 0) {
        pathStart = url.size();
    }
    const int at = url.lastIndexOf(QLatin1Char('@'), pathStart - 1);
    if (at < hostStart) {
        return url;
    }
    return url.left(hostStart) + url.mid(at + 1);
}

}  // namespace live
