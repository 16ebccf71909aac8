/*
 * Converts between UTF-8 narrow text and wide text, both for single strings and for whole database
 * and discovery records, through one CTextConverter made on first use. GetInstance creates it
 * under g_instanceLock and also publishes it in g_pTextConverter; the destructor clears both
 * pointers when they name the object being destroyed. ToWideRecord and ToNarrowCameraRecord copy
 * number fields as they are and send every text field through ToWide or ToNarrow with the size of
 * the destination array, so each text is cut and terminated to fit. ToNarrow ends by handing UTF-8
 * to Utf8CopyCut, so a cut never splits a character.
 */
#include "core/text/TextConverter.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

#include "core/text/Utf8.h"

CTextConverter* g_pTextConverter = nullptr;

namespace {

std::mutex g_instanceLock;
CTextConverter* g_instance = nullptr;

// Passes the array's extent N as bufferChars, so a field such as wchar_t ip[64] gets at most 63
// characters plus the terminator; an empty source leaves the caller's zeroed destination as it
// was.
template <std::size_t N>
void Wide(const char* src, wchar_t (&dst)[N]) {
    CTextConverter::GetInstance()->ToWide(kCodePageAnsi, src, dst, static_cast<int>(N));
}

// The narrow counterpart: N bytes, no escaping, cut on a UTF-8 character boundary.
template <std::size_t N>
void Narrow(const wchar_t* src, char (&dst)[N]) {
    CTextConverter::GetInstance()->ToNarrow(kCodePageAnsi, src, dst, static_cast<int>(N), 0);
}

// A text field of the discovery record: at most len bytes, up to the first zero.
std::string RawText(const unsigned char* rec, int offset, int len) {
    const char* p = reinterpret_cast<const char*>(rec + offset);
    // strnlen stops at len, so a field that fills all its bytes with no zero still ends inside its
    // own slot instead of running into the next field.
    return std::string(p, strnlen(p, static_cast<std::size_t>(len)));
}

template <std::size_t N>
void WideRaw(const unsigned char* rec, int offset, int len, wchar_t (&dst)[N]) {
    // The field is first copied into a std::string so that it is zero-terminated before ToWide,
    // which reads up to a terminator.
    const std::string text = RawText(rec, offset, len);
    CTextConverter::GetInstance()->ToWide(kCodePageAnsi, text.c_str(), dst, static_cast<int>(N));
}

}  // namespace

CTextConverter::~CTextConverter() {
    // Both pointers are reset under the same lock GetInstance takes, so a later GetInstance makes
    // a fresh instance instead of returning the destroyed one.
    std::lock_guard lock(g_instanceLock);
    if (g_instance == this)
        g_instance = nullptr;
    if (g_pTextConverter == this)
        g_pTextConverter = nullptr;
}

CTextConverter* CTextConverter::GetInstance() {
    // Creation and publication happen under one lock, so concurrent first calls make a single
    // instance; code that reads g_pTextConverter directly sees it only after some GetInstance
    // call.
    std::lock_guard lock(g_instanceLock);
    if (g_instance == nullptr)
        g_instance = new CTextConverter();
    if (g_pTextConverter == nullptr)
        g_pTextConverter = g_instance;
    return g_instance;
}

int CTextConverter::ToWide(int codePage, const char* source, wchar_t* buffer, int bufferChars) const {
    if (source == nullptr || buffer == nullptr || *source == '\0' || bufferChars <= 0)
        return 0;
    // The source is decoded as UTF-8 whatever codePage holds; invalid bytes become U+FFFD.
    const std::wstring wide = Utf8ToWide(source);
    // One place is kept for the terminator: with bufferChars 4 and a 10-character source, 3
    // characters are copied and 4 is returned.
    const std::size_t n = std::min(wide.size(), static_cast<std::size_t>(bufferChars - 1));
    std::wmemcpy(buffer, wide.data(), n);
    buffer[n] = L'\0';
    return static_cast<int>(n) + 1;
}

int CTextConverter::ToNarrow(int codePage, const wchar_t* source, char* buffer, int bufferBytes,
                             int escape) const {
    if (source == nullptr || buffer == nullptr || *source == L'\0' || bufferBytes <= 0)
        return 0;
    std::wstring text(source);
    if (escape != 0) {
        std::wstring escaped;
        for (const wchar_t c : text) {
            // The limit counts wide characters of the escaped text; an added backslash can push it
            // one over, which the resize below brings back to bufferBytes-1.
            if (static_cast<int>(escaped.size()) >= bufferBytes - 1)
                break;
            if (c == L'\\' || c == L'\'')
                escaped += L'\\';
            escaped += c;
        }
        escaped.resize(std::min(escaped.size(), static_cast<std::size_t>(bufferBytes - 1)));
        text = escaped;
    }
    const std::string utf8 = WideToUtf8(text);
    // A wide character can need up to four UTF-8 bytes, so Utf8CopyCut cuts again by bytes without
    // splitting one, and the return value is the byte length actually kept plus one.
    Utf8CopyCut(buffer, bufferBytes, utf8);
    return static_cast<int>(std::strlen(buffer)) + 1;
}

