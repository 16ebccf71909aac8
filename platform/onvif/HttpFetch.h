#pragma once

// One HTTP GET of url (http or https only, no proxy, a few seconds at most). Reads at most
// size-1 bytes into buffer and does not terminate it: the caller zeroes it first. Credentials in
// the address are only ever answered to a Digest challenge. 0 on success, -1 on failure.
int HttpFetch(const char* url, char* buffer, int size);

// As HttpFetch, with the credentials given apart from the address (Digest only).
int HttpFetchAuth(const char* url, const char* user, const char* password, char* buffer, int size);

// Takes the text after the first '=' up to the end of its line (a trailing CR dropped) from a
// "key=value" reply into out, never touching reply. 0 when there was a value, else -1.
int ParseModelReply(const char* reply, char* out, int size);

// Asks a maker camera for its product model ("/vb.htm?paratest=productmodel" on ip:port) with the
// credentials as HTTP Digest authentication. out gets the model text. 0 / -1.
int FetchMakerModel(const char* ip, int port, const char* user, const char* password, char* out, int size);