void CTextConverter::ToWideRecord(int kind, const void* narrowRecord, void* wideRecord) const {
    if (narrowRecord == nullptr || wideRecord == nullptr)
        return;
    switch (kind) {
        // The raw record's fields sit at byte offsets 0, 64, 68, 196, 260, 324 and 452; the last
        // one ends at 452 + 64 = 516, kDiscoveredRecordSize.
        case kRecordDiscovered: {
            const auto* rec = static_cast<const unsigned char*>(narrowRecord);
            auto* w = static_cast<DiscoveredDeviceW*>(wideRecord);
            WideRaw(rec, 0, 64, w->address);
            // memcpy copies sizeof(int) bytes in host byte order and needs no int alignment at rec
            // + 64.
            std::memcpy(&w->port, rec + 64, sizeof(w->port));
            WideRaw(rec, 68, 128, w->text1);
            WideRaw(rec, 196, 64, w->text2);
            WideRaw(rec, 260, 64, w->mac);
            WideRaw(rec, 324, 128, w->text3);
            // Up to 64 bytes are read from the record, but model holds 32 wide characters, so at
            // most 31 are kept.
            WideRaw(rec, 452, 64, w->model);
            break;
        }
        case kRecordCamera: {
            const auto* n = static_cast<const CameraRecord*>(narrowRecord);
            auto* w = static_cast<CameraRecordW*>(wideRecord);
            w->id = n->id;
            w->viewindex = n->viewindex;
            Wide(n->ip, w->ip);
            Wide(n->onvifport, w->onvifport);
            Wide(n->webport, w->webport);
            Wide(n->codec, w->codec);
            Wide(n->status, w->status);
            Wide(n->company, w->company);
            Wide(n->username, w->username);
            Wide(n->password, w->password);
            Wide(n->uuid, w->uuid);
            Wide(n->type, w->type);
            Wide(n->streammode, w->streammode);
            Wide(n->comment, w->comment);
            w->alarmenable = n->alarmenable;
            w->recordenable = n->recordenable;
            w->audio = n->audio;
            w->forcedecode = n->forcedecode;
            break;
        }
        case kRecordProfile: {
            const auto* n = static_cast<const ProfileRecord*>(narrowRecord);
            auto* w = static_cast<ProfileRecordW*>(wideRecord);
            w->id = n->id;
            w->cameraid = n->cameraid;
            w->rwidth = n->rwidth;
            w->rheight = n->rheight;
            w->found = n->found;
            Wide(n->protocol, w->protocol);
            Wide(n->profile, w->profile);
            Wide(n->rtspurl, w->rtspurl);
            break;
        }
        case kRecordLog: {
            const auto* n = static_cast<const LogRecord*>(narrowRecord);
            auto* w = static_cast<LogRecordW*>(wideRecord);
            w->id = n->id;
            w->type = n->type;
            w->event = n->event;
            w->object = n->object;
            Wide(n->detail, w->detail);
            Wide(n->user, w->user);
            Wide(n->date, w->date);
            Wide(n->time, w->time);
            break;
        }
        // Any other kind leaves the wide record as the caller zeroed it.
        default:
            break;
    }
}

void CTextConverter::ToNarrowCameraRecord(int kind, const CameraRecordW* wide, CameraRecord* narrow) const {
    if (kind != kRecordCamera || wide == nullptr || narrow == nullptr)
        return;
    narrow->id = wide->id;
    narrow->viewindex = wide->viewindex;
    // Each narrow field is bounded by its own array size; a text that is too long loses whole
    // UTF-8 characters at its end.
    Narrow(wide->ip, narrow->ip);
    Narrow(wide->onvifport, narrow->onvifport);
    Narrow(wide->webport, narrow->webport);
    Narrow(wide->codec, narrow->codec);
    Narrow(wide->status, narrow->status);
    Narrow(wide->company, narrow->company);
    Narrow(wide->username, narrow->username);
    Narrow(wide->password, narrow->password);
    Narrow(wide->uuid, narrow->uuid);
    Narrow(wide->type, narrow->type);
    Narrow(wide->streammode, narrow->streammode);
    Narrow(wide->comment, narrow->comment);
    narrow->alarmenable = wide->alarmenable;
    narrow->recordenable = wide->recordenable;
    narrow->audio = wide->audio;
    narrow->forcedecode = wide->forcedecode;
}
